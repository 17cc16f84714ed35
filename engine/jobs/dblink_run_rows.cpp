// TDBLinkRun: the row loop into a record-set target, the rows that fail, and what follows
// every row (the speed sample, the abort mode).
#include <algorithm>
#include <cmath>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/environment/messages.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_context.h"
#include "engine/jobs/dblink_run.h"
#include "engine/jobs/job.h"
#include "expression/context.h"
#include "expression/messages.h"
#include "datalayer/data_error.h"
#include "datalayer/memory_table.h"

namespace {

// The value of a mapping into the entry that holds the previous row's: a plain text result
// is copied into the storage the entry has already, so that a row costs no allocation there.
void AssignResult(TFieldValue& Into, const TExpression& Root, bool ZeroAsNull,
                  bool NullStringAsNull) {
  if (Root.GetDataType() == etString && !Root.GetFormatExp() && !Root.GetIsNull()) {
    const std::string& Text = Root.GetValue().Text;
    if (Text.empty() && NullStringAsNull)
      Into = TFieldValue::Null();
    else
      Into.AssignText(Text);
    return;
  }
  Into = ExpressionResultValue(Root, ZeroAsNull, NullStringAsNull);
}

}  // namespace

// ---- The row loop ---------------------------------------------------------------------

TRecordSet* TDBLinkRun::TargetRecordSet() const {
  return FRecordDest ? FRecordDest->GetDataset().get() : nullptr;
}

TRecordSet* TDBLinkRun::SourceRecordSet() const {
  return FRunSource ? FRunSource->GetDataset().get() : nullptr;
}

bool TDBLinkRun::LoopGoesOn() {
  if (FStopRequested && !FStopped) Stop();
  return !FStopped;
}

void TDBLinkRun::Stop() {
  FStopped = true;
  if (!FLink.IsStop()) FLink.SetStatus(jsStop);
}

void TDBLinkRun::StartSample() {
  FSampleStartUtc = FClock.NowUtc();
  FLink.GetSpeedSample().Restart(FClock.Now());
}

void TDBLinkRun::Convert() {
  StartSample();
  BuildFieldMapping();
  BuildArrayIntersection();
  FPostRecords = FRecordDest->GetPostRecords();
  const TImportMode Mode = FLink.GetImportMode();
  if (Mode == imCopy) {
    Ui([&] {
      if (auto* Notify = FLink.GetNotify()) Notify->OnBeforeEmptyData(FLink);
    });
    FRecordDest->EmptyData();
    Ui([&] {
      if (auto* Notify = FLink.GetNotify()) Notify->OnAfterEmptyData(FLink);
    });
  }
  FRunSource->GoFirst();
  FLink.SetRecordFound(false);
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnBeforeConvert(FLink);
  });
  ReportUnreadableAtOpen();
  do {
    while (LoopGoesOn() && FRunSource->NeedMore()) {
      ConvertOneRow();
      if (!FAdvanced) FRunSource->GoNext();
      if (FRowHooks.AtRowBoundary) FRowHooks.AtRowBoundary();
      if (FLink.GetStatus() == jsStop) {
        FStopped = true;
        if (TRecordSet* Target = TargetRecordSet(); Editing(Target)) Target->Cancel();
      }
    }
  } while (LoopGoesOn() && FRunSource->OpenNextTable());
  const bool AtEnd = !FStopped && !FRunSource->NeedMore();
  FinishPending();
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnAfterConvert(FLink);
  });
  if (AtEnd) {
    if (TRecordSet* Target = TargetRecordSet(); Target && Target->Active()) Target->First();
  }
  SetEndStatus(AtEnd);
}

void TDBLinkRun::SetEndStatus(bool AtEnd) {
  TJobStatus Status = AtEnd ? jsOk : jsStop;
  if (FLink.GetStatistic().Errors > 0 || FApplyFailed) Status = jsError;
  FLink.SetStatus(Status);
}

void TDBLinkRun::FinishPending() {
  // Cached rows are written however the loop ended, so that what is counted was written.
  TRecordSet* Target = TargetRecordSet();
  try {
    if (Editing(Target)) Target->Post();
  } catch (const std::exception& E) {
    FRowAdded = FRowUpdated = FRowDeleted = 0;
    FailRow(E.what(), nullptr);
  }
  ApplyCached();
  CommitApplied();
}

void TDBLinkRun::CommitApplied() {
  // Appends applied earlier may wait in an open transaction. The target reports each row that
  // a failed commit leaves unwritten; the failure itself is logged and ends the run in error.
  FReportedInApply = 0;
  try {
    FRecordDest->CommitUpdate();
  } catch (const std::exception& E) {
    LogErrorSafely(E.what());
    FApplyFailed = true;
  }
}

void TDBLinkRun::KeepPending() {
  // Deletions by statement are done when counted.
  const bool ByStatement = FDeletesByStatement && FLink.GetImportMode() == imDelete;
  if (FRowAdded + FRowUpdated + FRowDeleted == 0 || ByStatement) return;
  // The entries are reused from apply to apply: copying into a value of the same kind keeps
  // its storage, so a row costs no allocation once the first batch has filled them.
  if (FPendingCount == FPending.size()) FPending.emplace_back();
  TPendingRow& Row = FPending[FPendingCount++];
  Row.Added = FRowAdded;
  Row.Updated = FRowUpdated;
  Row.Deleted = FRowDeleted;
  const TRecordSet* Source = SourceRecordSet();
  const int Count = Source && !Source->Eof() ? Source->FieldCount() : 0;
  Row.Values.resize(static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) Row.Values[static_cast<std::size_t>(I)] = Source->GetValue(I);
}

void TDBLinkRun::ApplyCached() {
  FReportedInApply = 0;
  const std::size_t PendingCount = FPendingCount;
  FPendingCount = 0;
  try {
    FRecordDest->ApplyUpdate();
  } catch (const std::exception& E) {
    if (FReportedInApply > 0 || PendingCount == 0) {
      // The rows it concerns were reported one by one (or there were none): the failure is
      // logged and ends the run in jsError, without an error row of its own.
      LogErrorSafely(E.what());
      FApplyFailed = true;
      return;
    }
    // Nothing of the batch was reported as refused: none of it is known to be written (a
    // lost connection, a failed commit). Every row handed over since the last apply fails.
    for (std::size_t K = 0; K < PendingCount; ++K) {
      const TPendingRow& Row = FPending[K];
      TRecordSet* Failed = FailedRow([&](TMemoryTable& Table) {
        const int Count = std::min(Table.FieldCount(), static_cast<int>(Row.Values.size()));
        for (int I = 0; I < Count; ++I) Table.SetValue(I, Row.Values[I]);
      });
      FRowAdded = Row.Added;
      FRowUpdated = Row.Updated;
      FRowDeleted = Row.Deleted;
      FailRow(E.what(), Failed);
    }
  }
}

void TDBLinkRun::ConvertOneRow() {
  FAdvanced = false;
  FRowAdded = FRowUpdated = FRowDeleted = 0;
  TDBLinkStatistic& Stat = FLink.GetStatistic();
  ++Stat.Browsed;
  try {
    if (LoadRecord()) {
      ++FLink.GetSpeedSample().BrowseRows;
      if (FRowHooks.BeforeRow && !FRowHooks.BeforeRow()) {
        Stop();
        FAdvanced = true;
        return;
      }
      if (!FLink.GetStarted()) {
        if (FLink.GetStartExp().empty() || EvaluateStartExp()) {
          FLink.SetStatus(jsRunning);
          FLink.SetStarted(true);
        }
      }
      if (FLink.GetStarted()) {
        if (FLink.GetStatus() != jsRunning) FLink.SetStatus(jsRunning);
        FLink.SetRecordFound(false);
        if (FKeyMode) LocateRow();
        WriteRow();
        if (FRowHooks.AfterWrite) FRowHooks.AfterWrite();
      }
      const TImportMode Mode = FLink.GetImportMode();
      TRecordSet* Target = TargetRecordSet();
      // Posted before the source moves, so that a refused post fails the row it belongs to.
      if (Mode != imDelete && Editing(Target)) Target->Post();
      // Kept until applied: a batch the database then loses fails row by row.
      KeepPending();
      FRunSource->GoNext();
      FAdvanced = true;
      if (Mode != imDelete && ApplyDueAfterRow(Mode, RowsHandled(), FPostRecords,
                                               FRunSource->NeedMore()))
        ApplyCached();
    }
  } catch (const std::exception& E) {
    // Before the source moved the failed row is the current one; an apply failure after
    // the move belongs to no single source row.
    if (!FAdvanced) SnapshotSourceRow();
    FailRow(E.what(), FAdvanced ? nullptr : FFailedRow.get());
  }
  AfterRow();
}

int64_t TDBLinkRun::RowsHandled() const {
  const TDBLinkStatisticValues V = FLink.GetStatistic().Get();
  return int64_t{V.Added} + V.Deleted + V.Updated + V.Errors;
}

bool TDBLinkRun::EvaluateCondition(TParsedExp* Parsed) {
  std::lock_guard<std::recursive_mutex> Guard(FContext->GetVariablesLock());
  return CheckCondition(Parsed);
}

bool TDBLinkRun::EvaluatePauseExp() {
  return FExps->Pause && EvaluateCondition(FExps->Pause.get());
}

bool TDBLinkRun::EvaluateStartExp() {
  return EvaluateCondition(FExps->Start.get());
}

bool TDBLinkRun::LoadRecord() {
  std::lock_guard<std::recursive_mutex> Guard(FContext->GetVariablesLock());
  if (!FLink.GetStopExp().empty() && CheckCondition(FExps->Stop.get())) {
    Stop();
    return false;
  }
  if (!FLink.GetFilterExp().empty() && !CheckCondition(FExps->Filter.get())) return false;
  for (std::size_t I = 0; I < FMappedValues.size(); ++I) {
    TParsedExp& Parsed = *FExps->Mapping[I];
    if (!Parsed.GetValid()) throw Exception(SExpressionError.Format(Parsed.GetMessage()));
    TExpression* Root = Parsed.GetExp();
    if (!Root) {
      FMappedValues[I].Value = TFieldValue::Null();
      continue;
    }
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    AssignResult(FMappedValues[I].Value, *Root, FZeroAsNull, FNullStringAsNull);
  }
  const TImportMode Mode = FLink.GetImportMode();
  if (Mode != imAppend && Mode != imCopy) {
    for (TMappedEntry& Key : FLocateKeys) Key.Value = FMappedValues[Key.MappedIndex].Value;
  }
  return true;
}

void TDBLinkRun::LocateRow() {
  // Copying into the values of the row before keeps their storage.
  FLocateValues.resize(FLocateKeys.size());
  for (std::size_t K = 0; K < FLocateKeys.size(); ++K) FLocateValues[K] = FLocateKeys[K].Value;
  const std::vector<TFieldValue>& Values = FLocateValues;
  if (FLink.GetImportMode() == imDelete && FDeletesByStatement) {
    int64_t Count = 0;
    if (auto* Odbc = dynamic_cast<TXFODBCDataSet*>(FRunDest.get())) {
      Count = Odbc->DeleteRecord(FKeyFields, Values);
    } else if (auto* Dbx = dynamic_cast<TDBExpressDataSet*>(FRunDest.get())) {
      Count = Dbx->DeleteRecord(FKeyFields, Values);
    }
    FLink.GetStatistic().Deleted += static_cast<int32_t>(Count);
    FRowDeleted += static_cast<int32_t>(Count);
    return;
  }
  FLink.SetRecordFound(FRecordDest->LocateRecord(FKeyFields, Values));
}

void TDBLinkRun::WriteRow() {
  const TImportMode Mode = FLink.GetImportMode();
  if (Mode == imDelete && FDeletesByStatement) return;
  const bool Repeated =
      FLink.GetUpdateRepeatedRec() && (Mode == imUpdate || Mode == imAppendUpdate);
  TRecordSet* Target = TargetRecordSet();
  if (!Target) throw EDatabaseError("The target dataset " + FRunDest->GetName() + " is not open");
  if (Repeated && FLink.GetRecordFound() && !Target->Eof()) {
    // Every target row with the key: the located set shows only those.
    while (!Target->Eof()) {
      UpdateModel();
      StoreFields();
      Target->Next();
    }
    return;
  }
  UpdateModel();
  if (Mode == imDelete) return;
  StoreFields();
}

void TDBLinkRun::UpdateModel() {
  TRecordSet& Target = *TargetRecordSet();
  TDBLinkStatistic& Stat = FLink.GetStatistic();
  const bool Found = FLink.GetRecordFound();
  switch (FLink.GetImportMode()) {
    case imAppend:
    case imCopy:
      Target.Append();
      ++Stat.Added;
      ++FRowAdded;
      break;
    case imUpdate:
      if (!Found) break;
      Target.Edit();
      ++Stat.Updated;
      ++FRowUpdated;
      break;
    case imAppendUpdate:
      if (Found) {
        Target.Edit();
        ++Stat.Updated;
        ++FRowUpdated;
      } else {
        Target.Append();
        ++Stat.Added;
        ++FRowAdded;
      }
      break;
    case imDelete:
      if (!Found) break;
      Target.Delete();
      ++Stat.Deleted;
      ++FRowDeleted;
      break;
  }
}

void TDBLinkRun::StoreFields() {
  TRecordSet& Target = *TargetRecordSet();
  if (!Editing(&Target)) return;
  for (const TMappedEntry& Entry : FMappedValues) {
    if (Entry.FieldIndex < 0) continue;
    try {
      Target.SetValue(Entry.FieldIndex, Entry.Value);
    } catch (const std::exception& E) {
      throw Exception(SFieldValeErrorMsg.Format(JobName(), FLink.GetName(),
                                                Target.FieldDefs()[Entry.FieldIndex].Name,
                                                Entry.Value.AsText(), E.what()));
    }
  }
}

// ---- Failed rows ----------------------------------------------------------------------

std::string TDBLinkRun::JobName() const {
  return FLink.GetJob() ? FLink.GetJob()->GetName() : std::string();
}

TRecordSet* TDBLinkRun::FailedRow(const std::function<void(TMemoryTable&)>& Fill) {
  TMemoryTable& Row = *FFailedRow;
  if (!Row.Active()) return nullptr;
  Row.EmptyDataSet();
  Row.Append();
  Fill(Row);
  Row.Post();
  return &Row;
}

void TDBLinkRun::SnapshotSourceRow() {
  FailedRow([&](TMemoryTable& Row) {
    const TRecordSet* Source = SourceRecordSet();
    if (!Source || !Source->Active() || Source->Eof()) return;
    const int Count = std::min(Row.FieldCount(), Source->FieldCount());
    for (int I = 0; I < Count; ++I) Row.SetValue(I, Source->GetValue(I));
  });
}

void TDBLinkRun::TakeBack(std::atomic<int32_t>& Counter, int32_t Count) {
  int32_t Old = Counter.load();
  while (!Counter.compare_exchange_weak(Old, std::max(0, Old - Count))) {
  }
}

void TDBLinkRun::FailRow(const std::string& Message, TRecordSet* Row) {
  TDBLinkStatistic& Stat = FLink.GetStatistic();
  ++Stat.Errors;
  ++FLink.GetSpeedSample().ErrorRows;
  if (TRecordSet* Target = TargetRecordSet(); Editing(Target)) {
    try {
      Target->Cancel();
    } catch (...) {
    }
  }
  // Only the counts made for this row are taken back.
  TakeBack(Stat.Added, FRowAdded);
  TakeBack(Stat.Updated, FRowUpdated);
  TakeBack(Stat.Deleted, FRowDeleted);
  FRowAdded = FRowUpdated = FRowDeleted = 0;
  ReportError(Message, Row);
}

void TDBLinkRun::ReportError(const std::string& Message, TRecordSet* Row) {
  FLink.SetErrorMessage(SDBLinkErrorMsg.Format(JobName(), FLink.GetName(), Message));
  if (Row) Row->First();
  Ui([&] {
    if (TDBLinkNotify* Notify = FLink.GetNotify()) {
      // A decision an earlier handler call left takes effect first.
      ApplyAbortMode();
      TAbortMode Mode = FLink.GetAbortMode();
      Notify->OnError(FLink, FLink.GetErrorMessage(), Mode, Row);
      FLink.SetAbortMode(Mode);
    }
  });
  try {
    if (!FLink.GetErrorExp().empty()) EvaluateCondition(FExps->Error.get());
  } catch (const std::exception& E) {
    LogErrorSafely(E.what());
  }
  const int32_t MaxErrors = FLink.GetMaxErrors();
  if (MaxErrors > 0 && FLink.GetStatistic().Errors >= MaxErrors) Stop();
}

void TDBLinkRun::OnRefusedRow(const TRefusedRow& Refused) {
  ++FReportedInApply;
  // The values the target was given, by field name, as the error data's row.
  TRecordSet* Row = FailedRow([&](TMemoryTable& Table) {
    for (std::size_t I = 0; I < Refused.FieldNames.size() && I < Refused.Values.size(); ++I) {
      const int Index = Table.FindField(Refused.FieldNames[I]);
      if (Index < 0) continue;
      try {
        Table.SetValue(Index, Refused.Values[I]);
      } catch (const std::exception&) {
        // A value the source's field cannot hold stays null; the message names the row.
      }
    }
  });
  TDBLinkStatistic& Stat = FLink.GetStatistic();
  ++Stat.Errors;
  ++FLink.GetSpeedSample().ErrorRows;
  switch (Refused.Kind) {
    case ukInserted:
      TakeBack(Stat.Added, 1);
      break;
    case ukModified:
      TakeBack(Stat.Updated, 1);
      break;
    case ukDeleted:
      TakeBack(Stat.Deleted, 1);
      break;
    default:
      break;
  }
  ReportError(Refused.Message, Row);
}

void TDBLinkRun::OnUnreadableRow(const TRowError& Error) {
  // Read all the same: counted, kept as an empty row of the error data, never dropped.
  ++FLink.GetStatistic().Browsed;
  TRecordSet* Row = FailedRow([](TMemoryTable&) {});
  const std::string Message =
      "Record " + std::to_string(Error.RecordNumber) + " could not be read: " + Error.Message;
  FRowAdded = FRowUpdated = FRowDeleted = 0;
  FailRow(Message, Row);
}

void TDBLinkRun::ReportUnreadableAtOpen() {
  std::vector<TRowError> Errors;
  Errors.swap(FUnreadableAtOpen);
  for (const TRowError& Error : Errors) {
    // Records after a stop are not read, as rows after it are not.
    if (!LoopGoesOn()) break;
    OnUnreadableRow(Error);
    ApplyAbortMode();
  }
}

void TDBLinkRun::ApplyAbortMode() {
  switch (FLink.GetAbortMode()) {
    case amPause:
      // The pause gate comes with the job's threads; the status says it all until then.
      if (FLink.GetStatus() != jsPause) FLink.SetStatus(jsPause);
      break;
    case amStop:
      Stop();
      break;
    case amNone:
      break;
  }
}

// ---- After every row ------------------------------------------------------------------

void TDBLinkRun::AfterRow() {
  ++FLink.GetSpeedSample().ImportRows;
  CloseSpeedSample();
  ApplyAbortMode();
}

void TDBLinkRun::CloseSpeedSample() {
  const double NowUtc = FClock.NowUtc();
  const int64_t Seconds = static_cast<int64_t>(std::floor(NowUtc - FSampleStartUtc));
  if (Seconds < 3) return;
  TSpeedSample& Sample = FLink.GetSpeedSample();
  const TSpeedSampleValues Counted = Sample.Get();
  const auto Rate = [&](int32_t Count) { return static_cast<int32_t>(Count / Seconds); };
  const TSpeedSampleValues Rates{Rate(Counted.BrowseRows), Rate(Counted.ImportRows),
                                 Rate(Counted.ErrorRows), FClock.UtcToLocal(NowUtc)};
  Sample.Set(Rates);
  if (FExportDest || !Editing(TargetRecordSet())) {
    Ui([&] {
      if (TDBLinkNotify* Notify = FLink.GetNotify()) {
        std::vector<TMappedValue> Values = MappedValuesForNotify();
        TAbortMode Mode = FLink.GetAbortMode();
        Notify->OnConvertRecord(FLink, Values, Mode, Rates);
        FLink.SetAbortMode(Mode);
      }
    });
  }
  FSampleStartUtc = NowUtc;
  Sample.Restart(FClock.UtcToLocal(NowUtc));
  Ui([&] {
    if (TDBLinkNotify* Notify = FLink.GetNotify()) Notify->OnUpdateProgress(FLink);
  });
}

std::vector<TMappedValue> TDBLinkRun::MappedValuesForNotify() const {
  std::vector<TMappedValue> Values;
  Values.reserve(FMappedValues.size());
  for (const TMappedEntry& Entry : FMappedValues)
    Values.push_back({Entry.FieldName, Entry.Expression, Entry.Value});
  return Values;
}

