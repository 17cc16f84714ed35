// The notifications of jobs and DBLinks: interfaces that the engine calls and a front end
// (the main window, the headless runner, tests) implements. Every operation does nothing by
// default, so a listener overrides only what it needs. Which thread a notification arrives on
// is said at each; "on the UI thread" means the engine hands the call to the user-interface
// thread and waits for it.
#pragma once

#include <string>
#include <vector>

#include "engine/jobs/job_types.h"
#include "datalayer/field_value.h"

class TDBLink;
class TJob;
class TRecordSet;
class TXFLog;

// One mapping entry of the current row: the target field, its expression and the value.
struct TMappedValue {
  std::string FieldName;
  std::string Expression;
  TFieldValue Value;
};

class TDBLinkNotify {
 public:
  virtual ~TDBLinkNotify() = default;

  // On the UI thread; after BeforeExecuteExp, before the source is opened.
  virtual void OnBeforeExecute(TDBLink& /*Link*/) {}
  // On the UI thread; after the status-dependent after-expression at the end of a run.
  virtual void OnAfterExecute(TDBLink& /*Link*/) {}
  // On the UI thread; around opening the source.
  virtual void OnBeforeOpenSource(TDBLink& /*Link*/) {}
  virtual void OnAfterOpenSource(TDBLink& /*Link*/) {}
  // On the UI thread; after AfterExecuteExp, before the target is opened, and after it.
  virtual void OnBeforeOpenDest(TDBLink& /*Link*/) {}
  virtual void OnAfterOpenDest(TDBLink& /*Link*/) {}
  // On the UI thread; around emptying the target in imCopy.
  virtual void OnBeforeEmptyData(TDBLink& /*Link*/) {}
  virtual void OnAfterEmptyData(TDBLink& /*Link*/) {}
  // On the UI thread; around the row loop.
  virtual void OnBeforeConvert(TDBLink& /*Link*/) {}
  virtual void OnAfterConvert(TDBLink& /*Link*/) {}
  // On the UI thread; when a speed sample is complete, and after every row in debug mode.
  virtual void OnConvertRecord(TDBLink& /*Link*/, std::vector<TMappedValue>& /*Values*/,
                               TAbortMode& /*AbortMode*/, const TSpeedSampleValues& /*Sample*/) {}
  // On the UI thread; after every failed row. Source is the run-time source's record set
  // positioned on the failed row (null when there is none).
  virtual void OnError(TDBLink& /*Link*/, const std::string& /*ErrorMessage*/,
                       TAbortMode& /*AbortMode*/, TRecordSet* /*Source*/) {}
  // After every status change: on the UI thread when the DBLink has a thread, else in place.
  virtual void OnStatus(TDBLink& /*Link*/, TJobStatus /*Status*/) {}
  // After every log entry that the DBLink adds; Log is the newest entry of the job's log.
  virtual void OnLogOccur(TDBLink& /*Link*/, const TXFLog& /*Log*/) {}
  // On the UI thread; before the DBLink pauses itself.
  virtual void OnPause(TDBLink& /*Link*/) {}
  // On the UI thread; after every completed speed sample.
  virtual void OnUpdateProgress(TDBLink& /*Link*/) {}
  // Never raised by the engine; kept for handlers.
  virtual void OnDebugRecord(TDBLink& /*Link*/) {}
  virtual void OnUpdateRecord(TDBLink& /*Link*/) {}
};

class TJobNotify {
 public:
  virtual ~TJobNotify() = default;

  // After the job's before-execute expression, before its DBLinks start.
  virtual void OnBeforeExecute(TJob& /*Job*/) {}
  // When the job reaches a stopped status, after the status-dependent after-expression.
  virtual void OnAfterExecute(TJob& /*Job*/) {}
  // Whenever the engine adds an entry to the job's log; Log is that newest entry.
  virtual void OnLogOccur(TJob& /*Job*/, const TXFLog& /*Log*/) {}
  // After every change of the job's status.
  virtual void OnStatus(TJob& /*Job*/, TJobStatus /*Status*/) {}
  // Once a second while the job's thread runs.
  virtual void OnTimer(TJob& /*Job*/) {}
};
