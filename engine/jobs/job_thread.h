// TJobThread: the worker thread of a running job. It runs the job's before-expression and
// starts its DBLinks, then ticks once a second of the injected clock (OnTimer) until the job
// stops; a paused job's thread parks at its pause gate instead of ticking. Owned by its job,
// which joins it.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/jobs/pause_gate.h"

class TClock;
class TJob;
class TUiDispatcher;

class TJobThread {
 public:
  // Ui and Clock must outlive the thread. Not owned.
  TJobThread(TJob& Job, TUiDispatcher& Ui, const TClock& Clock);
  ~TJobThread();
  TJobThread(const TJobThread&) = delete;
  TJobThread& operator=(const TJobThread&) = delete;

  void Start();
  TPauseGate& GetGate() { return FGate; }
  void RequestStop() { FGate.Stop(); }
  bool GetStopRequested() const { return FGate.IsStopped(); }
  bool Ended() const { return FEnded.load(); }
  bool OnThisThread() const { return std::this_thread::get_id() == FThread.get_id(); }
  // Waits for the end (pumping the user-interface queue on its thread) and joins.
  void Join();

 private:
  void Execute();
  // The before-expression, OnBeforeExecute, starting the DBLinks, the after-execute
  // expression.
  void RunSubDBLinks();
  void Loop();

  TJob& FJob;
  TUiDispatcher& FUi;
  const TClock& FClock;
  TPauseGate FGate;
  std::atomic<bool> FEnded{false};
  std::mutex FJoinLock;
  std::thread FThread;
};
