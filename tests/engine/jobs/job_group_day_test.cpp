// A day of the scheduler tick on the injected clock: twenty jobs with schedules of every
// kind in a group under MaxRunJobs 3, ten of them due at the same moment. Every job must
// start exactly once per due moment, never with more than three running, and end; none may
// be left behind in the run queue. And the two timer threads tick on the injected clock.
//
// The scheduler is asked every second within 3 seconds of each due moment (the moments of
// the interval kinds follow from their last start) and every 97 seconds elsewhere, which
// shows that nothing starts away from its moments without asking 86400 times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/jobs/group_timer.h"
#include "engine/jobs/schedule.h"
#include "platform/string_list.h"
#include "tests/engine/jobs/job_group_support.h"

namespace {

constexpr int SecsPerDay = 86400;
constexpr int Dense = 3;
constexpr int Coarse = 97;

int At(int Hour, int Minute, int Second = 0) {
  return Hour * 3600 + Minute * 60 + Second;
}

class JobGroupDayTest : public JobGroupFixture {
 protected:
  // 2024-03-04, a Monday.
  static TDateTime Day() { return EncodeDateTime(2024, 3, 4, 0, 0, 0, 0); }
  static TDateTime Local(int Second) { return Day() + Second / 86400.0; }

  struct TPlan {
    std::string Name;
    std::function<void(TScheduleMode&)> Setup;
    std::vector<int> Moments;  // seconds of the day the job is due at
    int Interval = 0;          // the interval kinds: seconds between starts
    int FirstDue = 0;          // and the first moment
  };

  TJob& AddPlanned(const TPlan& Plan) {
    TJob& Job = AddJob(Plan.Name, 2);
    TScheduleMode& Mode = Job.GetScheduleMode();
    Mode.SetRunMode(rmByAuto);
    Plan.Setup(Mode);
    return Job;
  }

  static std::function<void(TScheduleMode&)> EveryDay(TDateTime Start, uint8_t Every = 1) {
    return [=](TScheduleMode& Mode) {
      Mode.SetSchedulePeriod(spEveryDay);
      auto& S = dynamic_cast<TScheduleEveryDay&>(Mode.GetSchedule());
      S.SetStartDateTime(Start);
      S.SetEverySomeDay(Every);
    };
  }
  static std::function<void(TScheduleMode&)> Weekly(int Day, TDateTime Time) {
    return [=](TScheduleMode& Mode) {
      Mode.SetSchedulePeriod(spEveryWeek);
      auto& S = dynamic_cast<TScheduleEveryWeek&>(Mode.GetSchedule());
      S.SetStartTime(Time);
      S.SetWeekDay(Day, true);
    };
  }
  static std::function<void(TScheduleMode&)> Monthly(uint8_t DayOfMonth, TDateTime Time) {
    return [=](TScheduleMode& Mode) {
      Mode.SetSchedulePeriod(spEveryMonth);
      auto& S = dynamic_cast<TScheduleEveryMonth&>(Mode.GetSchedule());
      S.SetStartTime(Time);
      S.SetNumberDay(DayOfMonth);
    };
  }
  static std::function<void(TScheduleMode&)> Once(TDateTime When) {
    return [=](TScheduleMode& Mode) {
      Mode.SetSchedulePeriod(spOnce);
      dynamic_cast<TScheduleOnce&>(Mode.GetSchedule()).SetStartDateTime(When);
    };
  }
  static std::function<void(TScheduleMode&)> Points(std::vector<std::string> Lines) {
    return [=](TScheduleMode& Mode) {
      Mode.SetSchedulePeriod(spEveryTime);
      auto& S = dynamic_cast<TScheduleEveryTime&>(Mode.GetSchedule());
      TStringList List;
      for (const std::string& Line : Lines) List.Add(Line);
      S.SetTimeMode(etmTimePoint);
      S.SetTimePointList(List);
    };
  }
  static std::function<void(TScheduleMode&)> Every(TDateTime Start, int16_t Count,
                                                   TEveryTimeIntervalUnit Unit) {
    return [=](TScheduleMode& Mode) {
      Mode.SetSchedulePeriod(spEveryTime);
      auto& S = dynamic_cast<TScheduleEveryTime&>(Mode.GetSchedule());
      S.SetStartDateTime(Start);
      S.SetTimeMode(etmTimeInterval);
      S.SetTimeInterval(Count);
      S.SetTimeIntervalUnit(Unit);
    };
  }
};

TEST_F(JobGroupDayTest, TwentyJobsStartOncePerDueMomentUnderMaxRunJobsThree) {
  GlobalEnv().SetMaxRunJobs(3);
  const TDateTime T0800 = EncodeTime(8, 0, 0, 0);
  const std::vector<TPlan> Plans = {
      {"Day08a", EveryDay(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0)), {At(8, 0)}},
      {"Day08b", EveryDay(EncodeDateTime(2024, 2, 1, 8, 0, 0, 0)), {At(8, 0)}},
      {"Day08c", EveryDay(EncodeDateTime(2024, 3, 3, 8, 0, 0, 0)), {At(8, 0)}},
      {"Day08d", EveryDay(EncodeDateTime(2024, 3, 2, 8, 0, 0, 0), 2), {At(8, 0)}},
      {"Day1230", EveryDay(EncodeDateTime(2024, 2, 28, 12, 30, 0, 0)), {At(12, 30)}},
      {"Day1230Later", EveryDay(EncodeDateTime(2024, 3, 4, 12, 30, 0, 0), 2), {}},
      {"Mon08a", Weekly(DayMonday, T0800), {At(8, 0)}},
      {"Mon08b", Weekly(DayMonday, T0800), {At(8, 0)}},
      {"Mon08c", Weekly(DayMonday, T0800), {At(8, 0)}},
      {"Sat09", Weekly(DaySaturday, EncodeTime(9, 0, 0, 0)), {}},
      {"Month4", Monthly(4, EncodeTime(18, 0, 0, 0)), {At(18, 0)}},
      {"Month5", Monthly(5, EncodeTime(18, 0, 0, 0)), {}},
      {"Once08", Once(Day() + T0800), {At(8, 0)}},
      {"Once2015", Once(Local(At(20, 15, 30))), {At(20, 15, 30)}},
      {"PointsA", Points({"06:00:00", "08:00:00", "22:45:00"}), {At(6, 0), At(8, 0), At(22, 45)}},
      {"PointsB", Points({"08:00:00", "13:07:00"}), {At(8, 0), At(13, 7)}},
      {"PointsC", Points({"00:00:30"}), {At(0, 0, 30)}},
      {"Every30m", Every(Local(-At(0, 10)), 30, etiuMinute), {}, At(0, 30), At(0, 20)},
      {"Every2h", Every(Day(), 2, etiuHour), {}, At(2, 0), At(2, 0)},
      {"ByHand", EveryDay(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0)), {}},
  };
  for (const TPlan& Plan : Plans) AddPlanned(Plan);
  Group->FindJob("ByHand")->GetScheduleMode().SetRunMode(rmByHand);
  ASSERT_EQ(Group->GetCount(), 20);

  std::vector<int> Fixed;
  for (const TPlan& Plan : Plans)
    Fixed.insert(Fixed.end(), Plan.Moments.begin(), Plan.Moments.end());
  // The next expected moment of each interval job, from its last start.
  std::map<std::string, int> NextInterval;
  for (const TPlan& Plan : Plans)
    if (Plan.Interval) NextInterval[Plan.Name] = Plan.FirstDue;
  auto IsDense = [&](int Second) {
    for (int Moment : Fixed)
      if (std::abs(Second - Moment) <= Dense) return true;
    for (const auto& [Name, Moment] : NextInterval)
      if (std::abs(Second - Moment) <= Dense) return true;
    return false;
  };

  const double DayUtc = TManualClock().LocalToUtc(Day());
  int MostQueued = 0, Ticks = 0;
  for (int Second = 0; Second < SecsPerDay; ++Second) {
    if (Second % Coarse != 0 && !IsDense(Second)) continue;
    Clock.Advance(DayUtc + Second - Clock.NowUtc());
    Group->Scheduler();
    ++Ticks;
    MostQueued = std::max(MostQueued, Queue.GetCount());
    if (Group->AllEnded()) continue;
    ASSERT_TRUE(WaitFor([&] { return Group->AllEnded(); })) << "at second " << Second << [&] {
      std::string Text;
      for (int I = 0; I < Group->GetCount(); ++I)
        Text += " " + Group->GetString(I) + "=" + std::to_string(Group->GetObj(I)->GetStatus());
      return Text;
    }();
    for (auto& [Name, Moment] : NextInterval) {
      const std::vector<double> Starts = Events->StartTimes(Name);
      if (!Starts.empty() && Starts.back() == DayUtc + Second)
        Moment = Second + [&] {
          for (const TPlan& Plan : Plans)
            if (Plan.Name == Name) return Plan.Interval;
          return 0;
        }();
    }
  }
  Group->DoTerminate();

  EXPECT_LE(Events->MostRunning(), 3);
  EXPECT_EQ(MostQueued, 7);  // ten due at once, three slots
  EXPECT_EQ(Queue.GetCount(), 0);
  for (const TPlan& Plan : Plans) {
    SCOPED_TRACE(Plan.Name);
    const std::vector<double> Starts = Events->StartTimes(Plan.Name);
    std::vector<int> Expected = Plan.Moments;
    if (Plan.Interval)
      for (int Moment = Plan.FirstDue; Moment < SecsPerDay; Moment += Plan.Interval)
        Expected.push_back(Moment);
    ASSERT_EQ(Starts.size(), Expected.size());
    for (std::size_t I = 0; I < Starts.size(); ++I) {
      const double Offset = Starts[I] - (DayUtc + Expected[I]);
      // A time-of-day moment starts at the first tick less than 2 seconds from it; an
      // interval at the first tick at or after it.
      if (Plan.Interval)
        EXPECT_EQ(Offset, 0) << "start " << I;
      else
        EXPECT_TRUE(Offset > -2 && Offset < 2) << "start " << I << " off by " << Offset;
    }
    EXPECT_EQ(Events->CountOf(Plan.Name, jsOk), static_cast<int>(Starts.size()));
    EXPECT_TRUE(Group->FindJob(Plan.Name)->IsStop());
  }
  EXPECT_LT(Ticks, 2500);
}

// ---- The timer threads ------------------------------------------------------------------

TEST_F(JobGroupFixture, TheGroupTimerTicksOnTheClockAndSamplesTheSpeed) {
  std::atomic<int> Count{0};
  TSpeedSampleValues Seen;
  Group->SetOnTimer([&](TJobGroup& Ticked) {
    EXPECT_EQ(&Ticked, Group.get());
    Seen = Ticked.GetSpeedSample();
    ++Count;
  });
  Clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return Count.load() == 1; }));
  EXPECT_EQ(Seen.StartTime, Clock.Now());
  EXPECT_EQ(Seen.BrowseRows, 0);
  Clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return Count.load() == 2; }));
}

TEST_F(JobGroupFixture, TheGlobalTimerRunsTheSchedulerOnItsTicks) {
  GlobalEnv().SetMaxRunJobs(1);
  TJob& Job = AddJob("Due");
  ScheduleOnce(Job, Clock.Now() + 1.0 / 86400);
  TGlobalThread& Timer = StartGlobalThread(
      Clock, [&] { Group->Scheduler(); }, &Ui);
  EXPECT_EQ(GlobalThread(), &Timer);
  Clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return Job.GetStatus() == jsOk; }));
  EXPECT_GE(Timer.GetTicks(), 1);
  StopGlobalThread();
  EXPECT_EQ(GlobalThread(), nullptr);
  ASSERT_TRUE(WaitAllEnded());
  EXPECT_EQ(Events->Starts(), (std::vector<std::string>{"Due"}));
}

TEST_F(JobGroupFixture, AFailingTickEndsTheTimerAndTerminateEndsAWaitingOne) {
  TGlobalThread Failing(Clock, &Ui);
  Failing.SetOnTimer([] { throw std::runtime_error("tick failed"); });
  Failing.Start();
  Clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return Failing.Ended(); }));
  EXPECT_EQ(Failing.GetError(), "tick failed");
  EXPECT_EQ(Failing.GetTicks(), 0);

  // The clock stands still: the thread waits for its second until it is ended.
  TGlobalThread Waiting(Clock, &Ui);
  Waiting.Start();
  Waiting.Join();
  EXPECT_TRUE(Waiting.Ended());
  EXPECT_EQ(Waiting.GetTicks(), 0);
}

}  // namespace
