// The due tests of the schedule kinds on hand-picked ticks: the 2-second window, LastTime,
// the every-N-days count, weekdays and month days, intervals, the start-up delay, midnight and
// daylight-saving days. 2024-03-04 is a Monday.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/jobs/schedule.h"
#include "libutil/date_format.h"
#include "persistence/stream_text.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "tests/engine/jobs/schedule_test_support.h"
#include "tests/support/stored_object.h"

namespace {

class ScheduleDueTest : public ::testing::Test {
 protected:
  // Whether Schedule is due at the local wall time Local; a due answer must be that time.
  template <class TSchedule>
  bool DueAt(const TSchedule& Schedule, TDateTime Local) {
    FClock.SetNowLocal(Local);
    return Answer(Schedule);
  }
  template <class TSchedule>
  bool DueAtUtc(const TSchedule& Schedule, double Utc) {
    FClock.SetNowUtc(Utc);
    return Answer(Schedule);
  }
  template <class TSchedule>
  bool Answer(const TSchedule& Schedule) {
    const TDateTime Result = Schedule.GetAutoExecTime(FClock);
    if (Result != 0) {
      EXPECT_EQ(Result, FClock.Now());
    }
    return Result != 0;
  }

  static std::string Text(TDateTime Value) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Value);
  }

  TScopedTimeZone FZone{"UTC"};
  TScopedStartupDelay FNoDelay{0, sduSeconds};
  TManualClock FClock;
};

std::unique_ptr<TScheduleEveryDay> Daily(TDateTime Start, uint8_t Every = 1) {
  auto S = std::make_unique<TScheduleEveryDay>();
  S->SetStartDateTime(Start);
  S->SetEverySomeDay(Every);
  return S;
}

std::unique_ptr<TScheduleEveryTime> Interval(TDateTime Start, int16_t Count,
                                             TEveryTimeIntervalUnit Unit) {
  auto S = std::make_unique<TScheduleEveryTime>();
  S->SetStartDateTime(Start);
  S->SetTimeMode(etmTimeInterval);
  S->SetTimeInterval(Count);
  S->SetTimeIntervalUnit(Unit);
  return S;
}

std::unique_ptr<TScheduleEveryTime> Points(std::initializer_list<const char*> Texts) {
  auto S = std::make_unique<TScheduleEveryTime>();
  TStringList List;
  for (const char* T : Texts) List.Add(T);
  S->SetTimePointList(List);
  return S;
}

// 2024-03-31 01:00 UTC: Berlin skips 02:00-03:00; 2024-10-27 01:00 UTC: it repeats that hour.
constexpr double BerlinSpringUtc = 1711846800;
constexpr double BerlinAutumnUtc = 1729990800;

}  // namespace

TEST_F(ScheduleDueTest, DailyWindowIsLessThanTwoSecondsEitherSide) {
  auto S = Daily(At(2024, 3, 1, 8, 0, 0));
  struct TCase {
    TDateTime Tick;
    bool Due;
  };
  const TCase Cases[] = {
      {At(2024, 3, 4, 7, 59, 57, 900), false}, {At(2024, 3, 4, 7, 59, 58, 0), false},
      {At(2024, 3, 4, 7, 59, 58, 1), true},    {At(2024, 3, 4, 7, 59, 58, 500), true},
      {At(2024, 3, 4, 8, 0, 0), true},         {At(2024, 3, 4, 8, 0, 1, 900), true},
      {At(2024, 3, 4, 8, 0, 1, 999), true},    {At(2024, 3, 4, 8, 0, 2, 0), false},
      {At(2024, 3, 4, 20, 0, 0), false},       {At(2024, 3, 1, 8, 0, 0), true},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(DueAt(*S, Case.Tick), Case.Due) << Text(Case.Tick);
}

TEST_F(ScheduleDueTest, DailyStartedOnceNotDueAgainUntilTheNextDay) {
  auto S = Daily(At(2024, 3, 1, 8, 0, 0));
  S->SetLastTime(At(2024, 3, 4, 7, 59, 59));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 8, 0, 0)));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 8, 0, 1)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 5, 7, 59, 59)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 5, 8, 0, 0)));
}

TEST_F(ScheduleDueTest, EveryTwoDaysCountsCalendarDays) {
  auto S = Daily(At(2024, 3, 1, 8, 0, 0), 2);
  S->SetLastTime(At(2024, 3, 4, 8, 0, 0));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 5, 8, 0, 0)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 6, 8, 0, 0, 500)));
  // A start late in the window does not push the next run a day on.
  S->SetLastTime(At(2024, 3, 6, 8, 0, 1, 900));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 7, 8, 0, 0)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 8, 7, 59, 58, 100)));
  // A start date in the future does not hold the job back: the days are counted either way.
  auto Future = Daily(At(2024, 3, 10, 8, 0, 0), 2);
  EXPECT_TRUE(DueAt(*Future, At(2024, 3, 7, 8, 0, 0)));
  EXPECT_FALSE(DueAt(*Future, At(2024, 3, 8, 8, 0, 0)));
  EXPECT_FALSE(DueAt(*Future, At(2024, 3, 9, 8, 0, 0)));
  EXPECT_TRUE(DueAt(*Future, At(2024, 3, 11, 8, 0, 0)));
}

TEST_F(ScheduleDueTest, WeeklyOnlyOnItsDays) {
  TScheduleEveryWeek S;
  S.SetStartTime(TimeAt(8, 0));
  S.SetWeekDay(DaySaturday, true);
  for (int Day = 4; Day <= 17; ++Day) {
    const bool Saturday = Day == 9 || Day == 16;
    EXPECT_EQ(DueAt(S, At(2024, 3, Day, 8, 0, 0)), Saturday) << Day;
  }
  EXPECT_FALSE(DueAt(S, At(2024, 3, 9, 9, 0, 0)));
  S.SetLastTime(At(2024, 3, 9, 7, 59, 59));
  EXPECT_FALSE(DueAt(S, At(2024, 3, 9, 8, 0, 1)));
  EXPECT_TRUE(DueAt(S, At(2024, 3, 16, 8, 0, 1)));
}

TEST_F(ScheduleDueTest, MonthlyDay31SkipsShorterMonths) {
  TScheduleEveryMonth S;
  S.SetStartTime(TimeAt(8, 0));
  S.SetNumberDay(31);
  EXPECT_TRUE(DueAt(S, At(2024, 3, 31, 8, 0, 0)));
  for (int Day = 1; Day <= 30; ++Day) EXPECT_FALSE(DueAt(S, At(2024, 4, Day, 8, 0, 0))) << Day;
  EXPECT_FALSE(DueAt(S, At(2024, 5, 1, 8, 0, 0)));
  EXPECT_FALSE(DueAt(S, At(2024, 5, 30, 8, 0, 0)));
  EXPECT_TRUE(DueAt(S, At(2024, 5, 31, 8, 0, 0)));
  S.SetLastTime(At(2024, 5, 31, 8, 0, 0));
  EXPECT_FALSE(DueAt(S, At(2024, 5, 31, 8, 0, 1)));
}

TEST_F(ScheduleDueTest, OnceOnlyInItsWindow) {
  TScheduleOnce S;
  S.SetStartDateTime(At(2024, 3, 4, 8, 0, 0));
  EXPECT_FALSE(DueAt(S, At(2024, 3, 3, 8, 0, 0)));
  EXPECT_TRUE(DueAt(S, At(2024, 3, 4, 7, 59, 58, 500)));
  EXPECT_TRUE(DueAt(S, At(2024, 3, 4, 8, 0, 1, 500)));
  // The program was not running at the moment: never due afterwards.
  EXPECT_FALSE(DueAt(S, At(2024, 3, 4, 8, 0, 2)));
  EXPECT_FALSE(DueAt(S, At(2024, 3, 4, 9, 0, 0)));
  EXPECT_FALSE(DueAt(S, At(2024, 3, 5, 8, 0, 0)));
  S.SetLastTime(At(2024, 3, 4, 7, 59, 59));
  EXPECT_FALSE(DueAt(S, At(2024, 3, 4, 8, 0, 0)));
}

TEST_F(ScheduleDueTest, TimePointsTriedInOrder) {
  auto S = Points({"08:00", "12:30:15", "8:00:00"});
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 8, 0, 0)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 12, 30, 16)));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 12, 30, 17)));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 10, 0, 0)));
  S->SetLastTime(At(2024, 3, 4, 8, 0, 0));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 8, 0, 1)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 12, 30, 15)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 5, 8, 0, 1)));
}

TEST_F(ScheduleDueTest, AnInvalidTimePointIsAConversionErrorNamingTheLine) {
  auto S = Points({"12:00", "half past eight"});
  try {
    DueAt(*S, At(2024, 3, 4, 10, 0, 0));
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Time point 2: 'half past eight' is not a valid time");
  }
  // The first line whose moment holds the tick decides before the bad one is read.
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 12, 0, 0)));
}

TEST_F(ScheduleDueTest, IntervalEveryThirtyMinutes) {
  auto S = Interval(At(2024, 3, 4, 9, 0, 0), 30, etiuMinute);
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 8, 0, 0)));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 9, 29, 59, 999)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 9, 30, 0)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 9, 30, 0, 700)));
  S->SetLastTime(At(2024, 3, 4, 9, 30, 0));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 9, 30, 1)));
  EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 9, 59, 59)));
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 10, 0, 0)));
  // Exactly 30 minutes between two date-time values that carry floating error count as 30.
  const TDateTime Noisy = At(2024, 3, 4, 10, 0, 0) + 1e-12;
  S->SetLastTime(Noisy - 30.0 / 1440);
  EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 10, 0, 0)));
  // Hours; a LastTime before the start counts from the start.
  auto Hourly = Interval(At(2024, 3, 4, 9, 0, 0), 2, etiuHour);
  Hourly->SetLastTime(At(2024, 3, 1, 9, 0, 0));
  EXPECT_FALSE(DueAt(*Hourly, At(2024, 3, 4, 10, 59, 59)));
  EXPECT_TRUE(DueAt(*Hourly, At(2024, 3, 4, 11, 0, 0)));
}

TEST_F(ScheduleDueTest, AnIntervalOfZeroOrLessIsNeverDue) {
  TScheduleEveryTime Zero;
  Zero.SetStartDateTime(At(2024, 3, 4, 9, 0, 0));
  Zero.SetTimeMode(etmTimeInterval);
  std::string Text = ObjectStreamToText(StreamBytes(Zero));
  Text.insert(Text.find("  TimeIntervalUnit"), "  TimeInterval = 02 -5\n");
  const std::vector<uint8_t> Bytes = TextToObjectStream(Text);
  auto Negative = ReadBytes(std::string(Bytes.begin(), Bytes.end()));
  auto* Stored = dynamic_cast<TScheduleEveryTime*>(Negative.get());
  ASSERT_TRUE(Stored);
  ASSERT_EQ(Stored->GetTimeInterval(), -5);
  for (int Minute = 0; Minute < 48 * 60; Minute += 7) {
    const TDateTime Tick = At(2024, 3, 4, 9, 0, 0) + Minute / 1440.0;
    EXPECT_FALSE(DueAt(Zero, Tick)) << Text;
    EXPECT_FALSE(DueAt(*Stored, Tick));
  }
}

TEST_F(ScheduleDueTest, StartupDelayMovesEveryDueMoment) {
  TScopedStartupDelay Delay(5, sduMinutes);
  auto Day = Daily(At(2024, 3, 1, 8, 0, 0));
  TScheduleEveryWeek Week;
  Week.SetStartTime(TimeAt(8, 0));
  Week.SetWeekDay(DayMonday, true);
  TScheduleEveryMonth Month;
  Month.SetStartTime(TimeAt(8, 0));
  Month.SetNumberDay(4);
  TScheduleOnce Once;
  Once.SetStartDateTime(At(2024, 3, 4, 8, 0, 0));
  auto Point = Points({"08:00"});
  const TCustomSchedule* TimeOfDay[] = {Day.get(), &Week, &Month, &Once, Point.get()};
  for (const TCustomSchedule* S : TimeOfDay) {
    SCOPED_TRACE(S->ClassName());
    EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 8, 0, 0)));
    EXPECT_FALSE(DueAt(*S, At(2024, 3, 4, 8, 4, 58)));
    EXPECT_TRUE(DueAt(*S, At(2024, 3, 4, 8, 5, 0)));
  }
  auto Every = Interval(At(2024, 3, 4, 9, 0, 0), 30, etiuMinute);
  EXPECT_FALSE(DueAt(*Every, At(2024, 3, 4, 9, 30, 0)));
  EXPECT_TRUE(DueAt(*Every, At(2024, 3, 4, 9, 35, 0)));
  // Hours as the unit.
  TScopedStartupDelay Hour(1, sduHours);
  EXPECT_TRUE(DueAt(*Day, At(2024, 3, 4, 9, 0, 0)));
}

TEST_F(ScheduleDueTest, TimeOfDayPlusDelayWrapsAtMidnight) {
  TScopedStartupDelay Delay(5, sduMinutes);
  auto Day = Daily(At(2024, 3, 1, 23, 58, 0));
  EXPECT_FALSE(DueAt(*Day, At(2024, 3, 4, 23, 58, 0)));
  EXPECT_TRUE(DueAt(*Day, At(2024, 3, 5, 0, 3, 0)));
  // The weekday is the one the time of day belongs to: Saturday 23:58 fires Sunday 00:03.
  TScheduleEveryWeek Week;
  Week.SetStartTime(TimeAt(23, 58));
  Week.SetWeekDay(DaySaturday, true);
  EXPECT_TRUE(DueAt(Week, At(2024, 3, 10, 0, 3, 0)));
  EXPECT_FALSE(DueAt(Week, At(2024, 3, 9, 0, 3, 0)));
}

TEST_F(ScheduleDueTest, ADueMomentAtMidnightIsDueTheSecondBefore) {
  auto Every2 = Daily(At(2024, 3, 4, 0, 0, 0), 2);
  // The moment of 2024-03-06 00:00 fires at 23:59:59 the evening before.
  EXPECT_TRUE(DueAt(*Every2, At(2024, 3, 5, 23, 59, 59)));
  Every2->SetLastTime(At(2024, 3, 5, 23, 59, 59));
  EXPECT_FALSE(DueAt(*Every2, At(2024, 3, 6, 0, 0, 0)));
  EXPECT_FALSE(DueAt(*Every2, At(2024, 3, 6, 23, 59, 59)));
  EXPECT_TRUE(DueAt(*Every2, At(2024, 3, 7, 23, 59, 59)));
  EXPECT_TRUE(DueAt(*Every2, At(2024, 3, 8, 0, 0, 1)));
  TScheduleOnce Once;
  Once.SetStartDateTime(At(2024, 3, 5, 0, 0, 0));
  EXPECT_TRUE(DueAt(Once, At(2024, 3, 4, 23, 59, 59)));
}

// A value no calendar holds, as a damaged file may give, ends the due test with a clear error.
TEST_F(ScheduleDueTest, DamagedDateTimesAreConversionErrors) {
  auto Day = Daily(At(2024, 3, 1, 8, 0, 0));
  Day->SetLastTime(1e300);
  EXPECT_THROW(DueAt(*Day, At(2024, 3, 4, 8, 0, 0)), EConvertError);
  TScheduleOnce Once;
  Once.SetStartDateTime(std::nan(""));
  EXPECT_THROW(DueAt(Once, At(2024, 3, 4, 8, 0, 0)), EConvertError);
  auto Every = Interval(-1e20, 30, etiuMinute);
  EXPECT_THROW(DueAt(*Every, At(2024, 3, 4, 8, 0, 0)), EConvertError);
}

TEST_F(ScheduleDueTest, ByHandNeverDue) {
  TScheduleMode Mode;
  Mode.SetSchedule(*Daily(At(2024, 3, 1, 8, 0, 0)));
  EXPECT_FALSE(DueAt(Mode, At(2024, 3, 4, 8, 0, 0)));
  Mode.SetRunMode(rmByAuto);
  EXPECT_TRUE(DueAt(Mode, At(2024, 3, 4, 8, 0, 0)));
  EXPECT_FALSE(DueAt(Mode, At(2024, 3, 4, 8, 0, 5)));
}

// A daily 02:30 job runs once on the day the clocks skip 02:00-03:00, at the first moment after
// the gap, and once on the day they repeat that hour, at the first 02:30.
TEST_F(ScheduleDueTest, DaylightSavingDaysInBerlin) {
  TScopedTimeZone Zone("Europe/Berlin");
  auto Day = Daily(At(2024, 3, 1, 2, 30, 0));
  auto Point = Points({"02:30"});
  TScheduleEveryWeek Week;
  Week.SetStartTime(TimeAt(2, 30));
  Week.SetWeekDay(DaySunday, true);
  const TCustomSchedule* Schedules[] = {Day.get(), Point.get(), &Week};
  for (const TCustomSchedule* S : Schedules) {
    SCOPED_TRACE(S->ClassName());
    // Spring: 01:59:59 is one second before 03:00:00.
    EXPECT_FALSE(DueAtUtc(*S, BerlinSpringUtc - 2));
    EXPECT_TRUE(DueAtUtc(*S, BerlinSpringUtc - 1));
    EXPECT_TRUE(DueAtUtc(*S, BerlinSpringUtc + 1));
    EXPECT_FALSE(DueAtUtc(*S, BerlinSpringUtc + 2));
    EXPECT_FALSE(DueAtUtc(*S, BerlinSpringUtc + 1800));
    // Autumn: the first 02:30, not the second.
    EXPECT_TRUE(DueAtUtc(*S, BerlinAutumnUtc - 1800));
    EXPECT_FALSE(DueAtUtc(*S, BerlinAutumnUtc + 1800));
  }
  // Started at the first 02:30, the repeated one does not start it again.
  Day->SetLastTime(At(2024, 10, 27, 2, 30, 0));
  EXPECT_FALSE(DueAtUtc(*Day, BerlinAutumnUtc - 1799));
  EXPECT_FALSE(DueAtUtc(*Day, BerlinAutumnUtc + 1800));
  EXPECT_TRUE(DueAt(*Day, At(2024, 10, 28, 2, 30, 0)));
  // A start at 01:59:59 served the 02:30 of that day, not of the day before.
  auto Every2 = Daily(At(2024, 3, 1, 2, 30, 0), 2);
  Every2->SetLastTime(At(2024, 3, 31, 1, 59, 59));
  EXPECT_FALSE(DueAtUtc(*Every2, BerlinSpringUtc));
  EXPECT_FALSE(DueAt(*Every2, At(2024, 4, 1, 2, 30, 0)));
  EXPECT_TRUE(DueAt(*Every2, At(2024, 4, 2, 2, 30, 0)));
}

// Intervals count local wall time: across the skipped hour the wall clock runs an hour ahead,
// through the repeated hour it runs back.
TEST_F(ScheduleDueTest, IntervalsCountWallTimeOnDaylightSavingDays) {
  TScopedTimeZone Zone("Europe/Berlin");
  auto Spring = Interval(At(2024, 3, 31, 0, 0, 0), 1, etiuHour);
  Spring->SetLastTime(At(2024, 3, 31, 1, 30, 0));
  EXPECT_FALSE(DueAtUtc(*Spring, BerlinSpringUtc - 1));  // 01:59:59
  EXPECT_TRUE(DueAtUtc(*Spring, BerlinSpringUtc));       // 03:00:00, 30 minutes on
  auto Autumn = Interval(At(2024, 10, 27, 0, 0, 0), 30, etiuMinute);
  Autumn->SetLastTime(At(2024, 10, 27, 2, 30, 0));
  EXPECT_FALSE(DueAtUtc(*Autumn, BerlinAutumnUtc - 1));     // 02:59:59 summer time
  EXPECT_FALSE(DueAtUtc(*Autumn, BerlinAutumnUtc));         // 02:00:00 winter time
  EXPECT_FALSE(DueAtUtc(*Autumn, BerlinAutumnUtc + 1800));  // 02:30:00 again
  EXPECT_TRUE(DueAtUtc(*Autumn, BerlinAutumnUtc + 3600));   // 03:00:00
}
