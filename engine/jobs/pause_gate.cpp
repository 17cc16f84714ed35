// TPauseGate: checkpoints, resumes and stops of a worker thread.
#include "engine/jobs/pause_gate.h"

#include <algorithm>
#include <chrono>

#include "engine/jobs/clock.h"

void TPauseGate::RequestPause() {
  std::lock_guard<std::mutex> Lock(FLock);
  FPause = true;
}

void TPauseGate::Resume() {
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FPause = false;
    // Every resume moves the generation, so a Ticket taken earlier no longer matches and a later
    // PauseSelf with it does not park.
    ++FResumes;
  }
  // Notified after the lock is released; parked and sleeping workers wake and recheck their
  // conditions.
  FChanged.notify_all();
}

void TPauseGate::Stop() {
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FStop = true;
  }
  FChanged.notify_all();
}

bool TPauseGate::ParkLocked(std::unique_lock<std::mutex>& Lock) {
  // Set and announced so that a thread watching IsParked or waiting on FChanged sees the worker
  // reach the gate.
  FParked = true;
  FChanged.notify_all();
  // The wait releases FLock while parked and rechecks the predicate after every wakeup, spurious
  // ones included.
  FChanged.wait(Lock, [&] { return !FPause || FStop; });
  FParked = false;
  FChanged.notify_all();
  return !FStop;
}

bool TPauseGate::Checkpoint() {
  std::unique_lock<std::mutex> Lock(FLock);
  // Stop wins over pause: a stopped gate never parks.
  if (FStop) return false;
  if (!FPause) return true;
  return ParkLocked(Lock);
}

bool TPauseGate::PauseSelf(uint64_t Ticket) {
  std::unique_lock<std::mutex> Lock(FLock);
  if (FStop) return false;
  // Example: the worker takes Ticket 3, a resume makes FResumes 4, then PauseSelf(3) returns true
  // without parking.
  if (FResumes != Ticket) return true;
  FPause = true;
  return ParkLocked(Lock);
}

uint64_t TPauseGate::Ticket() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FResumes;
}

bool TPauseGate::Sleep(const TClock& Clock, double Seconds) {
  return SleepUntil(Clock, Clock.NowUtc() + Seconds);
}

bool TPauseGate::SleepUntil(const TClock& Clock, double Until) {
  std::unique_lock<std::mutex> Lock(FLock);
  for (;;) {
    if (FStop) return false;
    // The deadline stays fixed, so time spent parked counts toward it.
    if (FPause && !ParkLocked(Lock)) return false;
    const double Left = Until - Clock.NowUtc();
    if (Left <= 0) return true;
    // Short waits: an injected clock moves without telling anyone.
    const auto Wait = std::chrono::duration<double>(std::min(Left, 0.02));
    // Any notify (resume, stop) ends the wait early; the loop then rechecks. Example: with 1.0 s
    // left the clock is polled about every 0.02 s.
    FChanged.wait_for(Lock, Wait);
  }
}

bool TPauseGate::IsPauseRequested() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FPause;
}

bool TPauseGate::IsStopped() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FStop;
}

bool TPauseGate::IsParked() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FParked;
}
