// TJobThread and the job's operations that start, pause, resume and stop it.
#include "engine/jobs/job_thread.h"

#include <exception>
#include <memory>

#include "engine/environment/env_options.h"
#include "engine/environment/environment.h"
#include "engine/environment/log_list.h"
#include "engine/environment/messages.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_context.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/job_run_slots.h"
#include "engine/jobs/ui_queue.h"
#include "expression/context.h"
#include "expression/functions/db_functions.h"
#include "expression/messages.h"
#include "expression/translator.h"
#include "expression/var_list.h"
#include "datalayer/memory_table.h"

TJobThread::TJobThread(TJob& Job, TUiDispatcher& Ui, const TClock& Clock)
    : FJob(Job), FUi(Ui), FClock(Clock) {
  FJob.LoadLogTable();
}

TJobThread::~TJobThread() {
  RequestStop();
  if (OnThisThread()) {
    FThread.detach();
    return;
  }
  Join();
}

void TJobThread::Start() {
  FThread = std::thread([this] { Execute(); });
}

void TJobThread::Join() {
  if (!FThread.joinable() || OnThisThread()) return;
  WaitPumping(FUi, [this] { return Ended(); });
  std::lock_guard<std::mutex> Lock(FJoinLock);
  if (FThread.joinable()) FThread.join();
}

void TJobThread::Execute() {
  try {
    RunSubDBLinks();
    Loop();
  } catch (const std::exception& E) {
    try {
      FJob.JobError(E.what());
    } catch (...) {
    }
  }
  try {
    FJob.SaveLogsToFile();
    FJob.CloseLogTable();
  } catch (...) {
  }
  FEnded = true;
  if (auto* Queue = dynamic_cast<TUiQueue*>(&FUi)) Queue->Wake();
}

void TJobThread::RunSubDBLinks() {
  try {
    FUi.Synchronize([&] {
      FJob.SetAllVarList();
      FJob.RunJobExpression(FJob.GetBeforeExecuteExp(), SBeforeExecuteExp.Format());
    });
    FUi.Synchronize([&] {
      if (TJobNotify* Notify = FJob.GetNotify()) Notify->OnBeforeExecute(FJob);
    });
    // A stop that came while the start waited for the user-interface thread: the job ends
    // without moving a row.
    if (GetStopRequested()) return;
    FJob.InternalExecute(FJob.GetStatus() == jsPause);
    FUi.Synchronize(
        [&] { FJob.RunJobExpression(FJob.GetAfterExecuteExp(), SAfterExecuteExp.Format()); });
  } catch (const std::exception& E) {
    FJob.JobError(E.what());
  }
}

void TJobThread::Loop() {
  for (;;) {
    const TJobStatus Status = FJob.GetStatus();
    // A paused job keeps its thread, parked at the gate until it is resumed or stopped.
    if (Status != jsStart && Status != jsWaiting && Status != jsRunning && Status != jsPause)
      return;
    if (!FGate.Sleep(FClock, 1.0)) return;
    FUi.Synchronize([&] {
      if (TJobNotify* Notify = FJob.GetNotify()) Notify->OnTimer(FJob);
    });
    if (FJob.GetDBLinks().GetCount() == 0) {
      FJob.SetStatus(jsStop);
      return;
    }
  }
}

// ---- TJob's operations ----------------------------------------------------------------

void TJob::Run() {
  FStatusHandlerOn = true;
  if (IsRunning()) return;
  SetRunTime(ProcessClock().Now());
  for (;;) {
    std::shared_ptr<TJobThread> Old, Resumed;
    {
      // The lock covers the decision; the work (joins, status, expressions) follows it.
      std::lock_guard<std::mutex> Lock(FThreadLock);
      const TJobStatus Status = GetStatus();
      // A job that shows its end has a thread that only winds down, asked to stop or not
      // yet: it is joined like a stopped one.
      const bool Ended = Status == jsStop || Status == jsOk || Status == jsError;
      if (FThread && !FThread->Ended() && !FThread->GetStopRequested() && !Ended) {
        // A paused job that waited in the run queue still has its parked thread: it
        // resumes too, and never starts afresh (finished DBLinks would run again).
        const bool Paused =
            Status == jsPause || (Status == jsWaiting && FThread->GetGate().IsPauseRequested());
        if (!Paused) return;  // another caller started it
        Resumed = FThread;
      } else if (FThread) {
        Old = FThread;
      }
    }
    if (Old) {
      // A thread asked to stop (a stopped paused job) ends first, so the new run starts
      // clean.
      if (Old->OnThisThread()) return;
      Old->Join();
      std::lock_guard<std::mutex> Lock(FThreadLock);
      if (FThread == Old) FThread.reset();
      continue;
    }
    if (Resumed) {
      InternalExecute(true);
      SetStatus(jsRunning);
      Resumed->GetGate().Resume();
      RunWaitingDBLinks();
      return;
    }
    {
      std::lock_guard<std::mutex> Lock(FStatusLock);
      FAfterPending = true;
    }
    // The status before the thread: the thread ends as soon as it sees a stopped job.
    SetStatus(jsStart);
    std::lock_guard<std::mutex> Lock(FThreadLock);
    if (FThread) return;  // another caller started it meanwhile
    // Started under the lock: a thread in FThread has always been started, so whoever
    // joins it waits for a thread that exists.
    FThread = std::make_shared<TJobThread>(*this, JobUi(), ProcessClock());
    FThread->Start();
    return;
  }
}

void TJob::InternalExecute(bool Resume) {
  if (GlobalEnv().GetLogOption().HasDelLogMode(dlmDelAtRun)) ClearLog();
  const TDBLinks& Links = GetDBLinks();
  {
    std::lock_guard<std::recursive_mutex> Guard(JobVariablesLock(this));
    for (int I = 0; I < Links.GetCount(); ++I) {
      TDBLink* Link = Links.GetObj(I);
      if (!Link) continue;
      Link->GetVarList().SetParent(FVarList.get());
      Link->GetVarList().SetParentEnabled(true);
      // Running DBLink threads read it: written only when it changes.
      if (Link->GetJob() != this) Link->SetJob(this);
    }
  }
  std::vector<std::shared_ptr<TDBLink>> Shared;
  for (int I = 0; I < Links.GetCount(); ++I)
    if (auto Link = Links.GetDBLink(I)) Shared.push_back(Link);
  if (Resume) {
    for (const auto& Link : Shared)
      if (Link->GetStatus() == jsPause) Link->Run();
    return;
  }
  // A DBLink that can never start (no prior, a cycle of priors) is neither run nor made to
  // wait: waiting, it would keep the job running for ever.
  int Started = 0;
  for (const auto& Link : Shared) {
    if (Link->GetRunMode() != rmStandOne && CanEverStart(*Link)) {
      Link->Wait();
      ++Started;
    }
  }
  for (const auto& Link : Shared) {
    if (Link->GetRunMode() == rmStandOne) {
      Link->Run();
      ++Started;
    }
  }
  // Nothing runs, and no DBLink will change its status to tell the job: it ends now.
  if (Started == 0 && !Shared.empty()) SetStatus(jsStop);
}

void TJob::RunWaitingDBLinks() {
  const TDBLinks& Links = GetDBLinks();
  for (int I = 0; I < Links.GetCount() && IsRunning(); ++I) {
    std::shared_ptr<TDBLink> Link = Links.GetDBLink(I);
    if (!Link || Link->GetStatus() != jsWaiting) continue;
    std::shared_ptr<TDBLink> Prior = Link->GetPriorDBLink();
    if (!Prior) continue;
    TJobStatus Status = Prior->GetStatus();
    const bool Ended = Status == jsStop || Status == jsOk || Status == jsError;
    // A prior whose run has not ended shows its last run's end: that run's own end decides.
    if (Ended && !Prior->ThreadEnded()) continue;
    // Running or paused, the prior has opened: as at its start.
    if (Status == jsRunning || Status == jsPause) Status = jsStart;
    switch (NextLinkAction(Link->GetRunMode(), Status)) {
      case naRun:
        Link->Run();
        break;
      case naStopNext:
        Link->Stop();
        break;
      case naNone:
        break;
    }
  }
}

void TJob::Pause() {
  FStatusHandlerOn = false;
  if (IsStop()) return;
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (auto Link = FDBLinks->GetDBLink(I)) Link->Pause();
  std::shared_ptr<TJobThread> Thread;
  {
    std::lock_guard<std::mutex> Lock(FThreadLock);
    Thread = FThread;
  }
  // The gate before the status: the thread must not read jsPause as the end of its run.
  if (Thread) Thread->GetGate().RequestPause();
  SetStatus(jsPause);
}

void TJob::Stop() {
  FStatusHandlerOn = false;
  StopDBLinks();
  SetStatus(jsStop);
  std::lock_guard<std::mutex> Lock(FThreadLock);
  if (FThread) FThread->RequestStop();
}

void TJob::Wait() {
  SetStatus(jsWaiting);
}

void TJob::StopDBLinks() {
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (auto Link = FDBLinks->GetDBLink(I)) Link->Stop();
}

bool TJob::HasThread() const {
  std::lock_guard<std::mutex> Lock(FThreadLock);
  return FThread != nullptr;
}

void TJob::JoinThreads() {
  std::shared_ptr<TJobThread> Thread;
  {
    std::lock_guard<std::mutex> Lock(FThreadLock);
    Thread = FThread;
  }
  if (Thread && !Thread->OnThisThread()) {
    Thread->Join();
    std::lock_guard<std::mutex> Lock(FThreadLock);
    if (FThread == Thread) FThread.reset();
  }
  // A DBLink may start the next one as it ends: join until none has a thread left.
  for (bool Again = true; Again;) {
    Again = false;
    for (int I = 0; I < FDBLinks->GetCount(); ++I) {
      auto Link = FDBLinks->GetDBLink(I);
      if (Link && Link->HasThread()) {
        Link->JoinThread();
        Again = Again || Link->HasThread();
      }
    }
  }
}

void TJob::EndThreads() {
  if (HasThread() || FDBLinks->GetRunningCount() > 0) Stop();
  for (int I = 0; I < FDBLinks->GetCount(); ++I)
    if (auto Link = FDBLinks->GetDBLink(I)) Link->EndThread();
  JoinThreads();
}

// ---- Status ---------------------------------------------------------------------------

TJobStatus TJob::StatusOfDBLinks() const {
  bool AllOk = true, AnyRuns = false, AnyError = false;
  for (int I = 0; I < FDBLinks->GetCount(); ++I) {
    const TDBLink* Link = FDBLinks->GetObj(I);
    if (!Link) continue;
    const TJobStatus Status = Link->GetStatus();
    AllOk = AllOk && Status == jsOk;
    AnyRuns = AnyRuns || IsRunningStatus(Status) || IsWaitingStatus(Status);
    AnyError = AnyError || Status == jsError;
  }
  if (AllOk) return jsOk;
  if (AnyRuns) return jsRunning;
  if (AnyError) return jsError;
  return jsStop;
}

void TJob::IntelStatus(TDBLink& /*Link*/, TJobStatus /*Status*/) {
  if (!FStatusHandlerOn) return;
  SetStatus(StatusOfDBLinks());
}

void TJob::SetStatus(TJobStatus Value) {
  bool RunAfter = false;
  TJobRunSlots* Slots = FRunSlots.load();
  TJobStatus Old;
  {
    std::lock_guard<std::mutex> Lock(FStatusLock);
    Old = FStatus.load();
    if (Value == Old) return;
    // The run queue changes with the status, never apart from it.
    if (Slots) Slots->JobStatusChanging(*this, Old, Value);
    FStatus = Value;
    if (Value == jsStop || Value == jsOk || Value == jsError) {
      RunAfter = FAfterPending;
      FAfterPending = false;
    }
  }
  // The notifications and the after-expression run outside the lock: they may wait for the
  // user-interface thread, which may be waiting for the lock.
  std::shared_ptr<TJobThread> Thread;
  {
    std::lock_guard<std::mutex> Lock(FThreadLock);
    Thread = FThread;
  }
  // A finished job's thread ends now instead of at its next tick.
  if (Thread && (Value == jsStop || Value == jsOk || Value == jsError)) Thread->RequestStop();
  TUiDispatcher& Ui = Thread ? JobUi() : InPlaceDispatcher();
  Ui.Synchronize([&] {
    if (FNotify) FNotify->OnStatus(*this, Value);
  });
  // A stopped job frees its run slot for a queued job before its after-expression runs.
  if (Slots) Slots->JobStatusChanged(*this, Old, Value);
  if (RunAfter) DoAfterExecute(Value);
}

void TJob::DoAfterExecute(TJobStatus Status) {
  TUiDispatcher& Ui = JobUi();
  try {
    Ui.Synchronize([&] {
      if (Status == jsStop) {
        RunJobExpression(GetAfterNormalStopExp(), SAfterNormalStopExp.Format());
      } else if (Status == jsOk) {
        RunJobExpression(GetAfterSuccessExp(), SAfterSuccessExp.Format());
      } else {
        RunJobExpression(GetAfterErrorStopExp(), SAfterErrorStopExp.Format());
      }
    });
  } catch (const std::exception& E) {
    AddJobLog(ltError, SJobErrorMsg.Format(FName, E.what()));
    TJobStatus Old;
    {
      std::lock_guard<std::mutex> Lock(FStatusLock);
      Old = FStatus.exchange(jsError);
    }
    Ui.Synchronize([&] {
      if (FNotify) FNotify->OnStatus(*this, jsError);
    });
    if (TJobRunSlots* Slots = FRunSlots.load(); Slots && Old != jsError)
      Slots->JobStatusChanged(*this, Old, jsError);
  }
  Ui.Synchronize([&] {
    if (FNotify) FNotify->OnAfterExecute(*this);
  });
}

void TJob::JobError(const std::string& Message) {
  AddJobLog(ltError, SJobErrorMsg.Format(FName, Message));
  StopDBLinks();
  SetStatus(jsError);
}

void TJob::AddJobLog(TLogType Type, const std::string& Text) {
  FLogs->AddLog(Type, ProcessClock().Now(), Text);
  std::unique_ptr<TXFLog> Newest;
  {
    auto Lock = FLogs->Lock();
    const int Count = FLogs->GetCount();
    if (const TXFLog* Log = Count > 0 ? FLogs->GetObj(Count - 1) : nullptr) {
      Newest = std::make_unique<TXFLog>();
      Newest->Assign(*Log);
    }
  }
  if (!Newest) return;
  JobUi().Synchronize([&] {
    if (FNotify) FNotify->OnLogOccur(*this, *Newest);
  });
}

// ---- Expressions ----------------------------------------------------------------------

namespace {

// Makes a translator current on this thread while it lives.
class TCurrentTranslator {
 public:
  explicit TCurrentTranslator(TExpTranslator& Translator) : FPrevious(GetTranslator()) {
    SetTranslator(&Translator);
  }
  ~TCurrentTranslator() { SetTranslator(FPrevious); }
  TCurrentTranslator(const TCurrentTranslator&) = delete;
  TCurrentTranslator& operator=(const TCurrentTranslator&) = delete;

 private:
  TExpTranslator* FPrevious;  // Not owned.
};

}  // namespace

TExpTranslator& TJob::GetJobTranslator() {
  if (!FTranslator) {
    FTranslator = std::make_unique<TExpTranslator>();
    RegisterBaseFunctions(FTranslator->GetFunctions());
    RegisterDBFunctions(FTranslator->GetFunctions());
    FTranslator->SetVarList(FVarList.get());
  }
  return *FTranslator;
}

void TJob::SetAllVarList() {
  GetJobTranslator();
  std::lock_guard<std::recursive_mutex> Guard(JobVariablesLock(this));
  FVarList->Init();
}

void TJob::RunJobExpression(const std::string& Text, const std::string& EventName) {
  if (Text.empty()) return;
  try {
    TCurrentTranslator Current(GetJobTranslator());
    std::lock_guard<std::recursive_mutex> Guard(JobVariablesLock(this));
    std::unique_ptr<TExpression> Root = TranslateExp(Text);
    if (GetTranslateStatus() != trOK) throw Exception(SExpressionError.Format(GetExpErrorMsg()));
    if (Root) Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
  } catch (const std::exception& E) {
    throw Exception(SExecJobEventError.Format(FName, EventName, E.what()));
  }
}
