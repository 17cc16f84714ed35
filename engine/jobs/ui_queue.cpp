// TUiQueue: calls queued by worker threads, run by the user-interface thread.
#include "engine/jobs/ui_queue.h"

#include <atomic>
#include <chrono>
#include <exception>

// Lives on the waiting caller's stack. Call points at the caller's function, Error carries an
// exception thrown by it back to that caller, and Done, written under FLock, is what the caller's
// wait tests.
struct TUiQueue::TTask {
  const std::function<void()>* Call;
  std::exception_ptr Error;
  bool Done = false;
};

TUiQueue::TUiQueue() : FUiThread(std::this_thread::get_id()) {}

TUiQueue::~TUiQueue() {
  // Nobody may still wait: run what is left so that no caller hangs.
  Drain();
}

void TUiQueue::Synchronize(const std::function<void()>& Call) {
  // On the queue's own thread the call runs directly, since queuing it would wait for a drain that
  // only this thread could perform.
  if (OnUiThread()) {
    Call();
    return;
  }
  TTask Task{&Call, nullptr, false};
  // FLock is held from the push until wait releases it, so Drain cannot set Done and notify before
  // this caller waits. Task stays valid because the caller returns only after Done.
  std::unique_lock<std::mutex> Lock(FLock);
  FTasks.push_back(&Task);
  FChanged.notify_all();
  FChanged.wait(Lock, [&] { return Task.Done; });
  if (Task.Error) std::rethrow_exception(Task.Error);
}

int TUiQueue::Drain() {
  int Count = 0;
  for (;;) {
    TTask* Task = nullptr;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      if (FTasks.empty()) return Count;
      Task = FTasks.front();
      FTasks.pop_front();
    }
    // The call runs outside FLock so that workers can queue further calls meanwhile.
    try {
      (*Task->Call)();
    } catch (...) {
      Task->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> Lock(FLock);
      Task->Done = true;
    }
    // Wakes both the caller waiting on this task and a PumpUntil sleeping on FChanged.
    FChanged.notify_all();
    ++Count;
  }
}

bool TUiQueue::PumpUntil(const std::function<bool()>& Done, double Seconds) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::duration_cast<
                                                             std::chrono::steady_clock::duration>(
                                                             std::chrono::duration<double>(Seconds));
  for (;;) {
    Drain();
    if (Done()) return true;
    std::unique_lock<std::mutex> Lock(FLock);
    // Calls queued since the drain are run before the deadline or a sleep is considered.
    if (!FTasks.empty()) continue;
    if (std::chrono::steady_clock::now() >= Until) return Done();
    // Done may change without a Wake (a flag of another object): look again soon.
    FChanged.wait_for(Lock, std::chrono::milliseconds(5));
  }
}

void TUiQueue::Wake() {
  FChanged.notify_all();
}

namespace {
// Atomic so that a dispatcher set on one thread is seen by JobUi on worker threads.
std::atomic<TUiDispatcher*> CurrentJobUi{nullptr};
}

TUiDispatcher& JobUi() {
  TUiDispatcher* Ui = CurrentJobUi.load();
  return Ui ? *Ui : InPlaceDispatcher();
}

void SetJobUi(TUiDispatcher* Ui) {
  CurrentJobUi = Ui;
}

void WaitPumping(TUiDispatcher& Ui, const std::function<bool()>& Done) {
  // Only the queue's own thread can run its calls. Any other thread merely polls Done every 2 ms.
  if (auto* Queue = dynamic_cast<TUiQueue*>(&Ui); Queue && Queue->OnUiThread()) {
    Queue->PumpUntil(Done);
    return;
  }
  while (!Done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
