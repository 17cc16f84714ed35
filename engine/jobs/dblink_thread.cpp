// TDBLinkThread and the DBLink's operations that start, pause, resume and stop it.
#include "engine/jobs/dblink_thread.h"

#include <memory>

#include "engine/environment/messages.h"
#include "engine/environment/user_dialogs.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/debug_mode.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/ui_queue.h"

namespace {

// Whether Count is a positive whole multiple of Every; an Every below 1 turns the check off.
bool AtMultiple(int64_t Count, int32_t Every) {
  return Every > 0 && Count > 0 && Count % Every == 0;
}

}  // namespace

TDBLinkThread::TDBLinkThread(TDBLink& Link, TUiDispatcher& Ui, const TClock& Clock)
    : FLink(Link), FUi(Ui), FRun(Link, Ui, Clock) {
  FRun.SetRunNextLink([](TDBLink& Done) { Done.RunNextLink(); });
  FRun.SetRowHooks({[this] {
                      // DBLinks that start with this one start once the open lock is free;
                      // also when this one was paused meanwhile: it has started all the same.
                      FLink.RunNextLink(jsStart);
                    },
                    [this] { return BeforeRow(); }, [this] { AfterWrite(); },
                    [this] { AtRowBoundary(); }});
}

TDBLinkThread::~TDBLinkThread() {
  RequestStop();
  // The last owner let go on this very thread, which is about to return: nothing to wait for.
  if (OnThisThread()) {
    FThread.detach();
    return;
  }
  Join();
}

void TDBLinkThread::Start() {
  FThread = std::thread([this] { Execute(); });
}

void TDBLinkThread::RequestStop() {
  FRun.RequestStop();
  FGate.Stop();
}

void TDBLinkThread::Join() {
  if (!FThread.joinable() || OnThisThread()) return;
  WaitPumping(FUi, [this] { return Ended(); });
  std::lock_guard<std::mutex> Lock(FJoinLock);
  if (FThread.joinable()) FThread.join();
}

void TDBLinkThread::Execute() {
  // TDBLinkRun::Execute raises nothing; the error data are saved and the next DBLinks
  // handled inside it.
  FRun.Execute();
  FEnded = true;
  if (auto* Queue = dynamic_cast<TUiQueue*>(&FUi)) Queue->Wake();
}

void TDBLinkThread::Checkpoint() {
  if (!FGate.IsPauseRequested()) return;
  if (FLink.GetStatus() != jsPause && !FGate.IsStopped()) FLink.SetStatus(jsPause);
  FGate.Checkpoint();
}

bool TDBLinkThread::PauseSelf(bool RaiseOnPause) {
  if (RaiseOnPause) {
    FUi.Synchronize([&] {
      if (TDBLinkNotify* Notify = FLink.GetNotify()) Notify->OnPause(FLink);
    });
  }
  // A resume (Run, DebugGo, Step) that came during this row stands: the pause is dropped.
  if (FGate.Ticket() != FTicket) return !FGate.IsStopped();
  if (FLink.GetStatus() != jsPause && !FGate.IsStopped()) FLink.SetStatus(jsPause);
  return FGate.PauseSelf(FTicket);
}

// A stop never drops the row that has been read: the row is written (or fails, or is
// filtered) and the loop ends at the row boundary, so every row read is accounted for. Only
// the debug row limit ends the loop before its row is written.
bool TDBLinkThread::BeforeRow() {
  FTicket = FGate.Ticket();
  Checkpoint();
  if (!FLink.IsDebugMode() || FGate.IsStopped()) return true;
  const TDebugMode& Debug = FLink.GetDebugMode();
  const int64_t Browsed = FLink.GetStatistic().Browsed;
  if (Debug.GetStopOption() == soStopAfterRows && Debug.GetStopAfterRows() > 0 &&
      Browsed >= Debug.GetStopAfterRows())
    return false;
  if (Debug.GetPauseOption() == poPauseAfterRows && AtMultiple(Browsed, Debug.GetPauseAfterRows()))
    PauseSelf(true);
  if (Debug.GetWarningOption() == woWarningEverRows && !FGate.IsStopped() &&
      AtMultiple(Browsed, Debug.GetWarningAfterRows())) {
    const std::string Text = SSourceDataSetAlreadyBrowseRows.Format(Browsed);
    FUi.Synchronize([&] { UserDialogs().ShowMessage(dkWarning, Text); });
  }
  return true;
}

void TDBLinkThread::AfterWrite() {
  if (!FLink.IsDebugMode()) return;
  if (FLink.GetNotify()) {
    FUi.Synchronize([&] {
      if (TDBLinkNotify* Notify = FLink.GetNotify()) {
        std::vector<TMappedValue> Values = FRun.MappedValuesForNotify();
        TAbortMode Mode = FLink.GetAbortMode();
        Notify->OnConvertRecord(FLink, Values, Mode, FLink.GetSpeedSample().Get());
        FLink.SetAbortMode(Mode);
      }
    });
  }
  // The pause itself waits for the row boundary, when the row has been posted.
  if (FLink.GetRunOperate() == roDebugStep) {
    FPauseAfterRow = paStep;
  } else if (FRun.EvaluatePauseExp()) {
    FPauseAfterRow = paCondition;
  }
}

void TDBLinkThread::AtRowBoundary() {
  const TPauseAfterRow Pause = FPauseAfterRow;
  FPauseAfterRow = paNone;
  if (Pause != paNone) PauseSelf(Pause == paCondition);
  if (FLink.GetAbortMode() == amPause) {
    FLink.SetAbortMode(amNone);
    FGate.RequestPause();
  }
  Checkpoint();
}

// ---- TDBLink's operations -------------------------------------------------------------

void TDBLink::Execute(TRunOperate Operate) {
  std::shared_ptr<TDBLinkThread> Old;
  std::shared_ptr<TDBLinkThread> Resumed;
  {
    // The lock covers the decision; status changes and joins come after it.
    std::lock_guard<std::mutex> Lock(FThreadLock);
    // A run that has ended but whose thread still winds down is not resumed: a new run
    // starts once it is gone.
    if (FThread && !FThread->Ended() && !FThread->GetStopRequested() && !FThread->Finishing()) {
      SetRunOperate(Operate);
      Resumed = FThread;
    } else {
      Old = FThread;
    }
  }
  // A run cannot start again from inside itself (a handler on its own thread).
  if (Old && Old->OnThisThread()) return;
  // A thread that was asked to stop finishes first: a new run never resumes it.
  if (Old) Old->Join();
  if (Resumed) {
    // Paused or still running: resume it. A plain Run shows jsRunning before the gate opens.
    if (Operate == roRun && GetStatus() == jsPause) SetStatus(jsRunning);
    Resumed->GetGate().Resume();
    return;
  }
  std::unique_lock<std::mutex> Lock(FThreadLock);
  if (FThread && FThread != Old) return;  // another caller started it meanwhile
  if (Old) {
    // The ended run is released before the next one begins: its last owner frees it, and the
    // freeing must not overlap the new run on this DBLink.
    FThread.reset();
    Lock.unlock();
    Old.reset();
    Lock.lock();
    if (FThread) return;
  }
  SetRunOperate(Operate);
  SetAbortMode(amNone);
  // Started under the lock: a thread in FThread has always been started, so whoever joins
  // it waits for a thread that exists.
  FThread = std::make_shared<TDBLinkThread>(*this, JobUi(), ProcessClock());
  FThread->Start();
}

void TDBLink::Run() {
  Execute(roRun);
}

void TDBLink::DebugGo() {
  Execute(roDebugGo);
}

void TDBLink::Step() {
  Execute(roDebugStep);
}

void TDBLink::Pause() {
  if (!IsRunning()) return;
  std::shared_ptr<TDBLinkThread> Thread = GetThread();
  if (Thread) Thread->GetGate().RequestPause();
  SetStatus(jsPause);
}

void TDBLink::Stop() {
  std::shared_ptr<TDBLinkThread> Thread = GetThread();
  if (Thread && !Thread->Ended()) {
    // Running or paused: the run ends at its next checkpoint and sets its own end status.
    Thread->RequestStop();
    return;
  }
  if (IsWaiting()) {
    SetStatus(jsStop);
    StopNextLink();
  }
}

void TDBLink::Wait() {
  // Not through SetStatus: a DBLink set waiting raises only OnStatus and keeps EndTime.
  const TJobStatus Old = FStatus.exchange(jsWaiting);
  if (Old == jsWaiting) return;
  if (FNotify) FNotify->OnStatus(*this, jsWaiting);
}

void TDBLink::RunNextLink() {
  RunNextLink(GetStatus());
}

void TDBLink::RunNextLink(TJobStatus Status) {
  TJob* Job = GetJob();
  if (!Job || !Job->IsRunning() || IsDebugMode()) return;
  std::unique_ptr<TDBLinks> Next = GetNextDBLinks();
  if (!Next) return;
  for (int I = 0; I < Next->GetCount(); ++I) {
    std::shared_ptr<TDBLink> Link = Next->GetDBLink(I);
    if (!Link) continue;
    switch (NextLinkAction(Link->GetRunMode(), Status)) {
      case naRun:
        Link->Run();
        break;
      case naStopNext:
        StopNextLink();
        return;
      case naNone:
        break;
    }
  }
}

TNextLinkAction NextLinkAction(TDBLinkRunMode Mode, TJobStatus PriorStatus) {
  const bool Ended = PriorStatus == jsStop || PriorStatus == jsOk || PriorStatus == jsError;
  switch (Mode) {
    case rmStartToStart:
      return PriorStatus == jsStart ? naRun : naNone;
    case rmSuccessEndToStart:
      return PriorStatus == jsOk ? naRun : Ended ? naStopNext : naNone;
    case rmEndToStart:
      return Ended ? naRun : naNone;
    default:
      return naNone;
  }
}

void TDBLink::StopNextLink() {
  std::unique_ptr<TDBLinks> Next = GetNextDBLinks();
  if (!Next) return;
  for (int I = 0; I < Next->GetCount(); ++I)
    if (std::shared_ptr<TDBLink> Link = Next->GetDBLink(I)) Link->Stop();
}

bool TDBLink::HasThread() const {
  std::lock_guard<std::mutex> Lock(FThreadLock);
  return FThread != nullptr;
}

bool TDBLink::ThreadEnded() const {
  std::lock_guard<std::mutex> Lock(FThreadLock);
  return !FThread || FThread->Ended();
}

std::shared_ptr<TDBLinkThread> TDBLink::GetThread() const {
  std::lock_guard<std::mutex> Lock(FThreadLock);
  return FThread;
}

void TDBLink::JoinThread() {
  std::shared_ptr<TDBLinkThread> Thread = GetThread();
  if (!Thread || Thread->OnThisThread()) return;
  Thread->Join();
  std::lock_guard<std::mutex> Lock(FThreadLock);
  if (FThread == Thread) FThread.reset();
}

void TDBLink::EndThread() {
  if (std::shared_ptr<TDBLinkThread> Thread = GetThread()) Thread->RequestStop();
  JoinThread();
}
