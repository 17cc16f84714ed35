// TDBLink: persistence, copying and comparing, the attached datasets, the status and the
// lookups through the owning job.
#include "engine/jobs/dblink.h"

#include <filesystem>
#include <system_error>

#include "engine/datasets/base_dataset.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/stored_enum.h"
#include "engine/environment/env_options.h"
#include "engine/environment/environment.h"
#include "engine/environment/log_list.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink_thread.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/debug_mode.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/ui_queue.h"
#include "expression/var_list.h"
#include "persistence/class_registry.h"
#include "persistence/kl_string_list.h"
#include "persistence/object_stream.h"
#include "datalayer/data_error.h"
#include "datalayer/memory_table.h"
#include "platform/stream.h"

namespace {

// A new dataset of Design's registered class holding a copy of it (null for null).
template <class T>
std::shared_ptr<T> CopyDataSet(const std::shared_ptr<T>& Design) {
  if (!Design) return nullptr;
  const std::string ClassName = Design->ClassName();
  // Creating by class name gives the copy the design's most derived registered class rather than T
  // itself, so a subclass design yields a subclass copy.
  std::unique_ptr<TBaseObject> Made = TClassRegistry::Instance().CreateObject(ClassName);
  auto* Typed = dynamic_cast<T*>(Made.get());
  // When the cast fails, Made still owns the created object and frees it as the exception leaves.
  if (!Typed) throw EConvertError("Class " + ClassName + " is not a dataset class of its kind");
  // Ownership is released only after the cast succeeded, so the object passes exactly once from
  // the unique_ptr to the shared_ptr below.
  Made.release();
  std::shared_ptr<T> Copy(Typed);
  // Should Assign throw, the shared_ptr frees the half-filled copy and the caller sees no result.
  Copy->Assign(*Design);
  return Copy;
}

// Two nulls are the same, one null against a dataset is not, and otherwise the datasets' own
// EqualTo decides.
template <class T>
bool SameDataSet(const std::shared_ptr<T>& A, const std::shared_ptr<T>& B) {
  if (!A || !B) return !A && !B;
  return A->EqualTo(*B);
}

// Serialises an object into bytes, so that two objects can be compared by their stored form rather
// than member by member.
std::string StreamOf(const TBaseObject& Obj) {
  TMemoryStream Stream;
  // Writing does not change the object; the enumeration is just not const.
  StreamWriteObject(Stream, const_cast<TBaseObject*>(&Obj));
  const std::vector<uint8_t>& Data = Stream.Data();
  // The bytes go into a std::string, whose comparison is byte by byte, embedded zero bytes
  // included.
  return {Data.begin(), Data.end()};
}

}  // namespace

bool SameVariables(const TVarList* A, const TVarList* B) {
  if (!A || !B) return !A && !B;
  // Everything the stream writes counts, in the order it writes it, so two lists that differ only
  // in that order are unequal.
  return StreamOf(*A) == StreamOf(*B);
}

// CreateTime comes from ProcessClock(), so a test that installs a manual clock fixes it; the parts
// are created here because the getters dereference them without checks.
TDBLink::TDBLink()
    : FCreateTime(ProcessClock().Now()),
      FDebugMode(std::make_unique<TDebugMode>()),
      FMappings(std::make_unique<TKLStringList>()),
      FVarList(std::make_unique<TVarList>()),
      FLogs(std::make_unique<TXFLogs>()) {
  // Going through the setters gives the placeholder datasets their back reference to this DBLink.
  SetSourceDataSet(std::make_shared<TXFCustomDataSet>());
  SetDestDataSet(std::make_shared<TXFBaseDataSet>());
}

TDBLink::~TDBLink() {
  // The thread is ended first, so the run no longer uses the datasets or members while they are
  // detached and freed.
  EndThread();
  // A dataset since attached to another DBLink keeps that link; only a back reference still naming
  // this one is cleared.
  if (FSourceDataSet && FSourceDataSet->GetDBLink() == this) FSourceDataSet->SetDBLink(nullptr);
  if (FDestDataSet && FDestDataSet->GetDBLink() == this) FDestDataSet->SetDBLink(nullptr);
}

// The same enumeration serves reading and writing, and the order of the calls is the stored order,
// so moving a call changes the stored layout.
void TDBLink::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumEventExpressions(Proc);
  EnumProp<ptBoolean>(Proc, FBackErrorData, "BackErrorData");
  EnumProp<ptDouble>(Proc, FCreateTime, "CreateTime");
  EnumObjectProp(Proc, FDebugMode, "DebugMode");
  EnumProp<ptString>(Proc, FDefaultFolder, "DefaultFolder");
  EnumProp<ptString>(Proc, FDescription, "Description");
  EnumProp<ptInteger>(Proc, FDestDataSetIndex, "DestDataSetIndex");
  // The atomic fields go through the Mode-aware helper instead of plain EnumProp.
  EnumAtomicProp<ptDouble>(Proc, FEndTime, "EndTime", Mode);
  EnumProp<ptString>(Proc, FErrorExp, "ErrorExp");
  EnumProp<ptString>(Proc, FErrorDataFileName, "ErrorDataFileName");
  EnumProp<ptString>(Proc, FFilterExp, "FilterExp");
  EnumProp<ptByte>(Proc, FImportMode, "ImportMode");
  EnumProp<ptString>(Proc, FLogFileName, "LogFileName");
  EnumObjectsProp(Proc, FMappings, "Mappings");
  EnumProp<ptSet8>(Proc, FMatchModes, "MatchModes");
  EnumProp<ptInteger>(Proc, FMaxErrors, "MaxErrors");
  EnumProp<ptString>(Proc, FName, "Name");
  EnumProp<ptString>(Proc, FPauseExp, "PauseExp");
  EnumProp<ptString>(Proc, FPriorDBLinkName, "PriorDBLinkName");
  // The stored key is "FRunMode", unlike the other keys; reading looks up the key exactly as
  // written here.
  EnumProp<ptByte>(Proc, FRunMode, "FRunMode");
  EnumAtomicProp<ptDouble>(Proc, FRunTime, "RunTime", Mode);
  EnumProp<ptInteger>(Proc, FSourceDataSetIndex, "SourceDataSetIndex");
  EnumProp<ptByte>(Proc, FSourceDataType, "SourceDataType");
  EnumProp<ptString>(Proc, FStartExp, "StartExp");
  EnumStatusProp(Proc, FStatus, Mode);
  EnumProp<ptString>(Proc, FStopExp, "StopExp");
  EnumProp<ptString>(Proc, FTitleStatus, "TitleStatus");
  EnumObjectProp(Proc, FVarList, "VarList");
  EnumProp<ptBoolean>(Proc, FUpdateRepeatedRec, "UpdateRepeatedRec");
  // The checks run after the whole enumeration, when every field holds its read value;
  // SourceDataType, for one, may range up to sdtError.
  if (Mode == emRead) {
    CheckStoredJobObjectName(FName);
    CheckStoredEnum(FImportMode, ImportModeLast, "ImportMode");
    CheckStoredEnum(FRunMode, DBLinkRunModeLast, "FRunMode");
    CheckStoredEnum(FSourceDataType, sdtError, "SourceDataType");
  }
  // The parts are never null: not after the freeing pass, nor after a stream without them.
  if (!FDebugMode) FDebugMode = std::make_unique<TDebugMode>();
  if (!FMappings) FMappings = std::make_unique<TKLStringList>();
  if (!FVarList) FVarList = std::make_unique<TVarList>();
}

void TDBLink::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TDBLink*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  // A self-assignment returns here, before the block below would take the same log lock twice.
  if (Other == this) return;
  // The datasets are made first: an unregistered class leaves this DBLink as it was.
  std::shared_ptr<TXFCustomDataSet> SourceCopy = CopyDataSet(Other->FSourceDataSet);
  std::shared_ptr<TXFBaseDataSet> DestCopy = CopyDataSet(Other->FDestDataSet);

  FOnIntelStatus = Other->FOnIntelStatus;
  TEventExpressions::operator=(*Other);
  FBackErrorData = Other->FBackErrorData;
  FCreateTime = Other->FCreateTime;
  FDebugMode->Assign(*Other->FDebugMode);
  FDefaultFolder = Other->FDefaultFolder;
  FDescription = Other->FDescription;
  // Atomics cannot be copy-assigned, so each value is loaded from the other DBLink and stored
  // here.
  FEndTime = Other->FEndTime.load();
  FErrorExp = Other->FErrorExp;
  FErrorDataFileName = Other->FErrorDataFileName;
  FFilterExp = Other->FFilterExp;
  FImportMode = Other->FImportMode;
  {
    // Both log lists stay locked for the copy and are released at the end of the block.
    auto Lock = FLogs->Lock();
    auto OtherLock = Other->FLogs->Lock();
    FLogs->Assign(*Other->FLogs);
  }
  FLogFileName = Other->FLogFileName;
  FName = Other->FName;
  FMappings->Assign(*Other->FMappings);
  FMatchModes = Other->FMatchModes;
  FMaxErrors = Other->FMaxErrors;
  FPauseExp = Other->FPauseExp;
  FPriorDBLinkName = Other->FPriorDBLinkName;
  FRunMode = Other->FRunMode;
  FRunOperate = Other->FRunOperate.load();
  FRunTime = Other->FRunTime.load();
  FSourceDataType = Other->FSourceDataType;
  FStartExp = Other->FStartExp;
  FStatus = Other->FStatus.load();
  FStopExp = Other->FStopExp;
  FTitleStatus = Other->FTitleStatus;
  FUpdateRepeatedRec = Other->FUpdateRepeatedRec;
  FVarList->Assign(*Other->FVarList);
  // The datasets are attached last through the setters, which point the copies back at this DBLink
  // and clear the old datasets' references to it.
  SetSourceDataSet(std::move(SourceCopy));
  SetDestDataSet(std::move(DestCopy));
}

bool TDBLink::EqualTo(const TDBLink& Other) const {
  // Many fields are left out, CreateTime, MatchModes, RunMode, the status and the times among
  // them, so DBLinks that differ only there compare equal.
  return SameDataSet(FSourceDataSet, Other.FSourceDataSet) &&
         SameDataSet(FDestDataSet, Other.FDestDataSet) && TEventExpressions::operator==(Other) &&
         FDescription == Other.FDescription && FErrorExp == Other.FErrorExp &&
         FFilterExp == Other.FFilterExp && FName == Other.FName &&
         FMappings->Equals(*Other.FMappings) && FMaxErrors == Other.FMaxErrors &&
         FPauseExp == Other.FPauseExp && FPriorDBLinkName == Other.FPriorDBLinkName &&
         FStartExp == Other.FStartExp && FStopExp == Other.FStopExp &&
         FBackErrorData == Other.FBackErrorData && FImportMode == Other.FImportMode &&
         SameVariables(FVarList.get(), Other.FVarList.get());
}

std::string TDBLink::GetErrorDataFileName() const {
  if (FJob) {
    // For a job named "Daily" and a DBLink named "Load" the file is FileFolderOf's folder followed
    // by "DailyLoad.err"; the stored ErrorDataFileName plays no part.
    return FileFolderOf(FJob->GetSaveFileName()) + FJob->GetName() + FName + ".err";
  }
  return GlobalEnv().GetDefaultFolder() + FName + ".err";
}

void TDBLink::LoadErrorDataFromFile(const std::string& FileName) {
  // A non-null run source means a run is under way, which is set by BeginRun and cleared by
  // EndRun.
  if (FRunSourceDataSet.load()) return;
  LoadErrorData(FileName);
}

bool TDBLink::LoadErrorData(const std::string& FileName) {
  std::error_code Error;
  // The error_code overload keeps a missing or unreachable path from throwing; it yields false,
  // and the table is left untouched.
  if (!std::filesystem::is_regular_file(FileName, Error)) return false;
  TMemoryTable& Errors = GetErrorData();
  // The table is closed before loading and reopened afterwards; if LoadFromFile throws, it stays
  // closed.
  Errors.Close();
  Errors.LoadFromFile(FileName);
  Errors.Open();
  return true;
}

void TDBLink::SaveErrorDataToFile(const std::string& FileName) {
  // The table's own save replaces the file through a temporary file beside it.
  GetErrorData().SaveToFile(FileName);
}

// BeginRun and EndRun bracket a run; LoadErrorDataFromFile and DataSetUpdateError change their
// behaviour on what they set.
void TDBLink::BeginRun(const TXFBaseDataSet* RunSource,
                       std::function<void(const TRefusedRow&)> OnRefused) {
  FRunSourceDataSet = RunSource;
  FOnRefusedRow = std::move(OnRefused);
}

void TDBLink::EndRun() {
  FRunSourceDataSet = nullptr;
  // Once the handler is cleared, later refused rows throw instead of being recorded.
  FOnRefusedRow = nullptr;
}

void TDBLink::SetStatus(TJobStatus Value) {
  const bool End = Value == jsStop || Value == jsOk || Value == jsError;
  // The run's own end is marked before anyone can see it, so that a Run it prompts starts
  // afresh in place of resuming the thread that winds down.
  if (End) {
    if (auto Thread = GetThread(); Thread && Thread->OnThisThread()) Thread->MarkFinishing();
  }
  // When it fails, compare_exchange_weak reloads Old, so the loop retries against the current
  // status; if another thread stored Value meanwhile, this call returns without a second
  // notification.
  TJobStatus Old = FStatus.load();
  // One change per old status even when two threads set it at once.
  do {
    if (Value == Old) return;
  } while (!FStatus.compare_exchange_weak(Old, Value));
  if (End) {
    FStarted = false;
    // A waiting DBLink that is stopped never ran, so its EndTime becomes 0 rather than the current
    // time.
    FEndTime = Old == jsWaiting ? 0 : ProcessClock().Now();
  }
  if (FNotify) {
    // While a thread exists, OnStatus is handed to the user-interface queue through
    // JobUi().Synchronize.
    if (HasThread()) {
      JobUi().Synchronize([&] { FNotify->OnStatus(*this, Value); });
    } else {
      FNotify->OnStatus(*this, Value);
    }
  }
  // OnIntelStatus always runs on the calling thread, after OnStatus.
  if (FOnIntelStatus) FOnIntelStatus(*this, Value);
}

std::shared_ptr<TDBLink> TDBLink::GetPriorDBLink() const {
  if (!FJob) return nullptr;
  const TDBLinks& Links = FJob->GetDBLinks();
  // The scan runs backwards, so when names repeat, at indexes 1 and 3 say, index 3 wins; null
  // entries are skipped.
  for (int I = Links.GetCount() - 1; I >= 0; --I) {
    const TDBLink* Link = Links.GetObj(I);
    if (Link && Link->GetName() == FPriorDBLinkName) return Links.GetDBLink(I);
  }
  return nullptr;
}

std::unique_ptr<TDBLinks> TDBLink::GetNextDBLinks() const {
  if (!FJob) return nullptr;
  auto Next = std::make_unique<TDBLinks>();
  const TDBLinks& Links = FJob->GetDBLinks();
  for (int I = 0; I < Links.GetCount(); ++I) {
    const TDBLink* Link = Links.GetObj(I);
    // The forward scan keeps the job's order; the new list shares the DBLinks and does not copy
    // them.
    if (Link && Link->GetPriorDBLinkName() == FName) Next->AddDBLink(Links.GetDBLink(I));
  }
  return Next;
}

void TDBLink::SetSourceDataSet(std::shared_ptr<TXFCustomDataSet> Value) {
  // Setting the same dataset again only re-points its back reference at this DBLink.
  if (Value == FSourceDataSet) {
    if (Value) Value->SetDBLink(this);
    return;
  }
  if (FSourceDataSet && FSourceDataSet->GetDBLink() == this) FSourceDataSet->SetDBLink(nullptr);
  FSourceDataSet = std::move(Value);
  if (FSourceDataSet) FSourceDataSet->SetDBLink(this);
}

void TDBLink::SetDestDataSet(std::shared_ptr<TXFBaseDataSet> Value) {
  if (Value == FDestDataSet) {
    if (Value) Value->SetDBLink(this);
    return;
  }
  if (FDestDataSet && FDestDataSet->GetDBLink() == this) FDestDataSet->SetDBLink(nullptr);
  FDestDataSet = std::move(Value);
  if (FDestDataSet) FDestDataSet->SetDBLink(this);
}

void TDBLink::SetDebugMode(const TDebugMode& Value) {
  // Copying into the held object keeps references already returned by GetDebugMode valid.
  FDebugMode->Assign(Value);
}

void TDBLink::SetName(std::string Value) {
  // Checking before the assignment means a rejected name leaves the old one in place.
  CheckJobObjectName(Value);
  FName = std::move(Value);
}

TMemoryTable& TDBLink::GetErrorData() {
  // Created on first use, the same table is returned on every call after that.
  if (!FErrorData) FErrorData = std::make_unique<TMemoryTable>();
  return *FErrorData;
}

TMemoryTable& TDBLink::GetSourceErrorData() {
  return *GetSourceErrorDataSet();
}

std::shared_ptr<TMemoryTable> TDBLink::GetSourceErrorDataSet() {
  // A shared_ptr lets a run copy that reads the table keep it alive for as long as it holds it.
  if (!FSourceErrorData) FSourceErrorData = std::make_shared<TMemoryTable>();
  return FSourceErrorData;
}

void TDBLink::DataSetNotice(const std::string& Text) {
  // One timestamp serves both logs, so their entries match.
  const TDateTime When = ProcessClock().Now();
  GetLogs().AddLog(ltInfo, When, Text);
  if (TJob* Job = GetJob()) Job->GetLogs().AddLog(ltInfo, When, Text);
}

void TDBLink::DataSetUpdateError(const TRefusedRow& Row) {
  // During a run the handler takes the row and nothing is thrown.
  if (FOnRefusedRow) return FOnRefusedRow(Row);
  // Outside a run nobody keeps the row: the failure must not pass unseen.
  throw EDatabaseError(Row.Message);
}
