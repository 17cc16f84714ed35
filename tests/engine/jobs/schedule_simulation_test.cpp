// 400 days of the scheduler's one-second tick, in UTC and in Europe/Berlin, for one schedule of
// every kind: a job started when due sets LastTime to the tick's local time and is not asked
// again while it runs (1 s or 10 s). Each schedule must start exactly once per due moment and
// miss none; the due moments are worked out here from the calendar and the zone's own offset
// table, not through the schedule code or the clock's conversions.
//
// Asking every second of 400 days is 35 million questions per schedule, so the ticks are every
// second only within 12 seconds of each day's possible moments (those of days the schedule
// skips included, and both readings of a repeated wall time), and every 1021 seconds elsewhere,
// which proves nothing is due away from them. For the interval kind, whose due state lasts
// until it is started, the dense ticks surround the moment expected next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/jobs/schedule.h"
#include "platform/string_list.h"
#include "tests/engine/jobs/schedule_test_support.h"

namespace {

constexpr int64_t SecsPerDay = 86400;
constexpr int64_t Dense = 12;
constexpr int64_t Coarse = 1021;
constexpr int SimulatedDays = 400;
// 2024-01-01 00:00 UTC in seconds since 1970; TDateTime 45292.
constexpr int64_t FirstDay = 19723;
constexpr TDateTime FirstDayDateTime = 45292;

// Wall-clock seconds since 1970-01-01 00:00 of the local calendar.
using TWall = int64_t;

// The process zone as a table of constant-offset spans, found by reading the offset hour by
// hour and pinning each change to the second.
class TZoneTable {
 public:
  TZoneTable(int64_t From, int64_t To) {
    int64_t Start = From;
    int64_t Offset = OffsetAt(From);
    for (int64_t U = From + 3600; U <= To; U += 3600) {
      if (OffsetAt(U) == Offset) continue;
      int64_t Low = U - 3600, High = U;
      while (High - Low > 1) {
        const int64_t Mid = (Low + High) / 2;
        (OffsetAt(Mid) == Offset ? Low : High) = Mid;
      }
      FSpans.push_back({Start, High, Offset});
      Start = High;
      Offset = OffsetAt(High);
    }
    FSpans.push_back({Start, To + 1, Offset});
  }

  TWall Wall(int64_t U) const {
    for (const TSpan& S : FSpans)
      if (U >= S.From && U < S.To) return U + S.Offset;
    ADD_FAILURE() << "instant outside the table";
    return 0;
  }
  // The first instant whose wall time is at or after X.
  int64_t FirstAtOrAfter(TWall X) const {
    for (const TSpan& S : FSpans) {
      const int64_t U = std::max(S.From, X - S.Offset);
      if (U < S.To) return U;
    }
    ADD_FAILURE() << "wall time outside the table";
    return 0;
  }
  // Every instant that shows X.
  std::vector<int64_t> Showing(TWall X) const {
    std::vector<int64_t> Result;
    for (const TSpan& S : FSpans)
      if (X - S.Offset >= S.From && X - S.Offset < S.To) Result.push_back(X - S.Offset);
    return Result;
  }
  size_t Changes() const { return FSpans.size() - 1; }

 private:
  struct TSpan {
    int64_t From, To, Offset;
  };
  static int64_t OffsetAt(int64_t U) {
    const time_t T = static_cast<time_t>(U);
    struct tm Parts {};
    localtime_r(&T, &Parts);
    return Parts.tm_gmtoff;
  }
  std::vector<TSpan> FSpans;
};

// Day of the month of a day number (days since 1970-01-01), by the civil calendar.
int DayOfMonth(int64_t Day) {
  const int64_t Z = Day + 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int64_t Doe = Z - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  return static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
}

// Monday 0 .. Sunday 6 (1970-01-01 was a Thursday).
int WeekDay(int64_t Day) {
  return static_cast<int>(((Day % 7) + 7 + 3) % 7);
}

TDateTime DayTime(int64_t Day, int64_t Secs) {
  return FirstDayDateTime + static_cast<double>(Day - FirstDay) + Secs / 86400.0;
}

// A time-of-day schedule: its candidate wall times for a day and whether it fires then.
struct TKind {
  const char* Name;
  std::function<std::unique_ptr<TCustomSchedule>()> Make;
  std::vector<int64_t> SecondsOfDay;
  std::function<bool(int64_t Day)> Fires;
};

class ScheduleSimulationTest : public ::testing::TestWithParam<const char*> {
 protected:
  ScheduleSimulationTest()
      : FZone(GetParam()),
        // From noon, so no window straddles the start.
        FFrom(FirstDay * SecsPerDay - SecsPerDay / 2),
        FTo(FFrom + (SimulatedDays + 1) * SecsPerDay),
        FTable(FFrom - 3 * SecsPerDay, FTo + 3 * SecsPerDay) {}

  // Runs a time-of-day kind over the whole span with jobs of Duration seconds.
  void RunTimeOfDay(const TKind& Kind, int64_t Duration) {
    SCOPED_TRACE(std::string(Kind.Name) + ", job of " + std::to_string(Duration) + " s");
    std::vector<int64_t> Ticks, Expected;
    for (int64_t U = FFrom; U < FTo; U += Coarse) Ticks.push_back(U);
    for (int64_t Day = FirstDay - 1; Day <= FirstDay + SimulatedDays + 1; ++Day)
      for (const int64_t Secs : Kind.SecondsOfDay) {
        const TWall X = Day * SecsPerDay + Secs;
        const int64_t Moment = FTable.FirstAtOrAfter(X);
        std::vector<int64_t> Around = FTable.Showing(X);
        Around.push_back(Moment);
        for (const int64_t A : Around)
          for (int64_t U = A - Dense; U <= A + Dense; ++U)
            if (U >= FFrom && U < FTo) Ticks.push_back(U);
        // The first whole second of the window: less than 2 s before the moment.
        if (Kind.Fires(Day) && Moment - 1 >= FFrom && Moment - 1 < FTo)
          Expected.push_back(Moment - 1);
      }
    std::sort(Ticks.begin(), Ticks.end());
    Ticks.erase(std::unique(Ticks.begin(), Ticks.end()), Ticks.end());
    std::sort(Expected.begin(), Expected.end());

    std::unique_ptr<TCustomSchedule> Schedule = Kind.Make();
    std::vector<int64_t> Starts;
    int64_t RunningUntil = FFrom;
    for (const int64_t U : Ticks) {
      if (U < RunningUntil) continue;
      FClock.SetNowUtc(static_cast<double>(U));
      if (Schedule->GetAutoExecTime(FClock) == 0) continue;
      Starts.push_back(U);
      Schedule->SetLastTime(FClock.Now());
      RunningUntil = U + Duration;
    }
    EXPECT_FALSE(Expected.empty());
    EXPECT_EQ(Starts, Expected);
  }

  TScopedTimeZone FZone;
  TScopedStartupDelay FNoDelay{0, sduSeconds};
  TManualClock FClock;
  int64_t FFrom, FTo;
  TZoneTable FTable;
};

std::unique_ptr<TStringList> Lines(std::initializer_list<const char*> Texts) {
  auto List = std::make_unique<TStringList>();
  for (const char* T : Texts) List->Add(T);
  return List;
}

constexpr int64_t At0230 = 2 * 3600 + 30 * 60;

const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> All = {
      {"every day at 02:30",
       [] {
         auto S = std::make_unique<TScheduleEveryDay>();
         S->SetStartDateTime(DayTime(FirstDay, At0230));
         return S;
       },
       {At0230},
       // Whole days counted from the day before the start, in either direction.
       [](int64_t Day) { return Day != FirstDay - 1; }},
      // The day before the start counts as day 0; then every third calendar day, each due
      // moment at midnight firing at 23:59:59 the evening before.
      {"every 3 days at 00:00",
       [] {
         auto S = std::make_unique<TScheduleEveryDay>();
         S->SetStartDateTime(DayTime(FirstDay, 0));
         S->SetEverySomeDay(3);
         return S;
       },
       {0},
       [](int64_t Day) { return Day >= FirstDay + 2 && (Day - (FirstDay + 2)) % 3 == 0; }},
      // Both changes of 2024 fall on its days: the count goes on from the start made just
      // before the gap (01:59:59) as from any other.
      {"every 2 days at 02:30",
       [] {
         auto S = std::make_unique<TScheduleEveryDay>();
         S->SetStartDateTime(DayTime(FirstDay - 1, At0230));
         S->SetEverySomeDay(2);
         return S;
       },
       {At0230},
       [](int64_t Day) { return Day >= FirstDay && (Day - FirstDay) % 2 == 0; }},
      {"every Wednesday and Sunday at 02:30",
       [] {
         auto S = std::make_unique<TScheduleEveryWeek>();
         S->SetStartTime(DayTime(FirstDay, At0230));
         S->SetWeekDay(DayWednesday, true);
         S->SetWeekDay(DaySunday, true);
         return S;
       },
       {At0230},
       [](int64_t Day) { return WeekDay(Day) == 2 || WeekDay(Day) == 6; }},
      {"every month on day 31 at 08:00",
       [] {
         auto S = std::make_unique<TScheduleEveryMonth>();
         S->SetStartTime(DayTime(FirstDay, 8 * 3600));
         S->SetNumberDay(31);
         return S;
       },
       {8 * 3600},
       [](int64_t Day) { return DayOfMonth(Day) == 31; }},
      // The repeated 02:30 in Berlin: the first one only.
      {"once on 2024-10-27 02:30",
       [] {
         auto S = std::make_unique<TScheduleOnce>();
         S->SetStartDateTime(DayTime(FirstDay + 300, At0230));
         return S;
       },
       {At0230},
       [](int64_t Day) { return Day == FirstDay + 300; }},
      {"time points 00:00, 02:30, 17:45:10",
       [] {
         auto S = std::make_unique<TScheduleEveryTime>();
         S->SetStartDateTime(DayTime(FirstDay, 0));
         S->SetTimePointList(*Lines({"00:00:00", "02:30", "17:45:10"}));
         return S;
       },
       {0, At0230, 17 * 3600 + 45 * 60 + 10},
       [](int64_t) { return true; }},
  };
  return All;
}

}  // namespace

TEST_P(ScheduleSimulationTest, TimeOfDayKindsStartOncePerDueMoment) {
  // Berlin's span holds both changes of 2024.
  ASSERT_EQ(FTable.Changes(), std::string(GetParam()) == "UTC" ? 0u : 2u);
  for (const TKind& Kind : Kinds())
    for (const int64_t Duration : {1, 10}) RunTimeOfDay(Kind, Duration);
}

// Every 45 minutes of local wall time from 2024-01-01 00:10.
TEST_P(ScheduleSimulationTest, IntervalStartsOncePerInterval) {
  constexpr int64_t Interval = 45 * 60;
  for (const int64_t Duration : {1, 10}) {
    SCOPED_TRACE("job of " + std::to_string(Duration) + " s");
    TScheduleEveryTime Schedule;
    Schedule.SetStartDateTime(DayTime(FirstDay, 10 * 60));
    Schedule.SetTimeMode(etmTimeInterval);
    Schedule.SetTimeInterval(45);
    Schedule.SetTimeIntervalUnit(etiuMinute);
    int64_t Next = FTable.FirstAtOrAfter(FirstDay * SecsPerDay + 10 * 60 + Interval);
    int64_t RunningUntil = FFrom;
    int64_t NextCoarse = FFrom;
    int Starts = 0;
    for (int64_t U = FFrom; U < FTo;) {
      if (U >= RunningUntil) {
        FClock.SetNowUtc(static_cast<double>(U));
        if (Schedule.GetAutoExecTime(FClock) != 0) {
          ASSERT_EQ(U, Next) << "started at " << U;
          ++Starts;
          Schedule.SetLastTime(FClock.Now());
          RunningUntil = U + Duration;
          Next = FTable.FirstAtOrAfter(FTable.Wall(U) + Interval);
        } else {
          ASSERT_NE(U, Next) << "missed the moment";
        }
      }
      // Every second near the moment expected next, coarse steps elsewhere.
      if (U >= Next - Dense && U < Next + Dense) {
        ++U;
      } else {
        while (NextCoarse <= U) NextCoarse += Coarse;
        U = (U < Next - Dense) ? std::min(NextCoarse, Next - Dense) : NextCoarse;
      }
    }
    // Each start was the moment expected; none is left pending, and 400 days hold 32 a day.
    EXPECT_GE(Next, FTo);
    EXPECT_GE(Starts, SimulatedDays * 32);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, ScheduleSimulationTest, ::testing::Values("UTC", "Europe/Berlin"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                           return std::string(Info.param) == "UTC" ? "Utc" : "Berlin";
                         });

// A 5-minute start-up delay moves 23:58 past midnight: the moment belongs to its day (the
// weekday is that day's) and fires at 00:03 the next.
TEST_P(ScheduleSimulationTest, DelayedPastMidnight) {
  TScopedStartupDelay Delay(5, sduMinutes);
  constexpr int64_t At2358 = 23 * 3600 + 58 * 60;
  const TKind Delayed[] = {
      {"every 2 days at 23:58 + 5 min",
       [] {
         auto S = std::make_unique<TScheduleEveryDay>();
         S->SetStartDateTime(DayTime(FirstDay, At2358));
         S->SetEverySomeDay(2);
         return S;
       },
       {At2358 + 300},
       [](int64_t Day) { return Day >= FirstDay + 1 && (Day - (FirstDay + 1)) % 2 == 0; }},
      {"every Saturday at 23:58 + 5 min",
       [] {
         auto S = std::make_unique<TScheduleEveryWeek>();
         S->SetStartTime(DayTime(FirstDay, At2358));
         S->SetWeekDay(DaySaturday, true);
         return S;
       },
       {At2358 + 300},
       [](int64_t Day) { return WeekDay(Day) == 5; }},
  };
  for (const TKind& Kind : Delayed) RunTimeOfDay(Kind, 10);
}
