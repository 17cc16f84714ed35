// TJob: what the user builds and runs: its stored settings, its datasets and DBLinks, its
// schedule and variables, the file names derived from them, its summary, and the run-time
// members (status, logs, speed sample, notifications) that job execution builds on.
//
// Ownership: the job owns its dataset list, its DBLink list, its logs, its schedule, its
// variables and its flow chart. The DBLinks in its list are shared (see dblink.h): a job
// built from its chart shares them with the chart's connections. A DBLink's Job points back
// at the job that holds it; the job clears that pointer when it lets the DBLink go.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/environment/log.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job_types.h"
#include "persistence/base_object.h"

class TClock;
class TExpTranslator;
class TJobNotify;
class TJobRunSlots;
class TJobThread;
class TMemoryTable;
class TScheduleMode;
class TStringList;
class TVarList;
class TXFBaseDataSet;
class TXFBaseDataSets;
class TXFCustomFlowChart;
class TXFLogs;

class TJob : public TBaseObject, public TEventExpressions {
 public:
  // AllowSaveLogToFile on, CreateTime now, empty lists, run by hand on an every-day schedule.
  TJob();
  // Clears the Job of the DBLinks it still holds.
  ~TJob() override;

  // The 17 stored properties in their stored order. The status is written only when it is
  // jsStop, jsOk or jsError; whatever else is read becomes jsStop. A name holding "/" or a
  // NUL, or a status byte out of range, is a read error.
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // From a TJob: AllowSaveLogToFile, the five event expressions, CreateTime, DefaultFolder,
  // Description, the DBLinks (deep copies bound to this job), RunTime, the log lines, Name,
  // SaveFileName, the schedule and the variables; not DataSets or Status. Any other source:
  // the inherited Assign.
  void Assign(const TBaseObject& Source) override;
  // The same without the DBLinks and the log lines. Null behaves as the inherited Assign of
  // nothing (EConvertError).
  void AssignOnlySelf(const TBaseObject* Source);
  // Equal DBLinks (TDBLinks::EqualTo), AllowSaveLogToFile, event expressions, Description,
  // Name, SaveFileName, schedule (TScheduleMode::EqualTo) and variables.
  bool EqualTo(const TJob& Other) const;

  // ---- Status ----
  TJobStatus GetStatus() const { return FStatus.load(); }
  // Nothing when Value is the current status. Else stores it and raises OnStatus (through the
  // job dispatcher while the job has a thread); when the job has become stopped after a
  // run, the status-dependent after-expression and OnAfterExecute run on the UI thread.
  void SetStatus(TJobStatus Value);
  bool IsRunning() const { return IsRunningStatus(GetStatus()); }
  bool IsWaiting() const { return IsWaitingStatus(GetStatus()); }
  bool IsStop() const { return IsStoppedStatus(GetStatus()); }
  // The job's handler of its DBLinks' status changes (installed as their OnIntelStatus):
  // while connected, the job's status follows its DBLinks (StatusOfDBLinks).
  void IntelStatus(TDBLink& Link, TJobStatus Status);
  // The status the DBLinks give the job: jsOk when all are jsOk (or there are none), else
  // jsRunning when one runs or waits, else jsError when one failed, else jsStop.
  TJobStatus StatusOfDBLinks() const;
  // Makes Link one of this job's: its Job becomes this job and its OnIntelStatus a handler
  // that calls IntelStatus of the DBLink's job (so copies made by Assign follow their own).
  void BindDBLink(TDBLink& Link);

  // ---- Execution on worker threads (job_thread.cpp) ----
  // Starts the job (a job thread that runs the before-expression and starts the DBLinks),
  // or resumes a paused one. Nothing when it runs.
  void Run();
  // Pauses the running DBLinks and the job thread; jsPause.
  void Pause();
  // Stops every DBLink and the job thread; jsStop. Does not wait: JoinThreads does.
  void Stop();
  // jsWaiting.
  void Wait();
  // Validates the DBLinks in order (stopping at the first failure), then the job's
  // AfterExecuteExp, BeforeExecuteExp and CheckLoop; each adds its log entries.
  bool Validate();
  // Every DBLink that can never start (CanEverStart) gets a warning entry; all are examined.
  // Whether none was found.
  bool CheckLoop();
  // Whether Link's chain of prior DBLinks ends at one that runs on its own: a missing prior
  // or a cycle of priors never starts it.
  bool CanEverStart(const TDBLink& Link) const;
  bool CheckBeforeExecuteExp();
  bool CheckAfterExecuteExp();
  // Whether a job thread was started and not yet joined.
  bool HasThread() const;
  // Waits for the job thread and every DBLink thread to end and joins them, pumping the
  // user-interface queue on its thread. Call after Stop, or to wait for a run's end.
  void JoinThreads();
  // Stop, then JoinThreads: nothing joinable is left.
  void EndThreads();

  // ---- The log table ----
  // Binds the logs to the job's log table loaded from the log file (created from the
  // template when missing); failures are ignored.
  void LoadLogTable();
  // With AllowSaveLogToFile: LoadLogTable, then the logs show the table's first page.
  void LoadLogsFromFile();
  void LoadNextLogs();
  // With AllowSaveLogToFile: saves the log table to the log file; a failure becomes an error
  // entry of the job's log (and its notification), never an exception.
  void SaveLogsToFile();
  void CloseLogTable();
  // Clears the log lines of every DBLink, the job's logs and the table's rows.
  void ClearLog();

  // ---- The flow chart (defined with the chart model) ----
  // The job's flow chart, created on first use.
  TXFCustomFlowChart& GetDesignControl() const;
  // Makes the job a copy (Assign) of the job stored in its chart, then rebuilds DBLinks from
  // the chart's connections in connection order, each bound to this job (BindDBLink).
  void LoadFromFlChart();

  // ---- Lookups and queries ----
  // A new list sharing the DBLinks whose FRunMode is rmStandOne, in order.
  std::unique_ptr<TDBLinks> GetRootDBLinks() const;
  // Walking the DBLinks in order: the source named Name, else the target named Name; null
  // if no DBLink has it.
  std::shared_ptr<TXFBaseDataSet> FindDataSet(std::string_view Name) const;
  // Clears List, then adds (name, dataset) for the source of every DBLink whose target is
  // Target. The objects are not owned by List.
  void GetSourceDatsets(const TXFBaseDataSet* Target, TStringList& List) const;
  // Whether some DBLink has a table dataset (TXFCustomTableDataSet) as source or target.
  bool HaveBDE() const;
  // The counters summed over the DBLinks.
  TDBLinkStatisticValues GetStatistic() const;
  // The job's speed sample becomes the sums of the counts of its jsRunning DBLinks'
  // samples, starting at the clock's now.
  void CalSpeedValue(const TClock& Clock);
  void CalSpeedValue();
  const TSpeedSample& GetSpeedSample() const { return FSpeedSample; }
  // Appends the log lines of every DBLink to Lines, in the logs' text form.
  void LoadLog(TStringList& Lines) const;
  // Assign into the job's lists; the DBLinks copied are bound to this job.
  void SetDBLinks(const TDBLinks& List);
  void SetDataSets(const TXFBaseDataSets& List);
  // Sets SourceDataType of every DBLink.
  void SetSourceDataType(TSourceDataType Value);
  // When Time differs from RunTime: sets RunTime and the schedule's LastTime.
  void SetRunTime(TDateTime Time);
  // The schedule's next automatic run time.
  TDateTime GetAutoExecTime(const TClock& Clock) const;

  // ---- File names ----
  // SaveFileName, or Name followed by ".job" when it is empty.
  std::string GetSaveFileName() const;
  // DefaultFolder, or the home folder's "Project/" when it is empty.
  std::string GetDefaultFolder() const;
  // The folder of GetSaveFileName, its file name without the last four characters, ".xml".
  std::string GetLogFileName() const;
  // Deletes every DBLink's error-data file and the job file, each only if it exists;
  // raises EFCreateError naming a file that exists and cannot be deleted.
  void DeleteFile() const;

  // The summary lines, rebuilt at every call (owned by the job).
  TStringList& GetSummary();

  // ---- Stored properties ----
  bool GetAllowSaveLogToFile() const { return FAllowSaveLogToFile; }
  void SetAllowSaveLogToFile(bool Value) { FAllowSaveLogToFile = Value; }
  TDateTime GetCreateTime() const { return FCreateTime; }
  void SetCreateTime(TDateTime Value) { FCreateTime = Value; }
  // The stored folder; GetDefaultFolder says which folder is used.
  const std::string& GetStoredDefaultFolder() const { return FDefaultFolder; }
  // When it differs: the job's DefaultFolder and that of every DBLink.
  void SetDefaultFolder(std::string Value);
  const std::string& GetDescription() const { return FDescription; }
  void SetDescription(std::string Value) { FDescription = std::move(Value); }
  TXFBaseDataSets& GetDataSets() const { return *FDataSets; }
  TDBLinks& GetDBLinks() const { return *FDBLinks; }
  TDateTime GetRunTime() const { return FRunTime; }
  const std::string& GetName() const { return FName; }
  // Raises Exception (SNameHasSeparator) for a name holding "/" or a NUL.
  void SetName(std::string Value);
  const std::string& GetStoredSaveFileName() const { return FSaveFileName; }
  void SetSaveFileName(std::string Value) { FSaveFileName = std::move(Value); }
  TScheduleMode& GetScheduleMode() const { return *FScheduleMode; }
  TVarList& GetVarList() const { return *FVarList; }

  // ---- Run-time members (not stored) ----
  // Set from the selection in the main window's job list.
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool Value) { FSelected = Value; }
  TXFLogs& GetLogs() const { return *FLogs; }

  // ---- Notifications ----
  // The listener of the notifications; null for none. Not owned.
  TJobNotify* GetNotify() const { return FNotify; }
  void SetNotify(TJobNotify* Value) { FNotify = Value; }
  // The keeper of the job's run slot and queue place (its job group), told of every status
  // change; null for a job of no group. Not owned.
  TJobRunSlots* GetRunSlots() const { return FRunSlots.load(); }
  void SetRunSlots(TJobRunSlots* Value) { FRunSlots = Value; }

 private:
  // Lets the DBLinks of the list go: those bound to this job forget it.
  void ReleaseDBLinks();
  void BindDBLinks();
  void AssignSelf(const TJob& Other);

  friend class TJobThread;
  // Resume: the DBLinks that are paused are resumed; else the run starts them afresh.
  void InternalExecute(bool Resume);
  // On resuming: the DBLinks still waiting for a prior DBLink that started or ended while
  // the job was paused (its RunNextLink found the job not running) are run or stopped now.
  void RunWaitingDBLinks();
  // The job's own translator (base and database functions, the job's variables), created
  // on first use.
  TExpTranslator& GetJobTranslator();
  // Applies the initial values of the job's variables.
  void SetAllVarList();
  void RunJobExpression(const std::string& Text, const std::string& EventName);
  void DoAfterExecute(TJobStatus Status);
  // A failure of a job-level step: logged, OnLogOccur, every DBLink stopped, jsError.
  void JobError(const std::string& Message);
  void StopDBLinks();
  void AddJobLog(TLogType Type, const std::string& Text);

  bool FAllowSaveLogToFile = true;
  TDateTime FCreateTime = 0;
  std::string FDefaultFolder;
  std::string FDescription;
  std::unique_ptr<TXFBaseDataSets> FDataSets;
  std::unique_ptr<TDBLinks> FDBLinks;
  TDateTime FRunTime = 0;
  std::string FName;
  std::string FSaveFileName;
  std::unique_ptr<TScheduleMode> FScheduleMode;
  std::atomic<TJobStatus> FStatus{jsStop};
  std::unique_ptr<TVarList> FVarList;

  bool FSelected = false;
  std::unique_ptr<TXFLogs> FLogs;
  TSpeedSample FSpeedSample;
  std::unique_ptr<TStringList> FSummary;
  TJobNotify* FNotify = nullptr;  // Not owned.
  std::atomic<TJobRunSlots*> FRunSlots{nullptr};  // Not owned.
  mutable std::mutex FThreadLock;
  std::shared_ptr<TJobThread> FThread;  // guarded by FThreadLock
  // Status changes decide under this lock; their notifications run after it is released.
  std::mutex FStatusLock;
  std::atomic<bool> FStatusHandlerOn{false};
  // Set when a run starts; the first stopped status after it runs the after-expression.
  bool FAfterPending = false;  // guarded by FStatusLock
  std::unique_ptr<TExpTranslator> FTranslator;
  std::unique_ptr<TMemoryTable> FLogTable;
  // Created by GetDesignControl; its type is known only to the chart model.
  mutable std::shared_ptr<TXFCustomFlowChart> FFlowChart;
};

// The folder part of a file name, with its closing "/"; empty for a bare name.
std::string FileFolderOf(std::string_view FileName);
