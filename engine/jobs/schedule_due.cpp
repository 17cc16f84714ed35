// The due tests of the schedule kinds. All differences are taken on the millisecond line of
// DateTimeToMilliseconds, so whole units never lose one to floating error.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/environment/environment.h"
#include "engine/jobs/schedule.h"
#include "platform/string_list.h"

namespace {

// A due moment holds the ticks less than this far from it, on either side.
constexpr int64_t DueWindowMs = 2 * MSecsPerSec;

int64_t FloorDiv(int64_t A, int64_t B) {
  int64_t Q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) --Q;
  return Q;
}

int64_t StartupDelayMs() {
  return std::llround(GlobalEnv().GetStartupDelayInSeconds() * static_cast<double>(MSecsPerDay));
}

// One tick's view of the time.
struct TTick {
  explicit TTick(const TClock& AClock)
      : Clock(AClock), Utc(AClock.NowUtc()), Local(AClock.UtcToLocal(Utc)) {}
  const TClock& Clock;
  double Utc;
  TDateTime Local;
};

bool WithinWindow(double UtcA, double UtcB) {
  return std::llabs(std::llround((UtcA - UtcB) * 1000.0)) < DueWindowMs;
}

// The instant of the due moment of Day (on the millisecond line, at 00:00): OffsetMs later,
// the time of day plus the delay, which may run past midnight.
double DueUtcOf(const TClock& Clock, int64_t Day, int64_t OffsetMs) {
  return Clock.LocalToUtc(MillisecondsToDateTime(Day + OffsetMs));
}

// The due moment whose window holds the tick and whose day Fits.
std::optional<double> FindDueMoment(const TTick& Tick, int64_t OffsetMs,
                                    const std::function<bool(int64_t Day)>& Fits) {
  const int64_t Guess =
      FloorDiv(DateTimeToMilliseconds(Tick.Local) - OffsetMs, MSecsPerDay) * MSecsPerDay;
  for (const int64_t Day : {Guess - MSecsPerDay, Guess, Guess + MSecsPerDay}) {
    if (!Fits(Day)) continue;
    const double Utc = DueUtcOf(Tick.Clock, Day, OffsetMs);
    if (WithinWindow(Tick.Utc, Utc)) return Utc;
  }
  return std::nullopt;
}

// The day (on the millisecond line) whose due moment a start at LastTime served: the one whose
// window holds it, compared as instants (a start at 01:59:59 before a skipped hour serves the
// 02:30 after it), else the last one at or before it in wall time.
int64_t DayServedBy(const TClock& Clock, TDateTime LastTime, int64_t OffsetMs) {
  const int64_t Guess =
      FloorDiv(DateTimeToMilliseconds(LastTime) - OffsetMs, MSecsPerDay) * MSecsPerDay;
  const double LastUtc = Clock.LocalToUtc(LastTime);
  for (const int64_t Day : {Guess, Guess + MSecsPerDay})
    if (WithinWindow(LastUtc, DueUtcOf(Clock, Day, OffsetMs))) return Day;
  return Guess;
}

// The start already made for this due moment, if LastTime lies in its window.
bool StartedInWindow(const TTick& Tick, TDateTime LastTime, double DueUtc) {
  return LastTime != 0 && WithinWindow(Tick.Clock.LocalToUtc(LastTime), DueUtc);
}

// The answer for a time-of-day kind: now when a due moment holds the tick and the job was not
// started for it yet.
TDateTime DueAtTimeOfDay(const TTick& Tick, TDateTime LastTime, int64_t OffsetMs,
                         const std::function<bool(int64_t Day)>& Fits) {
  const std::optional<double> DueUtc = FindDueMoment(Tick, OffsetMs, Fits);
  if (!DueUtc || StartedInWindow(Tick, LastTime, *DueUtc)) return 0;
  return Tick.Local;
}

TDateTime DayOfMs(int64_t Day) {
  return MillisecondsToDateTime(Day);
}

}  // namespace

TDateTime TScheduleEveryDay::GetAutoExecTime(const TClock& Clock) const {
  const TTick Tick(Clock);
  const int64_t OffsetMs = MilliSecondOfTheDay(FStartDateTime) + StartupDelayMs();
  // Whole calendar days between the day of the due moment and the day before the start, or
  // the day whose moment the last start served.
  int64_t LastDay = FloorDiv(DateTimeToMilliseconds(FStartDateTime), MSecsPerDay) - 1;
  if (FLastTime != 0 && FLastTime > FStartDateTime - 1)
    LastDay = DayServedBy(Clock, FLastTime, OffsetMs) / MSecsPerDay;
  const int64_t Every = FEverySomeDay;
  return DueAtTimeOfDay(Tick, FLastTime, OffsetMs, [&](int64_t DayMs) {
    const int64_t Day = FloorDiv(DayMs, MSecsPerDay);
    return std::llabs(Day - LastDay) >= Every;
  });
}

TDateTime TScheduleEveryWeek::GetAutoExecTime(const TClock& Clock) const {
  const TTick Tick(Clock);
  const int64_t OffsetMs = MilliSecondOfTheDay(FStartTime) + StartupDelayMs();
  return DueAtTimeOfDay(Tick, FLastTime, OffsetMs, [&](int64_t DayMs) {
    return FWeekDays[DayOfTheWeek(DayOfMs(DayMs)) - DayMonday];
  });
}

TDateTime TScheduleEveryMonth::GetAutoExecTime(const TClock& Clock) const {
  const TTick Tick(Clock);
  const int64_t OffsetMs = MilliSecondOfTheDay(FStartTime) + StartupDelayMs();
  return DueAtTimeOfDay(Tick, FLastTime, OffsetMs,
                        [&](int64_t DayMs) { return DayOfTheMonth(DayOfMs(DayMs)) == FNumberDay; });
}

TDateTime TScheduleOnce::GetAutoExecTime(const TClock& Clock) const {
  const TTick Tick(Clock);
  const double DueUtc = Clock.LocalToUtc(
      MillisecondsToDateTime(DateTimeToMilliseconds(FStartDateTime) + StartupDelayMs()));
  if (!WithinWindow(Tick.Utc, DueUtc) || StartedInWindow(Tick, FLastTime, DueUtc)) return 0;
  return Tick.Local;
}

TDateTime TScheduleEveryTime::GetAutoExecTime(const TClock& Clock) const {
  if (FTimeMode == etmTimePoint) return DueAtTimePoint(Clock);
  if (FTimeMode == etmTimeInterval) return DueAfterInterval(Clock);
  return 0;
}

TDateTime TScheduleEveryTime::DueAtTimePoint(const TClock& Clock) const {
  const TTick Tick(Clock);
  const int64_t DelayMs = StartupDelayMs();
  const auto Always = [](int64_t) { return true; };
  for (int I = 0; I < FTimePointList->GetCount(); ++I) {
    const int64_t OffsetMs = MilliSecondOfTheDay(GetTimePoints(I)) + DelayMs;
    const std::optional<double> DueUtc = FindDueMoment(Tick, OffsetMs, Always);
    // The first line whose moment holds the tick decides.
    if (DueUtc) return StartedInWindow(Tick, FLastTime, *DueUtc) ? 0 : Tick.Local;
  }
  return 0;
}

TDateTime TScheduleEveryTime::DueAfterInterval(const TClock& Clock) const {
  // A stored interval of 0 or less would start the job at every tick.
  if (FTimeInterval <= 0) return 0;
  const TTick Tick(Clock);
  const int64_t UnitMs = FTimeIntervalUnit == etiuMinute ? MSecsPerMin : MSecsPerHour;
  // Local wall time throughout, LastTime being a local wall time.
  int64_t Since = DateTimeToMilliseconds(FStartDateTime) + StartupDelayMs();
  if (FLastTime != 0) Since = std::max(Since, DateTimeToMilliseconds(FLastTime));
  const int64_t Elapsed = DateTimeToMilliseconds(Tick.Local) - Since;
  return Elapsed > 0 && Elapsed >= FTimeInterval * UnitMs ? Tick.Local : 0;
}
