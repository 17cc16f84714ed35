// Calendar arithmetic on date-time values: encoding at the ends of the range and around
// 1899-12-30, ISO weeks, periods, increments, differences, recoding and the clock.
#include "libutil/date_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace {

// Half a millisecond, in days: two values this close are the same moment.
constexpr double MSecTolerance = 0.5 / 86400000.0;

// Shorthand whose time fields default to zero, so At(y, m, d) is midnight. For impossible fields
// it raises just as EncodeDateTime does.
TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0,
             int MilliSecond = 0) {
  return EncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond);
}

// Formats a value as fixed-width calendar fields for failure messages. Decoding goes through
// DecodeDateTime, so a value outside the range raises here as well.
std::string Describe(TDateTime Value) {
  int Y, M, D, H, N, S, MS;
  DecodeDateTime(Value, Y, M, D, H, N, S, MS);
  char Text[64];
  snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", Y, M, D, H, N, S, MS);
  return Text;
}

// The same helper as in the format tests: the message must match exactly, and a call that returns
// is a failure.
template <typename TCall>
void ExpectConvertError(TCall Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no error, expected: " << Message;
  } catch (const EConvertError& Error) {
    EXPECT_EQ(Error.what(), Message);
  }
}

// --- Encoding and decoding -------------------------------------------------------------

struct TEncodeCase {
  const char* Name;
  int Year, Month, Day, Hour, Minute, Second, MilliSecond;
  // The expected serial counts whole days from 1899-12-30. For negative serials the fraction still
  // counts forward from that day's midnight: -2.75 is day -2 plus 0.75 day, 1899-12-28 18:00.
  TDateTime Serial;
};

TEST(DateTimeEncode, FieldsAndSerialsAgreeBothWays) {
  // Noon on the first day is -693593.5 because a negative serial adds its time to its magnitude.
  // 1900-03-01 is 61: the 2 days of December 1899, plus 31 in January, plus 28 in February.
  const std::vector<TEncodeCase> Cases = {
      {"first day", 1, 1, 1, 0, 0, 0, 0, -693593.0},
      {"first day at noon", 1, 1, 1, 12, 0, 0, 0, -693593.5},
      {"epoch", 1899, 12, 30, 0, 0, 0, 0, 0.0},
      {"day before the epoch", 1899, 12, 29, 0, 0, 0, 0, -1.0},
      {"day before the epoch, 06:00", 1899, 12, 29, 6, 0, 0, 0, -1.25},
      {"two days before, 18:00", 1899, 12, 28, 18, 0, 0, 0, -2.75},
      {"day after the epoch", 1899, 12, 31, 0, 0, 0, 0, 1.0},
      {"1900-03-01 (1900 is no leap year)", 1900, 3, 1, 0, 0, 0, 0, 61.0},
      {"leap day 2000", 2000, 2, 29, 0, 0, 0, 0, 36585.0},
      {"2024-03-05 noon", 2024, 3, 5, 12, 0, 0, 0, 45356.5},
      {"one millisecond", 1899, 12, 30, 0, 0, 0, 1, 1.0 / 86400000.0},
      {"last millisecond", 9999, 12, 31, 23, 59, 59, 999, MaxDateTime},
  };
  for (const TEncodeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDateTime Value =
        EncodeDateTime(C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second, C.MilliSecond);
    // Encoding may differ by 1e-11 days, under a microsecond, from floating-point error. Decoding
    // must give back each field exactly.
    EXPECT_NEAR(Value, C.Serial, 1e-11);
    int Y, M, D, H, N, S, MS;
    DecodeDateTime(C.Serial, Y, M, D, H, N, S, MS);
    EXPECT_EQ(
        std::vector<int>({Y, M, D, H, N, S, MS}),
        std::vector<int>({C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second, C.MilliSecond}));
    // EncodeDate gives the whole-day serial. trunc cuts toward zero, so it matches for negative
    // serials too, e.g. -2.75 becomes -2.
    EXPECT_EQ(EncodeDate(C.Year, C.Month, C.Day), std::trunc(C.Serial));
    // Composing a date and a time separately must agree with encoding both at once, including
    // negative serials, where the time moves the value away from zero.
    EXPECT_NEAR(ComposeDateTime(EncodeDate(C.Year, C.Month, C.Day),
                                EncodeTime(C.Hour, C.Minute, C.Second, C.MilliSecond)),
                C.Serial, 1e-11);
  }
}

TEST(DateTimeEncode, EveryDayOfTheRangeRoundTripsInCalendarOrder) {
  // Walks the calendar day by day beside the serials, so a slip anywhere shows.
  int Year = 1, Month = 1, Day = 1;
  // IsoDay steps 1..7 with IsoDay % 7 + 1, so 7 wraps back to 1.
  int IsoDay = DayMonday;  // 0001-01-01 was a Monday.
  // These serials cover every day from 0001-01-01 to 9999-12-31, 3652059 iterations in all.
  for (int64_t Serial = -693593; Serial <= 2958465; ++Serial) {
    TDateTime Value = static_cast<double>(Serial);
    int Y, M, D;
    DecodeDate(Value, Y, M, D);
    if (Y != Year || M != Month || D != Day || EncodeDate(Y, M, D) != Value ||
        DayOfTheWeek(Value) != IsoDay) {
      // FAIL returns from the test, so the walk stops at the first slip instead of reporting every
      // later day.
      FAIL() << "serial " << Serial << " decodes to " << Y << "-" << M << "-" << D << ", expected "
             << Year << "-" << Month << "-" << Day;
    }
    IsoDay = IsoDay % 7 + 1;
    if (++Day > DaysInAMonth(Year, Month)) {
      Day = 1;
      if (++Month > 12) Month = 1, ++Year;
    }
  }
  // After the last day the walk rolls past December 9999. Year ends at 10000 only if the loop
  // covered exactly the whole range.
  EXPECT_EQ(Year, 10000);
}

// The plain field encoders raise fixed texts that omit the values. The combined and alternative
// encoders quote the offending fields in their messages.
TEST(DateTimeEncode, ImpossibleFieldsRaiseTheRuntimeTexts) {
  const std::string DateError = "Invalid argument to date encode";
  const std::string TimeError = "Invalid argument to time encode";
  struct TCase {
    const char* Name;
    std::function<void()> Call;
    std::string Message;
  };
  // 4294969320 is 2^32 + 2024, so a year cut to 32 bits would land on a valid year. The row
  // expects it to be rejected. 9999 week 52 day 7 would be 10000-01-02, since 9999-12-31 is the
  // Friday of that week.
  const std::vector<TCase> Cases = {
      {"2023-02-29", [] { EncodeDate(2023, 2, 29); }, DateError},
      {"1900-02-29", [] { EncodeDate(1900, 2, 29); }, DateError},
      {"year 0", [] { EncodeDate(0, 1, 1); }, DateError},
      {"year 10000", [] { EncodeDate(10000, 1, 1); }, DateError},
      {"month 0", [] { EncodeDate(2024, 0, 1); }, DateError},
      {"month 13", [] { EncodeDate(2024, 13, 1); }, DateError},
      {"day 0", [] { EncodeDate(2024, 1, 0); }, DateError},
      {"April 31st", [] { EncodeDate(2024, 4, 31); }, DateError},
      {"a year 2^32 above 2024 is not wrapped", [] { EncodeDate(4294969320LL, 1, 1); }, DateError},
      {"hour 24", [] { EncodeTime(24, 0, 0, 0); }, TimeError},
      {"minute 60", [] { EncodeTime(0, 60, 0, 0); }, TimeError},
      {"second 60", [] { EncodeTime(0, 0, 60, 0); }, TimeError},
      {"millisecond 1000", [] { EncodeTime(0, 0, 0, 1000); }, TimeError},
      {"negative hour", [] { EncodeTime(-1, 0, 0, 0); }, TimeError},
      {"date and time", [] { EncodeDateTime(2023, 2, 29, 10, 0, 0, 0); },
       "'2023/2/29 10:0:0.0' is not a valid date and time"},
      {"date and time, bad time", [] { EncodeDateTime(2024, 1, 1, 23, 59, 60, 5); },
       "'2024/1/1 23:59:60.5' is not a valid date and time"},
      {"date and day", [] { EncodeDateDay(2023, 366); }, "(2023, 366) is not a valid DateDay pair"},
      {"date and week: 2021 has 52 weeks", [] { EncodeDateWeek(2021, 53, 1); },
       "(2021, 53, 1) is not a valid DateWeek triplet"},
      {"date and week: day 8", [] { EncodeDateWeek(2020, 1, 8); },
       "(2020, 1, 8) is not a valid DateWeek triplet"},
      {"date and week past 9999-12-31", [] { EncodeDateWeek(9999, 52, 7); },
       "(9999, 52, 7) is not a valid DateWeek triplet"},
      {"month week: March 2024 has 4 weeks", [] { EncodeDateMonthWeek(2024, 3, 5, 1); },
       "(2024, 3, 5, 1) is not a valid DateMonthWeek quad"},
      {"no fifth Monday in March 2024", [] { EncodeDayOfWeekInMonth(2024, 3, 5, 1); },
       "(2024, 3, 5, 1) is not a valid DayOfWeekInMonth quad"},
      {"days in month 13", [] { DaysInAMonth(2024, 13); }, DateError},
      {"weeks in year 0", [] { WeeksInAYear(0); }, DateError},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectConvertError(C.Call, C.Message);
  }
  // The Try encoders return false and must not write to their output on failure. The sentinel 7
  // shows that they left it untouched.
  TDateTime Untouched = 7;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, Untouched));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, Untouched));
  EXPECT_FALSE(TryEncodeDateTime(2024, 1, 1, 0, 0, 0, -1, Untouched));
  EXPECT_EQ(Untouched, 7);
}

// Each accessor is expected to check its input the same way. YearOf, HourOf and a zero-day IncDay
// must raise the same message.
TEST(DateTimeDecode, ValuesOutsideTheRangeRaise) {
  struct TCase {
    TDateTime Value;
    std::string Message;
  };
  // After rounding to the millisecond, valid serials lie above -693594 and below 2958466.
  // 2958465.9999999995 is below the upper bound but rounds up into 10000-01-01, so it is refused.
  const std::vector<TCase> Cases = {
      {std::numeric_limits<double>::quiet_NaN(), "'nan' is not a valid date and time"},
      {std::numeric_limits<double>::infinity(), "'inf' is not a valid date and time"},
      {-693594.0, "'-693594' is not a valid date and time"},
      {2958466.0, "'2958466' is not a valid date and time"},
      {1e300, "'1e+300' is not a valid date and time"},
      // Rounds up to 10000-01-01 00:00:00.000.
      {2958465.9999999995, "'2958465.9999999995' is not a valid date and time"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    ExpectConvertError([&] { YearOf(C.Value); }, C.Message);
    ExpectConvertError([&] { HourOf(C.Value); }, C.Message);
    ExpectConvertError([&] { IncDay(C.Value, 0); }, C.Message);
  }
}

TEST(DateTimeDecode, TimesRoundToTheMillisecondAndCarryIntoTheNextDay) {
  // Times round to the nearest millisecond, and rounding up at the end of a day carries into the
  // next day. 1 - 1e-10 is 0.00864 ms short of day 1, so it reads as 1899-12-31 00:00.
  EXPECT_EQ(Describe(1.0 - 1e-10), "1899-12-31 00:00:00.000");
  // -1 - (1 - 1e-10) is day -1 with a time just short of a whole day. The time rounds up, carrying
  // into day 0.
  EXPECT_EQ(Describe(-1.0 - (1.0 - 1e-10)), "1899-12-30 00:00:00.000");
  // 0.4 ms rounds down to 0 and 0.6 ms rounds up to 1 ms.
  EXPECT_EQ(Describe(0.4 / 86400000.0), "1899-12-30 00:00:00.000");
  EXPECT_EQ(Describe(0.6 / 86400000.0), "1899-12-30 00:00:00.001");
  // -0.5 reads as day 0 at noon, like 0.5.
  EXPECT_EQ(Describe(-0.5), "1899-12-30 12:00:00.000");
}

TEST(DateTimeEncode, OtherFieldSetsRoundTrip) {
  // Day 65 of 2024 is March 5: 31 + 29 + 5.
  EXPECT_EQ(EncodeDateDay(2024, 65), At(2024, 3, 5));
  EXPECT_EQ(EncodeDateDay(2023, 365), At(2023, 12, 31));
  int Year, DayOfYear;
  // The 23:00 time does not change the day of the year, and December 31 of a leap year is day 366.
  DecodeDateDay(At(2024, 12, 31, 23), Year, DayOfYear);
  EXPECT_EQ(Year, 2024);
  EXPECT_EQ(DayOfYear, 366);

  struct TWeekCase {
    const char* Name;
    TDateTime Value;
    int Year, Week, Day;
  };
  // ISO weeks start on Monday, and week 1 is the one holding January 4th. The ISO year can
  // therefore differ from the calendar year at either end, as 2021-01-01 and 2024-12-30 show.
  const std::vector<TWeekCase> Weeks = {
      {"2021-01-01 is in week 53 of 2020", At(2021, 1, 1), 2020, 53, DayFriday},
      {"2021-01-03, Sunday", At(2021, 1, 3), 2020, 53, DaySunday},
      {"2021-01-04 opens week 1", At(2021, 1, 4), 2021, 1, DayMonday},
      {"2024-12-30 is in week 1 of 2025", At(2024, 12, 30), 2025, 1, DayMonday},
      {"2026-01-01, a Thursday, is in week 1", At(2026, 1, 1), 2026, 1, DayThursday},
      {"0001-01-01", At(1, 1, 1), 1, 1, DayMonday},
      {"9999-12-31", At(9999, 12, 31), 9999, 52, DayFriday},
      {"epoch", 0.0, 1899, 52, DaySaturday},
  };
  for (const TWeekCase& C : Weeks) {
    SCOPED_TRACE(C.Name);
    int Y, W, D;
    DecodeDateWeek(C.Value, Y, W, D);
    EXPECT_EQ(std::vector<int>({Y, W, D}), std::vector<int>({C.Year, C.Week, C.Day}));
    EXPECT_EQ(WeekOfTheYear(C.Value, Y), C.Week);
    EXPECT_EQ(Y, C.Year);
    EXPECT_EQ(WeekOf(C.Value), C.Week);
    // Encoding the expected triplet must give back the value exactly, because the values here
    // carry no time of day.
    EXPECT_EQ(EncodeDateWeek(C.Year, C.Week, C.Day), C.Value);
  }

  struct TMonthWeekCase {
    const char* Name;
    TDateTime Value;
    int Year, Month, Week, Day;
  };
  // A week belongs to the month that holds its Thursday.
  const std::vector<TMonthWeekCase> MonthWeeks = {
      {"Friday 2024-03-01 is in February's last week", At(2024, 3, 1), 2024, 2, 5, DayFriday},
      {"Monday 2024-03-04 opens March's week 1", At(2024, 3, 4), 2024, 3, 1, DayMonday},
      {"Sunday 2024-03-31", At(2024, 3, 31), 2024, 3, 4, DaySunday},
      {"Thursday 2024-02-01", At(2024, 2, 1), 2024, 2, 1, DayThursday},
      {"Monday 2024-01-29 is in February's week 1", At(2024, 1, 29), 2024, 2, 1, DayMonday},
      {"2024-12-30 is in January 2025", At(2024, 12, 30), 2025, 1, 1, DayMonday},
  };
  // The month and year come from the week's Thursday, so the decoded month can be the calendar
  // month before or after, as 2024-01-29 and 2024-12-30 show.
  for (const TMonthWeekCase& C : MonthWeeks) {
    SCOPED_TRACE(C.Name);
    int Y, M, W, D;
    DecodeDateMonthWeek(C.Value, Y, M, W, D);
    EXPECT_EQ(std::vector<int>({Y, M, W, D}), std::vector<int>({C.Year, C.Month, C.Week, C.Day}));
    EXPECT_EQ(WeekOfTheMonth(C.Value), C.Week);
    EXPECT_EQ(EncodeDateMonthWeek(C.Year, C.Month, C.Week, C.Day), C.Value);
  }

  // Fridays of March 2024: 1, 8, 15, 22, 29.
  EXPECT_EQ(EncodeDayOfWeekInMonth(2024, 3, 1, DayFriday), At(2024, 3, 1));
  // March 2024 has a fifth Friday, the 29th, but no fifth Monday, which the error table expects to
  // raise.
  EXPECT_EQ(EncodeDayOfWeekInMonth(2024, 3, 5, DayFriday), At(2024, 3, 29));
  EXPECT_EQ(EncodeDayOfWeekInMonth(2024, 3, 2, DayTuesday), At(2024, 3, 12));
  int Y, M, Nth, D;
  // The 08:00 time is ignored, and the 29th is the fifth Friday.
  DecodeDayOfWeekInMonth(At(2024, 3, 29, 8), Y, M, Nth, D);
  EXPECT_EQ(std::vector<int>({Y, M, Nth, D}), std::vector<int>({2024, 3, 5, DayFriday}));
  // The 12th is the second Tuesday of March 2024.
  EXPECT_EQ(NthDayOfWeek(At(2024, 3, 12)), 2);
}

TEST(DateTimeEncode, IsoWeeksRoundTripOverFourHundredYears) {
  // Weeks count up by one each Monday and restart at 1 in the week of January 4th.
  int PreviousWeek = 0, PreviousYear = 0;
  // 1900 to 2300 spans four hundred years, one full cycle of the Gregorian leap rule. The
  // decode-encode round trip runs for every day in it.
  for (int64_t Serial = static_cast<int64_t>(At(1900, 1, 1));
       Serial < static_cast<int64_t>(At(2300, 1, 1)); ++Serial) {
    TDateTime Value = static_cast<double>(Serial);
    int Y, W, D;
    DecodeDateWeek(Value, Y, W, D);
    if (EncodeDateWeek(Y, W, D) != Value) FAIL() << "serial " << Serial;
    // Only Mondays are compared with the week of the day before. PreviousYear 0 skips the first
    // day, which has nothing before it.
    if (D == DayMonday && PreviousYear != 0) {
      bool NextWeek = Y == PreviousYear && W == PreviousWeek + 1;
      // A new ISO year must begin at week 1 straight after the previous year's last week, whose
      // number (52 or 53) comes from WeeksInAYear.
      bool NextYear = Y == PreviousYear + 1 && W == 1 && PreviousWeek == WeeksInAYear(PreviousYear);
      if (!NextWeek && !NextYear) FAIL() << "week jumps at serial " << Serial;
    }
    PreviousWeek = W;
    PreviousYear = Y;
  }
}

// --- Calendar facts --------------------------------------------------------------------

TEST(DateTimeCalendar, LeapYearsMonthLengthsAndWeekCounts) {
  struct TYearCase {
    int Year;
    bool Leap;
    int Weeks;
  };
  // 53 weeks when January 1st is a Thursday, or a Wednesday in a leap year.
  const std::vector<TYearCase> Years = {
      {1, false, 52},   {4, true, 53},     {1900, false, 52}, {1992, true, 53},  {2000, true, 52},
      {2004, true, 53}, {2015, false, 53}, {2020, true, 53},  {2021, false, 52}, {2023, false, 52},
      {2024, true, 52}, {2026, false, 53}, {2032, true, 53},  {9999, false, 52},
  };
  // Each year is checked through the year-number functions and through a mid-June value, so both
  // kinds must agree.
  for (const TYearCase& C : Years) {
    SCOPED_TRACE(C.Year);
    EXPECT_EQ(IsLeapYear(C.Year), C.Leap);
    EXPECT_EQ(DaysInAYear(C.Year), C.Leap ? 366 : 365);
    EXPECT_EQ(DaysInAMonth(C.Year, 2), C.Leap ? 29 : 28);
    EXPECT_EQ(WeeksInAYear(C.Year), C.Weeks);
    TDateTime Mid = At(C.Year, 6, 15, 13);
    EXPECT_EQ(IsInLeapYear(Mid), C.Leap);
    EXPECT_EQ(DaysInYear(Mid), C.Leap ? 366 : 365);
    EXPECT_EQ(WeeksInYear(Mid), C.Weeks);
  }
  // Month lengths of 2023, a common year, so February has 28 days.
  const int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int Month = 1; Month <= 12; ++Month) {
    EXPECT_EQ(DaysInAMonth(2023, Month), Lengths[Month - 1]) << Month;
    EXPECT_EQ(DaysInMonth(At(2023, Month, 10)), Lengths[Month - 1]) << Month;
  }
  // The IsValid forms answer with a bool. They cover cases that raise in the encoder table above,
  // such as week 53 of 2021.
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_TRUE(IsValidTime(23, 59, 59, 999));
  EXPECT_FALSE(IsValidTime(24, 0, 0, 0));
  EXPECT_TRUE(IsValidDateDay(2024, 366));
  EXPECT_FALSE(IsValidDateDay(2023, 0));
  EXPECT_TRUE(IsValidDateWeek(2020, 53, 7));
  EXPECT_FALSE(IsValidDateWeek(2021, 53, 1));
  EXPECT_TRUE(IsValidDateMonthWeek(2024, 2, 5, 4));
  EXPECT_FALSE(IsValidDateMonthWeek(2024, 3, 5, 1));
}

// --- Fields ----------------------------------------------------------------------------

TEST(DateTimeFields, CountsFromTheStartOfEachPeriod) {
  // Tuesday 2024-03-05 13:45:30.250, the 65th day of a leap year.
  const TDateTime Value = At(2024, 3, 5, 13, 45, 30, 250);
  // Milliseconds since midnight: ((13*60+45)*60+30)*1000+250 = 49530250.
  const int64_t InDay = ((13 * 60 + 45) * 60 + 30) * 1000 + 250;
  const int64_t Day = 86400000;
  struct TCase {
    const char* Name;
    std::function<int64_t(TDateTime)> Field;
    int64_t Expected;
  };
  // The of-the-period counts are zero-based elapsed units. 64 whole days precede day 65 of the
  // year, 4 precede the 5th of the month, and one day (Monday) precedes Tuesday in the
  // Monday-first week. DayOfTheWeek counts Monday as 1, while DayOfWeek counts Sunday as 1.
  const std::vector<TCase> Cases = {
      {"YearOf", YearOf, 2024},
      {"MonthOf", MonthOf, 3},
      {"MonthOfTheYear", MonthOfTheYear, 3},
      {"DayOf", DayOf, 5},
      {"DayOfTheMonth", DayOfTheMonth, 5},
      {"DayOfTheYear", DayOfTheYear, 65},
      {"DayOfTheWeek (Monday first)", DayOfTheWeek, 2},
      {"DayOfWeek (Sunday first)", DayOfWeek, 3},
      {"WeekOf", WeekOf, 10},
      {"WeekOfTheMonth", [](TDateTime V) { return int64_t{WeekOfTheMonth(V)}; }, 1},
      {"HourOf", HourOf, 13},
      {"MinuteOf", MinuteOf, 45},
      {"SecondOf", SecondOf, 30},
      {"MilliSecondOf", MilliSecondOf, 250},
      {"HourOfTheYear", HourOfTheYear, 64 * 24 + 13},
      {"HourOfTheMonth", HourOfTheMonth, 4 * 24 + 13},
      {"HourOfTheWeek", HourOfTheWeek, 24 + 13},
      {"HourOfTheDay", HourOfTheDay, 13},
      {"MinuteOfTheYear", MinuteOfTheYear, (64 * 24 + 13) * 60 + 45},
      {"MinuteOfTheMonth", MinuteOfTheMonth, (4 * 24 + 13) * 60 + 45},
      {"MinuteOfTheWeek", MinuteOfTheWeek, (24 + 13) * 60 + 45},
      {"MinuteOfTheDay", MinuteOfTheDay, 13 * 60 + 45},
      {"MinuteOfTheHour", MinuteOfTheHour, 45},
      {"SecondOfTheYear", SecondOfTheYear, (64 * Day + InDay) / 1000},
      {"SecondOfTheMonth", SecondOfTheMonth, (4 * Day + InDay) / 1000},
      {"SecondOfTheWeek", SecondOfTheWeek, (Day + InDay) / 1000},
      {"SecondOfTheDay", SecondOfTheDay, InDay / 1000},
      {"SecondOfTheHour", SecondOfTheHour, 45 * 60 + 30},
      {"SecondOfTheMinute", SecondOfTheMinute, 30},
      {"MilliSecondOfTheYear", MilliSecondOfTheYear, 64 * Day + InDay},
      {"MilliSecondOfTheMonth", MilliSecondOfTheMonth, 4 * Day + InDay},
      {"MilliSecondOfTheWeek", MilliSecondOfTheWeek, Day + InDay},
      {"MilliSecondOfTheDay", MilliSecondOfTheDay, InDay},
      {"MilliSecondOfTheHour", MilliSecondOfTheHour, (45 * 60 + 30) * 1000 + 250},
      {"MilliSecondOfTheMinute", MilliSecondOfTheMinute, 30250},
      {"MilliSecondOfTheSecond", MilliSecondOfTheSecond, 250},
  };
  // Each accessor runs through std::function, so the name printed on failure identifies the row.
  for (const TCase& C : Cases) EXPECT_EQ(C.Field(Value), C.Expected) << C.Name;

  // The last millisecond of a leap year.
  EXPECT_EQ(MilliSecondOfTheYear(At(2024, 12, 31, 23, 59, 59, 999)), 366 * Day - 1);
  // Sunday 2024-03-10 is the last day of its Monday-first week: six whole days plus 23 hours.
  EXPECT_EQ(HourOfTheWeek(At(2024, 3, 10, 23)), 6 * 24 + 23);
}

TEST(DateTimeFields, DaysOfTheWeekOnBothCounts) {
  struct TCase {
    TDateTime Value;
    int SundayFirst, MondayFirst;
  };
  // Serial 0 is a Saturday, which is 7 when counting from Sunday. -1.25 is the Friday before it,
  // whatever its 06:00 time.
  const std::vector<TCase> Cases = {
      {0.0, 7, DaySaturday},           {1.0, 1, DaySunday},
      {-1.25, 6, DayFriday},           {At(1, 1, 1), 2, DayMonday},
      {At(2024, 3, 5), 3, DayTuesday}, {At(9999, 12, 31, 23), 6, DayFriday},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Describe(C.Value));
    EXPECT_EQ(DayOfWeek(C.Value), C.SundayFirst);
    EXPECT_EQ(DayOfTheWeek(C.Value), C.MondayFirst);
    int Y, M, D, Dow;
    // DecodeDateFully is expected to report the Sunday-first count.
    DecodeDateFully(C.Value, Y, M, D, Dow);
    EXPECT_EQ(Dow, C.SundayFirst);
  }
  // Noon itself counts as PM, while the last millisecond before it is AM.
  EXPECT_TRUE(IsPM(At(2024, 3, 5, 12)));
  EXPECT_FALSE(IsPM(At(2024, 3, 5, 11, 59, 59, 999)));
  // -1.25 is 06:00 on 1899-12-29, so it is AM.
  EXPECT_TRUE(IsAM(-1.25));
}

TEST(DateTimeFields, DateOfAndTimeOfSplitAValue) {
  // The split follows the sign-magnitude reading. -1.25 gives date -1 and time 0.25, not the floor
  // -2 and 0.75, and -0.5 gives date 0 with time 0.5.
  EXPECT_EQ(DateOf(45356.75), 45356.0);
  EXPECT_EQ(TimeOf(45356.75), 0.75);
  EXPECT_EQ(DateOf(-1.25), -1.0);
  EXPECT_EQ(TimeOf(-1.25), 0.25);
  EXPECT_EQ(DateOf(-0.5), 0.0);
  EXPECT_EQ(TimeOf(-0.5), 0.5);
}

// --- Periods ---------------------------------------------------------------------------

struct TPeriodCase {
  const char* Name;
  TDateTime Actual;
  TDateTime Expected;
};

// Compares within half a millisecond and prints both moments as calendar text, which is easier to
// read than serials.
void ExpectPeriods(const std::vector<TPeriodCase>& Cases) {
  for (const TPeriodCase& C : Cases)
    EXPECT_NEAR(C.Actual, C.Expected, MSecTolerance)
        << C.Name << ": " << Describe(C.Actual) << " instead of " << Describe(C.Expected);
}

TEST(DateTimePeriods, StartAndEndOfThePeriodHoldingAValue) {
  const TDateTime Tuesday = At(2024, 3, 5, 13, 45, 30, 250);
  const TDateTime LeapFebruary = At(2024, 2, 10, 8);
  // Friday 1899-12-29 06:00: its week runs from Monday the 25th to Sunday the 31st.
  const TDateTime BeforeEpoch = -1.25;
  // End values are the last millisecond of the period. Before the epoch, a day starts at its
  // whole-day serial, -1 for 1899-12-29, not at the floor of -1.25.
  ExpectPeriods({
      {"StartOfTheYear", StartOfTheYear(Tuesday), At(2024, 1, 1)},
      {"EndOfTheYear", EndOfTheYear(Tuesday), At(2024, 12, 31, 23, 59, 59, 999)},
      {"StartOfTheMonth", StartOfTheMonth(Tuesday), At(2024, 3, 1)},
      {"EndOfTheMonth", EndOfTheMonth(Tuesday), At(2024, 3, 31, 23, 59, 59, 999)},
      {"EndOfTheMonth, leap February", EndOfTheMonth(LeapFebruary),
       At(2024, 2, 29, 23, 59, 59, 999)},
      {"StartOfTheWeek", StartOfTheWeek(Tuesday), At(2024, 3, 4)},
      {"EndOfTheWeek", EndOfTheWeek(Tuesday), At(2024, 3, 10, 23, 59, 59, 999)},
      {"StartOfTheWeek on a Sunday", StartOfTheWeek(At(2024, 3, 10, 12)), At(2024, 3, 4)},
      {"StartOfTheDay", StartOfTheDay(Tuesday), At(2024, 3, 5)},
      {"EndOfTheDay", EndOfTheDay(Tuesday), At(2024, 3, 5, 23, 59, 59, 999)},
      {"StartOfTheDay before the epoch", StartOfTheDay(BeforeEpoch), -1.0},
      {"EndOfTheDay before the epoch", EndOfTheDay(BeforeEpoch), At(1899, 12, 29, 23, 59, 59, 999)},
      {"StartOfTheWeek before the epoch", StartOfTheWeek(BeforeEpoch), At(1899, 12, 25)},
      {"EndOfTheWeek across the epoch", EndOfTheWeek(BeforeEpoch),
       At(1899, 12, 31, 23, 59, 59, 999)},
      {"StartOfTheYear before the epoch", StartOfTheYear(BeforeEpoch), At(1899, 1, 1)},
  });
  // The week holding Friday 9999-12-31 would end on 10000-01-02, outside the range, so its end
  // cannot be encoded.
  ExpectConvertError([] { EndOfTheWeek(At(9999, 12, 31)); }, "Invalid argument to date encode");
}

TEST(DateTimePeriods, StartAndEndBuiltFromNumbers) {
  // StartOfAWeek starts on Monday unless a day is given. 2020 has 53 weeks, and its last week ends
  // on 2021-01-03.
  ExpectPeriods({
      {"StartOfAYear", StartOfAYear(2024), At(2024, 1, 1)},
      {"EndOfAYear", EndOfAYear(2024), At(2024, 12, 31, 23, 59, 59, 999)},
      {"StartOfAMonth", StartOfAMonth(2024, 2), At(2024, 2, 1)},
      {"EndOfAMonth, leap", EndOfAMonth(2024, 2), At(2024, 2, 29, 23, 59, 59, 999)},
      {"EndOfAMonth", EndOfAMonth(2023, 2), At(2023, 2, 28, 23, 59, 59, 999)},
      {"StartOfAWeek", StartOfAWeek(2020, 53), At(2020, 12, 28)},
      {"StartOfAWeek, Wednesday", StartOfAWeek(2020, 53, DayWednesday), At(2020, 12, 30)},
      {"EndOfAWeek", EndOfAWeek(2020, 53), At(2021, 1, 3, 23, 59, 59, 999)},
      {"StartOfADay, day of year", StartOfADay(2024, 65), At(2024, 3, 5)},
      {"StartOfADay, date", StartOfADay(2024, 3, 5), At(2024, 3, 5)},
      {"EndOfADay, day of year", EndOfADay(2024, 65), At(2024, 3, 5, 23, 59, 59, 999)},
      {"EndOfADay, date", EndOfADay(2024, 3, 5), At(2024, 3, 5, 23, 59, 59, 999)},
  });
  ExpectConvertError([] { StartOfAMonth(2024, 13); }, "Invalid argument to date encode");
  ExpectConvertError([] { EndOfAYear(10000); }, "Invalid argument to date encode");
  // 2021 has no week 53, and the message names the triplet with day 1, the day used when none is
  // given.
  ExpectConvertError([] { StartOfAWeek(2021, 53); },
                     "(2021, 53, 1) is not a valid DateWeek triplet");
  ExpectConvertError([] { EndOfADay(2023, 366); }, "(2023, 366) is not a valid DateDay pair");
}

// --- Increments ------------------------------------------------------------------------

TEST(DateTimeIncrements, CalendarAndClockSteps) {
  // Month steps clamp the day to the length of the target month and keep the time, and IncYear(v)
  // matches IncMonth(v, 12). IncDay on a negative serial moves in calendar time: -1.25 plus two
  // days is 12-31 06:00, whereas plain addition would give 0.75, day 0 at 18:00.
  ExpectPeriods({
      {"Jan 31 + 1 month in 2023", IncMonth(At(2023, 1, 31, 10, 30)), At(2023, 2, 28, 10, 30)},
      {"Jan 31 + 1 month in 2024", IncMonth(At(2024, 1, 31)), At(2024, 2, 29)},
      {"Mar 31 - 1 month", IncMonth(At(2024, 3, 31), -1), At(2024, 2, 29)},
      {"Jan 31 + 13 months", IncMonth(At(2024, 1, 31, 8), 13), At(2025, 2, 28, 8)},
      {"Jan 15 - 1 month", IncMonth(At(2024, 1, 15), -1), At(2023, 12, 15)},
      {"Jan 15 - 25 months", IncMonth(At(2024, 1, 15), -25), At(2021, 12, 15)},
      {"Feb 29 + 1 year", IncYear(At(2024, 2, 29, 12)), At(2025, 2, 28, 12)},
      {"Feb 29 + 4 years", IncYear(At(2024, 2, 29)), IncMonth(At(2024, 2, 29), 12)},
      {"Feb 29 + 4 years keeps the day", IncYear(At(2024, 2, 29), 4), At(2028, 2, 29)},
      {"IncMonth before the epoch keeps the time", IncMonth(-1.25, -1), At(1899, 11, 29, 6)},
      {"IncWeek", IncWeek(At(2024, 2, 26, 7), 1), At(2024, 3, 4, 7)},
      {"IncDay across the epoch", IncDay(-1.25, 2), At(1899, 12, 31, 6)},
      {"IncDay backwards across the epoch", IncDay(0.25, -1), -1.25},
      {"IncHour backwards across the epoch", IncHour(0.25, -12), At(1899, 12, 29, 18)},
      {"IncHour", IncHour(At(2024, 3, 5, 23), 2), At(2024, 3, 6, 1)},
      {"IncMinute", IncMinute(At(2024, 3, 5, 23, 59), 1), At(2024, 3, 6)},
      {"IncSecond", IncSecond(At(2024, 3, 5), -1), At(2024, 3, 4, 23, 59, 59)},
      {"IncMilliSecond", IncMilliSecond(At(2024, 3, 5, 23, 59, 59, 999)), At(2024, 3, 6)},
      {"to the first millisecond", IncMilliSecond(At(1, 1, 1, 0, 0, 0, 1), -1), MinDateTime},
      {"to the last millisecond", IncMilliSecond(At(9999, 12, 31, 23, 59, 59, 998)), MaxDateTime},
  });
  const std::string Error = "Invalid argument to date encode";
  // Step counts at the int64 limit must be rejected rather than wrap around into a valid date.
  const int64_t Huge = std::numeric_limits<int64_t>::max();
  ExpectConvertError([] { IncYear(At(9999, 12, 1)); }, Error);
  ExpectConvertError([] { IncMonth(At(1, 1, 31), -1); }, Error);
  ExpectConvertError([&] { IncMonth(At(2024, 1, 1), Huge); }, Error);
  ExpectConvertError([&] { IncYear(At(2024, 1, 1), Huge); }, Error);
  ExpectConvertError([&] { IncMilliSecond(At(2024, 1, 1), Huge); }, Error);
  ExpectConvertError([&] { IncHour(At(2024, 1, 1), -Huge); }, Error);
  // MaxDateTime and MinDateTime are the last and first milliseconds of the range, so any step
  // beyond either raises.
  ExpectConvertError([] { IncDay(MaxDateTime); }, Error);
  ExpectConvertError([] { IncMilliSecond(MinDateTime, -1); }, Error);
}

// --- Differences -----------------------------------------------------------------------

TEST(DateTimeDifferences, WholeUnitsBetweenTwoMoments) {
  // Whole units are counted down to an integer. Years use 365.25 days and months 30.4375 days
  // (365.25 / 12), so 365 days give no year and 29 days no month.
  struct TCase {
    const char* Name;
    TDateTime A, B;
    int64_t Years, Months, Weeks, Days, Hours, Minutes, Seconds, MilliSeconds;
  };
  // The whole-range row gives the largest counts. Its 315537897599999 milliseconds need the 64-bit
  // fields.
  const std::vector<TCase> Cases = {
      // 365 days are less than 365.25: no whole year; 366 days are one.
      {"2023, 365 days", At(2023, 1, 1), At(2024, 1, 1), 0, 11, 52, 365, 8760, 525600, 31536000,
       31536000000},
      {"2024, 366 days", At(2024, 1, 1), At(2025, 1, 1), 1, 12, 52, 366, 8784, 527040, 31622400,
       31622400000},
      // 29 days are less than 30.4375: no whole month.
      {"February 2024", At(2024, 2, 1), At(2024, 3, 1), 0, 0, 4, 29, 696, 41760, 2505600,
       2505600000},
      {"four years, one leap day", At(2023, 3, 1), At(2027, 3, 1), 4, 48, 208, 1461, 35064, 2103840,
       126230400, 126230400000},
      {"a millisecond short of 3 hours", At(2024, 3, 5, 10), At(2024, 3, 5, 12, 59, 59, 999), 0, 0,
       0, 0, 2, 179, 10799, 10799999},
      {"exactly 3 hours", EncodeTime(10, 0, 0, 0), EncodeTime(13, 0, 0, 0), 0, 0, 0, 0, 3, 180,
       10800, 10800000},
      // 1899-12-29 06:00 to 1899-12-30 06:00 is one day, though the serials differ by 1.5.
      {"across the epoch", -1.25, 0.25, 0, 0, 0, 1, 24, 1440, 86400, 86400000},
      {"-0.5 and 0.5 are the same moment", -0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0},
      {"the whole range", MinDateTime, MaxDateTime, 9998, 119985, 521722, 3652058, 87649415,
       5258964959, 315537897599, 315537897599999},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case runs in both orders, because the differences are magnitudes and must not depend on
    // which moment comes first.
    for (int Swap = 0; Swap < 2; ++Swap) {
      TDateTime A = Swap ? C.B : C.A;
      TDateTime B = Swap ? C.A : C.B;
      EXPECT_EQ(YearsBetween(A, B), C.Years);
      EXPECT_EQ(MonthsBetween(A, B), C.Months);
      EXPECT_EQ(WeeksBetween(A, B), C.Weeks);
      EXPECT_EQ(DaysBetween(A, B), C.Days);
      EXPECT_EQ(HoursBetween(A, B), C.Hours);
      EXPECT_EQ(MinutesBetween(A, B), C.Minutes);
      EXPECT_EQ(SecondsBetween(A, B), C.Seconds);
      EXPECT_EQ(MilliSecondsBetween(A, B), C.MilliSeconds);
    }
  }
}

TEST(DateTimeDifferences, FractionalSpansAndWithinPast) {
  const TDateTime A = At(2024, 3, 5);
  const TDateTime B = At(2024, 3, 6, 12);  // A day and a half later.
  struct TCase {
    const char* Name;
    double Actual, Expected;
  };
  // The spans are fractional and use the same 365.25 and 30.4375 divisors. DaySpan(-1.25, 0.5)
  // runs from 12-29 06:00 to 12-30 noon, 30 hours or 1.25 days.
  const std::vector<TCase> Cases = {
      {"YearSpan", YearSpan(B, A), 1.5 / 365.25},
      {"MonthSpan", MonthSpan(B, A), 1.5 / 30.4375},
      {"WeekSpan", WeekSpan(B, A), 1.5 / 7},
      {"DaySpan", DaySpan(B, A), 1.5},
      {"HourSpan", HourSpan(B, A), 36},
      {"MinuteSpan", MinuteSpan(B, A), 2160},
      {"SecondSpan", SecondSpan(B, A), 129600},
      {"MilliSecondSpan", MilliSecondSpan(B, A), 129600000},
      {"DaySpan across the epoch", DaySpan(-1.25, 0.5), 1.25},
      {"YearSpan of 1461 days", YearSpan(At(2023, 3, 1), At(2027, 3, 1)), 4},
  };
  for (const TCase& C : Cases) EXPECT_DOUBLE_EQ(C.Actual, C.Expected) << C.Name;

  // WithinPast holds when the whole-unit difference is at most the limit. 1.5 days contain one
  // whole day, so they are within 1 but not within 0. Jan 1 to Mar 2, 2024 is 61 days, about 2.004
  // months, so not within 1.
  EXPECT_TRUE(WithinPastDays(B, A, 1));
  EXPECT_FALSE(WithinPastDays(B, A, 0));
  EXPECT_TRUE(WithinPastHours(A, B, 36));
  EXPECT_FALSE(WithinPastHours(A, B, 35));
  EXPECT_TRUE(WithinPastMinutes(A, B, 2160));
  EXPECT_FALSE(WithinPastSeconds(A, B, 129599));
  EXPECT_TRUE(WithinPastMilliSeconds(A, B, 129600000));
  EXPECT_TRUE(WithinPastWeeks(A, B, 0));
  EXPECT_TRUE(WithinPastMonths(At(2024, 1, 1), At(2024, 3, 1), 1));
  EXPECT_FALSE(WithinPastMonths(At(2024, 1, 1), At(2024, 3, 2), 1));
  EXPECT_FALSE(WithinPastYears(At(2024, 1, 1), At(2025, 1, 1), 0));
  EXPECT_TRUE(WithinPastYears(At(2023, 1, 1), At(2024, 1, 1), 0));
}

// --- Comparison ------------------------------------------------------------------------

TEST(DateTimeCompare, DatePartTimePartAndBoth) {
  // One millisecond in days. The tenth-of-a-millisecond row expects values closer than that to
  // compare equal.
  const double OneMSec = 1.0 / 86400000.0;
  struct TCase {
    const char* Name;
    TDateTime A, B;
    int Both, DateOnly, TimeOnly;
  };
  // CompareDate and CompareTime each look at one part. -1.25 and 0.25 share the time 06:00 but
  // differ in date. -1.75 and -1.25 share 1899-12-29, with 18:00 after 06:00.
  const std::vector<TCase> Cases = {
      {"equal", 45356.5, 45356.5, 0, 0, 0},
      {"a millisecond apart", 45356.5, 45356.5 + OneMSec, -1, 0, -1},
      {"a tenth of a millisecond apart", 45356.5, 45356.5 + OneMSec / 10, 0, 0, 0},
      {"later day, earlier time", 45357.25, 45356.5, 1, 1, -1},
      {"-0.5 and 0.5 are one moment", -0.5, 0.5, 0, 0, 0},
      {"06:00 on 1899-12-29 and on 12-30", -1.25, 0.25, -1, -1, 0},
      {"18:00 and 06:00 on 1899-12-29", -1.75, -1.25, 1, 0, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(CompareDateTime(C.A, C.B), C.Both);
    EXPECT_EQ(CompareDate(C.A, C.B), C.DateOnly);
    EXPECT_EQ(CompareTime(C.A, C.B), C.TimeOnly);
    EXPECT_EQ(CompareDateTime(C.B, C.A), -C.Both);
    EXPECT_EQ(SameDateTime(C.A, C.B), C.Both == 0);
    EXPECT_EQ(SameDate(C.A, C.B), C.DateOnly == 0);
    EXPECT_EQ(IsSameDay(C.A, C.B), C.DateOnly == 0);
    EXPECT_EQ(SameTime(C.A, C.B), C.TimeOnly == 0);
  }
}

// --- Recoding --------------------------------------------------------------------------

TEST(DateTimeRecode, ReplacesNamedFieldsOnly) {
  // February 29, 2024 is chosen so that replacing the year with a common year fails.
  const TDateTime Value = At(2024, 2, 29, 10, 20, 30, 400);
  const int64_t Keep = RecodeLeaveFieldAsIs;
  ExpectPeriods({
      {"RecodeYear", RecodeYear(Value, 2028), At(2028, 2, 29, 10, 20, 30, 400)},
      {"RecodeMonth", RecodeMonth(Value, 1), At(2024, 1, 29, 10, 20, 30, 400)},
      {"RecodeDay", RecodeDay(Value, 1), At(2024, 2, 1, 10, 20, 30, 400)},
      {"RecodeHour", RecodeHour(Value, 0), At(2024, 2, 29, 0, 20, 30, 400)},
      {"RecodeMinute", RecodeMinute(Value, 59), At(2024, 2, 29, 10, 59, 30, 400)},
      {"RecodeSecond", RecodeSecond(Value, 0), At(2024, 2, 29, 10, 20, 0, 400)},
      {"RecodeMilliSecond", RecodeMilliSecond(Value, 999), At(2024, 2, 29, 10, 20, 30, 999)},
      {"RecodeDate", RecodeDate(Value, 2020, 1, 2), At(2020, 1, 2, 10, 20, 30, 400)},
      {"RecodeTime", RecodeTime(Value, 1, 2, 3, 4), At(2024, 2, 29, 1, 2, 3, 4)},
      {"RecodeDateTime, some kept", RecodeDateTime(Value, Keep, 3, Keep, 23, Keep, Keep, 0),
       At(2024, 3, 29, 23, 20, 30)},
      {"RecodeDay before the epoch", RecodeDay(-1.25, 1), At(1899, 12, 1, 6)},
  });
  // The error quotes the fields after replacement as year/month/day
  // hour:minute:second.millisecond, including negative and out-of-range ones.
  ExpectConvertError([&] { RecodeYear(Value, 2023); },
                     "'2023/2/29 10:20:30.400' is not a valid date and time");
  ExpectConvertError([&] { RecodeHour(Value, 24); },
                     "'2024/2/29 24:20:30.400' is not a valid date and time");
  ExpectConvertError([&] { RecodeMonth(Value, -1); },
                     "'2024/-1/29 10:20:30.400' is not a valid date and time");
  TDateTime Result = 0;
  // TryRecodeDateTime returns false both for an impossible result and for an invalid starting
  // value. With every field kept, it gives back the same moment.
  EXPECT_FALSE(TryRecodeDateTime(Value, 2023, Keep, Keep, Keep, Keep, Keep, Keep, Result));
  EXPECT_FALSE(TryRecodeDateTime(std::nan(""), 2023, Keep, Keep, Keep, Keep, Keep, Keep, Result));
  EXPECT_TRUE(TryRecodeDateTime(Value, Keep, Keep, Keep, Keep, Keep, Keep, Keep, Result));
  EXPECT_NEAR(Result, Value, MSecTolerance);
}

TEST(DateTimeMilliseconds, TheLineStartsAtTheFirstDay) {
  EXPECT_EQ(DateTimeToMilliseconds(MinDateTime), 0);
  // The count starts at 0001-01-01 00:00. Day -1 lies 693592 whole days after it, and 06:00 adds
  // 21600000 ms.
  EXPECT_EQ(DateTimeToMilliseconds(-1.25), (693593 - 1) * 86400000LL + 21600000);
  EXPECT_EQ(MillisecondsToDateTime(DateTimeToMilliseconds(-1.25)), -1.25);
  EXPECT_EQ(MillisecondsToDateTime(DateTimeToMilliseconds(MaxDateTime)), MaxDateTime);
  // A negative count lies before the first day and raises.
  ExpectConvertError([] { MillisecondsToDateTime(-1); }, "Invalid argument to date encode");
}

// --- The clock -------------------------------------------------------------------------

TEST(DateTimeClock, ReadsTheLocalClock) {
  // Before is read first, so the local time built from it is never later than Now, and the
  // 5-second margin covers the gap.
  time_t Before = time(nullptr);
  TDateTime Value = Now();
  tm Local{};
  localtime_r(&Before, &Local);
  // tm_year counts from 1900 and tm_mon from 0. tm_sec may be 60 during a leap second, which
  // EncodeTime rejects, so it is capped at 59.
  TDateTime Expected = At(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                          Local.tm_min, std::min(Local.tm_sec, 59));
  EXPECT_LT(SecondsBetween(Value, Expected), 5) << Describe(Value) << " " << Describe(Expected);

  // Read around the others so that a midnight between the calls shows as one day at most.
  TDateTime First = Now();
  TDateTime Today_ = Today();
  TDateTime DateValue = Date();
  TDateTime TimeValue = Time();
  TDateTime YesterdayValue = Yesterday();
  TDateTime TomorrowValue = Tomorrow();
  int Year = CurrentYear();
  TDateTime Last = Now();
  // Today must lie between the dates of the first and last readings and carry no time.
  EXPECT_GE(Today_, DateOf(First));
  EXPECT_LE(Today_, DateOf(Last));
  EXPECT_EQ(Today_, std::trunc(Today_));
  // Date, Yesterday and Tomorrow may differ by one day from Today if midnight passes between the
  // calls.
  EXPECT_LE(DaysBetween(DateValue, Today_), 1);
  EXPECT_GE(TimeValue, 0.0);
  EXPECT_LT(TimeValue, 1.0);
  EXPECT_LE(DaysBetween(YesterdayValue, IncDay(Today_, -1)), 1);
  EXPECT_LE(DaysBetween(TomorrowValue, IncDay(Today_, 1)), 1);
  EXPECT_TRUE(Year == YearOf(First) || Year == YearOf(Last));
  // Midnight may pass between the calls, so the day before also counts as a match. Three days
  // ahead is expected never to be today.
  EXPECT_TRUE(IsToday(Now()) || IsToday(IncDay(Now(), -1)));
  EXPECT_FALSE(IsToday(IncDay(Now(), 3)));
}

}  // namespace
