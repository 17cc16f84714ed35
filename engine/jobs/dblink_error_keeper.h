// The handler of failed rows that every front end installs (the main window and the headless
// runner): the failed row goes into the DBLink's error data and its message into the logs.
#pragma once

#include <string>

#include "engine/jobs/job_notify.h"

class TDBLink;
class TRecordSet;

// When BackErrorData is on and Row is open: appends a row to the error data and copies into
// it every field the error data have by name (a row that cannot be copied is cancelled).
// Then logs Message as an error entry of the DBLink's and the job's logs.
void KeepFailedRow(TDBLink& Link, const std::string& Message, TRecordSet* Row);

// A listener whose OnError keeps the failed row; front ends derive from it.
class TDBLinkErrorKeeper : public TDBLinkNotify {
 public:
  void OnError(TDBLink& Link, const std::string& ErrorMessage, TAbortMode& AbortMode,
               TRecordSet* Source) override;
};
