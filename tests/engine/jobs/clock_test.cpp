// Instants and local wall times through the process's time zone, daylight-saving gaps and
// repeats included, and the process clock that engine code reads.
#include "engine/jobs/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/jobs/schedule.h"
#include "libutil/date_format.h"
#include "platform/exceptions.h"
#include "tests/engine/jobs/schedule_test_support.h"

namespace {

// 2024-03-31 01:00 UTC: Berlin skips 02:00-03:00 local. 2024-10-27 01:00 UTC: Berlin repeats
// 02:00-03:00 local.
constexpr double BerlinSpringUtc = 1711846800;
// The repeated autumn hour runs through two real hours: local 02:00 first reads at BerlinAutumnUtc
// - 3600, and local 03:00 comes at BerlinAutumnUtc + 3600.
constexpr double BerlinAutumnUtc = 1729990800;

// Milliseconds are shown so that fractions such as .500 appear in failure messages.
std::string Text(TDateTime Value) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Value);
}

}  // namespace

TEST(ClockTest, UtcZoneIsTheInstantItself) {
  TScopedTimeZone Zone("UTC");
  TManualClock Clock;
  // Instants are seconds. In UTC, instant 0 maps to TDateTime 25569.0, and a quarter second
  // earlier than 1970-01-01 00:00:00 gives -0.75.
  EXPECT_EQ(Clock.UtcToLocal(0), 25569.0);
  EXPECT_EQ(Text(Clock.UtcToLocal(1709539198.5)), "2024-03-04 07:59:58.500");
  EXPECT_EQ(Clock.LocalToUtc(At(2024, 3, 4, 7, 59, 58, 500)), 1709539198.5);
  EXPECT_EQ(Clock.LocalToUtc(At(1969, 12, 31, 23, 59, 59, 250)), -0.75);
  // SetNowLocal takes a wall time, NowUtc reads the instant, and Advance adds seconds: 1.9 turns
  // 08:00:00 into 08:00:01.900.
  Clock.SetNowLocal(At(2024, 3, 4, 8, 0, 0));
  EXPECT_EQ(Clock.NowUtc(), 1709539200.0);
  Clock.Advance(1.9);
  EXPECT_EQ(Text(Clock.Now()), "2024-03-04 08:00:01.900");
}

TEST(ClockTest, BerlinWallTimesAroundTheChanges) {
  TScopedTimeZone Zone("Europe/Berlin");
  TManualClock Clock;
  struct TCase {
    TDateTime Local;
    double Utc;  // the instant LocalToUtc gives
    const char* Why;
  };
  // Wall times in the spring gap, even 02:59:59.999, map to the first instant after the gap. Times
  // in the repeated hour map to the first occurrence: autumn 02:30:00.5 is 1800 - 0.5 seconds
  // before BerlinAutumnUtc.
  const TCase Cases[] = {
      {At(2024, 1, 15, 12, 0, 0), 1705316400, "winter, UTC+1"},
      {At(2024, 7, 15, 12, 0, 0), 1721037600, "summer, UTC+2"},
      {At(2024, 3, 31, 1, 59, 59), BerlinSpringUtc - 1, "last second before the gap"},
      {At(2024, 3, 31, 2, 0, 0), BerlinSpringUtc, "start of the gap: first instant after"},
      {At(2024, 3, 31, 2, 30, 0), BerlinSpringUtc, "inside the gap: first instant after"},
      {At(2024, 3, 31, 2, 59, 59, 999), BerlinSpringUtc, "end of the gap"},
      {At(2024, 3, 31, 3, 0, 0), BerlinSpringUtc, "first wall time after the gap"},
      {At(2024, 3, 31, 3, 0, 1), BerlinSpringUtc + 1, "after the gap"},
      {At(2024, 10, 27, 1, 59, 59), BerlinAutumnUtc - 3601, "before the repeated hour"},
      {At(2024, 10, 27, 2, 0, 0), BerlinAutumnUtc - 3600, "repeated: first occurrence"},
      {At(2024, 10, 27, 2, 30, 0, 500), BerlinAutumnUtc - 1800 + 0.5, "repeated, fraction"},
      {At(2024, 10, 27, 3, 0, 0), BerlinAutumnUtc + 3600, "after the repeated hour"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Why);
    EXPECT_EQ(Clock.LocalToUtc(Case.Local), Case.Utc);
  }
  // Both readings of the repeated hour show the same wall time; the gap's wall times never show.
  EXPECT_EQ(Text(Clock.UtcToLocal(BerlinAutumnUtc - 1800)), "2024-10-27 02:30:00.000");
  EXPECT_EQ(Text(Clock.UtcToLocal(BerlinAutumnUtc + 1800)), "2024-10-27 02:30:00.000");
  EXPECT_EQ(Text(Clock.UtcToLocal(BerlinSpringUtc - 1)), "2024-03-31 01:59:59.000");
  EXPECT_EQ(Text(Clock.UtcToLocal(BerlinSpringUtc)), "2024-03-31 03:00:00.000");
}

// West of Greenwich the offsets are negative; the same rules hold.
TEST(ClockTest, NewYorkGapAndRepeat) {
  TScopedTimeZone Zone("America/New_York");
  TManualClock Clock;
  // The gap time 02:30 maps one second after 01:59:59 EST (1710054000 - 1710053999 = 1), that is,
  // to 03:00 EDT. In the November repeat, 01:30 takes its earlier EDT instant, and one hour later
  // shows the same wall time.
  EXPECT_EQ(Clock.LocalToUtc(At(2024, 3, 10, 2, 30, 0)), 1710054000);   // 03:00 EDT
  EXPECT_EQ(Clock.LocalToUtc(At(2024, 3, 10, 1, 59, 59)), 1710053999);  // 01:59:59 EST
  EXPECT_EQ(Clock.LocalToUtc(At(2024, 11, 3, 1, 30, 0)), 1730611800);   // 01:30 EDT
  EXPECT_EQ(Text(Clock.UtcToLocal(1730611800 + 3600)), "2024-11-03 01:30:00.000");
}

TEST(ClockTest, ValuesOutsideTheCalendarAreConversionErrors) {
  TScopedTimeZone Zone("UTC");
  TManualClock Clock;
  // NaN, ±1e300 and 3e11 seconds lie outside the calendar, and both directions throw EConvertError
  // instead of returning a value.
  for (const double Bad : {std::nan(""), 1e300, -1e300, 3e11}) {
    SCOPED_TRACE(Bad);
    EXPECT_THROW(Clock.UtcToLocal(Bad), EConvertError);
    EXPECT_THROW(Clock.LocalToUtc(Bad), EConvertError);
  }
}

TEST(ClockTest, ZoneFollowsTheProcessZone) {
  // The clock holds one instant, and Now converts it through whatever zone is set at the call:
  // 08:00 in UTC, 09:00 in Berlin on a March day.
  TManualClock Clock(1709539200);  // 2024-03-04 08:00 UTC
  {
    TScopedTimeZone Zone("UTC");
    EXPECT_EQ(Text(Clock.Now()), "2024-03-04 08:00:00.000");
  }
  {
    TScopedTimeZone Zone("Europe/Berlin");
    EXPECT_EQ(Text(Clock.Now()), "2024-03-04 09:00:00.000");
  }
}

TEST(ClockTest, ProcessClockIsTheSystemClockUnlessSet) {
  // TScopedProcessClock installs its clock for its scope only and puts the system clock back when
  // it ends.
  EXPECT_EQ(&ProcessClock(), &SystemClock());
  TManualClock Clock;
  {
    TScopedProcessClock Scoped(Clock);
    EXPECT_EQ(&ProcessClock(), &Clock);
  }
  EXPECT_EQ(&ProcessClock(), &SystemClock());
}

// New schedules start at the time of their construction, as the process clock tells it.
TEST(ClockTest, SchedulesStartAtTheProcessClocksNow) {
  TScopedTimeZone Zone("Europe/Berlin");
  TManualClock Clock;
  Clock.SetNowLocal(At(2024, 3, 4, 8, 15, 30, 250));
  // Installed after SetNowLocal; every schedule constructed inside this scope reads Now from this
  // clock.
  TScopedProcessClock Scoped(Clock);
  const TDateTime Now = Clock.Now();
  EXPECT_EQ(TScheduleEveryDay().GetStartDateTime(), Now);
  EXPECT_EQ(TScheduleEveryWeek().GetStartTime(), Now);
  EXPECT_EQ(TScheduleEveryMonth().GetStartTime(), Now);
  EXPECT_EQ(TScheduleOnce().GetStartDateTime(), Now);
  EXPECT_EQ(TScheduleEveryTime().GetStartDateTime(), Now);
  TScheduleMode Mode;
  // static_cast relies on TScheduleMode starting with the every-day schedule.
  EXPECT_EQ(static_cast<TScheduleEveryDay&>(Mode.GetSchedule()).GetStartDateTime(), Now);
}
