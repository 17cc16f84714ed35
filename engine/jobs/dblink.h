// TDBLink: one transfer of a job, from a source dataset into a target dataset through a field
// mapping. Holds the persisted settings, the datasets it is attached to, and the run-time
// members (status, counters, error data, logs, notifications) that the transfer, the job
// threads and the user interface build on.
//
// Ownership: DBLinks are shared. The job's DBLink list, the chart connection that carries a
// DBLink and anyone else who needs one hold it as std::shared_ptr<TDBLink>; the last holder
// frees it. A DBLink holds its datasets as shared_ptrs as well; a new one holds placeholder
// datasets of its own. Attaching a dataset points the dataset's back reference at the DBLink,
// and a DBLink being destroyed clears the back references that still point at it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/datasets/dataset_link.h"
#include "engine/jobs/job_types.h"
#include "persistence/base_object.h"

class TDBLinkNotify;
class TDBLinkThread;
class TDebugMode;
class TJob;
class TKLStringList;
class TMemoryTable;
class TVarList;
class TXFBaseDataSet;
class TXFCustomDataSet;
class TXFLogs;

class TDBLink : public TBaseObject,
                public TEventExpressions,
                public TDataSetDBLink,
                public std::enable_shared_from_this<TDBLink> {
 public:
  // The job's handler of DBLink status changes (in place, after OnStatus).
  using TIntelStatusEvent = std::function<void(TDBLink& Link, TJobStatus Status)>;

  // BackErrorData on, Name "DBLink", MatchModes [mmCaseInsensitive], MaxErrors 100,
  // CreateTime now, placeholder datasets (a TXFCustomDataSet and a TXFBaseDataSet).
  TDBLink();
  // Clears the back references of the datasets that still point at this DBLink.
  ~TDBLink() override;

  // The 33 stored properties in their stored order. The status is written only when it is
  // jsStop, jsOk or jsError; whatever else is read becomes jsStop. A name holding "/" or a
  // NUL, or an enumeration byte out of range, is a read error.
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // From a TDBLink: OnIntelStatus, the five event expressions, BackErrorData, CreateTime,
  // the debug settings (a copy of its own), DefaultFolder, Description, EndTime, ErrorExp,
  // ErrorDataFileName, FilterExp, ImportMode, the log lines, LogFileName, Name, Mappings,
  // MatchModes, MaxErrors, PauseExp, PriorDBLinkName, FRunMode, RunOperate, RunTime,
  // SourceDataType, StartExp, Status, StopExp, TitleStatus, UpdateRepeatedRec and the
  // variables; new datasets of the source's dataset classes (created by class name), copies
  // of the source's, pointing back to this DBLink. Not the dataset indexes, Job, the
  // counters or the notifications. Any other source: the inherited Assign.
  void Assign(const TBaseObject& Source) override;
  // Equal datasets (their EqualTo) and equal event expressions, Description, ErrorExp,
  // FilterExp, Name, Mappings line by line, MaxErrors, PauseExp, PriorDBLinkName, StartExp,
  // StopExp, BackErrorData, ImportMode and variables. Strings compare exactly.
  bool EqualTo(const TDBLink& Other) const;

  // ---- TDataSetDBLink ----
  bool GetUpdateRepeatedRec() const override { return FUpdateRepeatedRec; }
  TImportMode GetImportMode() const override { return static_cast<TImportMode>(FImportMode); }
  TSourceDataType GetSourceDataType() const override {
    return static_cast<TSourceDataType>(FSourceDataType);
  }
  // With a job: the folder of the job's file, the job's name and this name, then ".err";
  // without: the environment's default folder, this name and ".err".
  std::string GetErrorDataFileName() const override;
  // Outside a run: LoadErrorData. During a run nothing: the run has read the file already
  // when it needs it, and a target's BeforeImport must not replace the rows being read.
  void LoadErrorDataFromFile(const std::string& FileName) override;
  // The run copy of the source during a run; null otherwise.
  const TXFBaseDataSet* GetRunSourceDataSet() const override { return FRunSourceDataSet.load(); }
  // During a run the row becomes an error row of the run; outside one EDatabaseError.
  void DataSetUpdateError(const TRefusedRow& Row) override;
  // An information entry in the DBLink's log and its job's.
  void DataSetNotice(const std::string& Text) override;

  // ---- The error data and the run ----
  // Loads the file into the error data; false when there is no such file. A file that
  // cannot be read raises and is kept, so that its rows are not lost.
  bool LoadErrorData(const std::string& FileName);
  // Writes the error data (an empty table when they were never opened) in the in-memory
  // table's format, replacing the file as a whole: a failure leaves the old file.
  void SaveErrorDataToFile(const std::string& FileName);
  // Called by the run: the run copy of the source and the run's handler of refused rows.
  void BeginRun(const TXFBaseDataSet* RunSource, std::function<void(const TRefusedRow&)> OnRefused);
  void EndRun();

  // ---- Checks ----
  // Translates StartExp, StopExp, FilterExp, ErrorExp, PauseExp and the mapping
  // expressions, stopping at the first failing check; each check adds an information or
  // an error entry to the logs. Whether all passed.
  bool Validate();
  bool CheckStartExp();
  bool CheckStopExp();
  bool CheckFilterExp();
  bool CheckErrorExp();
  bool CheckPauseExp();
  // Every line is examined; one success entry when all pass, one error entry per failing
  // line.
  bool CheckMappingExp();
  // Opens a run copy of the target and appends "F=F" for each of its fields.
  void AutoMapping();

  // ---- Status ----
  TJobStatus GetStatus() const { return FStatus.load(); }
  // Nothing when Value is the current status. For jsStop, jsOk and jsError: clears Started
  // and sets EndTime (0 when leaving jsWaiting, else now). Stores the status, then raises
  // OnStatus (on the user-interface thread while the DBLink has a thread) and OnIntelStatus in
  // place.
  void SetStatus(TJobStatus Value);
  bool IsRunning() const { return IsRunningStatus(GetStatus()); }
  bool IsWaiting() const { return IsWaitingStatus(GetStatus()); }
  bool IsStop() const { return IsStoppedStatus(GetStatus()); }
  bool IsDebugMode() const { return IsDebugOperate(GetRunOperate()); }

  // ---- Lookups ----
  // The job's last DBLink named PriorDBLinkName; null without a job or such a DBLink.
  std::shared_ptr<TDBLink> GetPriorDBLink() const;
  // A new list sharing the job's DBLinks, in order, whose PriorDBLinkName is this Name;
  // null without a job.
  std::unique_ptr<class TDBLinks> GetNextDBLinks() const;

  // ---- Datasets ----
  const std::shared_ptr<TXFCustomDataSet>& GetSourceDataSet() const { return FSourceDataSet; }
  const std::shared_ptr<TXFBaseDataSet>& GetDestDataSet() const { return FDestDataSet; }
  // Attaches a dataset (null detaches): the old one's back reference is cleared when it
  // points here, the new one's is set to this DBLink.
  void SetSourceDataSet(std::shared_ptr<TXFCustomDataSet> Value);
  void SetDestDataSet(std::shared_ptr<TXFBaseDataSet> Value);

  // ---- Stored properties ----
  bool GetBackErrorData() const { return FBackErrorData; }
  void SetBackErrorData(bool Value) { FBackErrorData = Value; }
  TDateTime GetCreateTime() const { return FCreateTime; }
  void SetCreateTime(TDateTime Value) { FCreateTime = Value; }
  TDebugMode& GetDebugMode() const { return *FDebugMode; }
  void SetDebugMode(const TDebugMode& Value);
  const std::string& GetDefaultFolder() const { return FDefaultFolder; }
  void SetDefaultFolder(std::string Value) { FDefaultFolder = std::move(Value); }
  const std::string& GetDescription() const { return FDescription; }
  void SetDescription(std::string Value) { FDescription = std::move(Value); }
  // Kept in the file, not used by the engine.
  int32_t GetDestDataSetIndex() const { return FDestDataSetIndex; }
  void SetDestDataSetIndex(int32_t Value) { FDestDataSetIndex = Value; }
  TDateTime GetEndTime() const { return FEndTime.load(); }
  void SetEndTime(TDateTime Value) { FEndTime = Value; }
  const std::string& GetErrorExp() const { return FErrorExp; }
  void SetErrorExp(std::string Value) { FErrorExp = std::move(Value); }
  // The stored name; the file used is GetErrorDataFileName.
  const std::string& GetStoredErrorDataFileName() const { return FErrorDataFileName; }
  void SetStoredErrorDataFileName(std::string Value) { FErrorDataFileName = std::move(Value); }
  const std::string& GetFilterExp() const { return FFilterExp; }
  void SetFilterExp(std::string Value) { FFilterExp = std::move(Value); }
  void SetImportMode(TImportMode Value) { FImportMode = Value; }
  // Kept in the file, not used by the engine.
  const std::string& GetLogFileName() const { return FLogFileName; }
  void SetLogFileName(std::string Value) { FLogFileName = std::move(Value); }
  // One line per target field: the field's name, "=" and the expression.
  TKLStringList& GetMappings() const { return *FMappings; }
  TMatchModes GetMatchModes() const { return FMatchModes; }
  void SetMatchModes(TMatchModes Value) { FMatchModes = Value; }
  // The DBLink stops when its error count reaches this; 0 or less: no limit.
  int32_t GetMaxErrors() const { return FMaxErrors; }
  void SetMaxErrors(int32_t Value) { FMaxErrors = Value; }
  const std::string& GetName() const { return FName; }
  // Raises Exception (SNameHasSeparator) for a name holding "/" or a NUL.
  void SetName(std::string Value);
  const std::string& GetPauseExp() const { return FPauseExp; }
  void SetPauseExp(std::string Value) { FPauseExp = std::move(Value); }
  const std::string& GetPriorDBLinkName() const { return FPriorDBLinkName; }
  void SetPriorDBLinkName(std::string Value) { FPriorDBLinkName = std::move(Value); }
  TDBLinkRunMode GetRunMode() const { return static_cast<TDBLinkRunMode>(FRunMode); }
  void SetRunMode(TDBLinkRunMode Value) { FRunMode = Value; }
  TDateTime GetRunTime() const { return FRunTime.load(); }
  void SetRunTime(TDateTime Value) { FRunTime = Value; }
  int32_t GetSourceDataSetIndex() const { return FSourceDataSetIndex; }
  void SetSourceDataSetIndex(int32_t Value) { FSourceDataSetIndex = Value; }
  // Only the value for now; switching the run-time source comes with the transfer.
  void SetSourceDataType(TSourceDataType Value) { FSourceDataType = Value; }
  const std::string& GetStartExp() const { return FStartExp; }
  void SetStartExp(std::string Value) { FStartExp = std::move(Value); }
  const std::string& GetStopExp() const { return FStopExp; }
  void SetStopExp(std::string Value) { FStopExp = std::move(Value); }
  const std::string& GetTitleStatus() const { return FTitleStatus; }
  void SetTitleStatus(std::string Value) { FTitleStatus = std::move(Value); }
  TVarList& GetVarList() const { return *FVarList; }
  void SetUpdateRepeatedRec(bool Value) { FUpdateRepeatedRec = Value; }

  // ---- Run-time members (not stored) ----
  // The owning job; null for a DBLink edited alone. Not owned.
  TJob* GetJob() const { return FJob; }
  void SetJob(TJob* Value) { FJob = Value; }
  TRunOperate GetRunOperate() const { return FRunOperate.load(); }
  void SetRunOperate(TRunOperate Value) { FRunOperate = Value; }
  // amNone until a notification handler changes it; the row loop reads it.
  TAbortMode GetAbortMode() const { return FAbortMode.load(); }
  void SetAbortMode(TAbortMode Value) { FAbortMode = Value; }
  // The start condition has been met in this run.
  bool GetStarted() const { return FStarted.load(); }
  void SetStarted(bool Value) { FStarted = Value; }
  // The current row's key was found in the target.
  bool GetRecordFound() const { return FRecordFound.load(); }
  void SetRecordFound(bool Value) { FRecordFound = Value; }
  // Text of the last row error, handed to OnError.
  const std::string& GetErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(std::string Value) { FErrorMessage = std::move(Value); }
  // The DBLink's own log lines.
  TXFLogs& GetLogs() const { return *FLogs; }
  // The failed source rows of the current run; created on first use.
  TMemoryTable& GetErrorData();
  // The copy of the error data read when SourceDataType is sdtError; created on first use.
  TMemoryTable& GetSourceErrorData();
  // The same table as the record set a run copy of the source reads.
  std::shared_ptr<TMemoryTable> GetSourceErrorDataSet();
  TDBLinkStatistic& GetStatistic() { return FStatistic; }
  const TDBLinkStatistic& GetStatistic() const { return FStatistic; }
  TSpeedSample& GetSpeedSample() { return FSpeedSample; }
  const TSpeedSample& GetSpeedSample() const { return FSpeedSample; }
  // The DBLink thread, the translator and the parsed expressions come with the transfer.

  // ---- Execution on the DBLink's own thread (dblink_thread.cpp) ----
  // Starts a run with RunOperate roRun, roDebugGo or roDebugStep, or resumes a paused one
  // (Run also sets jsRunning; DebugGo and Step leave the status to the next row).
  void Run();
  void DebugGo();
  void Step();
  // A running DBLink: jsPause; its thread parks at its next checkpoint.
  void Pause();
  // A running or paused DBLink: its thread is asked to end (the status ends jsStop, or
  // jsError with errors). A waiting one: jsStop, and its next DBLinks are stopped.
  void Stop();
  // jsWaiting, raising OnStatus in place and nothing else.
  void Wait();
  // Runs or stops the job's DBLinks whose prior DBLink this is, by their run flow and this
  // DBLink's status.
  void RunNextLink();
  // The same as if this DBLink's status were Status (the run has opened: jsStart, even when
  // a pause or a stop already shows).
  void RunNextLink(TJobStatus Status);
  void StopNextLink();
  // Whether a thread was started and not yet joined.
  bool HasThread() const;
  // Whether the thread's run has ended (or there is none).
  bool ThreadEnded() const;
  // Waits for the thread's run to end and joins it; pumps the user-interface queue when
  // called on its thread. Nothing without a thread.
  void JoinThread();
  // Asks the thread to end (as a stop) and joins it: closing at exit leaves nothing joinable.
  void EndThread();
  // The thread's pause gate; null without a thread. For the debug window and tests.
  std::shared_ptr<TDBLinkThread> GetThread() const;

  // ---- Notifications ----
  // The listener of the notifications; null for none. Not owned.
  TDBLinkNotify* GetNotify() const { return FNotify; }
  void SetNotify(TDBLinkNotify* Value) { FNotify = Value; }
  const TIntelStatusEvent& GetOnIntelStatus() const { return FOnIntelStatus; }
  void SetOnIntelStatus(TIntelStatusEvent Value) { FOnIntelStatus = std::move(Value); }

 private:
  bool FBackErrorData = true;
  TDateTime FCreateTime = 0;
  std::unique_ptr<TDebugMode> FDebugMode;
  std::string FDefaultFolder;
  std::string FDescription;
  int32_t FDestDataSetIndex = 0;
  std::atomic<TDateTime> FEndTime{0};
  std::string FErrorExp;
  std::string FErrorDataFileName;
  std::string FFilterExp;
  uint8_t FImportMode = imAppend;
  std::string FLogFileName;
  std::unique_ptr<TKLStringList> FMappings;
  TMatchModes FMatchModes = MatchModeBit(mmCaseInsensitive);
  int32_t FMaxErrors = 100;
  std::string FName = "DBLink";
  std::string FPauseExp;
  std::string FPriorDBLinkName;
  uint8_t FRunMode = rmStandOne;
  std::atomic<TDateTime> FRunTime{0};
  int32_t FSourceDataSetIndex = 0;
  uint8_t FSourceDataType = sdtOrigin;
  std::string FStartExp;
  std::atomic<TJobStatus> FStatus{jsStop};
  std::string FStopExp;
  std::string FTitleStatus;
  std::unique_ptr<TVarList> FVarList;
  bool FUpdateRepeatedRec = false;

  std::shared_ptr<TXFCustomDataSet> FSourceDataSet;
  std::shared_ptr<TXFBaseDataSet> FDestDataSet;

  TJob* FJob = nullptr;  // Not owned.
  std::atomic<TRunOperate> FRunOperate{roRun};
  std::atomic<TAbortMode> FAbortMode{amNone};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FRecordFound{false};
  std::string FErrorMessage;
  std::unique_ptr<TXFLogs> FLogs;
  std::unique_ptr<TMemoryTable> FErrorData;
  // Shared: the run copy of the source reads it as its record set.
  std::shared_ptr<TMemoryTable> FSourceErrorData;
  TDBLinkStatistic FStatistic;
  TSpeedSample FSpeedSample;
  TDBLinkNotify* FNotify = nullptr;  // Not owned.
  TIntelStatusEvent FOnIntelStatus;
  // Set on the run's thread, read on others (a dataset loading error data). Not owned.
  std::atomic<const TXFBaseDataSet*> FRunSourceDataSet{nullptr};
  std::function<void(const TRefusedRow&)> FOnRefusedRow;

  void Execute(TRunOperate Operate);
  mutable std::mutex FThreadLock;
  std::shared_ptr<TDBLinkThread> FThread;  // guarded by FThreadLock
};

// What a next DBLink does by its run flow Mode when its prior DBLink shows PriorStatus:
// nothing, run, or have every next DBLink of that prior stopped.
enum TNextLinkAction : uint8_t { naNone, naRun, naStopNext };
TNextLinkAction NextLinkAction(TDBLinkRunMode Mode, TJobStatus PriorStatus);

// Whether two variable lists hold the same variables: the same names and nodes, in order.
// Two missing lists are equal.
bool SameVariables(const TVarList* A, const TVarList* B);
