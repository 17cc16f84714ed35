// Feeds arbitrary bytes to the in-memory table's file reader, which reads the error-data files
// (.err) and the job logs. A damaged file must raise a read error and leave the table as it
// was; a file that loads must walk both ways, take a row, save, and read back to the same
// bytes on the second save. Anything else (a crash, a hang, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "datalayer/memory_table.h"
#include "engine/environment/log_table.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace {

std::vector<uint8_t> Saved(TMemoryTable& Table) {
  TMemoryStream Out;
  Table.SaveToStream(Out);
  return Out.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryTable Table;
  CreateLogTable(Table);
  const std::vector<uint8_t> Before = Saved(Table);
  try {
    TMemoryStream Input(std::vector<uint8_t>(Data, Data + Size));
    Table.LoadFromStream(Input, "fuzz.err");
  } catch (const Exception&) {
    // A refused file leaves the table as it was.
    if (Saved(Table) != Before) std::abort();
    return 0;
  }
  (void)IsLogTableLayout(Table);
  std::size_t Seen = 0;
  for (Table.First(); !Table.Eof(); Table.Next())
    for (int I = 0; I < Table.FieldCount(); ++I) Seen += Table.AsText(I).size();
  for (Table.Last(); !Table.Bof(); Table.Prior()) {
  }
  for (int I = 0; I < Table.ChangeCount(); ++I) Seen += Table.Change(I).ErrorMessage.size();
  (void)Seen;

  // The file as the error-data window changes it: a row copied and appended.
  try {
    Table.First();
    if (!Table.Eof()) {
      std::vector<TFieldValue> Row;
      for (int I = 0; I < Table.FieldCount(); ++I) Row.push_back(Table.GetValue(I));
      Table.Append();
      for (int I = 0; I < Table.FieldCount(); ++I)
        Table.SetValue(I, Row[static_cast<std::size_t>(I)]);
      Table.Post();
    }
  } catch (const Exception&) {
    Table.Cancel();
  }
  const std::vector<uint8_t> First = Saved(Table);
  TMemoryTable Again;
  TMemoryStream Stream(First);
  Again.LoadFromStream(Stream, "saved");  // what was saved must load: a throw is a finding
  if (Saved(Again) != First) std::abort();
  return 0;
}
