// The schedules' data: what is stored and when, reading back, the load errors, copy and
// compare, the setters that refuse bad values, and the summary texts.
#include "engine/jobs/schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/stream_text.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "tests/engine/jobs/schedule_test_support.h"
#include "tests/support/stored_object.h"

namespace {

using TNames = std::vector<std::string>;

// Builds a string list holding the given texts in their order. It is returned as a unique_ptr so
// callers can pass *Lines(...) straight to a setter; the list lives until the end of that full
// expression.
std::unique_ptr<TStringList> Lines(std::initializer_list<const char*> Texts) {
  auto List = std::make_unique<TStringList>();
  for (const char* Text : Texts) List->Add(Text);
  return List;
}

// Turns the text form of an object stream into its bytes and reads one object from them. Read
// errors such as EReadError reach the caller unchanged, which the load-error test relies on.
std::unique_ptr<TBaseObject> ReadText(const std::string& Text) {
  const std::vector<uint8_t> Bytes = TextToObjectStream(Text);
  return ReadBytes(std::string(Bytes.begin(), Bytes.end()));
}

// The schedules are built at a fixed time: 2024-03-04 09:15:30.
class ScheduleDataTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, not initializer order: the UTC zone comes first, then
  // the clock at time 0, then the guard that makes it the process clock. Destruction runs in
  // reverse, so the process clock is cleared before FClock goes away. Only then is "now" set to
  // the fixed local time.
  ScheduleDataTest() : FClock(0), FScoped(FClock) { FClock.SetNowLocal(At(2024, 3, 4, 9, 15, 30)); }

  // With UTC, local times equal UTC times, so At(...) values and summary texts do not depend on
  // the host's zone.
  TScopedTimeZone FZone{"UTC"};
  TManualClock FClock;
  TScopedProcessClock FScoped;
};

}  // namespace

// Checks which properties are written, and in what order. Values still at their defaults are left
// out, except Schedule, EverySomeDay, the seven weekdays, TimeIntervalUnit and TimePointList,
// which appear even on a fresh object.
TEST_F(ScheduleDataTest, StoredPropertiesInOrderAndWhenWritten) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TBaseObject>()> Make;
    TNames Expected;
  };
  const TCase Cases[] = {
      {"run mode, defaults", [] { return std::make_unique<TScheduleMode>(); }, {"Schedule"}},
      {"run mode, all set",
       [] {
         auto Mode = std::make_unique<TScheduleMode>();
         Mode->SetRunMode(rmByAuto);
         Mode->SetSchedulePeriod(spOnce);
         return Mode;
       },
       {"RunMode", "SchedulePeriod", "Schedule"}},
      {"every day, defaults",
       [] { return std::make_unique<TScheduleEveryDay>(); },
       {"StartDateTime", "EverySomeDay"}},
      {"every day, ran",
       [] {
         auto S = std::make_unique<TScheduleEveryDay>();
         S->SetLastTime(At(2024, 3, 4, 8, 0, 0));
         return S;
       },
       {"LastTime", "StartDateTime", "EverySomeDay"}},
      {"every week: the days always",
       [] { return std::make_unique<TScheduleEveryWeek>(); },
       {"StartTime", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}},
      {"every month, day 1 not written",
       [] { return std::make_unique<TScheduleEveryMonth>(); },
       {"StartTime"}},
      {"every month, day 31",
       [] {
         auto S = std::make_unique<TScheduleEveryMonth>();
         // Day 31 is written under the name "FNumberDay". Day 1, the default, is not written at
         // all.
         S->SetNumberDay(31);
         return S;
       },
       {"StartTime", "FNumberDay"}},
      {"once", [] { return std::make_unique<TScheduleOnce>(); }, {"StartDateTime"}},
      {"every time, defaults: unit and list always",
       [] { return std::make_unique<TScheduleEveryTime>(); },
       {"StartDateTime", "TimeIntervalUnit", "TimePointList"}},
      {"every time, all set",
       [] {
         auto S = std::make_unique<TScheduleEveryTime>();
         // A LastTime of 1 already differs from the default, so it is written first, before the
         // kind's own properties.
         S->SetLastTime(1);
         S->SetTimeMode(etmTimeInterval);
         S->SetTimeInterval(30);
         S->SetTimeIntervalUnit(etiuMinute);
         return S;
       },
       {"LastTime", "StartDateTime", "TimeMode", "TimeInterval", "TimeIntervalUnit",
        "TimePointList"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Make builds a fresh object for each case, so no case sees another's settings.
    EXPECT_EQ(StoredNames(*Case.Make()), Case.Expected);
  }
}

// Round trip: each kind is stored with non-default values and read back through its base class,
// then it must compare equal. LastTime carries 500 ms, so the second check proves milliseconds
// survive the stream.
TEST_F(ScheduleDataTest, EveryKindReadsBackEqual) {
  TScheduleMode Mode;
  Mode.SetRunMode(rmByAuto);
  auto Daily = std::make_unique<TScheduleEveryDay>();
  Daily->SetStartDateTime(At(2024, 3, 1, 8, 0, 0));
  Daily->SetEverySomeDay(3);
  auto Weekly = std::make_unique<TScheduleEveryWeek>();
  Weekly->SetStartTime(TimeAt(23, 58));
  Weekly->SetWeekDay(DaySaturday, true);
  auto Monthly = std::make_unique<TScheduleEveryMonth>();
  Monthly->SetNumberDay(31);
  auto Once = std::make_unique<TScheduleOnce>();
  Once->SetStartDateTime(At(2025, 1, 1, 0, 0, 0));
  auto Points = std::make_unique<TScheduleEveryTime>();
  Points->SetTimePointList(*Lines({"08:00", "12:30:15"}));
  auto Interval = std::make_unique<TScheduleEveryTime>();
  Interval->SetTimeMode(etmTimeInterval);
  Interval->SetTimeInterval(90);
  Interval->SetTimeIntervalUnit(etiuMinute);
  // The order matters: Schedules[5] is the interval schedule that is reused for the run mode
  // below.
  std::vector<std::unique_ptr<TCustomSchedule>> Schedules;
  Schedules.push_back(std::move(Daily));
  Schedules.push_back(std::move(Weekly));
  Schedules.push_back(std::move(Monthly));
  Schedules.push_back(std::move(Once));
  Schedules.push_back(std::move(Points));
  Schedules.push_back(std::move(Interval));
  for (auto& Schedule : Schedules) {
    SCOPED_TRACE(Schedule->ClassName());
    Schedule->SetLastTime(At(2024, 3, 4, 8, 0, 1, 500));
    auto Read = ReadBack<TCustomSchedule>(*Schedule);
    ASSERT_TRUE(Read);
    EXPECT_TRUE(Read->EqualTo(*Schedule));
    EXPECT_EQ(Read->GetLastTime(), Schedule->GetLastTime());
  }
  // Inside a run mode, the schedule object is recreated by its class name.
  Mode.SetSchedulePeriod(spEveryTime);
  // The period is set to spEveryTime first because SetSchedule refuses a schedule whose class
  // differs from the current one; see the EConvertError at the end of the period test.
  Mode.SetSchedule(*Schedules[5]);
  auto Read = ReadBack<TScheduleMode>(Mode);
  ASSERT_TRUE(Read);
  EXPECT_TRUE(Read->EqualTo(Mode));
  EXPECT_EQ(Read->GetSchedule().ClassName(), "TScheduleEveryTime");
}

// A unit value outside the enum is not a load error. The stored minute unit is rewritten in the
// text as 7, and the object must still load, with its unit read as hour.
TEST_F(ScheduleDataTest, UnknownIntervalUnitReadsAsHour) {
  TScheduleEveryTime Schedule;
  Schedule.SetTimeIntervalUnit(etiuMinute);
  std::string Text = ObjectStreamToText(StreamBytes(Schedule));
  const std::string Unit = "TimeIntervalUnit = 02 1";
  // Guards the replace below: if the line were absent, find would return npos and replace would
  // throw instead of failing clearly. The whole text is printed to show the actual form.
  ASSERT_NE(Text.find(Unit), std::string::npos) << Text;
  Text.replace(Text.find(Unit), Unit.size(), "TimeIntervalUnit = 02 7");
  std::unique_ptr<TBaseObject> Read = ReadText(Text);
  auto* Typed = dynamic_cast<TScheduleEveryTime*>(Read.get());
  ASSERT_TRUE(Typed);
  EXPECT_EQ(Typed->GetTimeIntervalUnit(), etiuHour);
}

// Period 3 read without any Schedule object still yields a schedule of the matching kind,
// TScheduleOnce, with its defaults.
TEST_F(ScheduleDataTest, ARunModeWithoutItsScheduleGetsTheDefaultsOfItsKind) {
  std::unique_ptr<TBaseObject> Read =
      ReadText("TPF0\nobject TScheduleMode\n  RunMode = 02 1\n  SchedulePeriod = 02 3\nend\n");
  auto* Mode = dynamic_cast<TScheduleMode*>(Read.get());
  ASSERT_TRUE(Mode);
  EXPECT_EQ(Mode->GetRunMode(), rmByAuto);
  EXPECT_EQ(Mode->GetSchedulePeriod(), spOnce);
  ASSERT_NE(dynamic_cast<TScheduleOnce*>(&Mode->GetSchedule()), nullptr);
}

// FreeProperties on the schedule empties its time point list but leaves the list usable (count 0).
// On the mode it keeps the schedule object and its class.
TEST_F(ScheduleDataTest, OwnedObjectsSurviveTheFreeingPass) {
  TScheduleMode Mode;
  Mode.SetSchedulePeriod(spEveryTime);
  // The static_cast holds because setting spEveryTime has just replaced the schedule with a
  // TScheduleEveryTime.
  TScheduleEveryTime& Schedule = static_cast<TScheduleEveryTime&>(Mode.GetSchedule());
  Schedule.SetTimePointList(*Lines({"08:00"}));
  Schedule.FreeProperties();
  EXPECT_EQ(Schedule.GetTimePointList().GetCount(), 0);
  Mode.FreeProperties();
  EXPECT_EQ(Mode.GetSchedule().ClassName(), "TScheduleEveryTime");
}

// Each text must throw EReadError with the given piece in its message. The cases are out-of-range
// run mode, period and time mode, a schedule class that differs from the period, and the base
// class itself. Without a SchedulePeriod line the period is 0.
TEST_F(ScheduleDataTest, BadStoredValuesAreLoadErrors) {
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Message;
  };
  const TCase Cases[] = {
      {"run mode 2", "TPF0\nobject TScheduleMode\n  RunMode = 02 2\nend\n", "RunMode 2"},
      {"period 5", "TPF0\nobject TScheduleMode\n  SchedulePeriod = 02 5\nend\n",
       "SchedulePeriod 5"},
      {"period and class differ",
       "TPF0\nobject TScheduleMode\n  SchedulePeriod = 02 1\n  object TScheduleOnce Schedule\n"
       "  end\nend\n",
       "a schedule of class TScheduleOnce for schedule period 1"},
      {"the base class as schedule",
       "TPF0\nobject TScheduleMode\n  object TCustomSchedule Schedule\n  end\nend\n",
       "a schedule of class TCustomSchedule for schedule period 0"},
      {"time mode 2", "TPF0\nobject TScheduleEveryTime\n  TimeMode = 02 2\nend\n", "TimeMode 2"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    try {
      ReadText(Case.Text);
      // Reached only when the read returned normally, which is a failure here.
      ADD_FAILURE() << "read without error";
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find(Case.Message), std::string::npos) << E.what();
    }
  }
}

// For every stored property: a fresh object differs from one with that single property changed, in
// both directions, and after Assign they compare equal both ways. This shows that each property is
// both copied and compared.
TEST_F(ScheduleDataTest, AssignCopiesAndEqualToComparesEveryProperty) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TCustomSchedule>()> Make;
    std::function<void(TCustomSchedule&)> Change;
  };
  // These casts assume the case's Make built that kind; each helper is used only with its matching
  // Make lambda.
  const auto Day = [](TCustomSchedule& S) -> TScheduleEveryDay& {
    return static_cast<TScheduleEveryDay&>(S);
  };
  const auto Week = [](TCustomSchedule& S) -> TScheduleEveryWeek& {
    return static_cast<TScheduleEveryWeek&>(S);
  };
  const auto Month = [](TCustomSchedule& S) -> TScheduleEveryMonth& {
    return static_cast<TScheduleEveryMonth&>(S);
  };
  const auto Time = [](TCustomSchedule& S) -> TScheduleEveryTime& {
    return static_cast<TScheduleEveryTime&>(S);
  };
  const auto MakeDay = [] { return std::make_unique<TScheduleEveryDay>(); };
  const auto MakeWeek = [] { return std::make_unique<TScheduleEveryWeek>(); };
  const auto MakeMonth = [] { return std::make_unique<TScheduleEveryMonth>(); };
  const auto MakeOnce = [] { return std::make_unique<TScheduleOnce>(); };
  // Two lines are preloaded so that the list cases can change one line's text, or the number of
  // lines, against a non-empty list.
  const auto MakeTime = [] {
    auto S = std::make_unique<TScheduleEveryTime>();
    S->SetTimePointList(*Lines({"08:00", "09:00"}));
    return S;
  };
  const TCase Cases[] = {
      {"day LastTime", MakeDay, [](TCustomSchedule& S) { S.SetLastTime(5); }},
      {"day StartDateTime", MakeDay, [&](TCustomSchedule& S) { Day(S).SetStartDateTime(1); }},
      {"day EverySomeDay", MakeDay, [&](TCustomSchedule& S) { Day(S).SetEverySomeDay(2); }},
      {"week LastTime", MakeWeek, [](TCustomSchedule& S) { S.SetLastTime(5); }},
      {"week StartTime", MakeWeek, [&](TCustomSchedule& S) { Week(S).SetStartTime(0.5); }},
      {"week Monday", MakeWeek, [&](TCustomSchedule& S) { Week(S).SetWeekDay(DayMonday, true); }},
      {"week Sunday", MakeWeek, [&](TCustomSchedule& S) { Week(S).SetWeekDay(DaySunday, true); }},
      {"month LastTime", MakeMonth, [](TCustomSchedule& S) { S.SetLastTime(5); }},
      {"month StartTime", MakeMonth, [&](TCustomSchedule& S) { Month(S).SetStartTime(0.5); }},
      {"month FNumberDay", MakeMonth, [&](TCustomSchedule& S) { Month(S).SetNumberDay(2); }},
      {"once LastTime", MakeOnce, [](TCustomSchedule& S) { S.SetLastTime(5); }},
      {"once StartDateTime", MakeOnce,
       [](TCustomSchedule& S) { static_cast<TScheduleOnce&>(S).SetStartDateTime(1); }},
      {"time LastTime", MakeTime, [](TCustomSchedule& S) { S.SetLastTime(5); }},
      {"time StartDateTime", MakeTime, [&](TCustomSchedule& S) { Time(S).SetStartDateTime(1); }},
      {"time TimeMode", MakeTime,
       [&](TCustomSchedule& S) { Time(S).SetTimeMode(etmTimeInterval); }},
      {"time TimeInterval", MakeTime, [&](TCustomSchedule& S) { Time(S).SetTimeInterval(2); }},
      {"time TimeIntervalUnit", MakeTime,
       [&](TCustomSchedule& S) { Time(S).SetTimeIntervalUnit(etiuMinute); }},
      {"time a line", MakeTime,
       [&](TCustomSchedule& S) {
         // Same count, with one line's text changed: the comparison must look at the contents, not
         // just the count.
         Time(S).SetTimePointList(*Lines({"08:00", "09:01"}));
       }},
      {"time a line more", MakeTime,
       [&](TCustomSchedule& S) {
         Time(S).SetTimePointList(*Lines({"08:00", "09:00", "10:00"}));
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TCustomSchedule> Source = Case.Make();
    Case.Change(*Source);
    std::unique_ptr<TCustomSchedule> Copy = Case.Make();
    // Both directions are checked because EqualTo is called on either object, and each side's
    // comparison must see the difference.
    EXPECT_FALSE(Copy->EqualTo(*Source));
    EXPECT_FALSE(Source->EqualTo(*Copy));
    Copy->Assign(*Source);
    EXPECT_TRUE(Copy->EqualTo(*Source));
    EXPECT_TRUE(Source->EqualTo(*Copy));
  }
}

// Assign between different kinds, or from a subclass into the base class, throws EConvertError;
// EqualTo across kinds returns false. The base class cannot compute an auto-exec time and throws.
TEST_F(ScheduleDataTest, KindsNeitherCopyNorCompareAcross) {
  TScheduleEveryDay Daily;
  TScheduleOnce Once;
  TCustomSchedule Base;
  EXPECT_THROW(Daily.Assign(Once), EConvertError);
  EXPECT_THROW(Base.Assign(Daily), EConvertError);
  EXPECT_FALSE(Daily.EqualTo(Once));
  EXPECT_FALSE(Base.EqualTo(Daily));
  EXPECT_THROW(Base.GetAutoExecTime(FClock), Exception);
}

TEST_F(ScheduleDataTest, RunModeCopiesAndComparesItsScheduleOfAnyKind) {
  TScheduleMode Source;
  Source.SetRunMode(rmByAuto);
  Source.SetSchedulePeriod(spEveryMonth);
  static_cast<TScheduleEveryMonth&>(Source.GetSchedule()).SetNumberDay(15);
  TScheduleMode Copy;
  EXPECT_FALSE(Copy.EqualTo(Source));
  Copy.Assign(Source);
  EXPECT_TRUE(Copy.EqualTo(Source));
  EXPECT_EQ(static_cast<TScheduleEveryMonth&>(Copy.GetSchedule()).GetNumberDay(), 15);
  // Assign copies the schedule into the copy's own object rather than sharing Source's.
  EXPECT_NE(&Copy.GetSchedule(), &Source.GetSchedule());

  struct TCase {
    const char* Name;
    std::function<void(TScheduleMode&)> Change;
  };
  // Each case changes a single thing after a full copy, including a change inside the schedule,
  // and equality must break.
  const TCase Cases[] = {
      {"RunMode", [](TScheduleMode& M) { M.SetRunMode(rmByHand); }},
      {"SchedulePeriod", [](TScheduleMode& M) { M.SetSchedulePeriod(spEveryWeek); }},
      {"the schedule's LastTime", [](TScheduleMode& M) { M.GetSchedule().SetLastTime(1); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScheduleMode Changed;
    Changed.Assign(Source);
    Case.Change(Changed);
    EXPECT_FALSE(Changed.EqualTo(Source));
  }
}

// Setting the period that the default schedule already has keeps the same object and its LastTime
// of 7. Changing the period builds a new schedule of the new kind with all its defaults, so
// LastTime is back to 0.
TEST_F(ScheduleDataTest, SettingThePeriodRecreatesTheScheduleOnlyWhenItDiffers) {
  TScheduleMode Mode;
  Mode.GetSchedule().SetLastTime(7);
  const TCustomSchedule* Before = &Mode.GetSchedule();
  Mode.SetSchedulePeriod(spEveryDay);
  EXPECT_EQ(&Mode.GetSchedule(), Before);
  EXPECT_EQ(Mode.GetSchedule().GetLastTime(), 7);
  Mode.SetSchedulePeriod(spEveryTime);
  EXPECT_EQ(Mode.GetSchedule().ClassName(), "TScheduleEveryTime");
  EXPECT_EQ(Mode.GetSchedule().GetLastTime(), 0);
  EXPECT_TRUE(Mode.GetSchedule().EqualTo(TScheduleEveryTime()));

  TScheduleEveryTime Given;
  Given.SetTimePointList(*Lines({"06:00"}));
  Mode.SetSchedule(Given);
  EXPECT_TRUE(Mode.GetSchedule().EqualTo(Given));
  // A schedule of another class is refused, and the current schedule stays as it was.
  EXPECT_THROW(Mode.SetSchedule(TScheduleOnce()), EConvertError);
  EXPECT_TRUE(Mode.GetSchedule().EqualTo(Given));
}

// An interval must be positive: 0, -1 and the int16 minimum all throw and leave 5 in place. The
// month day must lie in 1..31, and weekday indexes 0 and 8 are refused by both the setter and the
// getter.
TEST_F(ScheduleDataTest, SettersRefuseValuesThatCanNeverRun) {
  TScheduleEveryTime Time;
  Time.SetTimeInterval(5);
  for (const int16_t Bad : {0, -1, -32768}) {
    SCOPED_TRACE(Bad);
    EXPECT_THROW(Time.SetTimeInterval(Bad), Exception);
    EXPECT_EQ(Time.GetTimeInterval(), 5);
  }
  TScheduleEveryMonth Month;
  EXPECT_THROW(Month.SetNumberDay(0), EConvertError);
  EXPECT_THROW(Month.SetNumberDay(32), EConvertError);
  EXPECT_EQ(Month.GetNumberDay(), 1);
  TScheduleEveryWeek Week;
  EXPECT_THROW(Week.SetWeekDay(0, true), EConvertError);
  EXPECT_THROW(Week.SetWeekDay(8, true), EConvertError);
  EXPECT_THROW(Week.GetWeekDay(8), EConvertError);
}

// GetTimePoints parses line N as a time of day. An index outside the list (4 of 4 lines, or -1)
// gives 0. Text that is not a valid time throws with a 1-based number, so index 2, '25:99', is
// reported as "Time point 3". An empty line throws too.
TEST_F(ScheduleDataTest, TimePointsReadAsTimesOfDay) {
  TScheduleEveryTime Schedule;
  Schedule.SetTimePointList(*Lines({"08:30", "23:59:59", "25:99", ""}));
  EXPECT_EQ(Schedule.GetTimePoints(0), TimeAt(8, 30));
  EXPECT_EQ(Schedule.GetTimePoints(1), TimeAt(23, 59, 59));
  EXPECT_EQ(Schedule.GetTimePoints(4), 0);
  EXPECT_EQ(Schedule.GetTimePoints(-1), 0);
  try {
    Schedule.GetTimePoints(2);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Time point 3: '25:99' is not a valid time");
  }
  EXPECT_THROW(Schedule.GetTimePoints(3), EConvertError);
  // The list is a copy of the lines given.
  std::unique_ptr<TStringList> Given = Lines({"07:00"});
  Schedule.SetTimePointList(*Given);
  Given->Add("08:00");
  EXPECT_EQ(Schedule.GetTimePointList().GetCount(), 1);
}

// Dates print as yyyy.mm.dd and times as hh:nn:ss. The weekly and monthly summaries show only the
// time part, so 2024-03-01 23:58 prints as 23:58:00. Weekdays follow "on " with an extra leading
// space and ", " between them, and no days leaves "on " alone.
TEST_F(ScheduleDataTest, Summaries) {
  TScheduleEveryDay Daily;
  Daily.SetStartDateTime(At(2024, 3, 1, 8, 0, 5));
  Daily.SetEverySomeDay(2);
  TScheduleEveryWeek Weekly;
  Weekly.SetStartTime(At(2024, 3, 1, 23, 58, 0));
  TScheduleEveryWeek MondayFriday;
  MondayFriday.SetStartTime(TimeAt(8, 0));
  MondayFriday.SetWeekDay(DayMonday, true);
  MondayFriday.SetWeekDay(DayFriday, true);
  TScheduleEveryWeek AllDays;
  AllDays.SetStartTime(TimeAt(0, 0));
  // The loop assumes DayMonday..DaySunday are consecutive integers.
  for (int D = DayMonday; D <= DaySunday; ++D) AllDays.SetWeekDay(D, true);
  TScheduleEveryMonth Monthly;
  Monthly.SetStartTime(TimeAt(6, 30, 15));
  Monthly.SetNumberDay(31);
  TScheduleOnce Once;
  Once.SetStartDateTime(At(2025, 12, 31, 23, 59, 59));
  TScheduleEveryTime Points;
  Points.SetStartDateTime(At(2024, 3, 4, 9, 0, 0));
  TScheduleEveryTime Interval;
  Interval.SetStartDateTime(At(2024, 3, 4, 9, 0, 0));
  Interval.SetTimeMode(etmTimeInterval);
  TScheduleMode ByHand;
  TScheduleMode Automatic;
  Automatic.SetRunMode(rmByAuto);
  Automatic.SetSchedulePeriod(spEveryMonth);
  // The period is set to spEveryMonth first so that SetSchedule accepts the monthly schedule.
  Automatic.SetSchedule(Monthly);

  struct TCase {
    std::string Actual;
    const char* Expected;
  };
  const TCase Cases[] = {
      {Daily.GetSummary(), "Run job at 2024.03.01 08:00:05 every 2 day"},
      {Weekly.GetSummary(), "Run job at 23:58:00 on "},
      {MondayFriday.GetSummary(), "Run job at 08:00:00 on  Monday, Friday"},
      {AllDays.GetSummary(),
       "Run job at 00:00:00 on  Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday"},
      {Monthly.GetSummary(), "Run job at 06:30:15 on number 31 day every month"},
      {Once.GetSummary(), "Run job once at 2025.12.31 23:59:59"},
      {Points.GetSummary(), "Run job at 2024.03.04 09:00:00 every day, Time Mode is: Time Point"},
      {Interval.GetSummary(),
       "Run job at 2024.03.04 09:00:00 every day, Time Mode is: Time Interval"},
      {ByHand.GetSummary(), "Run Mode is: Run by hand"},
      {Automatic.GetSummary(),
       "Run Mode is: Run Automatically\r\nRun job at 06:30:15 on number 31 day every month"},
      {std::string(RunModeName[rmByHand]), "Hand"},
      {std::string(RunModeName[rmByAuto]), "Automatic"},
  };
  // The automatic mode's summary is its run mode line joined to the schedule's summary by "\r\n".
  for (const TCase& Case : Cases) EXPECT_EQ(Case.Actual, Case.Expected);
}
