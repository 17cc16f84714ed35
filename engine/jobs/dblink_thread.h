// TDBLinkThread: the worker thread of one DBLink run. It drives a TDBLinkRun, parks at the
// run's checkpoints through its pause gate, applies the debug checks in a debug run, and
// starts or stops the next DBLinks when the run ends. Owned by its DBLink, which joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/jobs/dblink_run.h"
#include "engine/jobs/pause_gate.h"

class TClock;
class TDBLink;
class TUiDispatcher;

class TDBLinkThread {
 public:
  // Ui and Clock must outlive the thread. Not owned.
  TDBLinkThread(TDBLink& Link, TUiDispatcher& Ui, const TClock& Clock);
  // Asks the run to end and joins.
  ~TDBLinkThread();
  TDBLinkThread(const TDBLinkThread&) = delete;
  TDBLinkThread& operator=(const TDBLinkThread&) = delete;

  void Start();
  TPauseGate& GetGate() { return FGate; }
  // The row loop ends at its next boundary; a parked thread wakes and ends.
  void RequestStop();
  bool GetStopRequested() const { return FRun.GetStopRequested(); }
  bool Ended() const { return FEnded.load(); }
  // The run has set its end status and only winds down: it can no longer be resumed.
  void MarkFinishing() { FFinishing = true; }
  bool Finishing() const { return FFinishing.load(); }
  bool OnThisThread() const { return std::this_thread::get_id() == FThread.get_id(); }
  // Waits for the end (pumping the user-interface queue on its thread) and joins. Any thread
  // but this one; callable more than once.
  void Join();

 private:
  void Execute();
  bool BeforeRow();
  void AfterWrite();
  void AtRowBoundary();
  // The pause the thread asks for itself: OnPause, jsPause, park. False once stopped.
  bool PauseSelf(bool RaiseOnPause);
  // Parks at a requested pause, showing jsPause while parked.
  void Checkpoint();

  TDBLink& FLink;
  TUiDispatcher& FUi;
  TDBLinkRun FRun;
  TPauseGate FGate;
  uint64_t FTicket = 0;  // the gate's resume generation when the current row began
  // The pause a written row asks for, taken at the row boundary.
  enum TPauseAfterRow : uint8_t { paNone, paStep, paCondition };
  TPauseAfterRow FPauseAfterRow = paNone;
  std::atomic<bool> FEnded{false};
  std::atomic<bool> FFinishing{false};
  std::mutex FJoinLock;
  std::thread FThread;
};
