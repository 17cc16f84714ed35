// TDBLinkRun: the open sequence, the row loop and the end of a DBLink's run.
#include "engine/jobs/dblink_run.h"

#include <algorithm>
#include <cmath>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/exports/export_targets.h"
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
#include "datalayer/data_error.h"
#include "datalayer/memory_table.h"
#include "platform/stream.h"

namespace {

std::unique_ptr<TParsedExp> Parse(const std::string& Text) {
  // An empty text gives a valid result with no tree.
  if (Text.empty()) return std::make_unique<TParsedExp>(nullptr, true, "");
  std::unique_ptr<TExpression> Root = TranslateExp(Text);
  const bool Valid = GetTranslateStatus() == trOK;
  // The status and the message are read right after TranslateExp; the message is kept only when
  // the text is invalid.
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
  // The modes that locate an existing target row by its keys.
  return Mode == imUpdate || Mode == imAppendUpdate || Mode == imDelete;
}

// Closes Table and opens it empty with the fields of Defs.
void ResetToStructure(TMemoryTable& Table, const TFieldDefs& Defs) {
  // The table is closed before its field definitions are replaced; CreateDataSet opens it again
  // with no rows.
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
  // The stream is rewound so LoadFromStream reads from the start of what SaveToStream wrote.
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

// By default listeners are called in place on the calling thread, and times come from the process
// clock.
TDBLinkRun::TDBLinkRun(TDBLink& Link) : TDBLinkRun(Link, InPlaceDispatcher(), ProcessClock()) {}

TDBLinkRun::~TDBLinkRun() {
  // Trees go before the variable lists they are bound to.
  FExps.reset();
  // Only a run that began and did not end: the DBLink may already be in its next run, on
  // another thread, when the last owner of an ended run lets go of it.
  if (FRunBegun) FLink.EndRun();
}

// When a context exists, its translator is current during Call on the user-interface thread, so
// expressions run there see this DBLink's variables; the previous translator is restored
// afterwards.
void TDBLinkRun::Ui(const std::function<void()>& Call) {
  FUi.Synchronize([&] {
    if (!FContext) return Call();
    TDBLinkContext::TCurrent Current(*FContext);
    Call();
  });
}

bool TDBLinkRun::Editing(const TRecordSet* Set) {
  // A null set counts as not editing.
  return Set && (Set->State() == rsEdit || Set->State() == rsInsert);
}

// ---- The run sequence -------------------------------------------------------------------

void TDBLinkRun::Execute() {
  try {
    // InitDataSet comes first because the context binds to the run source's variable list.
    InitDataSet();
    FContext = std::make_unique<TDBLinkContext>(FLink, FRunSource.get());
    TDBLinkContext::TCurrent Current(*FContext);
    // A failed open has already logged and set its status, or stopped; this path calls EndOfRun
    // itself and returns before the call at the end.
    if (!Open()) {
      EndOfRun();
      return;
    }
    // AfterOpen runs after Open has returned, so the open lock is no longer held.
    if (FRowHooks.AfterOpen) FRowHooks.AfterOpen();
    const bool SourceOpen = SourceRecordSet() && SourceRecordSet()->Active();
    bool Go = false;
    if (FRecordDest) {
      const bool DestOpen = TargetRecordSet() && TargetRecordSet()->Active();
      // In imDelete mode a target flagged FDeletesByStatement can go on while its record set is
      // closed; only the source has to be open.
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
      // Statistics are reset only for a run that goes on to convert.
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
    // RunAfterExpression picks the event to run from the status reached by this point.
    RunAfterExpression();
  } catch (const std::exception& E) {
    // Making the run copies or the context failed: nothing was opened.
    LogErrorSafely(E.what());
    // SetStatus is guarded here so that nothing escapes Execute from inside this handler.
    try {
      FLink.SetStatus(jsError);
    } catch (...) {
    }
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
  // Ownership moves from Source to FRunSource only after the cast succeeds; a failed cast throws,
  // and Source frees the copy.
  Source.release();
  FRunSource.reset(Custom);
  FRunDest = MakeRunCopy(*DesignDest, dpTarget, &FLink);
  FRecordDest = dynamic_cast<TXFCustomDataSet*>(FRunDest.get());
  // FRunDest owns the target; FRecordDest and FExportDest are casts of it, and Execute uses the
  // export path when FExportDest is set.
  FExportDest = dynamic_cast<TSMECustomBaseComponent*>(FRunDest.get());
  FDeletesByStatement = dynamic_cast<TXFODBCDataSet*>(FRunDest.get()) ||
                        dynamic_cast<TDBExpressDataSet*>(FRunDest.get());
  // Once BeginRun is called, FRunBegun records that EndRun is owed, either by EndOfRun or by the
  // destructor.
  FLink.BeginRun(FRunSource.get(), [this](const TRefusedRow& Row) { OnRefusedRow(Row); });
  FRunBegun = true;
}

bool TDBLinkRun::Open() {
  // The process-wide ThreadLock is held through all of OpenSteps, so only one DBLink opens its
  // datasets at a time.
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
    // A failed open starts the dependent DBLinks now; the later call from EndOfRun then does
    // nothing.
    StartNextLinks();
    return false;
  }
}

void TDBLinkRun::OpenSteps() {
  FLink.SetRunTime(FClock.Now());
  FLink.SetStatus(jsStart);
  // The logs' DeleteAtRun is applied as the run starts.
  FLink.GetLogs().DeleteAtRun();
  Ui([&] {
    RunEventExpression(FLink.GetBeforeExecuteExp(), SBeforeExecuteExp.Format());
    if (auto* Notify = FLink.GetNotify()) Notify->OnBeforeExecute(FLink);
  });
  const TImportMode Mode = FLink.GetImportMode();
  CheckTargetKeys(Mode, *FRunDest);
  // A DBLink without mapping lines fails its open; Open logs the message and sets jsError.
  if (FLink.GetMappings().GetCount() == 0) throw Exception(SDBLinkNoDefineMaping.Format());
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnBeforeOpenSource(FLink);
  });
  // With sdtError the rows come from the error data, and the source dataset is not reopened.
  if (FLink.GetSourceDataType() == sdtError) {
    SwitchSourceToErrorData();
    FRunSource->BeforeImport();
  } else {
    FRunSource->BeforeImport();
    // A source that finds unreadable records while it opens (a text file indexing its
    // records) reports them then; they are kept until the row loop can count them.
    if (TRecordSet* Source = SourceRecordSet())
      Source->SetRowErrorHandler(
          [this](const TRowError& Error) { FUnreadableAtOpen.push_back(Error); });
    // The collecting handler is installed before ReopenDataSet, so records found unreadable during
    // the open land in FUnreadableAtOpen.
    FRunSource->ReopenDataSet();
  }
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnAfterOpenSource(FLink);
  });
  // Both tables get the source's structure only when the source opened; FErrorDataReady then
  // allows EndOfRun to save the error data.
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
    // A record target without a record set is not reopened.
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
  // Error data already open in this session are used as they are.
  if (!Errors.Active()) {
    // The error data were not loaded in this session: the rows to send again are in the file.
    const std::string FileName = FLink.GetErrorDataFileName();
    if (!FLink.LoadErrorData(FileName))
      throw EDatabaseError("DBLink " + FLink.GetName() + ": there are no error data to send (" +
                           FileName + " does not exist)");
  }
  std::shared_ptr<TMemoryTable> Rows = FLink.GetSourceErrorDataSet();
  // The rows are copied into a separate table because OpenSteps resets the error data right after
  // this, leaving them free for this run's own failed rows.
  CopyTable(Errors, *Rows);
  FRunSource->SetDataSet(Rows);
}

void TDBLinkRun::EndOfRun() {
  // However the run ended, the status is a final one.
  const TJobStatus Status = FLink.GetStatus();
  // Any other status, such as jsStart left behind by an exception, becomes jsError.
  if (Status != jsOk && Status != jsStop && Status != jsError) {
    try {
      FLink.SetStatus(jsError);
    } catch (...) {
    }
  }
  // Quietly logs a failing step and goes on, so one failure does not skip the remaining clean-up
  // steps.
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
      // The error data are closed only after they have been saved to the file.
      Errors.Close();
    });
  }
  if (FRunSource) Quietly([&] { FRunSource->CloseDatabase(); });
  if (FRecordDest) Quietly([&] { FRecordDest->CloseDatabase(); });
  // The parsed trees are dropped before EndRun, in the same order the destructor uses.
  FExps = std::make_unique<TExpSet>();
  FLink.EndRun();
  // Cleared so the destructor does not call EndRun a second time.
  FRunBegun = false;
  // Dependents start last, after the datasets are closed; this does nothing if a failed open
  // already started them.
  Quietly([&] { StartNextLinks(); });
}

// ---- Compiling ------------------------------------------------------------------------

void TDBLinkRun::BuildFieldMapping() {
  FMappedValues.clear();
  FLocateKeys.clear();
  const TKLStringList& Mappings = FLink.GetMappings();
  for (int I = 0; I < Mappings.GetCount(); ++I) {
    TMappedEntry Entry;
    // The name is upper-cased and trimmed, so the line " id =X" gives the field "ID".
    Entry.FieldName = UpperTrim(Mappings.GetName(I));
    Entry.Expression = MappingExpression(Mappings, I);
    FMappedValues.push_back(std::move(Entry));
  }
  const TImportMode Mode = FLink.GetImportMode();
  std::string KeyFields;
  // Keys are used only in a key mode and only when the target declares keys.
  if (KeyMode(Mode) && FRunDest && !FRunDest->GetDatasetKeys().empty()) {
    for (const std::string& Key : SplitKeyFields(FRunDest->GetDatasetKeys())) {
      // Key names are compared in the same upper-cased, trimmed form, and only the first matching
      // mapping entry is taken.
      const std::string Name = UpperTrim(Key);
      for (std::size_t I = 0; I < FMappedValues.size(); ++I) {
        if (FMappedValues[I].FieldName != Name) continue;
        TMappedEntry Entry = FMappedValues[I];
        Entry.MappedIndex = static_cast<int>(I);
        FLocateKeys.push_back(std::move(Entry));
        // A key without a mapping line is left out of the keys located by.
        if (!KeyFields.empty()) KeyFields += ';';
        // KeyFields keeps each key as the target spelled it: with target keys "Id;Code" and only
        // ID mapped, FKeyFields becomes "Id".
        KeyFields += Key;
        break;
      }
    }
  }
  FKeyFields = std::move(KeyFields);
  // A key mode in which no key has a mapping line runs with FKeyMode false.
  FKeyMode = KeyMode(Mode) && !FLocateKeys.empty();
}

void TDBLinkRun::BuildArrayIntersection() {
  const TRecordSet* Target = TargetRecordSet();
  for (TMappedEntry& Entry : FMappedValues)
    Entry.FieldIndex = Target && Target->Active() ? Target->FindField(Entry.FieldName) : -1;
}

void TDBLinkRun::InitExpList() {
  // The job's variables lock is held while every expression is parsed, as it is while event
  // expressions run.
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
  // The null options are read once per run, so a change made during the run takes effect in the
  // next one.
  FZeroAsNull = Options.GetZeroAsNull();
  FNullStringAsNull = Options.GetNullStringAsNull();
}

// ---- Event expressions and logs -------------------------------------------------------

void TDBLinkRun::RunEventExpression(const std::string& Text, const std::string& EventName) {
  if (Text.empty()) return;
  try {
    std::lock_guard<std::recursive_mutex> Guard(FContext->GetVariablesLock());
    std::unique_ptr<TExpression> Root = TranslateExp(Text);
    // A translation failure becomes an exception, which the handler below wraps with the job,
    // DBLink and event names.
    if (GetTranslateStatus() != trOK) throw Exception(SExpressionError.Format(GetExpErrorMsg()));
    // A valid text without a tree evaluates nothing.
    if (Root) Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
  } catch (const std::exception& E) {
    throw Exception(
        SExecDBLinkEventError.Format(JobName(), FLink.GetName(), EventName, E.what()));
  }
}

void TDBLinkRun::RunAfterExpression() {
  const TJobStatus Status = FLink.GetStatus();
  // Only a final status has an after-expression.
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
    // A failing after-expression turns even jsOk into jsError and starts the dependent DBLinks
    // immediately.
    LogError(E.what());
    FLink.SetStatus(jsError);
    StartNextLinks();
  }
  // OnAfterExecute is raised even when the after-expression failed.
  Ui([&] {
    if (TDBLinkNotify* Notify = FLink.GetNotify()) Notify->OnAfterExecute(FLink);
  });
}

void TDBLinkRun::StartNextLinks() {
  // The flag makes this run at most once per run, whichever of its callers comes first.
  if (FNextLinksStarted) return;
  FNextLinksStarted = true;
  if (FRunNextLink) FRunNextLink(FLink);
}

void TDBLinkRun::LogError(const std::string& Message) {
  // The message is prefixed with the job and DBLink names and logged through this run's dispatcher
  // and clock.
  AddDBLinkLog(FLink, ltError, SDBLinkErrorMsg.Format(JobName(), FLink.GetName(), Message),
               FClock.Now(), FUi);
}

void TDBLinkRun::LogErrorSafely(const std::string& Message) noexcept {
  // Used in handlers and clean-up steps, where a failure to log is dropped instead of raised.
  try {
    LogError(Message);
  } catch (...) {
  }
}
