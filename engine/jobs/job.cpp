// TJob: persistence, copying and comparing, the lookups over its DBLinks, its file names and
// its summary.
#include "engine/jobs/job.h"

#include <filesystem>
#include <system_error>

#include "engine/datasets/base_dataset.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/table_dataset.h"
#include "engine/environment/home_folder.h"
#include "engine/environment/log_list.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/job_thread.h"
#include "engine/jobs/schedule.h"
#include "expression/translator.h"
#include "expression/var_list.h"
#include "datalayer/memory_table.h"
#include "platform/string_list.h"

// Keeps everything up to and including the last '/'. Example: "dir/a.job" gives "dir/"; a name
// without a slash gives an empty string.
std::string FileFolderOf(std::string_view FileName) {
  const std::size_t Slash = FileName.rfind('/');
  return Slash == std::string_view::npos ? std::string()
                                         : std::string(FileName.substr(0, Slash + 1));
}

// Every part is created here, so the accessors never see null. The create time comes from the
// process clock.
TJob::TJob()
    : FCreateTime(ProcessClock().Now()),
      FDataSets(std::make_unique<TXFBaseDataSets>()),
      FDBLinks(std::make_unique<TDBLinks>()),
      FScheduleMode(std::make_unique<TScheduleMode>()),
      FVarList(std::make_unique<TVarList>()),
      FLogs(std::make_unique<TXFLogs>()) {}

// ReleaseDBLinks runs last, so DBLinks that other holders keep no longer point to this job once it
// is gone.
TJob::~TJob() {
  // No thread may outlive the job it works for.
  EndThreads();
  CloseLogTable();
  ReleaseDBLinks();
}

void TJob::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptBoolean>(Proc, FAllowSaveLogToFile, "AllowSaveLogToFile");
  EnumEventExpressions(Proc);
  EnumProp<ptDouble>(Proc, FCreateTime, "CreateTime");
  EnumProp<ptString>(Proc, FDefaultFolder, "DefaultFolder");
  EnumProp<ptString>(Proc, FDescription, "Description");
  EnumObjectProp(Proc, FDataSets, "DataSets");
  // The DBLinks about to be replaced or freed may live on elsewhere, so they are unbound from this
  // job first.
  if (Mode == emRead || Mode == emFree) ReleaseDBLinks();
  EnumObjectProp(Proc, FDBLinks, "DBLinks");
  EnumProp<ptDouble>(Proc, FRunTime, "RunTime");
  EnumProp<ptString>(Proc, FName, "Name");
  EnumProp<ptString>(Proc, FSaveFileName, "SaveFileName");
  EnumObjectProp(Proc, FScheduleMode, "FScheduleMode");
  EnumStatusProp(Proc, FStatus, Mode);
  EnumObjectProp(Proc, FVarList, "FVarList");
  if (Mode == emRead) CheckStoredJobObjectName(FName);
  // The parts are never null: not after the freeing pass, nor after a stream without them.
  if (!FDataSets) FDataSets = std::make_unique<TXFBaseDataSets>();
  if (!FDBLinks) FDBLinks = std::make_unique<TDBLinks>();
  if (!FScheduleMode) FScheduleMode = std::make_unique<TScheduleMode>();
  if (!FVarList) FVarList = std::make_unique<TVarList>();
  // After reading, each DBLink read gets this job and its status callback.
  if (Mode == emRead) BindDBLinks();
}

// Copies the job's own settings only. The schedule and variables are assigned into the existing
// objects; datasets, DBLinks and logs are left alone.
void TJob::AssignSelf(const TJob& Other) {
  FAllowSaveLogToFile = Other.FAllowSaveLogToFile;
  TEventExpressions::operator=(Other);
  FCreateTime = Other.FCreateTime;
  FDefaultFolder = Other.FDefaultFolder;
  FDescription = Other.FDescription;
  FRunTime = Other.FRunTime;
  FName = Other.FName;
  FSaveFileName = Other.FSaveFileName;
  FScheduleMode->Assign(*Other.FScheduleMode);
  FVarList->Assign(*Other.FVarList);
}

// Builds the new list completely before unbinding the old one, then binds the new one.
void TJob::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TJob*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  // The DBLinks are copied first: a dataset class that cannot be made leaves the job as it was.
  auto Links = std::make_unique<TDBLinks>();
  Links->Assign(*Other->FDBLinks);
  ReleaseDBLinks();
  FDBLinks = std::move(Links);
  BindDBLinks();
  {
    // Both log lists stay locked while the copy runs, so neither changes part way through it.
    auto Lock = FLogs->Lock();
    auto OtherLock = Other->FLogs->Lock();
    FLogs->Assign(*Other->FLogs);
  }
  AssignSelf(*Other);
}

// A null Source throws EConvertError; a source that is not a job goes to the inherited Assign;
// assigning the job to itself does nothing.
void TJob::AssignOnlySelf(const TBaseObject* Source) {
  const auto* Other = dynamic_cast<const TJob*>(Source);
  if (!Other) {
    if (!Source) throw EConvertError("Cannot assign nothing to a " + ClassNameOf(typeid(*this)));
    return TBaseObject::Assign(*Source);
  }
  if (Other != this) AssignSelf(*Other);
}

// Create time, run time, default folder, datasets and logs are not part of the comparison.
bool TJob::EqualTo(const TJob& Other) const {
  return FDBLinks->EqualTo(*Other.FDBLinks) && FAllowSaveLogToFile == Other.FAllowSaveLogToFile &&
         TEventExpressions::operator==(Other) && FDescription == Other.FDescription &&
         FName == Other.FName && FSaveFileName == Other.FSaveFileName &&
         FScheduleMode->EqualTo(*Other.FScheduleMode) &&
         SameVariables(FVarList.get(), Other.FVarList.get());
}

// The callback finds the job through the link each time it runs, so a link whose job was cleared
// reports to no job.
void TJob::BindDBLink(TDBLink& Link) {
  Link.SetJob(this);
  Link.SetOnIntelStatus([](TDBLink& Changed, TJobStatus Status) {
    if (TJob* Job = Changed.GetJob()) Job->IntelStatus(Changed, Status);
  });
}

void TJob::BindDBLinks() {
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (TDBLink* Link = FDBLinks->GetObj(I)) BindDBLink(*Link);
}

// Only links still bound to this job are cleared, so a link bound to another job since then keeps
// that binding.
void TJob::ReleaseDBLinks() {
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    TDBLink* Link = FDBLinks->GetObj(I);
    if (Link && Link->GetJob() == this) Link->SetJob(nullptr);
  }
}

// The returned list shares the rmStandOne DBLinks; it does not copy them.
std::unique_ptr<TDBLinks> TJob::GetRootDBLinks() const {
  auto Roots = std::make_unique<TDBLinks>();
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    const TDBLink* Link = FDBLinks->GetObj(I);
    if (Link && Link->GetRunMode() == rmStandOne) Roots->AddDBLink(FDBLinks->GetDBLink(I));
  }
  return Roots;
}

// Checks each link's source before its target and returns the first match in list order; null when
// no link has the name.
std::shared_ptr<TXFBaseDataSet> TJob::FindDataSet(std::string_view Name) const {
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    const TDBLink* Link = FDBLinks->GetObj(I);
    if (!Link) continue;
    if (Link->GetSourceDataSet() && Link->GetSourceDataSet()->GetName() == Name)
      return Link->GetSourceDataSet();
    if (Link->GetDestDataSet() && Link->GetDestDataSet()->GetName() == Name)
      return Link->GetDestDataSet();
  }
  return nullptr;
}

// Matches the target by pointer, so a null Target selects links with no target. A link with no
// source adds an empty name with a null object.
void TJob::GetSourceDatsets(const TXFBaseDataSet* Target, TStringList& List) const {
  List.Clear();
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    const TDBLink* Link = FDBLinks->GetObj(I);
    if (!Link || Link->GetDestDataSet().get() != Target) continue;
    TXFCustomDataSet* Source = Link->GetSourceDataSet().get();
    List.AddObject(Source ? Source->GetName() : std::string(), Source);
  }
}

// True when any link's source or target is a table dataset.
bool TJob::HaveBDE() const {
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    const TDBLink* Link = FDBLinks->GetObj(I);
    if (!Link) continue;
    if (dynamic_cast<const TXFCustomTableDataSet*>(Link->GetSourceDataSet().get()) ||
        dynamic_cast<const TXFCustomTableDataSet*>(Link->GetDestDataSet().get()))
      return true;
  }
  return false;
}

TDBLinkStatisticValues TJob::GetStatistic() const {
  TDBLinkStatisticValues Sum;
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (const TDBLink* Link = FDBLinks->GetObj(I)) Sum += Link->GetStatistic().Get();
  return Sum;
}

// Only links in jsRunning count. The sample is stamped with Clock's current time.
void TJob::CalSpeedValue(const TClock& Clock) {
  TDBLinkStatisticValues Sum;
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    const TDBLink* Link = FDBLinks->GetObj(I);
    if (!Link || Link->GetStatus() != jsRunning) continue;
    const TSpeedSampleValues Sample = Link->GetSpeedSample().Get();
    // The statistic's saturating sums serve the sample's three counts.
    Sum += {Sample.BrowseRows, Sample.ImportRows, 0, 0, Sample.ErrorRows};
  }
  FSpeedSample.Set({Sum.Browsed, Sum.Added, Sum.Errors, Clock.Now()});
}

void TJob::CalSpeedValue() {
  CalSpeedValue(ProcessClock());
}

void TJob::LoadLog(TStringList& Lines) const {
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (const TDBLink* Link = FDBLinks->GetObj(I)) Link->GetLogs().AssignToStrings(Lines);
}

// Follows the same order as Assign: copy first, then unbind the old list and bind the new one.
void TJob::SetDBLinks(const TDBLinks& List) {
  if (&List == FDBLinks.get()) return;
  auto Links = std::make_unique<TDBLinks>();
  Links->Assign(List);
  ReleaseDBLinks();
  FDBLinks = std::move(Links);
  BindDBLinks();
}

void TJob::SetDataSets(const TXFBaseDataSets& List) {
  FDataSets->Assign(List);
}

void TJob::SetSourceDataType(TSourceDataType Value) {
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (TDBLink* Link = FDBLinks->GetObj(I)) Link->SetSourceDataType(Value);
}

// An unchanged time returns early, so the schedule's last time is not touched.
void TJob::SetRunTime(TDateTime Time) {
  if (Time == FRunTime) return;
  FRunTime = Time;
  FScheduleMode->GetSchedule().SetLastTime(Time);
}

TDateTime TJob::GetAutoExecTime(const TClock& Clock) const {
  return FScheduleMode->GetAutoExecTime(Clock);
}

// The new folder is passed to every link before it is stored; an unchanged value reaches no link.
void TJob::SetDefaultFolder(std::string Value) {
  if (Value == FDefaultFolder) return;
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (TDBLink* Link = FDBLinks->GetObj(I)) Link->SetDefaultFolder(Value);
  FDefaultFolder = std::move(Value);
}

void TJob::SetName(std::string Value) {
  CheckJobObjectName(Value);
  FName = std::move(Value);
}

// With no file name set, it is Name plus ".job".
std::string TJob::GetSaveFileName() const {
  return FSaveFileName.empty() ? FName + ".job" : FSaveFileName;
}

std::string TJob::GetDefaultFolder() const {
  return FDefaultFolder.empty() ? HomeFilePath("Project/") : FDefaultFolder;
}

// Drops the last four characters of the base name, whatever they are. Example: "dir/x.job" gives
// folder "dir/" and base "x.job", which becomes "x", so the result is "dir/x.xml". A base of four
// characters or fewer becomes empty.
std::string TJob::GetLogFileName() const {
  const std::string SaveFileName = GetSaveFileName();
  const std::string Folder = FileFolderOf(SaveFileName);
  std::string Base = SaveFileName.substr(Folder.size());
  Base.resize(Base.size() > 4 ? Base.size() - 4 : 0);
  return Folder + Base + ".xml";
}

// A missing path, or one whose status cannot be read, is skipped. symlink_status makes a dangling
// link count as present, and remove deletes the link itself. Error data files go first, so a
// failure there throws before the job file is deleted.
void TJob::DeleteFile() const {
  auto Remove = [](const std::string& FileName) {
    std::error_code Error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(FileName, Error))) return;
    if (!std::filesystem::remove(FileName, Error) && Error)
      throw EFCreateError("Cannot delete file " + FileName + ": " + Error.message());
  };
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (const TDBLink* Link = FDBLinks->GetObj(I)) Remove(Link->GetErrorDataFileName());
  Remove(GetSaveFileName());
}

// Rebuilt into the same list on every call, so the returned reference shows only the latest
// summary.
TStringList& TJob::GetSummary() {
  if (!FSummary) FSummary = std::make_unique<TStringList>();
  TStringList& Summary = *FSummary;
  Summary.Clear();
  Summary.Add("Job name: " + FName);
  Summary.Add("Job File name: " + GetSaveFileName());
  Summary.Add("Job have " + std::to_string(FDBLinks->GetCount()) + " DBLinks");
  auto AddDataSet = [&Summary](std::string_view Role, const TDBLink& Link, TXFBaseDataSet* Set) {
    Summary.Add(std::string(Role) + " dataset in DBLink: " + Link.GetName() +
                " is: " + (Set ? Set->GetObjectName() : std::string()));
    if (Set) Summary.AddStrings(Set->GetSummary());
  };
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    const TDBLink* Link = FDBLinks->GetObj(I);
    if (!Link) continue;
    // The number is the line index, so skipped lines leave gaps in the numbering.
    Summary.Add("Number " + std::to_string(I) + " DBLink: " + Link->GetName());
    AddDataSet("Source", *Link, Link->GetSourceDataSet().get());
    AddDataSet("Target", *Link, Link->GetDestDataSet().get());
  }
  return Summary;
}
