// The one-second timer threads of the job group and of the process.
#include "engine/jobs/group_timer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>

#include "engine/jobs/clock.h"
#include "engine/jobs/ui_queue.h"

TTimerThread::TTimerThread(const TClock& Clock, TTick Tick, TUiDispatcher* Ui)
    : FClock(Clock), FTick(std::move(Tick)), FUi(Ui) {}

TTimerThread::~TTimerThread() {
  Join();
}

TUiDispatcher& TTimerThread::Ui() const {
  return FUi ? *FUi : JobUi();
}

void TTimerThread::Start() {
  std::lock_guard<std::mutex> Lock(FJoinLock);
  if (FStarted.exchange(true)) return;
  // The first second counts from here, not from whenever the thread gets going.
  FNextUtc = FClock.NowUtc() + 1.0;
  FThread = std::thread([this] { Execute(); });
}

void TTimerThread::Terminate() {
  FGate.Stop();
}

void TTimerThread::Join() {
  Terminate();
  std::lock_guard<std::mutex> Lock(FJoinLock);
  if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id()) return;
  // The thread may be handing a tick to the user-interface thread, which may be this one.
  WaitPumping(Ui(), [this] { return Ended(); });
  FThread.join();
}

std::string TTimerThread::GetError() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FError;
}

void TTimerThread::Execute() {
  try {
    OnThreadStart();
    while (FGate.SleepUntil(FClock, FNextUtc)) {
      // The next second counts from this tick, not from the end of its hand-over.
      FNextUtc = FClock.NowUtc() + 1.0;
      Ui().Synchronize(FTick);
      ++FTicks;
    }
  } catch (const std::exception& E) {
    std::lock_guard<std::mutex> Lock(FLock);
    FError = E.what();
  } catch (...) {
    std::lock_guard<std::mutex> Lock(FLock);
    FError = "unknown error";
  }
  FEnded = true;
  if (auto* Queue = dynamic_cast<TUiQueue*>(&Ui())) Queue->Wake();
}

void TJobGroupThread::OnThreadStart() {
  // The weakest nice value, not the idle class: an idle thread can starve on a busy machine,
  // and the group's destructor waits for it. Best effort: a refusal keeps the normal one.
  setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

TGlobalThread::TGlobalThread(const TClock& Clock, TUiDispatcher* Ui)
    : TTimerThread(
          Clock, [this] { DoTimer(); }, Ui) {}

void TGlobalThread::SetOnTimer(std::function<void()> Handler) {
  std::lock_guard<std::mutex> Lock(FHandlerLock);
  FOnTimer = std::move(Handler);
}

void TGlobalThread::DoTimer() {
  std::function<void()> Handler;
  {
    std::lock_guard<std::mutex> Lock(FHandlerLock);
    Handler = FOnTimer;
  }
  if (Handler) Handler();
}

namespace {

std::unique_ptr<TGlobalThread>& GlobalThreadSlot() {
  static std::unique_ptr<TGlobalThread> Thread;
  return Thread;
}

}  // namespace

TGlobalThread* GlobalThread() {
  return GlobalThreadSlot().get();
}

TGlobalThread& StartGlobalThread(const TClock& Clock, std::function<void()> Handler,
                                 TUiDispatcher* Ui) {
  StopGlobalThread();
  auto Thread = std::make_unique<TGlobalThread>(Clock, Ui);
  Thread->SetOnTimer(std::move(Handler));
  Thread->Start();
  GlobalThreadSlot() = std::move(Thread);
  return *GlobalThreadSlot();
}

void StopGlobalThread() {
  std::unique_ptr<TGlobalThread> Thread = std::move(GlobalThreadSlot());
  if (Thread) Thread->Join();
}
