// Conversions between instants and local wall times through the C library's zone rules
// (localtime_r, which reads the zone that the last tzset() loaded).
#include "engine/jobs/clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/exceptions.h"

namespace {

// 1970-01-01 00:00 on the millisecond line of DateTimeToMilliseconds.
const int64_t EpochMs = DateTimeToMilliseconds(25569.0);

int64_t FloorDiv(int64_t A, int64_t B) {
  int64_t Q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) --Q;
  return Q;
}

// The zone's offset from UTC, in seconds, at an instant.
int64_t OffsetAt(int64_t UtcSeconds) {
  const time_t T = static_cast<time_t>(UtcSeconds);
  struct tm Parts {};
  if (!localtime_r(&T, &Parts)) return 0;
  return Parts.tm_gmtoff;
}

class TSystemClock final : public TClock {
 public:
  double NowUtc() const override {
    struct timespec Ts {};
    clock_gettime(CLOCK_REALTIME, &Ts);
    return static_cast<double>(Ts.tv_sec) + static_cast<double>(Ts.tv_nsec) / 1e9;
  }
};

std::atomic<TClock*> CurrentProcessClock{nullptr};

}  // namespace

TDateTime TClock::UtcToLocal(double UtcSeconds) const {
  // About the years 1 to 9999; anything else (NaN too) has no local time.
  if (!(std::fabs(UtcSeconds) < 2.5e11))
    throw EConvertError("Invalid instant " + std::to_string(UtcSeconds));
  const double Whole = std::floor(UtcSeconds);
  const auto Seconds = static_cast<int64_t>(Whole);
  const auto Ms = static_cast<int64_t>(std::llround((UtcSeconds - Whole) * 1000.0));
  return MillisecondsToDateTime(EpochMs + (Seconds + OffsetAt(Seconds)) * 1000 + Ms);
}

double TClock::LocalToUtc(TDateTime Local) const {
  // The wall time read as if it were UTC; the instant is Wall - offset for an offset the zone
  // has at that very instant.
  const int64_t WallMs = DateTimeToMilliseconds(Local) - EpochMs;
  const int64_t Wall = FloorDiv(WallMs, 1000);
  const double Fraction = static_cast<double>(WallMs - Wall * 1000) / 1000.0;
  // The offsets in force around the wall time; zones change them at most once within a day.
  const int64_t Before = OffsetAt(Wall - 86400);
  const int64_t After = OffsetAt(Wall + 86400);
  // Most days have no change: one offset, checked once.
  if (Before == After && OffsetAt(Wall - Before) == Before)
    return static_cast<double>(Wall - Before) + Fraction;
  bool Found = false;
  int64_t Best = 0;
  for (const int64_t Offset : {Before, After, OffsetAt(Wall)}) {
    const int64_t Candidate = Wall - Offset;
    if (OffsetAt(Candidate) == Offset && (!Found || Candidate < Best)) {
      Best = Candidate;
      Found = true;
    }
  }
  if (Found) return static_cast<double>(Best) + Fraction;
  // A skipped wall time: the first instant after the gap is the moment the offset changes,
  // which lies between the two readings of the wall time.
  int64_t Low = Wall - std::max(Before, After);   // still the old offset
  int64_t High = Wall - std::min(Before, After);  // already the new one
  const int64_t LowOffset = OffsetAt(Low);
  while (High - Low > 1) {
    const int64_t Mid = Low + (High - Low) / 2;
    if (OffsetAt(Mid) == LowOffset)
      Low = Mid;
    else
      High = Mid;
  }
  return static_cast<double>(High);
}

TClock& SystemClock() {
  static TSystemClock Clock;
  return Clock;
}

TClock& ProcessClock() {
  TClock* Clock = CurrentProcessClock.load();
  return Clock ? *Clock : SystemClock();
}

void SetProcessClock(TClock* Clock) {
  CurrentProcessClock.store(Clock);
}
