// TDBLinkRun: the open sequence, the row loop and the end of a DBLink's run.
#include "engine/jobs/dblink_run.h"

#include <algorithm>
#include <cmath>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/datasets/export_targets.h"
#include "engine/environment/env_options.h"
#include "engine/environment/environment.h"
#include "engine/environment/log_list.h"
#include "engine/environment/messages.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_context.h"
#include "engine/jobs/job.h"
#include "engine/jobs/thread_lock.h"
#include "engine/jobs/ui_dispatcher.h"
#include "expression/context.h"
#include "expression/messages.h"
#include "persistence/kl_string_list.h"
#include "libutil/text.h"
#include "platform/data/data_error.h"
#include "platform/data/memory_table.h"
#include "platform/stream.h"

// The parsed expressions of a run: the mapping, then the five conditions.
struct TDBLinkRun::TExpSet {
  std::vector<std::unique_ptr<TParsedExp>> Mapping;
  std::unique_ptr<TParsedExp> Error, Filter, Pause, Start, Stop;
};

namespace {

std::unique_ptr<TParsedExp> Parse(const std::string& Text) {
  if (Text.empty()) return std::make_unique<TParsedExp>(nullptr, true, "");
  std::unique_ptr<TExpression> Root = TranslateExp(Text);
  const bool Valid = GetTranslateStatus() == trOK;
  return std::make_unique<TParsedExp>(std::move(Root), Valid, Valid ? "" : GetExpErrorMsg());
}

std::string UpperTrim(std::string_view Text) {
  return UpperCaseAscii(Trim(Text));
}

// The expression of mapping line Index: what follows its first "=".
std::string MappingExpression(const TStringList& Mappings, int Index) {
  const std::string& Line = Mappings.GetString(Index);
  const std::size_t Eq = Line.find('=');
  return Eq == std::string::npos ? std::string() : Line.substr(Eq + 1);
}

bool KeyMode(TImportMode Mode) {
  return Mode == imUpdate || Mode == imAppendUpdate || Mode == imDelete;
}

bool Editing(const TRecordSet* Set) {
  return Set && (Set->State() == rsEdit || Set->State() == rsInsert);
}

// Closes Table and opens it empty with the fields of Defs.
void ResetToStructure(TMemoryTable& Table, const TFieldDefs& Defs) {
  Table.Close();
  TFieldDefs& Fields = Table.EditFieldDefs();
  Fields.Clear();
  for (int I = 0; I < Defs.Count(); ++I) Fields.Add(Defs[I]);
  Table.CreateDataSet();
}

// Replaces To's structure and rows with From's, through the table's own format.
void CopyTable(TMemoryTable& From, TMemoryTable& To) {
  TMemoryStream Stream;
  From.SaveToStream(Stream);
  Stream.Seek(0, soBeginning);
  To.Close();
  To.LoadFromStream(Stream, "error data");
  To.Open();
}

}  // namespace

TDBLinkRun::TDBLinkRun(TDBLink& Link, TUiDispatcher& Ui, const TClock& Clock)
    : FLink(Link),
      FUi(Ui),
      FClock(Clock),
      FExps(std::make_unique<TExpSet>()),
      FFailedRow(std::make_unique<TMemoryTable>()) {}

TDBLinkRun::TDBLinkRun(TDBLink& Link) : TDBLinkRun(Link, InPlaceDispatcher(), ProcessClock()) {}

TDBLinkRun::~TDBLinkRun() {
  // Trees go before the variable lists they are bound to.
  FExps.reset();
  FLink.EndRun();
}

void TDBLinkRun::Ui(const std::function<void()>& Call) {
  FUi.Synchronize([&] {
    TDBLinkContext::TCurrent Current(*FContext);
    Call();
  });
}

// ---- The run sequence -------------------------------------------------------------------

void TDBLinkRun::Execute() {
  try {
    InitDataSet();
    FContext = std::make_unique<TDBLinkContext>(FLink, FRunSource.get());
    TDBLinkContext::TCurrent Current(*FContext);
    if (!Open()) {
      EndOfRun();
      return;
    }
    if (FRowHooks.AfterOpen) FRowHooks.AfterOpen();
    const bool SourceOpen = SourceRecordSet() && SourceRecordSet()->Active();
    bool Go = false;
    if (FRecordDest) {
      const bool DestOpen = TargetRecordSet() && TargetRecordSet()->Active();
      Go = SourceOpen && (DestOpen || (FLink.GetImportMode() == imDelete && FDeletesByStatement));
    } else if (FExportDest) {
      Go = SourceOpen;
    }
    if (!Go) {
      // A run that cannot convert ends with a reason instead of staying in jsStart.
      LogError(FRecordDest || FExportDest ? "the source or the target dataset is not open"
                                          : "the target dataset cannot take rows");
      FLink.SetStatus(jsError);
    } else {
      FLink.GetStatistic().Reset();
      InitExpList();
      try {
        if (FExportDest) {
          ConvertExport(*FExportDest);
        } else {
          Convert();
        }
      } catch (const std::exception& E) {
        LogError(E.what());
        FLink.SetStatus(jsError);
      }
    }
    RunAfterExpression();
  } catch (const std::exception& E) {
    LogErrorSafely(E.what());
  }
  EndOfRun();
}

void TDBLinkRun::InitDataSet() {
  const auto& DesignSource = FLink.GetSourceDataSet();
  const auto& DesignDest = FLink.GetDestDataSet();
  if (!DesignSource || !DesignDest)
    throw EDatabaseError("DBLink " + FLink.GetName() + " has no source or no target dataset");
  std::unique_ptr<TXFBaseDataSet> Source = MakeRunCopy(*DesignSource, dpSource, &FLink);
  auto* Custom = dynamic_cast<TXFCustomDataSet*>(Source.get());
  if (!Custom) throw EDatabaseError(EDataSetCanotBeSource.Format(DesignSource->GetName()));
  Source.release();
  FRunSource.reset(Custom);
  FRunDest = MakeRunCopy(*DesignDest, dpTarget, &FLink);
  FRecordDest = dynamic_cast<TXFCustomDataSet*>(FRunDest.get());
  FExportDest = dynamic_cast<TSMECustomBaseComponent*>(FRunDest.get());
  FDeletesByStatement = dynamic_cast<TXFODBCDataSet*>(FRunDest.get()) ||
                        dynamic_cast<TDBExpressDataSet*>(FRunDest.get());
  FLink.BeginRun(FRunSource.get(), [this](const TRefusedRow& Row) { OnRefusedRow(Row); });
}

bool TDBLinkRun::Open() {
  std::lock_guard<std::mutex> Lock(ThreadLock());
  // A stop that came while the run waited for the lock ends it before anything opens.
  if (FStopRequested) {
    Stop();
    return false;
  }
  try {
    OpenSteps();
    return true;
  } catch (const std::exception& E) {
    LogError(E.what());
    FLink.SetStatus(jsError);
    StartNextLinks();
    return false;
  }
}

void TDBLinkRun::OpenSteps() {
  FLink.SetRunTime(FClock.Now());
  FLink.SetStatus(jsStart);
  FLink.GetLogs().DeleteAtRun();
  Ui([&] {
    RunEventExpression(FLink.GetBeforeExecuteExp(), SBeforeExecuteExp.Format());
    if (auto* Notify = FLink.GetNotify()) Notify->OnBeforeExecute(FLink);
  });
  const TImportMode Mode = FLink.GetImportMode();
  CheckTargetKeys(Mode, *FRunDest);
  if (FLink.GetMappings().GetCount() == 0) throw Exception(SDBLinkNoDefineMaping.Format());
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnBeforeOpenSource(FLink);
  });
  if (FLink.GetSourceDataType() == sdtError) {
    SwitchSourceToErrorData();
    FRunSource->BeforeImport();
  } else {
    FRunSource->BeforeImport();
    FRunSource->ReopenDataSet();
  }
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnAfterOpenSource(FLink);
  });
  if (TRecordSet* Source = SourceRecordSet(); Source && Source->Active()) {
    TMemoryTable& Errors = FLink.GetErrorData();
    ResetToStructure(Errors, Source->FieldDefs());
    ResetToStructure(*FFailedRow, Source->FieldDefs());
    FErrorDataReady = true;
    // A row the source cannot read is read all the same: it becomes an error row.
    Source->SetRowErrorHandler([this](const TRowError& Error) { OnUnreadableRow(Error); });
  }
  Ui([&] {
    RunEventExpression(FLink.GetAfterExecuteExp(), SAfterExecuteExp.Format());
    if (auto* Notify = FLink.GetNotify()) Notify->OnBeforeOpenDest(FLink);
  });
  if (FRecordDest) {
    FRecordDest->BeforeImport();
    if (FRecordDest->GetDataset()) FRecordDest->ReopenDataSet();
  } else if (FExportDest) {
    FExportDest->BeforeImport();
  }
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnAfterOpenDest(FLink);
  });
}

void TDBLinkRun::SwitchSourceToErrorData() {
  TMemoryTable& Errors = FLink.GetErrorData();
  if (!Errors.Active()) {
    // The error data were not loaded in this session: the rows to send again are in the file.
    const std::string FileName = FLink.GetErrorDataFileName();
    if (!FLink.LoadErrorData(FileName))
      throw EDatabaseError("DBLink " + FLink.GetName() + ": there are no error data to send (" +
                           FileName + " does not exist)");
  }
  std::shared_ptr<TMemoryTable> Rows = FLink.GetSourceErrorDataSet();
  CopyTable(Errors, *Rows);
  FRunSource->SetDataSet(Rows);
}

void TDBLinkRun::EndOfRun() {
  // However the run ended, the status is a final one.
  const TJobStatus Status = FLink.GetStatus();
  if (Status != jsOk && Status != jsStop && Status != jsError) {
    try {
      FLink.SetStatus(jsError);
    } catch (...) {
    }
  }
  auto Quietly = [&](auto&& Step) {
    try {
      Step();
    } catch (const std::exception& E) {
      LogErrorSafely(E.what());
    }
  };
  if (FRecordDest) Quietly([&] { FRecordDest->AfterImport(); });
  if (FExportDest) Quietly([&] { FExportDest->AfterImport(); });
  if (FRunSource) Quietly([&] { FRunSource->AfterImport(); });
  if (FErrorDataReady) {
    // Only error data that were reset for this run replace the file: a run that failed
    // before never read the file's rows.
    Quietly([&] {
      TMemoryTable& Errors = FLink.GetErrorData();
      FLink.SaveErrorDataToFile(FLink.GetErrorDataFileName());
      Errors.Close();
    });
  }
  if (FRunSource) Quietly([&] { FRunSource->CloseDatabase(); });
  if (FRecordDest) Quietly([&] { FRecordDest->CloseDatabase(); });
  FExps = std::make_unique<TExpSet>();
  FLink.EndRun();
  Quietly([&] { StartNextLinks(); });
}

// ---- Compiling ------------------------------------------------------------------------

void TDBLinkRun::BuildFieldMapping() {
  FMappedValues.clear();
  FLocateKeys.clear();
  const TKLStringList& Mappings = FLink.GetMappings();
  for (int I = 0; I < Mappings.GetCount(); ++I) {
    TMappedEntry Entry;
    Entry.FieldName = UpperTrim(Mappings.GetName(I));
    Entry.Expression = MappingExpression(Mappings, I);
    FMappedValues.push_back(std::move(Entry));
  }
  const TImportMode Mode = FLink.GetImportMode();
  std::string KeyFields;
  if (KeyMode(Mode) && FRunDest && !FRunDest->GetDatasetKeys().empty()) {
    for (const std::string& Key : SplitKeyFields(FRunDest->GetDatasetKeys())) {
      const std::string Name = UpperTrim(Key);
      for (std::size_t I = 0; I < FMappedValues.size(); ++I) {
        if (FMappedValues[I].FieldName != Name) continue;
        TMappedEntry Entry = FMappedValues[I];
        Entry.MappedIndex = static_cast<int>(I);
        FLocateKeys.push_back(std::move(Entry));
        // A key without a mapping line is left out of the keys located by.
        if (!KeyFields.empty()) KeyFields += ';';
        KeyFields += Key;
        break;
      }
    }
  }
  FKeyFields = std::move(KeyFields);
  FKeyMode = KeyMode(Mode) && !FLocateKeys.empty();
}

void TDBLinkRun::BuildArrayIntersection() {
  const TRecordSet* Target = TargetRecordSet();
  for (TMappedEntry& Entry : FMappedValues)
    Entry.FieldIndex = Target && Target->Active() ? Target->FindField(Entry.FieldName) : -1;
}

void TDBLinkRun::InitExpList() {
  std::lock_guard<std::recursive_mutex> Guard(FContext->GetVariablesLock());
  FExps = std::make_unique<TExpSet>();
  const TKLStringList& Mappings = FLink.GetMappings();
  for (int I = 0; I < Mappings.GetCount(); ++I)
    FExps->Mapping.push_back(Parse(MappingExpression(Mappings, I)));
  FExps->Error = Parse(FLink.GetErrorExp());
  FExps->Filter = Parse(FLink.GetFilterExp());
  FExps->Pause = Parse(FLink.GetPauseExp());
  FExps->Start = Parse(FLink.GetStartExp());
  FExps->Stop = Parse(FLink.GetStopExp());
  const TExpressionOption& Options = GlobalEnv().GetExpOption();
  FZeroAsNull = Options.GetZeroAsNull();
  FNullStringAsNull = Options.GetNullStringAsNull();
}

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
  if (FLink.GetStatistic().Errors > 0) Status = jsError;
  FLink.SetStatus(Status);
}

void TDBLinkRun::FinishPending() {
  // Cached rows are written however the loop ended, so that what is counted was written.
  TRecordSet* Target = TargetRecordSet();
  try {
    if (Editing(Target)) Target->Post();
    FRecordDest->ApplyUpdate();
  } catch (const std::exception& E) {
    FRowAdded = FRowUpdated = FRowDeleted = 0;
    FailRow(E.what(), nullptr);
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
      FRunSource->GoNext();
      FAdvanced = true;
      if (Mode != imDelete && ApplyDueAfterRow(Mode, RowsHandled(), FPostRecords,
                                               FRunSource->NeedMore()))
        FRecordDest->ApplyUpdate();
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
    FMappedValues[I].Value = ExpressionResultValue(*Root, FZeroAsNull, FNullStringAsNull);
  }
  const TImportMode Mode = FLink.GetImportMode();
  if (Mode != imAppend && Mode != imCopy) {
    for (TMappedEntry& Key : FLocateKeys) Key.Value = FMappedValues[Key.MappedIndex].Value;
  }
  return true;
}

void TDBLinkRun::LocateRow() {
  std::vector<TFieldValue> Values;
  Values.reserve(FLocateKeys.size());
  for (const TMappedEntry& Key : FLocateKeys) Values.push_back(Key.Value);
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

void TDBLinkRun::SnapshotSourceRow() {
  TMemoryTable& Row = *FFailedRow;
  if (!Row.Active()) return;
  Row.EmptyDataSet();
  const TRecordSet* Source = SourceRecordSet();
  Row.Append();
  if (Source && Source->Active() && !Source->Eof()) {
    const int Count = std::min(Row.FieldCount(), Source->FieldCount());
    for (int I = 0; I < Count; ++I) Row.SetValue(I, Source->GetValue(I));
  }
  Row.Post();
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
  // The values the target was given, by field name, as the error data's row.
  TMemoryTable& Row = *FFailedRow;
  if (Row.Active()) {
    Row.EmptyDataSet();
    Row.Append();
    for (std::size_t I = 0; I < Refused.FieldNames.size() && I < Refused.Values.size(); ++I) {
      const int Index = Row.FindField(Refused.FieldNames[I]);
      if (Index < 0) continue;
      try {
        Row.SetValue(Index, Refused.Values[I]);
      } catch (const std::exception&) {
        // A value the source's field cannot hold stays null; the message names the row.
      }
    }
    Row.Post();
  }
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
  ReportError(Refused.Message, Row.Active() ? &Row : nullptr);
}

void TDBLinkRun::OnUnreadableRow(const TRowError& Error) {
  // Read all the same: counted, kept as an empty row of the error data, never dropped.
  ++FLink.GetStatistic().Browsed;
  TMemoryTable& Row = *FFailedRow;
  if (Row.Active()) {
    Row.EmptyDataSet();
    Row.Append();
    Row.Post();
  }
  const std::string Message =
      "Record " + std::to_string(Error.RecordNumber) + " could not be read: " + Error.Message;
  FRowAdded = FRowUpdated = FRowDeleted = 0;
  FailRow(Message, Row.Active() ? &Row : nullptr);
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

// ---- Event expressions and logs -------------------------------------------------------

void TDBLinkRun::RunEventExpression(const std::string& Text, const std::string& EventName) {
  if (Text.empty()) return;
  try {
    std::lock_guard<std::recursive_mutex> Guard(FContext->GetVariablesLock());
    std::unique_ptr<TExpression> Root = TranslateExp(Text);
    if (GetTranslateStatus() != trOK) throw Exception(SExpressionError.Format(GetExpErrorMsg()));
    if (Root) Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
  } catch (const std::exception& E) {
    throw Exception(
        SExecDBLinkEventError.Format(JobName(), FLink.GetName(), EventName, E.what()));
  }
}

void TDBLinkRun::RunAfterExpression() {
  const TJobStatus Status = FLink.GetStatus();
  if (Status != jsStop && Status != jsOk && Status != jsError) return;
  try {
    Ui([&] {
      if (Status == jsStop) {
        RunEventExpression(FLink.GetAfterNormalStopExp(), SAfterNormalStopExp.Format());
      } else if (Status == jsOk) {
        RunEventExpression(FLink.GetAfterSuccessExp(), SAfterSuccessExp.Format());
      } else {
        RunEventExpression(FLink.GetAfterErrorStopExp(), SAfterErrorStopExp.Format());
      }
    });
  } catch (const std::exception& E) {
    LogError(E.what());
    FLink.SetStatus(jsError);
    StartNextLinks();
  }
  Ui([&] {
    if (TDBLinkNotify* Notify = FLink.GetNotify()) Notify->OnAfterExecute(FLink);
  });
}

void TDBLinkRun::StartNextLinks() {
  if (FNextLinksStarted) return;
  FNextLinksStarted = true;
  if (FRunNextLink) FRunNextLink(FLink);
}

void TDBLinkRun::LogError(const std::string& Message) {
  AddDBLinkLog(FLink, ltError, SDBLinkErrorMsg.Format(JobName(), FLink.GetName(), Message),
               FClock.Now(), FUi);
}

void TDBLinkRun::LogErrorSafely(const std::string& Message) noexcept {
  try {
    LogError(Message);
  } catch (...) {
  }
}
