// TPauseGate: how a worker thread pauses without being suspended from outside. The thread
// parks only at its own checkpoints, where it holds no lock; resume and stop open the gate.
// A resume that arrives before the thread parks is kept (a generation count), so it is never
// lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TClock;

class TPauseGate {
 public:
  // The next checkpoint parks (any thread).
  void RequestPause();
  // Opens the gate: a parked thread goes on, a pending pause request is dropped (any thread).
  void Resume();
  // Opens the gate for good: every checkpoint returns false from now on (any thread).
  void Stop();

  // On the worker: parks while a pause is requested and the gate is not stopped. False once
  // stopped.
  bool Checkpoint();
  // On the worker: the pause the thread asks for itself (a pause condition, a step). Parks
  // unless a resume arrived after Ticket was taken. False once stopped.
  bool PauseSelf(uint64_t Ticket);
  // The resume generation, taken by the worker before the work that may pause it.
  uint64_t Ticket() const;
  // On the worker: waits Seconds of Clock's time, parking meanwhile when paused. False when
  // the gate was stopped. Clock is polled so that an injected clock drives the wait.
  bool Sleep(const TClock& Clock, double Seconds);
  // The same until the clock shows UntilUtc. A deadline fixed by the caller: a clock that
  // moves between the caller's reading and this call never pushes it further away.
  bool SleepUntil(const TClock& Clock, double UntilUtc);

  bool IsPauseRequested() const;
  bool IsStopped() const;
  bool IsParked() const;

 private:
  // Holding FLock: parks while paused and not stopped.
  bool ParkLocked(std::unique_lock<std::mutex>& Lock);

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FPause = false;
  bool FStop = false;
  bool FParked = false;
  uint64_t FResumes = 0;
};
