// The default handler of failed rows.
#include "engine/jobs/dblink_error_keeper.h"

#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_context.h"
#include "engine/jobs/ui_dispatcher.h"
#include "datalayer/memory_table.h"

void KeepFailedRow(TDBLink& Link, const std::string& Message, TRecordSet* Row) {
  TMemoryTable& Errors = Link.GetErrorData();
  // The row is copied only when BackErrorData is on, Row is given and open, and the error data are
  // open; in every other case only the log entry is made.
  if (Link.GetBackErrorData() && Row && Row->Active() && Errors.Active()) {
    try {
      Errors.Append();
      const TFieldDefs& Fields = Errors.FieldDefs();
      for (int I = 0; I < Fields.Count(); ++I) {
        // Fields are matched by name, so a row field the error data lack is skipped, and an
        // error-data field the row lacks is not set.
        const int From = Row->FindField(Fields[I].Name);
        if (From >= 0) Errors.SetValue(I, Row->GetValue(From));
      }
      Errors.Post();
    } catch (...) {
      // A failed copy cancels the appended row; the message below is still logged.
      Errors.Cancel();
    }
  }
  // Already on the user-interface thread: the listeners are called in place.
  AddDBLinkLog(Link, ltError, Message, ProcessClock().Now(), InPlaceDispatcher());
}

void TDBLinkErrorKeeper::OnError(TDBLink& Link, const std::string& ErrorMessage,
                                 TAbortMode& /*AbortMode*/, TRecordSet* Source) {
  // AbortMode is left unchanged.
  KeepFailedRow(Link, ErrorMessage, Source);
}
