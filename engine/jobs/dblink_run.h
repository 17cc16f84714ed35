// TDBLinkRun: one run of a DBLink, driven by the caller on its own thread. It makes the
// run-time copies of the datasets, opens them under the process-wide open lock, compiles the
// mapping and the conditions once, moves every source row into the target (or an export
// target) by the import mode, counts, samples the speed, keeps every failed row in the error
// data and ends in jsOk, jsStop or jsError however it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/dataset_link.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/job_types.h"
#include "datalayer/field_value.h"
#include "datalayer/record_set.h"

class TClock;
class TDBLink;
class TDBLinkContext;
class TMemoryTable;
class TParsedExp;
class TRecordSet;
class TSMECustomBaseComponent;
class TUiDispatcher;
class TXFBaseDataSet;
class TXFCustomDataSet;

// One entry of the compiled mapping.
struct TMappedEntry {
  std::string FieldName;  // upper-cased, trimmed
  std::string Expression;
  TFieldValue Value;
  int FieldIndex = -1;  // in the target's record set
  int MappedIndex = -1;  // a locate key: its MappedValues entry; -1 for a mapping entry
};

class TDBLinkRun {
 public:
  // Starts the DBLinks that depend on this one; called once after a failed open or a
  // failing after-expression, and after every run (the job's threads install it).
  using TRunNextLink = std::function<void(TDBLink& Link)>;

  // Ui and Clock must outlive the run. Not owned.
  TDBLinkRun(TDBLink& Link, TUiDispatcher& Ui, const TClock& Clock);
  explicit TDBLinkRun(TDBLink& Link);
  ~TDBLinkRun();
  TDBLinkRun(const TDBLinkRun&) = delete;
  TDBLinkRun& operator=(const TDBLinkRun&) = delete;

  // The whole run: open, convert, the after-expression, the end of the run. Raises nothing;
  // the DBLink ends in jsOk, jsStop or jsError.
  void Execute();
  // Asks the row loop to end at the next row boundary (any thread).
  void RequestStop() { FStopRequested = true; }
  bool GetStopRequested() const { return FStopRequested.load(); }

  void SetRunNextLink(TRunNextLink Value) { FRunNextLink = std::move(Value); }

  // Seams for the thread that drives the run, called on it while it holds no lock.
  // AfterOpen: the datasets are open and the open lock is released. BeforeRow: a row was read, before it is started or written; false ends the loop without
  // writing it. AfterWrite: the row was written. AtRowBoundary: between two rows.
  struct TRowHooks {
    std::function<void()> AfterOpen;
    std::function<bool()> BeforeRow;
    std::function<void()> AfterWrite;
    std::function<void()> AtRowBoundary;
  };
  void SetRowHooks(TRowHooks Value) { FRowHooks = std::move(Value); }
  // The pause condition on the current row (false when there is none).
  bool EvaluatePauseExp();
  // The current row's mapped values, as OnConvertRecord hands them.
  std::vector<TMappedValue> MappedValuesForNotify() const;

  // ---- The run's state, for tests and the debug window ----
  const std::vector<TMappedEntry>& GetMappedValues() const { return FMappedValues; }
  const std::vector<TMappedEntry>& GetLocateKeys() const { return FLocateKeys; }
  TXFCustomDataSet* GetRunSourceDataSet() const { return FRunSource.get(); }
  TXFBaseDataSet* GetRunDestDataSet() const { return FRunDest.get(); }

  // Builds LocateKeys and MappedValues from the DBLink's mappings and the target's keys.
  void BuildFieldMapping();

 private:
  // The parsed expressions of a run: the mapping, then the five conditions.
  struct TExpSet {
    std::vector<std::unique_ptr<TParsedExp>> Mapping;
    std::unique_ptr<TParsedExp> Error, Filter, Pause, Start, Stop;
  };

  void InitDataSet();
  bool Open();
  void OpenSteps();
  void SwitchSourceToErrorData();
  void BuildArrayIntersection();
  void InitExpList();
  void StartSample();
  void Convert();
  void ConvertExport(TSMECustomBaseComponent& Target);
  void ConvertExportRows(TSMECustomBaseComponent& Target);
  void ConvertOneRow();
  void ConvertOneExportRow(TSMECustomBaseComponent& Target, int64_t& Written);
  bool LoadRecord();
  bool EvaluateCondition(TParsedExp* Parsed);
  bool EvaluateStartExp();
  void LocateRow();
  void WriteRow();
  void UpdateModel();
  void StoreFields();
  void FinishPending();
  void KeepPending();
  // Applies the target's cached changes; a failure that reports no row fails every row
  // handed over since the last apply.
  void ApplyCached();
  // Commits what the target applied and still holds in a transaction.
  void CommitApplied();
  void SetEndStatus(bool AtEnd);
  int64_t RowsHandled() const;
  // The one-row table handed to OnError, emptied and filled by Fill; null before the run
  // knows the source's structure.
  TRecordSet* FailedRow(const std::function<void(TMemoryTable&)>& Fill);
  void SnapshotSourceRow();
  void TakeBack(std::atomic<int32_t>& Counter, int32_t Count);
  void FailRow(const std::string& Message, TRecordSet* Row);
  void ReportError(const std::string& Message, TRecordSet* Row);
  void OnRefusedRow(const TRefusedRow& Refused);
  void OnUnreadableRow(const TRowError& Error);
  // The records the source could not read while it opened, as failed rows.
  void ReportUnreadableAtOpen();
  void ApplyAbortMode();
  void AfterRow();
  void CloseSpeedSample();
  void RunEventExpression(const std::string& Text, const std::string& EventName);
  void RunAfterExpression();
  void StartNextLinks();
  void EndOfRun();
  void Stop();
  bool LoopGoesOn();
  std::string JobName() const;
  void LogError(const std::string& Message);
  void LogErrorSafely(const std::string& Message) noexcept;
  TRecordSet* TargetRecordSet() const;
  TRecordSet* SourceRecordSet() const;
  static bool Editing(const TRecordSet* Set);
  // Runs Call on the user-interface thread with this DBLink's expression context.
  void Ui(const std::function<void()>& Call);

  TDBLink& FLink;
  TUiDispatcher& FUi;
  const TClock& FClock;
  std::atomic<bool> FStopRequested{false};
  TRunNextLink FRunNextLink;
  TRowHooks FRowHooks;
  bool FNextLinksStarted = false;
  bool FRunBegun = false;  // the DBLink knows this run (BeginRun) and has not been told its end

  std::shared_ptr<TXFCustomDataSet> FRunSource;
  std::shared_ptr<TXFBaseDataSet> FRunDest;
  TXFCustomDataSet* FRecordDest = nullptr;         // FRunDest as a record-set target. Not owned.
  TSMECustomBaseComponent* FExportDest = nullptr;  // FRunDest as an export target. Not owned.
  bool FDeletesByStatement = false;                // a dbExpress or ODBC table
  std::unique_ptr<TDBLinkContext> FContext;

  std::vector<TMappedEntry> FMappedValues;
  std::vector<TMappedEntry> FLocateKeys;
  // The keys' values of the row, in the form locating takes them; kept from row to row.
  std::vector<TFieldValue> FLocateValues;
  std::string FKeyFields;  // the names of the located keys, separated by ";"
  std::unique_ptr<TExpSet> FExps;
  std::vector<int> FExportColumns;  // per visible column its MappedValues entry, or -1
  std::vector<const TFieldValue*> FExportValues;  // the row being exported. Not owned.
  int64_t FPagedAt = 0;              // the written rows at the last new page

  // A row handed to the target and not yet applied: its source values and its counts.
  struct TPendingRow {
    std::vector<TFieldValue> Values;
    int32_t Added = 0;
    int32_t Updated = 0;
    int32_t Deleted = 0;
  };
  std::vector<TPendingRow> FPending;  // the first FPendingCount entries are pending
  std::size_t FPendingCount = 0;
  std::vector<TRowError> FUnreadableAtOpen;
  int FReportedInApply = 0;
  bool FApplyFailed = false;  // an apply failed beyond the rows it reported  // rows the target reported refused during the current apply
  // The failed row's values, taken before the source moves on; handed to OnError.
  std::unique_ptr<TMemoryTable> FFailedRow;
  bool FErrorDataReady = false;  // the error data were reset for this run
  bool FZeroAsNull = false;
  bool FNullStringAsNull = false;
  bool FKeyMode = false;   // imUpdate, imAppendUpdate or imDelete with located keys
  bool FAdvanced = false;  // the current row moved the source on
  bool FStopped = false;
  double FSampleStartUtc = 0;
  // What this row counted, so that a failure takes back only its own counts.
  int32_t FRowAdded = 0;
  int32_t FRowUpdated = 0;
  int32_t FRowDeleted = 0;
  int32_t FPostRecords = 0;
};
