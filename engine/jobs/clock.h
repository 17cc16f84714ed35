// The time the scheduler and the engine see: an instant on the UTC line and its local wall
// time in the process's time zone. Code that asks for the time takes a clock, so tests can set
// and move it instead of reading the wall clock.
#pragma once

#include "libutil/date_time.h"

class TClock {
 public:
  virtual ~TClock() = default;

  // Seconds since 1970-01-01 00:00 UTC, with fractions.
  virtual double NowUtc() const = 0;
  // The local wall time of an instant (to the millisecond).
  virtual TDateTime UtcToLocal(double UtcSeconds) const;
  // The instant of a local wall time. A wall time the clocks skip gives the first instant after
  // the gap; one they repeat gives its first occurrence.
  virtual double LocalToUtc(TDateTime Local) const;

  // The local wall time now.
  TDateTime Now() const { return UtcToLocal(NowUtc()); }
};

// The system's real-time clock in the process's time zone.
TClock& SystemClock();

// A clock that stands still until it is set or moved; the zone is the process's.
class TManualClock : public TClock {
 public:
  explicit TManualClock(double AUtcSeconds = 0) : FNowUtc(AUtcSeconds) {}

  double NowUtc() const override { return FNowUtc; }
  void SetNowUtc(double UtcSeconds) { FNowUtc = UtcSeconds; }
  // Sets the clock to the instant of a local wall time (as LocalToUtc).
  void SetNowLocal(TDateTime Local) { FNowUtc = LocalToUtc(Local); }
  void Advance(double Seconds) { FNowUtc += Seconds; }

 private:
  double FNowUtc;
};

// The clock engine code reads for "now" where no clock is handed in (the time of
// construction of a schedule, for one). SystemClock() unless set.
TClock& ProcessClock();
// Null restores SystemClock(). The clock is not owned and must outlive its use.
void SetProcessClock(TClock* Clock);
