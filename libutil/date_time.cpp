// Calendar arithmetic on date-time values. Everything works on a split form, a day index
// (0 = 1899-12-30) and the milliseconds of that day, so that values before 1899-12-30, whose
// fraction counts forward from the start of their day, come out right.
#include "libutil/date_time.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>

#include "platform/exceptions.h"

namespace {

// The date message is used by all the range failures of date arithmetic; the time message is used
// only by EncodeTime.
const char* const SDateEncodeError = "Invalid argument to date encode";
const char* const STimeEncodeError = "Invalid argument to time encode";

// 1899-12-30 counted in days from 0001-01-01.
constexpr int64_t DayNumberOfEpoch = 693593;
// MinDay is the day index of 0001-01-01 and MaxDay that of 9999-12-31, so valid day indexes are
// MinDay..MaxDay.
constexpr int64_t MinDay = -DayNumberOfEpoch;
constexpr int64_t MaxDay = 2958465;
// The last millisecond of 9999-12-31 on the line of milliseconds since 0001-01-01.
constexpr int64_t MaxLine = (MaxDay - MinDay + 1) * MSecsPerDay - 1;

// Row 0 is for common years and row 1 for leap years, chosen by IsLeapYear's bool. Entry m holds
// the days before month m + 1, and entry 12 is the length of the year.
constexpr int CumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Rounds toward minus infinity: FloorDiv(-1, 4) is -1, not 0. Years at or below 0 and negative
// line values need this.
int64_t FloorDiv(int64_t A, int64_t B) {
  int64_t Q = A / B;
  if (A % B != 0 && ((A < 0) != (B < 0))) --Q;
  return Q;
}

// Never negative for a positive B: FloorMod(-1, 7) is 6.
int64_t FloorMod(int64_t A, int64_t B) {
  return A - FloorDiv(A, B) * B;
}

bool InRange(int64_t Value, int64_t Low, int64_t High) {
  return Value >= Low && Value <= High;
}

bool ValidYear(int64_t Year) {
  return InRange(Year, 1, 9999);
}

// Month must be 1 to 12, because it indexes the table; February gives 60 - 31 = 29 in a leap year.
int MonthLength(int64_t Year, int64_t Month) {
  const int* Cum = CumulativeDays[IsLeapYear(Year)];
  return Cum[Month] - Cum[Month - 1];
}

// Days before January 1st of Year, counted from 0001-01-01 (proleptic Gregorian calendar).
int64_t DaysBeforeYear(int64_t Year) {
  // Year 1 gives 0, year 2 gives 365, and year 5 gives 4 * 365 + 1 = 1461 because year 4 is a leap
  // year. FloorDiv keeps the count right for years at or below 0.
  int64_t Past = Year - 1;
  return Past * 365 + FloorDiv(Past, 4) - FloorDiv(Past, 100) + FloorDiv(Past, 400);
}

// Day index of a date whose month and day are valid; the year may lie a little outside
// 1..9999 for the neighbours of the range's ends.
int64_t DayIndex(int64_t Year, int64_t Month, int64_t Day) {
  // Subtracting DayNumberOfEpoch turns the count from 0001-01-01 into an index from 1899-12-30,
  // which gives 0 for that day and 2 for 1900-01-01.
  return DaysBeforeYear(Year) + CumulativeDays[IsLeapYear(Year)][Month - 1] + Day - 1 -
         DayNumberOfEpoch;
}

struct TCivil {
  int64_t Year;
  int Month;
  int Day;
  // The 1-based day within the year: 1 for January 1st, up to 365 or 366.
  int DayOfYear;
};

TCivil CivilOf(int64_t DayIdx) {
  // Number counts days from 0001-01-01. The loops correct the estimated year until January 1st of
  // Year is at or before Number and that of Year + 1 is after it.
  int64_t Number = DayIdx + DayNumberOfEpoch;
  // 146097 days make 400 years; the estimate is off by at most one year.
  int64_t Year = FloorDiv(Number * 400, 146097) + 1;
  while (DaysBeforeYear(Year) > Number) --Year;
  while (DaysBeforeYear(Year + 1) <= Number) ++Year;
  // Ordinal is 0-based. For Number 59 in the common year 1, Ordinal 59 passes Cum[2] = 59 but not
  // Cum[3] = 90, so the month is 3 and the day is 59 - 59 + 1 = 1, which is March 1st.
  int Ordinal = static_cast<int>(Number - DaysBeforeYear(Year));
  const int* Cum = CumulativeDays[IsLeapYear(Year)];
  int Month = 1;
  while (Ordinal >= Cum[Month]) ++Month;
  return {Year, Month, Ordinal - Cum[Month - 1] + 1, Ordinal + 1};
}

int IsoDayOf(int64_t DayIdx) {
  // ISO numbering from Monday = 1 to Sunday = 7. Day 0 gives 6, a Saturday.
  return static_cast<int>(FloorMod(DayIdx + 5, 7)) + 1;
}
int SundayFirstDayOf(int64_t DayIdx) {
  // Numbering from Sunday = 1 to Saturday = 7, so day 0 gives 7.
  return static_cast<int>(FloorMod(DayIdx + 6, 7)) + 1;
}

// The Thursday of the Monday-to-Sunday week holding the day decides its ISO year and month.
int64_t ThursdayOfWeek(int64_t DayIdx) {
  // Day - IsoDayOf(Day) is the Sunday before the week's Monday, so adding DayThursday in ISO
  // numbering lands on the week's Thursday.
  return DayIdx - IsoDayOf(DayIdx) + DayThursday;
}

// Year receives the ISO year, which can differ from the calendar year. 2024-12-30 has its Thursday
// on 2025-01-02, so it is week 1 of 2025; 2021-01-01 has its Thursday on 2020-12-31, so it is week
// 53 of 2020.
int IsoWeekOf(int64_t DayIdx, int& Year) {
  int64_t Thursday = ThursdayOfWeek(DayIdx);
  int64_t ThursdayYear = CivilOf(Thursday).Year;
  Year = static_cast<int>(ThursdayYear);
  return static_cast<int>((Thursday - DayIndex(ThursdayYear, 1, 1)) / 7 + 1);
}

int64_t MondayOfIsoWeek1(int64_t Year) {
  // January 4th lies in ISO week 1 of every year, so the Monday of its week starts week 1,
  // possibly in late December.
  int64_t January4 = DayIndex(Year, 1, 4);
  return January4 - (IsoDayOf(January4) - 1);
}

int64_t FirstThursdayOfMonth(int64_t Year, int64_t Month) {
  int64_t First = DayIndex(Year, Month, 1);
  // FloorMod keeps the step between 0 and 6, so a month that starts on a Thursday returns its 1st.
  return First + FloorMod(DayThursday - IsoDayOf(First), 7);
}

struct TMoment {
  int64_t Day;   // Day index, 0 = 1899-12-30.
  int64_t MSec;  // Milliseconds into that day.
};

// Splits a double into a day index and the milliseconds of that day, rounding to the nearest
// millisecond. Infinities, NaN and whole days outside MinDay..MaxDay fail.
bool TrySplit(TDateTime Value, TMoment& Moment) {
  if (!std::isfinite(Value)) return false;
  double IntPart = 0;
  double FracPart = std::modf(Value, &IntPart);
  if (IntPart < static_cast<double>(MinDay) || IntPart > static_cast<double>(MaxDay)) return false;
  Moment.Day = static_cast<int64_t>(IntPart);
  // The fraction's magnitude is the time for negative values too: -1.25 gives day -1 (1899-12-29)
  // at 06:00.
  Moment.MSec = std::llround(std::fabs(FracPart) * static_cast<double>(MSecsPerDay));
  // A time a hair before midnight rounds up to the next day's 00:00:00.000.
  if (Moment.MSec >= MSecsPerDay) {
    Moment.MSec -= MSecsPerDay;
    // For a negative value this still moves forward in time: -1.9999999999 rounds to day 0 at
    // 00:00.
    ++Moment.Day;
    if (Moment.Day > MaxDay) return false;
  }
  return true;
}

[[noreturn]] void RaiseInvalidValue(TDateTime Value) {
  char Buffer[64];
  // to_chars writes the shortest text that reads back as the same double.
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  throw EConvertError("'" + std::string(Buffer, Result.ptr) + "' is not a valid date and time");
}

TMoment Split(TDateTime Value) {
  TMoment Moment{};
  if (!TrySplit(Value, Moment)) RaiseInvalidValue(Value);
  return Moment;
}

TDateTime Join(int64_t Day, int64_t MSec) {
  // The inverse of Split: for a negative day the time is subtracted, so day -1 with 6 hours gives
  // -1.25.
  double Time = static_cast<double>(MSec) / static_cast<double>(MSecsPerDay);
  double DayPart = static_cast<double>(Day);
  return Day >= 0 ? DayPart + Time : DayPart - Time;
}

// Join for results computed from a valid value that may have left the range.
TDateTime JoinChecked(int64_t Day, int64_t MSec) {
  // Raises instead of building a double outside MinDay..MaxDay.
  if (!InRange(Day, MinDay, MaxDay)) throw EConvertError(SDateEncodeError);
  return Join(Day, MSec);
}

int64_t ToLine(const TMoment& Moment) {
  // Milliseconds since 0001-01-01 00:00:00.000, which grow with time even where the doubles do
  // not: -1.75 (1899-12-29 18:00) is below -1.25 (06:00 that day) as a double, but above it on the
  // line.
  return (Moment.Day - MinDay) * MSecsPerDay + Moment.MSec;
}

TMoment FromLine(int64_t Line) {
  return {FloorDiv(Line, MSecsPerDay) + MinDay, FloorMod(Line, MSecsPerDay)};
}

int64_t TimeMSec(int64_t Hour, int64_t Minute, int64_t Second, int64_t MilliSecond) {
  return Hour * MSecsPerHour + Minute * MSecsPerMin + Second * MSecsPerSec + MilliSecond;
}

// Moves a value along the time line by Count units of UnitMSec milliseconds.
TDateTime AddToLine(TDateTime Value, int64_t Count, int64_t UnitMSec) {
  int64_t Line = ToLine(Split(Value));
  int64_t Delta = 0;
  // Fails both when the product or sum overflows int64 and when the result falls outside
  // 0001-01-01 to the last millisecond of 9999-12-31.
  if (__builtin_mul_overflow(Count, UnitMSec, &Delta) ||
      __builtin_add_overflow(Line, Delta, &Line) || !InRange(Line, 0, MaxLine))
    throw EConvertError(SDateEncodeError);
  TMoment Moment = FromLine(Line);
  return Join(Moment.Day, Moment.MSec);
}

// The absolute difference in milliseconds, so the order of the arguments does not matter.
int64_t Distance(TDateTime ANow, TDateTime AThen) {
  int64_t Now = ToLine(Split(ANow));
  int64_t Then = ToLine(Split(AThen));
  return Now > Then ? Now - Then : Then - Now;
}

int Sign(int64_t Difference) {
  return Difference < 0 ? -1 : (Difference > 0 ? 1 : 0);
}

// Milliseconds since the start of the year, month or week holding the value.
int64_t MSecOfTheYear(TDateTime Value) {
  // The year, month and week counts start at January 1st, the 1st of the month and Monday, each at
  // 00:00.
  TMoment Moment = Split(Value);
  return (CivilOf(Moment.Day).DayOfYear - 1) * MSecsPerDay + Moment.MSec;
}

int64_t MSecOfTheMonth(TDateTime Value) {
  TMoment Moment = Split(Value);
  return (CivilOf(Moment.Day).Day - 1) * MSecsPerDay + Moment.MSec;
}

int64_t MSecOfTheWeek(TDateTime Value) {
  TMoment Moment = Split(Value);
  return (IsoDayOf(Moment.Day) - 1) * MSecsPerDay + Moment.MSec;
}

int64_t MSecOfTheDay(TDateTime Value) {
  return Split(Value).MSec;
}

// DayOfWeek is ISO. Week 1 starts on the Monday from MondayOfIsoWeek1, which may lie in the
// previous year. The last check rejects days that fall outside the range at its two ends.
bool TryDateWeekIndex(int64_t Year, int64_t Week, int64_t DayOfWeek, int64_t& DayIdx) {
  if (!ValidYear(Year) || !InRange(DayOfWeek, 1, 7) || !InRange(Week, 1, WeeksInAYear(Year)))
    return false;
  DayIdx = MondayOfIsoWeek1(Year) + (Week - 1) * 7 + DayOfWeek - 1;
  return InRange(DayIdx, MinDay, MaxDay);
}

bool TryDateMonthWeekIndex(int64_t Year, int64_t Month, int64_t WeekOfMonth, int64_t DayOfWeek,
                           int64_t& DayIdx) {
  // Weeks of a month run Monday to Sunday and belong to the month that holds their Thursday, so
  // week 1 holds the month's first Thursday.
  if (!ValidYear(Year) || !InRange(Month, 1, 12) || !InRange(DayOfWeek, 1, 7)) return false;
  int64_t Thursday = FirstThursdayOfMonth(Year, Month);
  // For a 31-day month that starts on a Thursday, the last day is 30 days after the first
  // Thursday, giving 30 / 7 + 1 = 5 weeks.
  int64_t Weeks = (DayIndex(Year, Month, MonthLength(Year, Month)) - Thursday) / 7 + 1;
  if (!InRange(WeekOfMonth, 1, Weeks)) return false;
  // DayThursday - DayMonday steps back from the first Thursday to the Monday of week 1, which may
  // lie in the previous month.
  DayIdx = Thursday - (DayThursday - DayMonday) + (WeekOfMonth - 1) * 7 + DayOfWeek - 1;
  return InRange(DayIdx, MinDay, MaxDay);
}

std::string DateTimeFieldsText(int64_t Year, int64_t Month, int64_t Day, int64_t Hour,
                               int64_t Minute, int64_t Second, int64_t MilliSecond) {
  // Fields are written without padding, as in "2024/2/30 0:0:0.0", so invalid input shows as it
  // was given.
  return std::to_string(Year) + "/" + std::to_string(Month) + "/" + std::to_string(Day) + " " +
         std::to_string(Hour) + ":" + std::to_string(Minute) + ":" + std::to_string(Second) + "." +
         std::to_string(MilliSecond);
}

[[noreturn]] void RaiseInvalidFields(int64_t Year, int64_t Month, int64_t Day, int64_t Hour,
                                     int64_t Minute, int64_t Second, int64_t MilliSecond) {
  throw EConvertError("'" +
                      DateTimeFieldsText(Year, Month, Day, Hour, Minute, Second, MilliSecond) +
                      "' is not a valid date and time");
}

std::string JoinNumbers(std::initializer_list<int64_t> Numbers) {
  std::string Text = "(";
  for (int64_t Number : Numbers) {
    // A size above 1 means that a number follows the "(", so the separator goes before every
    // number but the first: "(2024, 54, 1)".
    if (Text.size() > 1) Text += ", ";
    Text += std::to_string(Number);
  }
  return Text + ")";
}

int64_t Keep(int64_t Given, int Own) {
  // RecodeLeaveFieldAsIs is replaced by the value's own field; any other number is taken as given
  // and checked later.
  return Given == RecodeLeaveFieldAsIs ? Own : Given;
}

}  // namespace

// --- Calendar facts --------------------------------------------------------------------

bool IsLeapYear(int64_t AYear) {
  // 1900 is not a leap year and 2000 is; the tests give the same results for negative years.
  return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

int DaysInAYear(int64_t AYear) {
  return IsLeapYear(AYear) ? 366 : 365;
}

int DaysInAMonth(int64_t AYear, int64_t AMonth) {
  // Checking first keeps MonthLength from indexing the table out of range.
  if (!ValidYear(AYear) || !InRange(AMonth, 1, 12)) throw EConvertError(SDateEncodeError);
  return MonthLength(AYear, AMonth);
}

int WeeksInAYear(int64_t AYear) {
  if (!ValidYear(AYear)) throw EConvertError(SDateEncodeError);
  // December 28th always lies in the last ISO week of its year.
  int Year = 0;
  // December 28th gives week 52 or 53; the ISO year it returns is not needed here.
  return IsoWeekOf(DayIndex(AYear, 12, 28), Year);
}

// --- Validity --------------------------------------------------------------------------

bool IsValidDate(int64_t AYear, int64_t AMonth, int64_t ADay) {
  // The checks short-circuit, so MonthLength only sees months 1 to 12.
  return ValidYear(AYear) && InRange(AMonth, 1, 12) && InRange(ADay, 1, MonthLength(AYear, AMonth));
}

bool IsValidTime(int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond) {
  return InRange(AHour, 0, HoursPerDay - 1) && InRange(AMinute, 0, MinsPerHour - 1) &&
         InRange(ASecond, 0, SecsPerMin - 1) && InRange(AMilliSecond, 0, MSecsPerSec - 1);
}

bool IsValidDateTime(int64_t AYear, int64_t AMonth, int64_t ADay, int64_t AHour, int64_t AMinute,
                     int64_t ASecond, int64_t AMilliSecond) {
  return IsValidDate(AYear, AMonth, ADay) && IsValidTime(AHour, AMinute, ASecond, AMilliSecond);
}

bool IsValidDateDay(int64_t AYear, int64_t ADayOfYear) {
  return ValidYear(AYear) && InRange(ADayOfYear, 1, DaysInAYear(AYear));
}

bool IsValidDateWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek) {
  int64_t DayIdx = 0;
  return TryDateWeekIndex(AYear, AWeekOfYear, ADayOfWeek, DayIdx);
}

bool IsValidDateMonthWeek(int64_t AYear, int64_t AMonth, int64_t AWeekOfMonth, int64_t ADayOfWeek) {
  int64_t DayIdx = 0;
  return TryDateMonthWeekIndex(AYear, AMonth, AWeekOfMonth, ADayOfWeek, DayIdx);
}

// --- Encoding --------------------------------------------------------------------------

bool TryEncodeDate(int64_t AYear, int64_t AMonth, int64_t ADay, TDateTime& AValue) {
  if (!IsValidDate(AYear, AMonth, ADay)) return false;
  // With 0 milliseconds, Join returns a whole number of days.
  AValue = Join(DayIndex(AYear, AMonth, ADay), 0);
  return true;
}

TDateTime EncodeDate(int64_t AYear, int64_t AMonth, int64_t ADay) {
  TDateTime Value = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, Value)) throw EConvertError(SDateEncodeError);
  return Value;
}

bool TryEncodeTime(int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond,
                   TDateTime& AValue) {
  if (!IsValidTime(AHour, AMinute, ASecond, AMilliSecond)) return false;
  // Day 0, so the result is a fraction in [0, 1).
  AValue = Join(0, TimeMSec(AHour, AMinute, ASecond, AMilliSecond));
  return true;
}

TDateTime EncodeTime(int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond) {
  TDateTime Value = 0;
  if (!TryEncodeTime(AHour, AMinute, ASecond, AMilliSecond, Value))
    throw EConvertError(STimeEncodeError);
  return Value;
}

bool TryEncodeDateTime(int64_t AYear, int64_t AMonth, int64_t ADay, int64_t AHour, int64_t AMinute,
                       int64_t ASecond, int64_t AMilliSecond, TDateTime& AValue) {
  if (!IsValidDateTime(AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond)) return false;
  AValue = Join(DayIndex(AYear, AMonth, ADay), TimeMSec(AHour, AMinute, ASecond, AMilliSecond));
  return true;
}

TDateTime EncodeDateTime(int64_t AYear, int64_t AMonth, int64_t ADay, int64_t AHour,
                         int64_t AMinute, int64_t ASecond, int64_t AMilliSecond) {
  TDateTime Value = 0;
  if (!TryEncodeDateTime(AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond, Value))
    RaiseInvalidFields(AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond);
  return Value;
}

bool TryEncodeDateDay(int64_t AYear, int64_t ADayOfYear, TDateTime& AValue) {
  if (!IsValidDateDay(AYear, ADayOfYear)) return false;
  // The day of the year counts from January 1st: 2024 with 60 gives February 29th.
  AValue = Join(DayIndex(AYear, 1, 1) + ADayOfYear - 1, 0);
  return true;
}

TDateTime EncodeDateDay(int64_t AYear, int64_t ADayOfYear) {
  TDateTime Value = 0;
  if (!TryEncodeDateDay(AYear, ADayOfYear, Value))
    throw EConvertError(JoinNumbers({AYear, ADayOfYear}) + " is not a valid DateDay pair");
  return Value;
}

bool TryEncodeDateWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek, TDateTime& AValue) {
  int64_t DayIdx = 0;
  if (!TryDateWeekIndex(AYear, AWeekOfYear, ADayOfWeek, DayIdx)) return false;
  AValue = Join(DayIdx, 0);
  return true;
}

TDateTime EncodeDateWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek) {
  TDateTime Value = 0;
  if (!TryEncodeDateWeek(AYear, AWeekOfYear, ADayOfWeek, Value))
    throw EConvertError(JoinNumbers({AYear, AWeekOfYear, ADayOfWeek}) +
                        " is not a valid DateWeek triplet");
  return Value;
}

bool TryEncodeDateMonthWeek(int64_t AYear, int64_t AMonth, int64_t AWeekOfMonth, int64_t ADayOfWeek,
                            TDateTime& AValue) {
  int64_t DayIdx = 0;
  if (!TryDateMonthWeekIndex(AYear, AMonth, AWeekOfMonth, ADayOfWeek, DayIdx)) return false;
  AValue = Join(DayIdx, 0);
  return true;
}

TDateTime EncodeDateMonthWeek(int64_t AYear, int64_t AMonth, int64_t AWeekOfMonth,
                              int64_t ADayOfWeek) {
  TDateTime Value = 0;
  if (!TryEncodeDateMonthWeek(AYear, AMonth, AWeekOfMonth, ADayOfWeek, Value))
    throw EConvertError(JoinNumbers({AYear, AMonth, AWeekOfMonth, ADayOfWeek}) +
                        " is not a valid DateMonthWeek quad");
  return Value;
}

bool TryEncodeDayOfWeekInMonth(int64_t AYear, int64_t AMonth, int64_t ANthDayOfWeek,
                               int64_t ADayOfWeek, TDateTime& AValue) {
  if (!ValidYear(AYear) || !InRange(AMonth, 1, 12) || !InRange(ADayOfWeek, 1, 7) ||
      !InRange(ANthDayOfWeek, 1, 5))
    return false;
  int64_t First = DayIndex(AYear, AMonth, 1);
  // The month's first day of the wanted weekday, plus the whole weeks. For a month that starts on
  // a Wednesday, Monday is FloorMod(1 - 3, 7) = 5 days later, on the 6th; the 5th Monday would be
  // the 34th, which fails the length check.
  int64_t Day = 1 + FloorMod(ADayOfWeek - IsoDayOf(First), 7) + (ANthDayOfWeek - 1) * 7;
  if (Day > MonthLength(AYear, AMonth)) return false;
  AValue = Join(First + Day - 1, 0);
  return true;
}

TDateTime EncodeDayOfWeekInMonth(int64_t AYear, int64_t AMonth, int64_t ANthDayOfWeek,
                                 int64_t ADayOfWeek) {
  TDateTime Value = 0;
  if (!TryEncodeDayOfWeekInMonth(AYear, AMonth, ANthDayOfWeek, ADayOfWeek, Value))
    throw EConvertError(JoinNumbers({AYear, AMonth, ANthDayOfWeek, ADayOfWeek}) +
                        " is not a valid DayOfWeekInMonth quad");
  return Value;
}

TDateTime ComposeDateTime(TDateTime ADate, TDateTime ATime) {
  // The time's magnitude is moved away from zero, so the time counts forward on the date's day: -1
  // with 0.25 gives -1.25, 1899-12-29 06:00.
  return ADate < 0 ? ADate - std::fabs(ATime) : ADate + std::fabs(ATime);
}

// --- Decoding --------------------------------------------------------------------------

void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay) {
  TCivil Civil = CivilOf(Split(AValue).Day);
  AYear = static_cast<int>(Civil.Year);
  AMonth = Civil.Month;
  ADay = Civil.Day;
}

void DecodeTime(TDateTime AValue, int& AHour, int& AMinute, int& ASecond, int& AMilliSecond) {
  // All of these decoders raise EConvertError through Split for an invalid value.
  int64_t MSec = Split(AValue).MSec;
  AHour = static_cast<int>(MSec / MSecsPerHour);
  AMinute = static_cast<int>(MSec / MSecsPerMin % MinsPerHour);
  ASecond = static_cast<int>(MSec / MSecsPerSec % SecsPerMin);
  AMilliSecond = static_cast<int>(MSec % MSecsPerSec);
}

void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute,
                    int& ASecond, int& AMilliSecond) {
  DecodeDate(AValue, AYear, AMonth, ADay);
  DecodeTime(AValue, AHour, AMinute, ASecond, AMilliSecond);
}

bool DecodeDateFully(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& ADayOfWeek) {
  DecodeDate(AValue, AYear, AMonth, ADay);
  // The day of the week counts from Sunday = 1. The return value is whether the year is a leap
  // year.
  ADayOfWeek = DayOfWeek(AValue);
  return IsLeapYear(AYear);
}

void DecodeDateDay(TDateTime AValue, int& AYear, int& ADayOfYear) {
  TCivil Civil = CivilOf(Split(AValue).Day);
  AYear = static_cast<int>(Civil.Year);
  ADayOfYear = Civil.DayOfYear;
}

void DecodeDateWeek(TDateTime AValue, int& AYear, int& AWeekOfYear, int& ADayOfWeek) {
  int64_t Day = Split(AValue).Day;
  // AYear is the ISO year of the week and can differ from the calendar year at the turn of the
  // year.
  AWeekOfYear = IsoWeekOf(Day, AYear);
  ADayOfWeek = IsoDayOf(Day);
}

void DecodeDateMonthWeek(TDateTime AValue, int& AYear, int& AMonth, int& AWeekOfMonth,
                         int& ADayOfWeek) {
  // The year and month are those of the week's Thursday: a Monday on the 31st whose Thursday falls
  // in the next month is week 1 of that month.
  AWeekOfMonth = WeekOfTheMonth(AValue, AYear, AMonth);
  ADayOfWeek = DayOfTheWeek(AValue);
}

void DecodeDayOfWeekInMonth(TDateTime AValue, int& AYear, int& AMonth, int& ANthDayOfWeek,
                            int& ADayOfWeek) {
  int Day = 0;
  DecodeDate(AValue, AYear, AMonth, Day);
  // Days 1 to 7 give 1, and days 29 to 31 give 5.
  ANthDayOfWeek = (Day - 1) / 7 + 1;
  ADayOfWeek = DayOfTheWeek(AValue);
}

int64_t DateTimeToMilliseconds(TDateTime AValue) {
  // The inverse of MillisecondsToDateTime: a count from 0001-01-01 00:00:00.000 that grows with
  // time.
  return ToLine(Split(AValue));
}

TDateTime MillisecondsToDateTime(int64_t AMilliseconds) {
  // Only counts from 0 to the last millisecond of 9999-12-31 are accepted.
  if (!InRange(AMilliseconds, 0, MaxLine)) throw EConvertError(SDateEncodeError);
  TMoment Moment = FromLine(AMilliseconds);
  return Join(Moment.Day, Moment.MSec);
}

// --- Fields and positions --------------------------------------------------------------

int YearOf(TDateTime AValue) {
  return static_cast<int>(CivilOf(Split(AValue).Day).Year);
}
int MonthOf(TDateTime AValue) {
  return CivilOf(Split(AValue).Day).Month;
}
int WeekOf(TDateTime AValue) {
  // This is the ISO week; the year it belongs to is dropped.
  return WeekOfTheYear(AValue);
}
int DayOf(TDateTime AValue) {
  return CivilOf(Split(AValue).Day).Day;
}
int HourOf(TDateTime AValue) {
  return static_cast<int>(MSecOfTheDay(AValue) / MSecsPerHour);
}
int MinuteOf(TDateTime AValue) {
  return static_cast<int>(MSecOfTheDay(AValue) / MSecsPerMin % MinsPerHour);
}
int SecondOf(TDateTime AValue) {
  return static_cast<int>(MSecOfTheDay(AValue) / MSecsPerSec % SecsPerMin);
}
int MilliSecondOf(TDateTime AValue) {
  return static_cast<int>(MSecOfTheDay(AValue) % MSecsPerSec);
}

int MonthOfTheYear(TDateTime AValue) {
  return MonthOf(AValue);
}

int WeekOfTheYear(TDateTime AValue) {
  int Year = 0;
  return WeekOfTheYear(AValue, Year);
}

int WeekOfTheYear(TDateTime AValue, int& AYear) {
  return IsoWeekOf(Split(AValue).Day, AYear);
}

int WeekOfTheMonth(TDateTime AValue) {
  int Year = 0;
  int Month = 0;
  return WeekOfTheMonth(AValue, Year, Month);
}

int WeekOfTheMonth(TDateTime AValue, int& AYear, int& AMonth) {
  TCivil Thursday = CivilOf(ThursdayOfWeek(Split(AValue).Day));
  AYear = static_cast<int>(Thursday.Year);
  AMonth = Thursday.Month;
  // The Thursday's day of the month decides: a Thursday on the 9th gives 8 / 7 + 1 = 2.
  return (Thursday.Day - 1) / 7 + 1;
}

int DayOfTheYear(TDateTime AValue) {
  return CivilOf(Split(AValue).Day).DayOfYear;
}
int DayOfTheMonth(TDateTime AValue) {
  return DayOf(AValue);
}
int DayOfTheWeek(TDateTime AValue) {
  // ISO numbering from Monday = 1; DayOfWeek counts from Sunday = 1, so day 0 gives 6 here and 7
  // there.
  return IsoDayOf(Split(AValue).Day);
}
int DayOfWeek(TDateTime AValue) {
  return SundayFirstDayOf(Split(AValue).Day);
}
int NthDayOfWeek(TDateTime AValue) {
  return (DayOf(AValue) - 1) / 7 + 1;
}

int64_t HourOfTheYear(TDateTime AValue) {
  return MSecOfTheYear(AValue) / MSecsPerHour;
}
int64_t HourOfTheMonth(TDateTime AValue) {
  return MSecOfTheMonth(AValue) / MSecsPerHour;
}
int64_t HourOfTheWeek(TDateTime AValue) {
  // The hours of the week count from Monday 00:00.
  return MSecOfTheWeek(AValue) / MSecsPerHour;
}
int64_t HourOfTheDay(TDateTime AValue) {
  return MSecOfTheDay(AValue) / MSecsPerHour;
}
int64_t MinuteOfTheYear(TDateTime AValue) {
  return MSecOfTheYear(AValue) / MSecsPerMin;
}
int64_t MinuteOfTheMonth(TDateTime AValue) {
  return MSecOfTheMonth(AValue) / MSecsPerMin;
}
int64_t MinuteOfTheWeek(TDateTime AValue) {
  return MSecOfTheWeek(AValue) / MSecsPerMin;
}
int64_t MinuteOfTheDay(TDateTime AValue) {
  return MSecOfTheDay(AValue) / MSecsPerMin;
}
int64_t MinuteOfTheHour(TDateTime AValue) {
  return MSecOfTheDay(AValue) % MSecsPerHour / MSecsPerMin;
}
int64_t SecondOfTheYear(TDateTime AValue) {
  return MSecOfTheYear(AValue) / MSecsPerSec;
}
int64_t SecondOfTheMonth(TDateTime AValue) {
  return MSecOfTheMonth(AValue) / MSecsPerSec;
}
int64_t SecondOfTheWeek(TDateTime AValue) {
  return MSecOfTheWeek(AValue) / MSecsPerSec;
}
int64_t SecondOfTheDay(TDateTime AValue) {
  return MSecOfTheDay(AValue) / MSecsPerSec;
}
int64_t SecondOfTheHour(TDateTime AValue) {
  return MSecOfTheDay(AValue) % MSecsPerHour / MSecsPerSec;
}
int64_t SecondOfTheMinute(TDateTime AValue) {
  return MSecOfTheDay(AValue) % MSecsPerMin / MSecsPerSec;
}
int64_t MilliSecondOfTheYear(TDateTime AValue) {
  return MSecOfTheYear(AValue);
}
int64_t MilliSecondOfTheMonth(TDateTime AValue) {
  return MSecOfTheMonth(AValue);
}
int64_t MilliSecondOfTheWeek(TDateTime AValue) {
  return MSecOfTheWeek(AValue);
}
int64_t MilliSecondOfTheDay(TDateTime AValue) {
  return MSecOfTheDay(AValue);
}
int64_t MilliSecondOfTheHour(TDateTime AValue) {
  return MSecOfTheDay(AValue) % MSecsPerHour;
}
int64_t MilliSecondOfTheMinute(TDateTime AValue) {
  return MSecOfTheDay(AValue) % MSecsPerMin;
}
int64_t MilliSecondOfTheSecond(TDateTime AValue) {
  return MSecOfTheDay(AValue) % MSecsPerSec;
}

bool IsInLeapYear(TDateTime AValue) {
  return IsLeapYear(YearOf(AValue));
}
int DaysInYear(TDateTime AValue) {
  return DaysInAYear(YearOf(AValue));
}

int DaysInMonth(TDateTime AValue) {
  TCivil Civil = CivilOf(Split(AValue).Day);
  // Uses the decoded year and month, so the length is that of the value's own month.
  return MonthLength(Civil.Year, Civil.Month);
}

int WeeksInYear(TDateTime AValue) {
  return WeeksInAYear(YearOf(AValue));
}
bool IsPM(TDateTime AValue) {
  return HourOf(AValue) >= 12;
}
bool IsAM(TDateTime AValue) {
  return HourOf(AValue) < 12;
}

// --- Parts -----------------------------------------------------------------------------

TDateTime DateOf(TDateTime AValue) {
  return Join(Split(AValue).Day, 0);
}

TDateTime TimeOf(TDateTime AValue) {
  // Keeps only the time of day, so a negative value gives a positive fraction below 1.
  return Join(0, Split(AValue).MSec);
}

// --- Start and end of periods ----------------------------------------------------------

TDateTime StartOfTheYear(TDateTime AValue) {
  return StartOfAYear(YearOf(AValue));
}
TDateTime EndOfTheYear(TDateTime AValue) {
  return EndOfAYear(YearOf(AValue));
}

TDateTime StartOfAYear(int64_t AYear) {
  // EncodeDate raises for a year outside 1 to 9999.
  return EncodeDate(AYear, 1, 1);
}
TDateTime EndOfAYear(int64_t AYear) {
  return EndOfTheDay(EncodeDate(AYear, 12, 31));
}

TDateTime StartOfTheMonth(TDateTime AValue) {
  TCivil Civil = CivilOf(Split(AValue).Day);
  // The first day of a valid value's month is itself within the range, so no check is needed.
  return Join(DayIndex(Civil.Year, Civil.Month, 1), 0);
}

TDateTime EndOfTheMonth(TDateTime AValue) {
  TCivil Civil = CivilOf(Split(AValue).Day);
  // MSecsPerDay - 1 is 23:59:59.999 of the last day.
  return Join(DayIndex(Civil.Year, Civil.Month, MonthLength(Civil.Year, Civil.Month)),
              MSecsPerDay - 1);
}

TDateTime StartOfAMonth(int64_t AYear, int64_t AMonth) {
  return EncodeDate(AYear, AMonth, 1);
}

TDateTime EndOfAMonth(int64_t AYear, int64_t AMonth) {
  return EndOfTheDay(EncodeDate(AYear, AMonth, DaysInAMonth(AYear, AMonth)));
}

TDateTime StartOfTheWeek(TDateTime AValue) {
  int64_t Day = Split(AValue).Day;
  // Moving to Monday, or to Sunday below, can leave the range at its ends, so JoinChecked raises
  // in that case.
  return JoinChecked(Day - (IsoDayOf(Day) - 1), 0);
}

TDateTime EndOfTheWeek(TDateTime AValue) {
  int64_t Day = Split(AValue).Day;
  return JoinChecked(Day + (DaySunday - IsoDayOf(Day)), MSecsPerDay - 1);
}

TDateTime StartOfAWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek) {
  return EncodeDateWeek(AYear, AWeekOfYear, ADayOfWeek);
}

TDateTime EndOfAWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek) {
  return EndOfTheDay(EncodeDateWeek(AYear, AWeekOfYear, ADayOfWeek));
}

TDateTime StartOfTheDay(TDateTime AValue) {
  return DateOf(AValue);
}

TDateTime EndOfTheDay(TDateTime AValue) {
  // Keeps the day and sets the last millisecond of it.
  return Join(Split(AValue).Day, MSecsPerDay - 1);
}

TDateTime StartOfADay(int64_t AYear, int64_t ADayOfYear) {
  return EncodeDateDay(AYear, ADayOfYear);
}

TDateTime StartOfADay(int64_t AYear, int64_t AMonth, int64_t ADay) {
  return EncodeDate(AYear, AMonth, ADay);
}

TDateTime EndOfADay(int64_t AYear, int64_t ADayOfYear) {
  return EndOfTheDay(EncodeDateDay(AYear, ADayOfYear));
}

TDateTime EndOfADay(int64_t AYear, int64_t AMonth, int64_t ADay) {
  return EndOfTheDay(EncodeDate(AYear, AMonth, ADay));
}

// --- Increments ------------------------------------------------------------------------

TDateTime IncYear(TDateTime AValue, int64_t ANumberOfYears) {
  int64_t Months = 0;
  // Years become months, with the product checked for overflow.
  if (__builtin_mul_overflow(ANumberOfYears, int64_t{12}, &Months))
    throw EConvertError(SDateEncodeError);
  return IncMonth(AValue, Months);
}

TDateTime IncMonth(TDateTime AValue, int64_t ANumberOfMonths) {
  TMoment Moment = Split(AValue);
  TCivil Civil = CivilOf(Moment.Day);
  // Counts months from January of year 0, so that adding months is a single addition and FloorDiv
  // and FloorMod split the total back into a year and a month.
  int64_t Months = Civil.Year * 12 + Civil.Month - 1;
  if (__builtin_add_overflow(Months, ANumberOfMonths, &Months))
    throw EConvertError(SDateEncodeError);
  int64_t Year = FloorDiv(Months, 12);
  int64_t Month = FloorMod(Months, 12) + 1;
  if (!ValidYear(Year)) throw EConvertError(SDateEncodeError);
  // The day is clipped to the target month and the time is kept: 2024-01-31 plus one month gives
  // 2024-02-29.
  int Day = std::min(Civil.Day, MonthLength(Year, Month));
  return Join(DayIndex(Year, Month, Day), Moment.MSec);
}

TDateTime IncWeek(TDateTime AValue, int64_t ANumberOfWeeks) {
  // Weeks and smaller units are exact millisecond steps on the line, with no calendar clipping.
  return AddToLine(AValue, ANumberOfWeeks, MSecsPerDay * DaysPerWeek);
}

TDateTime IncDay(TDateTime AValue, int64_t ANumberOfDays) {
  return AddToLine(AValue, ANumberOfDays, MSecsPerDay);
}

TDateTime IncHour(TDateTime AValue, int64_t ANumberOfHours) {
  return AddToLine(AValue, ANumberOfHours, MSecsPerHour);
}

TDateTime IncMinute(TDateTime AValue, int64_t ANumberOfMinutes) {
  return AddToLine(AValue, ANumberOfMinutes, MSecsPerMin);
}

TDateTime IncSecond(TDateTime AValue, int64_t ANumberOfSeconds) {
  return AddToLine(AValue, ANumberOfSeconds, MSecsPerSec);
}

TDateTime IncMilliSecond(TDateTime AValue, int64_t ANumberOfMilliSeconds) {
  return AddToLine(AValue, ANumberOfMilliSeconds, 1);
}

// --- Differences -----------------------------------------------------------------------

int64_t YearsBetween(TDateTime ANow, TDateTime AThen) {
  // YearSpan divides by the average ApproxDaysPerYear, not by calendar years, and the cast
  // truncates.
  return static_cast<int64_t>(YearSpan(ANow, AThen));
}

int64_t MonthsBetween(TDateTime ANow, TDateTime AThen) {
  return static_cast<int64_t>(MonthSpan(ANow, AThen));
}

int64_t WeeksBetween(TDateTime ANow, TDateTime AThen) {
  // Whole weeks, truncated: 13 days give 1.
  return Distance(ANow, AThen) / (MSecsPerDay * DaysPerWeek);
}

int64_t DaysBetween(TDateTime ANow, TDateTime AThen) {
  return Distance(ANow, AThen) / MSecsPerDay;
}

int64_t HoursBetween(TDateTime ANow, TDateTime AThen) {
  return Distance(ANow, AThen) / MSecsPerHour;
}

int64_t MinutesBetween(TDateTime ANow, TDateTime AThen) {
  return Distance(ANow, AThen) / MSecsPerMin;
}

int64_t SecondsBetween(TDateTime ANow, TDateTime AThen) {
  return Distance(ANow, AThen) / MSecsPerSec;
}

int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen) {
  return Distance(ANow, AThen);
}

double YearSpan(TDateTime ANow, TDateTime AThen) {
  // All spans are fractions of the absolute distance, so they are never negative.
  return static_cast<double>(Distance(ANow, AThen)) /
         (static_cast<double>(MSecsPerDay) * ApproxDaysPerYear);
}

double MonthSpan(TDateTime ANow, TDateTime AThen) {
  return static_cast<double>(Distance(ANow, AThen)) /
         (static_cast<double>(MSecsPerDay) * ApproxDaysPerMonth);
}

double WeekSpan(TDateTime ANow, TDateTime AThen) {
  return static_cast<double>(Distance(ANow, AThen)) /
         static_cast<double>(MSecsPerDay * DaysPerWeek);
}

double DaySpan(TDateTime ANow, TDateTime AThen) {
  return static_cast<double>(Distance(ANow, AThen)) / static_cast<double>(MSecsPerDay);
}

double HourSpan(TDateTime ANow, TDateTime AThen) {
  return static_cast<double>(Distance(ANow, AThen)) / static_cast<double>(MSecsPerHour);
}

double MinuteSpan(TDateTime ANow, TDateTime AThen) {
  return static_cast<double>(Distance(ANow, AThen)) / static_cast<double>(MSecsPerMin);
}

double SecondSpan(TDateTime ANow, TDateTime AThen) {
  return static_cast<double>(Distance(ANow, AThen)) / static_cast<double>(MSecsPerSec);
}

double MilliSecondSpan(TDateTime ANow, TDateTime AThen) {
  return static_cast<double>(Distance(ANow, AThen));
}

bool WithinPastYears(TDateTime ANow, TDateTime AThen, int64_t AYears) {
  // Distances are absolute, so ANow need not be the later value.
  return YearsBetween(ANow, AThen) <= AYears;
}

bool WithinPastMonths(TDateTime ANow, TDateTime AThen, int64_t AMonths) {
  return MonthsBetween(ANow, AThen) <= AMonths;
}

bool WithinPastWeeks(TDateTime ANow, TDateTime AThen, int64_t AWeeks) {
  return WeeksBetween(ANow, AThen) <= AWeeks;
}

bool WithinPastDays(TDateTime ANow, TDateTime AThen, int64_t ADays) {
  return DaysBetween(ANow, AThen) <= ADays;
}

bool WithinPastHours(TDateTime ANow, TDateTime AThen, int64_t AHours) {
  return HoursBetween(ANow, AThen) <= AHours;
}

bool WithinPastMinutes(TDateTime ANow, TDateTime AThen, int64_t AMinutes) {
  return MinutesBetween(ANow, AThen) <= AMinutes;
}

bool WithinPastSeconds(TDateTime ANow, TDateTime AThen, int64_t ASeconds) {
  return SecondsBetween(ANow, AThen) <= ASeconds;
}

bool WithinPastMilliSeconds(TDateTime ANow, TDateTime AThen, int64_t AMilliSeconds) {
  return MilliSecondsBetween(ANow, AThen) <= AMilliSeconds;
}

// --- Comparison ------------------------------------------------------------------------

int CompareDateTime(TDateTime A, TDateTime B) {
  // Compared on the line, so -1.75 (18:00) is later than -1.25 (06:00) on 1899-12-29 and the
  // result is 1. Both lines lie within 0..MaxLine, so the difference cannot overflow.
  return Sign(ToLine(Split(A)) - ToLine(Split(B)));
}

int CompareDate(TDateTime A, TDateTime B) {
  // Compares only day indexes; CompareTime below compares only the time of day, ignoring the day.
  return Sign(Split(A).Day - Split(B).Day);
}

int CompareTime(TDateTime A, TDateTime B) {
  return Sign(Split(A).MSec - Split(B).MSec);
}

bool SameDateTime(TDateTime A, TDateTime B) {
  return CompareDateTime(A, B) == 0;
}
bool SameDate(TDateTime A, TDateTime B) {
  return CompareDate(A, B) == 0;
}
bool SameTime(TDateTime A, TDateTime B) {
  return CompareTime(A, B) == 0;
}
bool IsSameDay(TDateTime AValue, TDateTime ABasis) {
  return CompareDate(AValue, ABasis) == 0;
}

// --- Recoding --------------------------------------------------------------------------

namespace {

struct TFields {
  int64_t Year, Month, Day, Hour, Minute, Second, MilliSecond;
};

TFields RecodedFields(const TMoment& Moment, int64_t AYear, int64_t AMonth, int64_t ADay,
                      int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond) {
  // Fields left as is come from the value; given fields are used unchecked here and validated
  // together when encoded.
  TCivil Civil = CivilOf(Moment.Day);
  int64_t MSec = Moment.MSec;
  return {Keep(AYear, static_cast<int>(Civil.Year)),
          Keep(AMonth, Civil.Month),
          Keep(ADay, Civil.Day),
          Keep(AHour, static_cast<int>(MSec / MSecsPerHour)),
          Keep(AMinute, static_cast<int>(MSec / MSecsPerMin % MinsPerHour)),
          Keep(ASecond, static_cast<int>(MSec / MSecsPerSec % SecsPerMin)),
          Keep(AMilliSecond, static_cast<int>(MSec % MSecsPerSec))};
}

}  // namespace

bool TryRecodeDateTime(TDateTime AValue, int64_t AYear, int64_t AMonth, int64_t ADay, int64_t AHour,
                       int64_t AMinute, int64_t ASecond, int64_t AMilliSecond, TDateTime& AResult) {
  TMoment Moment{};
  // An invalid input value returns false instead of raising.
  if (!TrySplit(AValue, Moment)) return false;
  TFields F = RecodedFields(Moment, AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond);
  return TryEncodeDateTime(F.Year, F.Month, F.Day, F.Hour, F.Minute, F.Second, F.MilliSecond,
                           AResult);
}

// Fields are not clipped: RecodeMonth on 2024-01-31 with month 2 raises "'2024/2/31 0:0:0.0' is
// not a valid date and time", whereas IncMonth would clip.
TDateTime RecodeDateTime(TDateTime AValue, int64_t AYear, int64_t AMonth, int64_t ADay,
                         int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond) {
  TFields F =
      RecodedFields(Split(AValue), AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond);
  TDateTime Result = 0;
  if (!TryEncodeDateTime(F.Year, F.Month, F.Day, F.Hour, F.Minute, F.Second, F.MilliSecond, Result))
    RaiseInvalidFields(F.Year, F.Month, F.Day, F.Hour, F.Minute, F.Second, F.MilliSecond);
  return Result;
}

TDateTime RecodeDate(TDateTime AValue, int64_t AYear, int64_t AMonth, int64_t ADay) {
  // Keeps the time of day; RecodeTime below keeps the date.
  return RecodeDateTime(AValue, AYear, AMonth, ADay, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs,
                        RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs);
}

TDateTime RecodeTime(TDateTime AValue, int64_t AHour, int64_t AMinute, int64_t ASecond,
                     int64_t AMilliSecond) {
  return RecodeDateTime(AValue, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs,
                        AHour, AMinute, ASecond, AMilliSecond);
}

TDateTime RecodeYear(TDateTime AValue, int64_t AYear) {
  return RecodeDate(AValue, AYear, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs);
}

TDateTime RecodeMonth(TDateTime AValue, int64_t AMonth) {
  return RecodeDate(AValue, RecodeLeaveFieldAsIs, AMonth, RecodeLeaveFieldAsIs);
}

TDateTime RecodeDay(TDateTime AValue, int64_t ADay) {
  return RecodeDate(AValue, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs, ADay);
}

TDateTime RecodeHour(TDateTime AValue, int64_t AHour) {
  return RecodeTime(AValue, AHour, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs,
                    RecodeLeaveFieldAsIs);
}

TDateTime RecodeMinute(TDateTime AValue, int64_t AMinute) {
  return RecodeTime(AValue, RecodeLeaveFieldAsIs, AMinute, RecodeLeaveFieldAsIs,
                    RecodeLeaveFieldAsIs);
}

TDateTime RecodeSecond(TDateTime AValue, int64_t ASecond) {
  return RecodeTime(AValue, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs, ASecond,
                    RecodeLeaveFieldAsIs);
}

TDateTime RecodeMilliSecond(TDateTime AValue, int64_t AMilliSecond) {
  return RecodeTime(AValue, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs,
                    AMilliSecond);
}

// --- The local clock -------------------------------------------------------------------

TDateTime Now() {
  timespec Clock{};
  // Wall-clock time, turned into the local time zone by localtime_r, which returns null when it
  // fails.
  clock_gettime(CLOCK_REALTIME, &Clock);
  time_t Seconds = Clock.tv_sec;
  tm Local{};
  // tm_year counts from 1900, so the check is made on the calendar year.
  if (localtime_r(&Seconds, &Local) == nullptr || !ValidYear(Local.tm_year + int64_t{1900}))
    throw EConvertError("The local time cannot be read");
  // A leap second shows as 59.999 rather than as a 61st second.
  int64_t Second = Local.tm_sec;
  // Truncates, so 999999999 ns gives 999 ms.
  int64_t MilliSecond = Clock.tv_nsec / 1000000;
  // A leap second shows as a tm_sec of 60, which IsValidTime would reject.
  if (Second >= SecsPerMin) {
    Second = SecsPerMin - 1;
    MilliSecond = MSecsPerSec - 1;
  }
  return Join(DayIndex(Local.tm_year + int64_t{1900}, Local.tm_mon + 1, Local.tm_mday),
              TimeMSec(Local.tm_hour, Local.tm_min, Second, MilliSecond));
}

TDateTime Date() {
  return DateOf(Now());
}
TDateTime Time() {
  return TimeOf(Now());
}
TDateTime Today() {
  return Date();
}
TDateTime Yesterday() {
  // Steps from midnight of today, so the result is midnight of the day before.
  return IncDay(Date(), -1);
}
TDateTime Tomorrow() {
  return IncDay(Date(), 1);
}
int CurrentYear() {
  // ExpandTwoDigitYear and the reading of two-number dates depend on this, so both follow the
  // local clock.
  return YearOf(Now());
}
bool IsToday(TDateTime AValue) {
  // Compares only the day indexes, so any time on the current local day matches.
  return IsSameDay(AValue, Now());
}
