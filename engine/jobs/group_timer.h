// The one-second timer threads: the job group's (which samples the group's speed) and the
// process-wide global one (whose handler runs the scheduler). Each waits one second of an
// injected clock, then hands its tick to the user-interface thread and waits for it, until it
// is terminated; an exception of a tick ends it. Owned by their creator, which joins them.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/jobs/pause_gate.h"

class TClock;
class TUiDispatcher;

class TTimerThread {
 public:
  using TTick = std::function<void()>;

  // Clock and Ui must outlive the thread (not owned); a null Ui means JobUi() at each tick.
  // Tick runs on the user-interface thread.
  TTimerThread(const TClock& Clock, TTick Tick, TUiDispatcher* Ui = nullptr);
  // Terminates and joins.
  virtual ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Starts the thread; nothing when it was started before.
  void Start();
  // Asks the thread to end; it ends at once when waiting, else after the current tick.
  void Terminate();
  // Terminate, then wait for the end (pumping the user-interface queue when called on its
  // thread) and join.
  void Join();
  bool Started() const { return FStarted.load(); }
  bool Ended() const { return FEnded.load(); }
  // Ticks handed over so far.
  long GetTicks() const { return FTicks.load(); }
  // The message of the exception that ended the thread; empty when none did.
  std::string GetError() const;

 protected:
  // Runs at the start of the thread, on it (the group thread lowers its priority).
  virtual void OnThreadStart() {}

 private:
  void Execute();
  TUiDispatcher& Ui() const;

  const TClock& FClock;
  TTick FTick;
  TUiDispatcher* FUi;  // Not owned; null for JobUi().
  TPauseGate FGate;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FEnded{false};
  std::atomic<long> FTicks{0};
  double FNextUtc = 0;  // the thread's, once started
  std::mutex FJoinLock;
  mutable std::mutex FLock;
  std::string FError;   // guarded by FLock
  std::thread FThread;  // guarded by FJoinLock
};

// TJobGroupThread: the job group's timer, at the lowest scheduling priority.
class TJobGroupThread : public TTimerThread {
 public:
  using TTimerThread::TTimerThread;

 protected:
  void OnThreadStart() override;
};

// TGlobalThread: the process-wide timer; its OnTimer (set before Start, or on the
// user-interface thread) runs on the user-interface thread once a second.
class TGlobalThread : public TTimerThread {
 public:
  explicit TGlobalThread(const TClock& Clock, TUiDispatcher* Ui = nullptr);

  void SetOnTimer(std::function<void()> Handler);

 private:
  void DoTimer();

  std::mutex FHandlerLock;
  std::function<void()> FOnTimer;  // guarded by FHandlerLock
};

// The process's global timer thread, created and started by StartGlobalThread; null before.
TGlobalThread* GlobalThread();
// Creates and starts the global thread on Clock (which must outlive it) with Handler as its
// OnTimer; a running one is ended first.
TGlobalThread& StartGlobalThread(const TClock& Clock, std::function<void()> Handler,
                                 TUiDispatcher* Ui = nullptr);
// Terminates, joins and frees the global thread; nothing when there is none.
void StopGlobalThread();
