// TJobGroup: its jobs, the counts, running, pausing and stopping them under MaxRunJobs with
// the run queue, the scheduler tick, statistics and speed.
#include "engine/jobs/job_group.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/datasets/base_dataset.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/environment/environment.h"
#include "engine/environment/log_list.h"
#include "engine/environment/messages.h"
#include "engine/environment/user_dialogs.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/group_timer.h"
#include "engine/jobs/job.h"
#include "engine/jobs/schedule.h"
#include "engine/jobs/ui_queue.h"
#include "platform/string_list.h"

namespace {

// A scheduled job starts at ticks less than this many whole seconds from its due time.
constexpr int64_t DueWindowSeconds = 2;

// Null passes through; any other non-TJob raises EConvertError with its class name, so AddObject,
// InsertObject and SetObj accept only jobs or null.
TJob* AsJob(TBaseObject* Obj) {
  if (!Obj) return nullptr;
  auto* Job = dynamic_cast<TJob*>(Obj);
  if (!Job)
    throw EConvertError("A job group cannot hold an object of class " + ClassNameOf(typeid(*Obj)));
  return Job;
}

// A DBLink's thread outlives the status that ended its run (it saves the error data after
// it): a new run that finds the thread would resume it instead of starting. Joined first;
// paused and waiting DBLinks keep theirs.
void FinishEndedRuns(TJob& Job) {
  const TDBLinks& Links = Job.GetDBLinks();
  for (int I = 0; I < Links.GetCount(); ++I) {
    std::shared_ptr<TDBLink> Link = Links.GetDBLink(I);
    if (!Link || !Link->HasThread()) continue;
    const TJobStatus Status = Link->GetStatus();
    // Only ended runs are joined; the thread of a DBLink that is still running is left alone.
    if (Status == jsOk || Status == jsError || Status == jsStop) Link->JoinThread();
  }
}

// Clamps a 64-bit sum into int32 range, so 3,000,000,000 becomes 2,147,483,647 instead of
// wrapping.
int32_t SaturatingSum(int64_t Value) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Delegates with the shared job queue and the process clock.
TJobGroup::TJobGroup() : TJobGroup(JobQueue(), ProcessClock()) {}

TJobGroup::TJobGroup(TJobQueue& Queue, const TClock& Clock)
    : FQueue(Queue),
      FClock(Clock),
      FProgramFileInfo(std::make_unique<TStringList>()),
      FLogs(std::make_unique<TXFLogs>()) {
  // The timer thread starts here and calls OnGroupTimer; the destructor joins it before Clear
  // frees the jobs, so no tick comes after a job is freed.
  FThread = std::make_unique<TJobGroupThread>(FClock, [this] { OnGroupTimer(); });
  FThread->Start();
}

TJobGroup::~TJobGroup() {
  FThread->Join();
  Clear();
}

// ---- Persistence and copies ---------------------------------------------------------------

void TJobGroup::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  // Jobs that a read or a freeing pass replaces leave the group's care first.
  if (Mode == emRead || Mode == emFree) Clear();
  TStoredStrList::EnumrateProperties(Proc, Mode);
  EnumStringsProp(Proc, FProgramFileInfo, "ProgramFileInfo");
  // If the pass left the list null it is recreated, so Assign can dereference it.
  if (!FProgramFileInfo) FProgramFileInfo = std::make_unique<TStringList>();
  // Jobs created by the read are bound, so their status changes reach this group and waiting ones
  // join the queue.
  if (Mode == emRead)
    for (int I = 0; I < GetCount(); ++I) Bind(GetObj(I));
}

void TJobGroup::AfterLoad(TObjReader& Reader) {
  TStoredStrList::AfterLoad(Reader);
  // Binding twice does no harm, because Bind pushes only a job that is not already queued.
  for (int I = 0; I < GetCount(); ++I) Bind(GetObj(I));
}

void TJobGroup::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TJobGroup*>(&Source);
  if (!Other) return TStoredStrList::Assign(Source);
  // Assigning the group to itself returns before Clear, which would free the jobs being copied.
  if (Other == this) return;
  FProgramFileInfo->Assign(*Other->FProgramFileInfo);
  Clear();
  TStoredStrList::Assign(Source);
  for (int I = 0; I < GetCount(); ++I) Bind(GetObj(I));
}

// ---- The jobs -----------------------------------------------------------------------------

TJob* TJobGroup::GetObj(int Index) const {
  // An entry that is not a TJob reads as null, which every loop here skips.
  return dynamic_cast<TJob*>(TStoredStrList::GetObj(Index));
}

void TJobGroup::Bind(TJob* Job) {
  if (!Job) return;
  {
    // StartQueued and SlotsTakenLocked read FBound, so it changes only under FSlotLock.
    std::lock_guard<std::mutex> Lock(FSlotLock);
    FBound.insert(Job);
  }
  Job->SetRunSlots(this);
  // A job that joins waiting takes its place in the queue.
  if (Job->IsWaiting() && !FQueue.Contains(Job)) FQueue.Push(Job);
}

void TJobGroup::Release(TJob& Job) {
  // Unhooking first means that status changes caused by the stop below no longer reach the group
  // or its queue.
  Job.SetRunSlots(nullptr);
  FQueue.DeleteJob(&Job);
  {
    std::lock_guard<std::mutex> Lock(FSlotLock);
    FBound.erase(&Job);
  }
  // A worker thread may be starting the job from the queue: it finishes first.
  WaitPumping(JobUi(), [this, &Job] {
    std::lock_guard<std::mutex> Lock(FSlotLock);
    return FStarting.count(&Job) == 0;
  });
  // A job that leaves the group does not stay waiting for a slot it will never get.
  if (Job.IsWaiting()) Job.Stop();
  Job.EndThreads();
}

void TJobGroup::SetObj(int Index, TBaseObject* Obj) {
  TJob* New = AsJob(Obj);
  TJob* Old = GetObj(Index);
  if (Old == New) return;
  if (Old) Release(*Old);
  // Old is freed when this function returns, after the new job has taken its place and been bound.
  const std::unique_ptr<TJob> Freed(Old);
  TStoredStrList::SetObj(Index, New);
  Bind(New);
}

int TJobGroup::AddObject(std::string_view Name, TBaseObject* Obj) {
  TJob* Job = AsJob(Obj);
  const int Index = TStoredStrList::AddObject(Name, Job);
  Bind(Job);
  return Index;
}

void TJobGroup::InsertObject(int Index, std::string_view Name, TBaseObject* Obj) {
  TJob* Job = AsJob(Obj);
  TStoredStrList::InsertObject(Index, Name, Job);
  Bind(Job);
}

TJob& TJobGroup::AddJob(std::unique_ptr<TJob> Job) {
  // The list owns the job only after AddObject returns; if AddObject throws, Job still frees it.
  TJob& Added = *Job;
  AddObject(Added.GetName(), Job.get());
  Job.release();
  return Added;
}

TJob* TJobGroup::FindJob(std::string_view Name) const {
  const int Index = IndexOf(Name);
  return Index < 0 ? nullptr : GetObj(Index);
}

void TJobGroup::Clear() {
  std::vector<TJob*> Jobs;
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I)) Jobs.push_back(Job);
  // All leave the queue before any stops, so that no stop starts one of them.
  for (TJob* Job : Jobs) {
    Job->SetRunSlots(nullptr);
    FQueue.DeleteJob(Job);
  }
  for (TJob* Job : Jobs) Release(*Job);
  // Each object is freed and its entry nulled before the inherited Clear, so that Clear finds no
  // object left to handle.
  for (int I = GetCount() - 1; I >= 0; --I) {
    std::unique_ptr<TObject> Old(GetList().GetObject(I));
    GetList().SetObject(I, nullptr);
  }
  TStoredStrList::Clear();
}

void TJobGroup::Delete(int Index) {
  Extract(Index);
}

std::unique_ptr<TJob> TJobGroup::Extract(int Index) {
  TJob* Job = GetObj(Index);
  if (Job) Release(*Job);
  // Nulling the entry keeps the inherited Delete from touching the job; the caller gets ownership,
  // and Delete lets it drop.
  GetList().SetObject(Index, nullptr);
  TStoredStrList::Delete(Index);
  return std::unique_ptr<TJob>(Job);
}

// ---- Counts -------------------------------------------------------------------------------

namespace {

template <class TPred>
int CountJobs(const TJobGroup& Group, TPred Pred) {
  int Count = 0;
  for (int I = 0; I < Group.GetCount(); ++I)
    if (const TJob* Job = Group.GetObj(I); Job && Pred(*Job)) ++Count;
  return Count;
}

bool RunsOrWaits(const TJob& Job) {
  return Job.IsRunning() || Job.IsWaiting();
}

}  // namespace

int TJobGroup::GetRunCount() const {
  // Running and waiting jobs both count, and RunJobs starts from this count.
  return CountJobs(*this, RunsOrWaits);
}

int TJobGroup::GetRunningCount() const {
  return CountJobs(*this, [](const TJob& Job) { return Job.IsRunning(); });
}

int TJobGroup::GetSelectCount() const {
  return CountJobs(*this, [](const TJob& Job) { return Job.GetSelected(); });
}

int TJobGroup::GetSelectRunCount() const {
  return CountJobs(*this, [](const TJob& Job) { return Job.GetSelected() && RunsOrWaits(Job); });
}

int TJobGroup::GetSelectStopCount() const {
  return CountJobs(*this, [](const TJob& Job) { return Job.GetSelected() && Job.IsStop(); });
}

// ---- Run slots and the queue ------------------------------------------------------------

int TJobGroup::SlotsTakenLocked() const {
  // The caller holds FSlotLock. A job being started counts once through FStarting and is not
  // counted again when it already shows as running. Example: with MaxRunJobs 3, two running jobs
  // and one in FStarting give 3, so nothing more starts.
  int Taken = static_cast<int>(FStarting.size());
  for (const TJob* Job : FBound)
    if (Job->IsRunning() && FStarting.count(Job) == 0) ++Taken;
  return Taken;
}

void TJobGroup::JobStatusChanging(TJob& Job, TJobStatus Old, TJobStatus New) {
  // A job is in the queue exactly while it waits, whatever ends the wait.
  if (Old == jsWaiting) FQueue.DeleteJob(&Job);
  if (New == jsWaiting) FQueue.Push(&Job);
}

void TJobGroup::JobStatusChanged(TJob& Job, TJobStatus Old, TJobStatus New) {
  if (TJobGroupNotify* Notify = FNotify) Notify->OnJobStatus(Job, Old, New);
  // Any stopped status frees a slot, so the queue gets a chance to start its head.
  if (IsStoppedStatus(New)) StartQueued();
}

void TJobGroup::StartQueued() {
  // Starts queued jobs one at a time until the slots run out, the queue is empty, or its head
  // belongs to another group.
  for (;;) {
    TJob* Next = nullptr;
    {
      std::lock_guard<std::mutex> Lock(FSlotLock);
      if (SlotsTakenLocked() >= GlobalEnv().GetMaxRunJobs()) return;
      // Another group's job at the head is that group's to start.
      Next = FQueue.Peek();
      // The head is taken only if it is still the one that was peeked.
      if (!Next || !FBound.count(Next) || FQueue.Pop() != Next) return;
      // The job holds its slot through FStarting before the lock is released, so a start running
      // at the same time sees the slot as taken.
      FStarting.insert(Next);
    }
    try {
      // A job stopped after it left the queue stays stopped.
      if (Next->IsWaiting()) {
        FinishEndedRuns(*Next);
        // Run is called without FSlotLock held, because its status changes reach JobStatusChanging
        // and JobStatusChanged, which may call StartQueued again.
        Next->Run();
      }
    } catch (...) {
      // The job's own failure handling has logged it; the queue goes on.
    }
    std::lock_guard<std::mutex> Lock(FSlotLock);
    // The entry is removed whether Run succeeded or threw; after that the job counts only while it
    // runs.
    FStarting.erase(FStarting.find(Next));
  }
}

void TJobGroup::StartJob(TJob& Job) {
  {
    std::lock_guard<std::mutex> Lock(FSlotLock);
    FStarting.insert(&Job);
  }
  // Removes the FStarting entry on scope exit, also when FinishEndedRuns or Run throws.
  struct TRelease {
    TJobGroup& Group;
    TJob& Job;
    ~TRelease() {
      std::lock_guard<std::mutex> Lock(Group.FSlotLock);
      Group.FStarting.erase(Group.FStarting.find(&Job));
    }
  };
  {
    TRelease Release{*this, Job};
    FinishEndedRuns(Job);
    Job.Run();
  }
  // A slot that a stop freed while this start held it goes to the queue now.
  StartQueued();
}

// ---- Running, pausing, stopping ---------------------------------------------------------

void TJobGroup::RunJobs(bool SelectedOnly) {
  // Example: MaxRunJobs 2 with one running job and one waiting job gives Taken 2, so every stopped
  // job picked here is set waiting and enters the queue.
  int Taken = GetRunCount();
  const int Max = GlobalEnv().GetMaxRunJobs();
  for (int I = 0; I < GetCount(); ++I) {
    TJob* Job = GetObj(I);
    if (!Job || (SelectedOnly && !Job->GetSelected()) || !Job->IsStop()) continue;
    if (Taken < Max) {
      StartJob(*Job);
      // A start by hand is no scheduled run.
      Job->GetScheduleMode().GetSchedule().SetLastTime(0);
      ++Taken;
    } else {
      Job->Wait();
    }
  }
}

void TJobGroup::Run() {
  RunJobs(true);
}

void TJobGroup::RunAll() {
  RunJobs(false);
}

bool TJobGroup::Confirm(bool Ask, std::string_view Text) const {
  if (!Ask) return true;
  // With no prompt this returns yes at once; otherwise the dialog defaults to No, so only an
  // explicit Yes goes ahead.
  return UserDialogs().Ask(dkWarning, std::string(Text), dbsYesNo, dbNo) == dbYes;
}

void TJobGroup::PauseJobs(bool SelectedOnly) {
  for (int I = 0; I < GetCount(); ++I) {
    TJob* Job = GetObj(I);
    // Every job in scope gets Pause, whatever its status.
    if (Job && (!SelectedOnly || Job->GetSelected())) Job->Pause();
  }
}

bool TJobGroup::Pause() {
  if (!Confirm(GlobalEnv().GetPrompting().GetPausePrompt(), SJobWillPauseMsg.Format()))
    return false;
  PauseJobs(true);
  return true;
}

bool TJobGroup::PauseAll() {
  if (!Confirm(GlobalEnv().GetPrompting().GetPausePrompt(), SJobWillPauseMsg.Format()))
    return false;
  PauseJobs(false);
  return true;
}

namespace {

// A job that ended keeps its result: stopping it would turn jsOk or jsError into jsStop.
bool NeedsStop(const TJob& Job) {
  const TJobStatus Status = Job.GetStatus();
  return Status != jsStop && Status != jsOk && Status != jsError;
}

}  // namespace

bool TJobGroup::Stop() {
  if (!Confirm(GlobalEnv().GetPrompting().GetStopPrompt(), SJobWillStopMsg.Format())) return false;
  // All selected jobs leave the queue before any is stopped, so a slot freed by one stop cannot
  // start another selected waiting job.
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I); Job && Job->GetSelected()) FQueue.DeleteJob(Job);
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I); Job && Job->GetSelected() && NeedsStop(*Job)) Job->Stop();
  return true;
}

bool TJobGroup::StopAll() {
  if (!Confirm(GlobalEnv().GetPrompting().GetStopPrompt(), SJobWillStopMsg.Format())) return false;
  CloseAllJob();
  return true;
}

void TJobGroup::CloseAllJob() {
  // The same two passes as Stop, over every job and without a prompt.
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I)) FQueue.DeleteJob(Job);
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I); Job && NeedsStop(*Job)) Job->Stop();
}

void TJobGroup::RunErrorData() {
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I); Job && Job->IsStop()) Job->SetSourceDataType(sdtError);
  Run();
}

void TJobGroup::Scheduler() {
  for (int I = 0; I < GetCount(); ++I) {
    TJob* Job = GetObj(I);
    if (!Job || Job->GetScheduleMode().GetRunMode() != rmByAuto || !Job->IsStop()) continue;
    const TDateTime Due = Job->GetAutoExecTime(FClock);
    const TDateTime Now = FClock.Now();
    // Whole seconds are truncated, so a job due at 10:00:00.000 starts at ticks from 09:59:58.001
    // through 10:00:01.999, where the difference is under 2000 ms; a Due of 0 is skipped.
    if (Due == 0 ||
        std::llabs(DateTimeToMilliseconds(Due) - DateTimeToMilliseconds(Now)) / MSecsPerSec >=
            DueWindowSeconds)
      continue;
    bool Free;
    {
      std::lock_guard<std::mutex> Lock(FSlotLock);
      Free = SlotsTakenLocked() < GlobalEnv().GetMaxRunJobs();
    }
    if (!Free) {
      // With no slot free the job waits, which puts it in the queue.
      Job->Wait();
      continue;
    }
    StartJob(*Job);
    // The start's time on the group's clock, which decides when the job is due again.
    Job->SetRunTime(Now);
  }
}

bool TJobGroup::Validate() {
  bool Passed = true;
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I); Job && Job->GetSelected() && Job->IsStop())
      Passed = Job->Validate() && Passed;
  return Passed;
}

void TJobGroup::SelectAll() {
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I)) Job->SetSelected(true);
}

void TJobGroup::UnSelectAll() {
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I)) Job->SetSelected(false);
}

void TJobGroup::ClearLog() {
  for (int I = 0; I < GetCount(); ++I)
    if (TJob* Job = GetObj(I)) Job->ClearLog();
}

void TJobGroup::DoTerminate() {
  for (int I = 0; I < GetCount(); ++I) {
    TJob* Job = GetObj(I);
    // Paused jobs are skipped, so their threads stay for a resume.
    if (Job && Job->IsStop() && Job->GetStatus() != jsPause) Job->JoinThreads();
  }
}

void TJobGroup::WaitAllEnded() {
  // Pumps the UI queue while it waits, then joins the threads of the ended jobs.
  WaitPumping(JobUi(), [this] { return AllEnded(); });
  DoTerminate();
}

// ---- Statistics, speed, timer -------------------------------------------------------------

TDBLinkStatisticValues TJobGroup::GetStatistic() const {
  TDBLinkStatisticValues Sum;
  for (int I = 0; I < GetCount(); ++I) {
    const TJob* Job = GetObj(I);
    // Only the running DBLinks of running jobs add to the sum.
    if (!Job || !Job->IsRunning()) continue;
    const TDBLinks& Links = Job->GetDBLinks();
    for (int L = 0; L < Links.GetCount(); ++L)
      if (const TDBLink* Link = Links.GetObj(L); Link && IsRunningStatus(Link->GetStatus()))
        Sum += Link->GetStatistic().Get();
  }
  return Sum;
}

void TJobGroup::CalSpeedValue() {
  int64_t Browse = 0, Import = 0, Errors = 0;
  for (int I = 0; I < GetCount(); ++I) {
    TJob* Job = GetObj(I);
    // Waiting and paused jobs are left out; each running job's sample is refreshed on the group's
    // clock before it is read.
    if (!Job || Job->GetStatus() != jsRunning) continue;
    Job->CalSpeedValue(FClock);
    const TSpeedSampleValues Sample = Job->GetSpeedSample().Get();
    Browse += Sample.BrowseRows;
    Import += Sample.ImportRows;
    Errors += Sample.ErrorRows;
  }
  FSpeedSample.Set(
      {SaturatingSum(Browse), SaturatingSum(Import), SaturatingSum(Errors), FClock.Now()});
}

void TJobGroup::SetOnTimer(std::function<void(TJobGroup&)> Handler) {
  std::lock_guard<std::mutex> Lock(FTimerLock);
  FOnTimer = std::move(Handler);
}

void TJobGroup::OnGroupTimer() {
  std::function<void(TJobGroup&)> Handler;
  {
    std::lock_guard<std::mutex> Lock(FTimerLock);
    // The handler is copied under the lock and called outside it, so the handler may call
    // SetOnTimer itself.
    Handler = FOnTimer;
  }
  // With no handler installed, the speed is not computed either.
  if (!Handler) return;
  CalSpeedValue();
  Handler(*this);
}

void TJobGroup::AddLog(const std::string& Text) {
  // The entry is built once, so the log line and the notification carry the same time.
  const TXFLog Entry(ltWarnint, FClock.Now(), Text);
  FLogs->AddLog(ltWarnint, Entry.OccurTime, Text);
  if (TJobGroupNotify* Notify = FNotify) Notify->OnLogOccur(Entry);
}

// ---- Free functions -----------------------------------------------------------------------

void GetAllDataSetTypes(const TJobGroup& Group, uint8_t Which, TStringList& List) {
  // Adds a dataset's object name only if it is absent, so names stay unique in first-seen order;
  // Which is a mask of dtwSource and dtwTarget.
  auto Append = [&List](const TXFBaseDataSet* DataSet) {
    if (!DataSet) return;
    const std::string Name = DataSet->GetObjectName();
    for (int I = 0; I < List.GetCount(); ++I)
      if (List.GetString(I) == Name) return;
    List.Add(Name);
  };
  for (int I = 0; I < Group.GetCount(); ++I) {
    const TJob* Job = Group.GetObj(I);
    if (!Job || !Job->GetSelected()) continue;
    const TDBLinks& Links = Job->GetDBLinks();
    for (int L = 0; L < Links.GetCount(); ++L) {
      const TDBLink* Link = Links.GetObj(L);
      if (!Link) continue;
      if (Which & dtwSource) Append(Link->GetSourceDataSet().get());
      if (Which & dtwTarget) Append(Link->GetDestDataSet().get());
    }
  }
}

namespace {

// Holds the group that JobGroup returns; it is not owned here and stays null until SetJobGroup is
// called.
std::atomic<TJobGroup*> CurrentJobGroup{nullptr};

}  // namespace

TJobGroup* JobGroup() {
  return CurrentJobGroup.load();
}

void SetJobGroup(TJobGroup* Group) {
  CurrentJobGroup.store(Group);
}
