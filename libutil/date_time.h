// Calendar arithmetic on the system's date-time value: days since 1899-12-30, the fraction
// being the time of day. Before 1899-12-30 the value is negative and reads as "day, then time":
// the integer part is the day and the fraction, taken absolutely, the time (-1.25 is
// 1899-12-29 06:00). Years run from 1 to 9999; times resolve to the millisecond.
#pragma once

#include <cstdint>

// The same alias persistence/base_object.h declares.
using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerHour = 60;
constexpr int SecsPerMin = 60;
constexpr int MSecsPerSec = 1000;
constexpr int64_t MSecsPerMin = 60 * 1000;
constexpr int64_t MSecsPerHour = 60 * MSecsPerMin;
constexpr int64_t MSecsPerDay = 24 * MSecsPerHour;
constexpr int DaysPerWeek = 7;
// The lengths of month and year that MonthSpan and YearSpan divide by.
constexpr double ApproxDaysPerMonth = 30.4375;
constexpr double ApproxDaysPerYear = 365.25;

// 0001-01-01 00:00:00.000 and 9999-12-31 23:59:59.999.
constexpr TDateTime MinDateTime = -693593.0;
constexpr TDateTime MaxDateTime = 2958465.0 + 86399999.0 / 86400000.0;

// A field given to a Recode… operation with this value keeps the value's own field.
constexpr int64_t RecodeLeaveFieldAsIs = 65535;

// ISO day numbers, as DayOfTheWeek counts (DayOfWeek counts Sunday = 1 instead).
constexpr int DayMonday = 1;
constexpr int DayTuesday = 2;
constexpr int DayWednesday = 3;
constexpr int DayThursday = 4;
constexpr int DayFriday = 5;
constexpr int DaySaturday = 6;
constexpr int DaySunday = 7;

// Integer arguments are 64-bit so that a value from the expression engine is never narrowed
// into a valid-looking field: anything out of range is refused, not wrapped.

// --- Calendar facts --------------------------------------------------------------------
bool IsLeapYear(int64_t AYear);
// 365 or 366.
int DaysInAYear(int64_t AYear);
// Raises EConvertError for a year outside 1..9999 or a month outside 1..12.
int DaysInAMonth(int64_t AYear, int64_t AMonth);
// 52 or 53 ISO weeks; raises EConvertError for a year outside 1..9999.
int WeeksInAYear(int64_t AYear);

// --- Validity --------------------------------------------------------------------------
bool IsValidDate(int64_t AYear, int64_t AMonth, int64_t ADay);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999.
bool IsValidTime(int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond);
bool IsValidDateTime(int64_t AYear, int64_t AMonth, int64_t ADay, int64_t AHour, int64_t AMinute,
                     int64_t ASecond, int64_t AMilliSecond);
bool IsValidDateDay(int64_t AYear, int64_t ADayOfYear);
// Also false when the day would fall outside the years 1..9999 (the last days of 9999).
bool IsValidDateWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek);
// The week must exist in that month: a month has 4 or 5 weeks (those whose Thursday it
// holds).
bool IsValidDateMonthWeek(int64_t AYear, int64_t AMonth, int64_t AWeekOfMonth, int64_t ADayOfWeek);

// --- Encoding: Try forms return false, the others raise EConvertError ------------------
bool TryEncodeDate(int64_t AYear, int64_t AMonth, int64_t ADay, TDateTime& AValue);
// "Invalid argument to date encode".
TDateTime EncodeDate(int64_t AYear, int64_t AMonth, int64_t ADay);
bool TryEncodeTime(int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond,
                   TDateTime& AValue);
// "Invalid argument to time encode".
TDateTime EncodeTime(int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond);
bool TryEncodeDateTime(int64_t AYear, int64_t AMonth, int64_t ADay, int64_t AHour, int64_t AMinute,
                       int64_t ASecond, int64_t AMilliSecond, TDateTime& AValue);
// "'2023/2/29 0:0:0.0' is not a valid date and time".
TDateTime EncodeDateTime(int64_t AYear, int64_t AMonth, int64_t ADay, int64_t AHour,
                         int64_t AMinute, int64_t ASecond, int64_t AMilliSecond);
// Year and day of the year (1 = January 1st).
bool TryEncodeDateDay(int64_t AYear, int64_t ADayOfYear, TDateTime& AValue);
TDateTime EncodeDateDay(int64_t AYear, int64_t ADayOfYear);
// ISO 8601 year, week and day (Monday = 1); the day may lie in the neighbouring year.
bool TryEncodeDateWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek, TDateTime& AValue);
TDateTime EncodeDateWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek = DayMonday);
// Year, month, week of that month (as WeekOfTheMonth counts) and ISO day.
bool TryEncodeDateMonthWeek(int64_t AYear, int64_t AMonth, int64_t AWeekOfMonth, int64_t ADayOfWeek,
                            TDateTime& AValue);
TDateTime EncodeDateMonthWeek(int64_t AYear, int64_t AMonth, int64_t AWeekOfMonth,
                              int64_t ADayOfWeek);
// The n-th (1..5) occurrence of an ISO day in a month: the 2nd Tuesday of March.
bool TryEncodeDayOfWeekInMonth(int64_t AYear, int64_t AMonth, int64_t ANthDayOfWeek,
                               int64_t ADayOfWeek, TDateTime& AValue);
TDateTime EncodeDayOfWeekInMonth(int64_t AYear, int64_t AMonth, int64_t ANthDayOfWeek,
                                 int64_t ADayOfWeek);

// A date part and a time part joined the way the value reads: the time is added to a date on
// or after 1899-12-30 and subtracted from one before.
TDateTime ComposeDateTime(TDateTime ADate, TDateTime ATime);

// --- Decoding ---------------------------------------------------------------------------
// Every operation that reads a value raises EConvertError ("'nan' is not a valid date and
// time") for a value outside 0001-01-01..9999-12-31 or not a number. The time is rounded to
// the millisecond, carrying into the next day when it rounds up to 24:00.
void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay);
void DecodeTime(TDateTime AValue, int& AHour, int& AMinute, int& ASecond, int& AMilliSecond);
void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute,
                    int& ASecond, int& AMilliSecond);
// Also gives DayOfWeek (Sunday = 1); returns whether the year is a leap year.
bool DecodeDateFully(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& ADayOfWeek);
void DecodeDateDay(TDateTime AValue, int& AYear, int& ADayOfYear);
void DecodeDateWeek(TDateTime AValue, int& AYear, int& AWeekOfYear, int& ADayOfWeek);
void DecodeDateMonthWeek(TDateTime AValue, int& AYear, int& AMonth, int& AWeekOfMonth,
                         int& ADayOfWeek);
void DecodeDayOfWeekInMonth(TDateTime AValue, int& AYear, int& AMonth, int& ANthDayOfWeek,
                            int& ADayOfWeek);
// Milliseconds since 0001-01-01 00:00, and back: a line on which differences are exact.
int64_t DateTimeToMilliseconds(TDateTime AValue);
TDateTime MillisecondsToDateTime(int64_t AMilliseconds);

// --- Fields and positions ---------------------------------------------------------------
int YearOf(TDateTime AValue);
int MonthOf(TDateTime AValue);
// ISO 8601 week number, as WeekOfTheYear.
int WeekOf(TDateTime AValue);
int DayOf(TDateTime AValue);
int HourOf(TDateTime AValue);
int MinuteOf(TDateTime AValue);
int SecondOf(TDateTime AValue);
int MilliSecondOf(TDateTime AValue);

int MonthOfTheYear(TDateTime AValue);
// ISO 8601: week 1 holds the year's first Thursday; AYear receives the year the week
// belongs to (2021-01-01 is week 53 of 2020).
int WeekOfTheYear(TDateTime AValue);
int WeekOfTheYear(TDateTime AValue, int& AYear);
// 1..5: a Monday-to-Sunday week belongs to the month that holds its Thursday; AYear and
// AMonth receive that month.
int WeekOfTheMonth(TDateTime AValue);
int WeekOfTheMonth(TDateTime AValue, int& AYear, int& AMonth);
int DayOfTheYear(TDateTime AValue);
int DayOfTheMonth(TDateTime AValue);
// ISO: Monday = 1 .. Sunday = 7.
int DayOfTheWeek(TDateTime AValue);
// Sunday = 1 .. Saturday = 7.
int DayOfWeek(TDateTime AValue);
// Which occurrence of its weekday in the month the day is (1..5).
int NthDayOfWeek(TDateTime AValue);

// Counts from the start of the named period, starting at 0.
int64_t HourOfTheYear(TDateTime AValue);
int64_t HourOfTheMonth(TDateTime AValue);
int64_t HourOfTheWeek(TDateTime AValue);
int64_t HourOfTheDay(TDateTime AValue);
int64_t MinuteOfTheYear(TDateTime AValue);
int64_t MinuteOfTheMonth(TDateTime AValue);
int64_t MinuteOfTheWeek(TDateTime AValue);
int64_t MinuteOfTheDay(TDateTime AValue);
int64_t MinuteOfTheHour(TDateTime AValue);
int64_t SecondOfTheYear(TDateTime AValue);
int64_t SecondOfTheMonth(TDateTime AValue);
int64_t SecondOfTheWeek(TDateTime AValue);
int64_t SecondOfTheDay(TDateTime AValue);
int64_t SecondOfTheHour(TDateTime AValue);
int64_t SecondOfTheMinute(TDateTime AValue);
int64_t MilliSecondOfTheYear(TDateTime AValue);
int64_t MilliSecondOfTheMonth(TDateTime AValue);
int64_t MilliSecondOfTheWeek(TDateTime AValue);
int64_t MilliSecondOfTheDay(TDateTime AValue);
int64_t MilliSecondOfTheHour(TDateTime AValue);
int64_t MilliSecondOfTheMinute(TDateTime AValue);
int64_t MilliSecondOfTheSecond(TDateTime AValue);

bool IsInLeapYear(TDateTime AValue);
int DaysInYear(TDateTime AValue);
int DaysInMonth(TDateTime AValue);
int WeeksInYear(TDateTime AValue);
// Hour 12 or later.
bool IsPM(TDateTime AValue);
bool IsAM(TDateTime AValue);

// --- Parts ------------------------------------------------------------------------------
// The day at 00:00, and the time of day as a fraction in [0, 1) (never negative).
TDateTime DateOf(TDateTime AValue);
TDateTime TimeOf(TDateTime AValue);

// --- Start and end of periods (00:00:00.000 and 23:59:59.999) ---------------------------
TDateTime StartOfTheYear(TDateTime AValue);
TDateTime EndOfTheYear(TDateTime AValue);
TDateTime StartOfAYear(int64_t AYear);
TDateTime EndOfAYear(int64_t AYear);
TDateTime StartOfTheMonth(TDateTime AValue);
TDateTime EndOfTheMonth(TDateTime AValue);
TDateTime StartOfAMonth(int64_t AYear, int64_t AMonth);
TDateTime EndOfAMonth(int64_t AYear, int64_t AMonth);
// Weeks run Monday to Sunday.
TDateTime StartOfTheWeek(TDateTime AValue);
TDateTime EndOfTheWeek(TDateTime AValue);
TDateTime StartOfAWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek = DayMonday);
TDateTime EndOfAWeek(int64_t AYear, int64_t AWeekOfYear, int64_t ADayOfWeek = DaySunday);
TDateTime StartOfTheDay(TDateTime AValue);
TDateTime EndOfTheDay(TDateTime AValue);
// A year and a day of the year, or a year, a month and a day.
TDateTime StartOfADay(int64_t AYear, int64_t ADayOfYear);
TDateTime StartOfADay(int64_t AYear, int64_t AMonth, int64_t ADay);
TDateTime EndOfADay(int64_t AYear, int64_t ADayOfYear);
TDateTime EndOfADay(int64_t AYear, int64_t AMonth, int64_t ADay);

// --- Increments: a result outside the years 1..9999 raises EConvertError ----------------
// IncMonth and IncYear keep the day, clamped to the length of the target month, and the time.
TDateTime IncYear(TDateTime AValue, int64_t ANumberOfYears = 1);
TDateTime IncMonth(TDateTime AValue, int64_t ANumberOfMonths = 1);
// The others move along the time line, also across 1899-12-30.
TDateTime IncWeek(TDateTime AValue, int64_t ANumberOfWeeks = 1);
TDateTime IncDay(TDateTime AValue, int64_t ANumberOfDays = 1);
TDateTime IncHour(TDateTime AValue, int64_t ANumberOfHours = 1);
TDateTime IncMinute(TDateTime AValue, int64_t ANumberOfMinutes = 1);
TDateTime IncSecond(TDateTime AValue, int64_t ANumberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime AValue, int64_t ANumberOfMilliSeconds = 1);

// --- Differences, without sign ----------------------------------------------------------
// Whole units between the two moments; months and years are the whole part of MonthSpan and
// YearSpan (30.4375 and 365.25 days).
int64_t YearsBetween(TDateTime ANow, TDateTime AThen);
int64_t MonthsBetween(TDateTime ANow, TDateTime AThen);
int64_t WeeksBetween(TDateTime ANow, TDateTime AThen);
int64_t DaysBetween(TDateTime ANow, TDateTime AThen);
int64_t HoursBetween(TDateTime ANow, TDateTime AThen);
int64_t MinutesBetween(TDateTime ANow, TDateTime AThen);
int64_t SecondsBetween(TDateTime ANow, TDateTime AThen);
int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen);
// Fractional units between the two moments, from their distance in milliseconds.
double YearSpan(TDateTime ANow, TDateTime AThen);
double MonthSpan(TDateTime ANow, TDateTime AThen);
double WeekSpan(TDateTime ANow, TDateTime AThen);
double DaySpan(TDateTime ANow, TDateTime AThen);
double HourSpan(TDateTime ANow, TDateTime AThen);
double MinuteSpan(TDateTime ANow, TDateTime AThen);
double SecondSpan(TDateTime ANow, TDateTime AThen);
double MilliSecondSpan(TDateTime ANow, TDateTime AThen);
// …Between(ANow, AThen) <= the count.
bool WithinPastYears(TDateTime ANow, TDateTime AThen, int64_t AYears);
bool WithinPastMonths(TDateTime ANow, TDateTime AThen, int64_t AMonths);
bool WithinPastWeeks(TDateTime ANow, TDateTime AThen, int64_t AWeeks);
bool WithinPastDays(TDateTime ANow, TDateTime AThen, int64_t ADays);
bool WithinPastHours(TDateTime ANow, TDateTime AThen, int64_t AHours);
bool WithinPastMinutes(TDateTime ANow, TDateTime AThen, int64_t AMinutes);
bool WithinPastSeconds(TDateTime ANow, TDateTime AThen, int64_t ASeconds);
bool WithinPastMilliSeconds(TDateTime ANow, TDateTime AThen, int64_t AMilliSeconds);

// --- Comparison (to the millisecond) ----------------------------------------------------
// -1, 0 or 1: the whole moment, the day only, the time of day only.
int CompareDateTime(TDateTime A, TDateTime B);
int CompareDate(TDateTime A, TDateTime B);
int CompareTime(TDateTime A, TDateTime B);
bool SameDateTime(TDateTime A, TDateTime B);
bool SameDate(TDateTime A, TDateTime B);
bool SameTime(TDateTime A, TDateTime B);
bool IsSameDay(TDateTime AValue, TDateTime ABasis);

// --- Recoding: replace fields; RecodeLeaveFieldAsIs keeps one ---------------------------
// A result that is no valid date and time raises EConvertError naming the fields
// ("'2023/2/29 10:0:0.0' is not a valid date and time"); no day is clamped here.
bool TryRecodeDateTime(TDateTime AValue, int64_t AYear, int64_t AMonth, int64_t ADay, int64_t AHour,
                       int64_t AMinute, int64_t ASecond, int64_t AMilliSecond, TDateTime& AResult);
TDateTime RecodeDateTime(TDateTime AValue, int64_t AYear, int64_t AMonth, int64_t ADay,
                         int64_t AHour, int64_t AMinute, int64_t ASecond, int64_t AMilliSecond);
TDateTime RecodeDate(TDateTime AValue, int64_t AYear, int64_t AMonth, int64_t ADay);
TDateTime RecodeTime(TDateTime AValue, int64_t AHour, int64_t AMinute, int64_t ASecond,
                     int64_t AMilliSecond);
TDateTime RecodeYear(TDateTime AValue, int64_t AYear);
TDateTime RecodeMonth(TDateTime AValue, int64_t AMonth);
TDateTime RecodeDay(TDateTime AValue, int64_t ADay);
TDateTime RecodeHour(TDateTime AValue, int64_t AHour);
TDateTime RecodeMinute(TDateTime AValue, int64_t AMinute);
TDateTime RecodeSecond(TDateTime AValue, int64_t ASecond);
TDateTime RecodeMilliSecond(TDateTime AValue, int64_t AMilliSecond);

// --- The local clock --------------------------------------------------------------------
// Now is today's date and the time of day to the millisecond; Date and Today are today at
// 00:00, Time the time of day alone.
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime Today();
TDateTime Yesterday();
TDateTime Tomorrow();
int CurrentYear();
bool IsToday(TDateTime AValue);
