// The date and time functions through the translator: the registered names and classes, a
// known value for every function, month ends, leap days and year boundaries, argument kinds
// and counts, folding, and the conversion errors of impossible fields and unreadable text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "expression/context.h"
#include "expression/function.h"
#include "expression/functions/builtin_function.h"
#include "libutil/date_format.h"
#include "libutil/date_time.h"
#include "libutil/format_settings.h"
#include "persistence/class_registry.h"
#include "tests/expression/function_test_util.h"

namespace {

// The group in the language's registration order.
const std::vector<std::string> GroupNames = {
    "Date", "Now", "Time", "Today", "Tomorrow", "Yesterday", "CurrentYear",
    // (N) → date-time
    "DateOf", "TimeOf", "StartOfTheDay", "StartOfTheMonth", "StartOfTheWeek", "StartOfTheYear",
    "EndOfTheDay", "EndOfTheMonth", "EndOfTheWeek", "EndOfTheYear",
    // (N) → integer
    "DayOf", "DayOfTheMonth", "DayOfTheWeek", "DayOfTheYear", "DaysInMonth", "DaysInYear", "HourOf",
    "HourOfTheDay", "HourOfTheMonth", "HourOfTheWeek", "HourOfTheYear", "MilliSecondOf",
    "MilliSecondOfTheDay", "MilliSecondOfTheHour", "MilliSecondOfTheMinute",
    "MilliSecondOfTheMonth", "MilliSecondOfTheSecond", "MilliSecondOfTheWeek",
    "MilliSecondOfTheYear", "MinuteOf", "MinuteOfTheDay", "MinuteOfTheHour", "MinuteOfTheMonth",
    "MinuteOfTheWeek", "MinuteOfTheYear", "MonthOf", "MonthOfTheYear", "SecondOf", "SecondOfTheDay",
    "SecondOfTheHour", "SecondOfTheMinute", "SecondOfTheMonth", "SecondOfTheWeek",
    "SecondOfTheYear", "WeekOf", "WeekOfTheMonth", "WeekOfTheYear", "WeeksInYear", "YearOf",
    // (N) → Boolean
    "IsInLeapYear", "IsPM", "IsToday",
    // (N, N) → integer
    "DaysBetween", "HoursBetween", "MilliSecondsBetween", "MinutesBetween", "MonthsBetween",
    "SecondsBetween", "WeeksBetween", "YearsBetween", "CompareDate", "CompareDateTime",
    "CompareTime",
    // (N, N) → real
    "DaySpan", "HourSpan", "MilliSecondSpan", "MinuteSpan", "MonthSpan", "SecondSpan", "WeekSpan",
    "YearSpan",
    // (N, N) → Boolean
    "IsSameDay", "SameDate", "SameDateTime", "SameTime",
    // (N, N, I) → Boolean
    "WithinPastDays", "WithinPastHours", "WithinPastMilliSeconds", "WithinPastMinutes",
    "WithinPastMonths", "WithinPastSeconds", "WithinPastWeeks", "WithinPastYears",
    // (N, I) → date-time
    "IncDay", "IncHour", "IncMilliSecond", "IncMinute", "IncMonth", "IncSecond", "IncWeek",
    "IncYear", "RecodeDay", "RecodeHour", "RecodeMilliSecond", "RecodeMinute", "RecodeMonth",
    "RecodeSecond", "RecodeYear", "RecodeDate", "RecodeTime", "RecodeDateTime",
    // integers → date-time
    "EncodeDate", "EncodeDateDay", "EncodeDateMonthWeek", "EncodeDateTime", "EncodeDateWeek",
    "EncodeDayOfWeekInMonth", "EncodeTime", "StartOfAYear", "StartOfAMonth", "StartOfAWeek",
    "StartOfADay", "EndOfAYear", "EndOfAMonth", "EndOfAWeek", "EndOfADay", "DaysInAMonth",
    "DaysInAYear",
    // texts
    "FormatDateTime", "DateTimeToStr", "DateToStr", "TimeToStr", "StrToDate", "StrToTime",
    "StrToDateTime"};

// What a text must evaluate to. Date-times are compared exactly, reals to a relative 1e-12.
struct TExpected {
  // Selects which of the other fields ExpectValues compares: Integer for etInteger, Real for
  // etReal and etDateTime, and Text for every other type, booleans included.
  TExpDataType Type;
  int64_t Integer = 0;
  // Holds reals and date-times alike, so Moment stores a TDateTime here and ExpectValues compares
  // it exactly rather than within the real tolerance.
  long double Real = 0;
  std::string Text;
};

TExpected Int(int64_t V) {
  return {etInteger, V, 0, ""};
}
TExpected Real(long double V) {
  return {etReal, 0, V, ""};
}
TExpected Bool(bool V) {
  // Booleans are checked through their text, "Yes" or "No", because ExpectValues compares
  // Result.Text for any type other than integer, real and date-time.
  return {etBoolean, 0, 0, V ? "Yes" : "No"};
}
TExpected Text(std::string V) {
  return {etString, 0, 0, std::move(V)};
}
// The moment goes into the Real field, and its Type etDateTime makes ExpectValues compare it
// exactly as a double.
TExpected Moment(TDateTime V) {
  return {etDateTime, 0, V, ""};
}
// Encodes the expectation with the same library EncodeDateTime that the functions under test use,
// so equality is exact; the time fields default to zero, giving midnight.
TExpected At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0,
             int MilliSecond = 0) {
  return Moment(EncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond));
}
// A time with no date, that is a moment on day zero, 1899-12-30, as the value table's
// DateOf(Time()) case expects.
TExpected Clock(int Hour, int Minute, int Second, int MilliSecond) {
  return Moment(EncodeTime(Hour, Minute, Second, MilliSecond));
}
// The last millisecond of a day, 23:59:59.999, which every EndOf... function in the tables
// returns.
TExpected DayEnd(int Year, int Month, int Day) {
  return At(Year, Month, Day, 23, 59, 59, 999);
}

struct TValueCase {
  std::string Text;
  TExpected Expected;
};

// Each case must translate, run without error and give a non-null value before its type and value
// are compared. An ASSERT failure returns from ExpectValues, so the remaining cases in the table
// go unchecked; EXPECT failures let the loop go on.
void ExpectValues(const std::vector<TValueCase>& Cases) {
  for (const TValueCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    ASSERT_EQ(Result.RunError, "");
    EXPECT_FALSE(Result.IsNull);
    // A type mismatch stops here, since comparing the value fields of a different type would mean
    // nothing; the types are compared through TypeName.
    ASSERT_EQ(TypeName(Result.Type), TypeName(Case.Expected.Type));
    switch (Case.Expected.Type) {
      case etInteger:
        EXPECT_EQ(Result.Integer, Case.Expected.Integer);
        break;
      case etReal:
        // The tolerance is relative above 1 and absolute below it: for 151200000 it is about
        // 1.5e-4, while for 1.75 it is 1e-12.
        EXPECT_NEAR(static_cast<double>(Result.Real), static_cast<double>(Case.Expected.Real),
                    1e-12 * std::fmax(1.0, std::fabs(static_cast<double>(Case.Expected.Real))));
        break;
      case etDateTime:
        // Date-times must match to the last bit; the result's text is printed to make a failure
        // readable.
        EXPECT_EQ(static_cast<double>(Result.Real), static_cast<double>(Case.Expected.Real))
            << "as text: " << Result.Text;
        break;
      default:
        // Booleans and strings both end up here and are compared as texts.
        EXPECT_EQ(Result.Text, Case.Expected.Text);
        break;
    }
  }
}

// A text as a literal of the language.
std::string Quoted(std::string_view S) {
  // Each single quote is doubled inside the literal, so it's becomes 'it''s'.
  std::string Literal = "'";
  for (char C : S) {
    Literal += C;
    if (C == '\'') Literal += C;
  }
  return Literal + "'";
}

// Texts of the calls: 2024-03-05 13:04:09.007 is a Tuesday of a leap year, in ISO week 10;
// 2024-01-01 is a Monday, the first day of ISO week 1.
const std::string A = "EncodeDateTime(2024, 3, 5, 13, 4, 9, 7)";
const std::string B = "EncodeDate(2024, 1, 1)";
// The same moment as the text A, for building locale-dependent expectations in C++, such as
// DateToStr(AValue).
const TDateTime AValue = EncodeDateTime(2024, 3, 5, 13, 4, 9, 7);

// Call("DayOf", A) gives "DayOf(EncodeDateTime(2024, 3, 5, 13, 4, 9, 7))"; the arguments are
// pasted in as they are.
std::string Call(std::string_view Name, std::string_view Args) {
  return std::string(Name) + "(" + std::string(Args) + ")";
}

// Variables whose values the translator cannot fold, so that errors come from the evaluation.
void DefineInt(std::string_view Name, int64_t Value) {
  // DefineVar takes the node by reference; CreateIntExp's result is dereferenced straight away.
  DefineVar(Name, *CreateIntExp(Value));
}
void DefineText(std::string_view Name, std::string_view Value) {
  DefineVar(Name, *CreateStrExp(Value));
}
void DefineReal(std::string_view Name, long double Value) {
  // There is no creator helper for reals or date-times in use here, so a node is built by hand,
  // its type set before its value is stored.
  TExpression Node;
  Node.SetDataType(etReal);
  Node.PutReal(Value);
  DefineVar(Name, Node);
}
void DefineDate(std::string_view Name, TDateTime Value) {
  // As in DefineReal, the data type is set to etDateTime before PutDateTime stores the value.
  TExpression Node;
  Node.SetDataType(etDateTime);
  Node.PutDateTime(Value);
  DefineVar(Name, Node);
}

std::unique_ptr<TExpression> Translate(std::string_view Text) {
  Eval("0");  // makes this thread's public list and translator
  // Unlike Eval, the root node comes back to the caller, who owns it, so the tests can check its
  // class and evaluate it again.
  return TranslateExp(Text);
}

bool IsPlainValue(const TExpression& E) {
  // typeid on a reference gives the dynamic type, so this holds only for a node of the base class
  // itself, the form a folded constant takes, and not for any function node.
  return typeid(E) == typeid(TExpression);
}

// ---- registration -------------------------------------------------------------------------

TEST(DateTimeFunctions, RegistersTheGroupInOrder) {
  // A fresh list holding only this group, so the indexes line up with GroupNames from zero.
  TFunctionList Functions;
  RegisterDateTimeFunctions(Functions);
  // Both the table and the list are checked against 132, so adding a function means changing the
  // registration, GroupNames and this count together.
  ASSERT_EQ(GroupNames.size(), 132u);
  ASSERT_EQ(Functions.GetCount(), 132);
  for (int I = 0; I < Functions.GetCount(); ++I)
    EXPECT_EQ(Functions.GetName(I), GroupNames[static_cast<std::size_t>(I)]) << "at " << I;
}

TEST(DateTimeFunctions, EveryNodeIsItsOwnPersistentClass) {
  TFunctionList Functions;
  RegisterDateTimeFunctions(Functions);
  for (const std::string& Name : GroupNames) {
    SCOPED_TRACE(Name);
    // Each name must create a node whose class is registered under "TExp_" followed by the
    // function's name.
    std::unique_ptr<TExpression> Node = Functions.CreateFunction(Name);
    ASSERT_NE(Node, nullptr);
    const TExpression& Ref = *Node;
    const TClassInfo* Info = TClassRegistry::Instance().FindClass(typeid(Ref));
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->Name, "TExp_" + Name);
    // Names are matched without regard to case.
    std::string Lower = Name;
    // The cast to unsigned char keeps std::tolower defined for characters above 127.
    for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    std::unique_ptr<TExpression> Other = Functions.CreateFunction(Lower);
    ASSERT_NE(Other, nullptr);
    const TExpression& OtherRef = *Other;
    EXPECT_EQ(typeid(OtherRef), typeid(Ref));
  }
}

// ---- values -------------------------------------------------------------------------------

std::vector<TValueCase> ValueCases() {
  // 18:00 on 2024-03-05 against midnight on 2024-03-04 is one day and three quarters: 1.75 days,
  // 42 hours, 2520 minutes, 151200 seconds.
  const std::string Noonish = "EncodeDateTime(2024, 3, 5, 18, 0, 0, 0)";
  const std::string March4 = "EncodeDate(2024, 3, 4)";
  // Worked numbers for A. Its day of the year is 31 + 29 + 5 = 65, so 64 whole days come before
  // it. The seconds of its day are 13·3600 + 4·60 + 9 = 47049. From B, 64 days and 13:04:09.007
  // apart, there are 64·24 + 13 = 1549 hours, 1549·60 + 4 = 92944 minutes, 92944·60 + 9 = 5576649
  // seconds and 9 whole weeks. For -1.25, the day part -1 is 1899-12-29, and the fraction 0.25
  // counted forward gives 06:00.
  return {
      // No arguments: today's date from the clock.
      {"Date()", Moment(Date())},
      {"Today()", Moment(Today())},
      {"Tomorrow()", Moment(Tomorrow())},
      {"Yesterday()", Moment(Yesterday())},
      {"CurrentYear()", Int(CurrentYear())},
      {"DateOf(Now())", Moment(Date())},
      {"DateOf(Time())", At(1899, 12, 30)},

      // (N) → date-time
      {Call("DateOf", A), At(2024, 3, 5)},
      {Call("TimeOf", A), Clock(13, 4, 9, 7)},
      {Call("StartOfTheDay", A), At(2024, 3, 5)},
      {Call("StartOfTheMonth", A), At(2024, 3, 1)},
      {Call("StartOfTheWeek", A), At(2024, 3, 4)},
      {"StartOfTheWeek(EncodeDate(2024, 3, 10))", At(2024, 3, 4)},  // a Sunday
      {"StartOfTheWeek(EncodeDate(2025, 1, 1))", At(2024, 12, 30)},
      {Call("StartOfTheYear", A), At(2024, 1, 1)},
      {Call("EndOfTheDay", A), DayEnd(2024, 3, 5)},
      {Call("EndOfTheMonth", A), DayEnd(2024, 3, 31)},
      {"EndOfTheMonth(EncodeDate(2024, 2, 10))", DayEnd(2024, 2, 29)},
      {"EndOfTheMonth(EncodeDate(2023, 2, 10))", DayEnd(2023, 2, 28)},
      {Call("EndOfTheWeek", A), DayEnd(2024, 3, 10)},
      {"EndOfTheWeek(EncodeDate(2024, 12, 30))", DayEnd(2025, 1, 5)},
      {Call("EndOfTheYear", A), DayEnd(2024, 12, 31)},

      // (N) → integer
      {Call("DayOf", A), Int(5)},
      {Call("DayOfTheMonth", A), Int(5)},
      {Call("DayOfTheWeek", A), Int(2)},
      {"DayOfTheWeek(EncodeDate(2024, 3, 10))", Int(7)},
      {Call("DayOfTheYear", A), Int(65)},
      {"DayOfTheYear(EncodeDate(2024, 12, 31))", Int(366)},
      {Call("DaysInMonth", A), Int(31)},
      {"DaysInMonth(EncodeDate(2024, 2, 1))", Int(29)},
      {"DaysInMonth(EncodeDate(2100, 2, 1))", Int(28)},
      {Call("DaysInYear", A), Int(366)},
      {"DaysInYear(EncodeDate(2100, 1, 1))", Int(365)},
      {Call("HourOf", A), Int(13)},
      {Call("HourOfTheDay", A), Int(13)},
      {Call("HourOfTheMonth", A), Int(4 * 24 + 13)},
      {Call("HourOfTheWeek", A), Int(24 + 13)},
      {Call("HourOfTheYear", A), Int(64 * 24 + 13)},
      {Call("MilliSecondOf", A), Int(7)},
      {Call("MilliSecondOfTheDay", A), Int(47049007)},
      {Call("MilliSecondOfTheHour", A), Int(249007)},
      {Call("MilliSecondOfTheMinute", A), Int(9007)},
      {Call("MilliSecondOfTheMonth", A), Int(4 * 86400000LL + 47049007)},
      {Call("MilliSecondOfTheSecond", A), Int(7)},
      {Call("MilliSecondOfTheWeek", A), Int(86400000LL + 47049007)},
      {Call("MilliSecondOfTheYear", A), Int(64 * 86400000LL + 47049007)},
      {Call("MilliSecondOfTheYear", Call("EndOfTheYear", A)), Int(366 * 86400000LL - 1)},
      {Call("MinuteOf", A), Int(4)},
      {Call("MinuteOfTheDay", A), Int(13 * 60 + 4)},
      {Call("MinuteOfTheHour", A), Int(4)},
      {Call("MinuteOfTheMonth", A), Int(4 * 1440 + 784)},
      {Call("MinuteOfTheWeek", A), Int(1440 + 784)},
      {Call("MinuteOfTheYear", A), Int(64 * 1440 + 784)},
      {Call("MonthOf", A), Int(3)},
      {Call("MonthOfTheYear", A), Int(3)},
      {Call("SecondOf", A), Int(9)},
      {Call("SecondOfTheDay", A), Int(47049)},
      {Call("SecondOfTheHour", A), Int(249)},
      {Call("SecondOfTheMinute", A), Int(9)},
      {Call("SecondOfTheMonth", A), Int(4 * 86400 + 47049)},
      {Call("SecondOfTheWeek", A), Int(86400 + 47049)},
      {Call("SecondOfTheYear", A), Int(64 * 86400 + 47049)},
      {Call("WeekOf", A), Int(10)},
      {"WeekOf(EncodeDate(2021, 1, 1))", Int(53)},
      {Call("WeekOfTheMonth", A), Int(1)},
      // A week belongs to the month of its Thursday: 2024-03-01 is in February's fifth.
      {"WeekOfTheMonth(EncodeDate(2024, 3, 1))", Int(5)},
      {Call("WeekOfTheYear", A), Int(10)},
      {"WeekOfTheYear(EncodeDate(2021, 1, 1))", Int(53)},
      {"WeekOfTheYear(EncodeDate(2024, 12, 30))", Int(1)},
      {Call("WeeksInYear", A), Int(52)},
      {"WeeksInYear(EncodeDate(2020, 6, 1))", Int(53)},
      {Call("YearOf", A), Int(2024)},
      // Any number is a moment: whole days since 1899-12-30, the fraction the time of day.
      {"DayOf(45356)", Int(5)},
      {"HourOf(45356.75)", Int(18)},
      {"DayOf(-1.25)", Int(29)},
      {"HourOf(-1.25)", Int(6)},

      // (N) → Boolean
      {Call("IsInLeapYear", A), Bool(true)},
      {"IsInLeapYear(EncodeDate(1900, 6, 1))", Bool(false)},
      {"IsInLeapYear(EncodeDate(2000, 6, 1))", Bool(true)},
      {Call("IsPM", A), Bool(true)},
      {"IsPM(EncodeDateTime(2024, 3, 5, 11, 59, 59, 999))", Bool(false)},
      {"IsPM(EncodeTime(12, 0, 0, 0))", Bool(true)},
      {"IsToday(Today())", Bool(true)},
      {"IsToday(Now())", Bool(true)},
      {"IsToday(Yesterday())", Bool(false)},
      {Call("IsToday", A), Bool(false)},

      // (N, N) → integer, whole units without sign
      {Call("DaysBetween", A + ", " + B), Int(64)},
      {Call("DaysBetween", B + ", " + A), Int(64)},
      {"DaysBetween(EncodeDateTime(2024, 3, 5, 23, 0, 0, 0), EncodeDateTime(2024, 3, 6, 1, 0, 0, "
       "0))",
       Int(0)},
      {Call("HoursBetween", A + ", " + B), Int(1549)},
      {Call("MilliSecondsBetween", A + ", " + B), Int(5576649007LL)},
      {Call("MinutesBetween", A + ", " + B), Int(92944)},
      {Call("MonthsBetween", A + ", " + B), Int(2)},
      {"MonthsBetween(EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 29))", Int(0)},
      {Call("SecondsBetween", A + ", " + B), Int(5576649)},
      {Call("WeeksBetween", A + ", " + B), Int(9)},
      {Call("YearsBetween", A + ", " + B), Int(0)},
      // Years are 365.25 days: a leap year is one, a common year is not quite.
      {"YearsBetween(EncodeDate(2024, 1, 1), EncodeDate(2025, 1, 1))", Int(1)},
      {"YearsBetween(EncodeDate(2023, 1, 1), EncodeDate(2024, 1, 1))", Int(0)},
      {Call("CompareDate", A + ", " + B), Int(1)},
      {Call("CompareDate", B + ", " + A), Int(-1)},
      {Call("CompareDate", A + ", EncodeDate(2024, 3, 5)"), Int(0)},
      {Call("CompareDateTime", A + ", EncodeDateTime(2024, 3, 5, 13, 4, 9, 8)"), Int(-1)},
      {Call("CompareDateTime", A + ", " + A), Int(0)},
      {Call("CompareTime", A + ", EncodeDateTime(1999, 1, 1, 13, 4, 9, 7)"), Int(0)},
      {Call("CompareTime", A + ", " + B), Int(1)},

      // (N, N) → real, fractional units without sign
      {Call("DaySpan", Noonish + ", " + March4), Real(1.75)},
      {Call("DaySpan", March4 + ", " + Noonish), Real(1.75)},
      // Before 1899-12-30 the fraction counts forward too: these are one day apart.
      {"DaySpan(EncodeDateTime(1899, 12, 29, 12, 0, 0, 0), EncodeDateTime(1899, 12, 30, 12, 0, 0, "
       "0))",
       Real(1)},
      {Call("HourSpan", Noonish + ", " + March4), Real(42)},
      {Call("MilliSecondSpan", Noonish + ", " + March4), Real(151200000)},
      {Call("MinuteSpan", Noonish + ", " + March4), Real(2520)},
      {"MonthSpan(EncodeDateTime(2024, 3, 1, 21, 0, 0, 0), EncodeDate(2024, 1, 1))", Real(2)},
      {Call("SecondSpan", Noonish + ", " + March4), Real(151200)},
      {"WeekSpan(EncodeDateTime(2024, 3, 14, 12, 0, 0, 0), EncodeDate(2024, 3, 4))", Real(1.5)},
      {"YearSpan(EncodeDateTime(2024, 12, 31, 6, 0, 0, 0), EncodeDate(2024, 1, 1))", Real(1)},

      // (N, N) → Boolean
      {Call("IsSameDay", A + ", EncodeDate(2024, 3, 5)"), Bool(true)},
      {Call("IsSameDay", A + ", EncodeDate(2024, 3, 6)"), Bool(false)},
      {Call("SameDate", A + ", EncodeDateTime(2024, 3, 5, 23, 59, 59, 999)"), Bool(true)},
      {Call("SameDate", A + ", " + B), Bool(false)},
      {Call("SameDateTime", A + ", " + A), Bool(true)},
      {Call("SameDateTime", A + ", IncMilliSecond(" + A + ", 1)"), Bool(false)},
      {Call("SameTime", A + ", EncodeDateTime(1999, 1, 1, 13, 4, 9, 7)"), Bool(true)},
      {Call("SameTime", A + ", " + B), Bool(false)},

      // (N, N, I) → Boolean: within n units, the bound included
      {Call("WithinPastDays", A + ", " + B + ", 64"), Bool(true)},
      {Call("WithinPastDays", A + ", " + B + ", 63"), Bool(false)},
      {Call("WithinPastHours", A + ", " + B + ", 1549"), Bool(true)},
      {Call("WithinPastHours", A + ", " + B + ", 1548"), Bool(false)},
      {Call("WithinPastMilliSeconds", A + ", IncMilliSecond(" + A + ", 1000), 1000"), Bool(true)},
      {Call("WithinPastMilliSeconds", A + ", IncMilliSecond(" + A + ", 1000), 999"), Bool(false)},
      {Call("WithinPastMinutes", A + ", " + B + ", 92944"), Bool(true)},
      {Call("WithinPastMinutes", A + ", " + B + ", 92943"), Bool(false)},
      {Call("WithinPastMonths", A + ", " + B + ", 2"), Bool(true)},
      {Call("WithinPastMonths", A + ", " + B + ", 1"), Bool(false)},
      {Call("WithinPastSeconds", A + ", " + B + ", 5576649"), Bool(true)},
      {Call("WithinPastSeconds", A + ", " + B + ", 5576648"), Bool(false)},
      {Call("WithinPastWeeks", A + ", " + B + ", 9"), Bool(true)},
      {Call("WithinPastWeeks", A + ", " + B + ", 8"), Bool(false)},
      {"WithinPastYears(EncodeDate(2024, 2, 29), EncodeDate(2023, 2, 28), 0)", Bool(false)},
      {"WithinPastYears(EncodeDate(2024, 2, 29), EncodeDate(2023, 2, 28), 1)", Bool(true)},

      // (N, I) → date-time: increments
      {Call("IncDay", A + ", 1"), At(2024, 3, 6, 13, 4, 9, 7)},
      {"IncDay(EncodeDate(2024, 2, 28), 1)", At(2024, 2, 29)},
      {"IncDay(EncodeDate(2024, 3, 1), -1)", At(2024, 2, 29)},
      {"IncDay(EncodeDateTime(1899, 12, 30, 6, 0, 0, 0), -1)", Moment(-1.25)},
      {"IncHour(EncodeDateTime(2024, 12, 31, 23, 0, 0, 0), 1)", At(2025, 1, 1)},
      {"IncMilliSecond(EncodeDateTime(2024, 3, 5, 23, 59, 59, 999), 1)", At(2024, 3, 6)},
      {Call("IncMinute", A + ", -5"), At(2024, 3, 5, 12, 59, 9, 7)},
      {"IncMonth(EncodeDate(2024, 1, 31), 1)", At(2024, 2, 29)},
      {"IncMonth(EncodeDate(2023, 1, 31), 1)", At(2023, 2, 28)},
      {"IncMonth(EncodeDate(2024, 12, 15), 1)", At(2025, 1, 15)},
      {Call("IncMonth", A + ", -3"), At(2023, 12, 5, 13, 4, 9, 7)},
      {Call("IncSecond", A + ", 51"), At(2024, 3, 5, 13, 5, 0, 7)},
      {"IncWeek(EncodeDate(2024, 2, 26), 1)", At(2024, 3, 4)},
      {"IncYear(EncodeDate(2024, 2, 29), 1)", At(2025, 2, 28)},
      {"IncYear(EncodeDate(2024, 2, 29), 4)", At(2028, 2, 29)},

      // (N, I…) → date-time: recoding fields; 65535 keeps a field
      {"RecodeDay(EncodeDate(2024, 2, 10), 29)", At(2024, 2, 29)},
      {Call("RecodeHour", A + ", 0"), At(2024, 3, 5, 0, 4, 9, 7)},
      {Call("RecodeMilliSecond", A + ", 999"), At(2024, 3, 5, 13, 4, 9, 999)},
      {Call("RecodeMinute", A + ", 59"), At(2024, 3, 5, 13, 59, 9, 7)},
      {Call("RecodeMonth", A + ", 2"), At(2024, 2, 5, 13, 4, 9, 7)},
      {Call("RecodeSecond", A + ", 0"), At(2024, 3, 5, 13, 4, 0, 7)},
      {Call("RecodeYear", A + ", 2023"), At(2023, 3, 5, 13, 4, 9, 7)},
      {Call("RecodeDate", A + ", 2023, 12, 31"), At(2023, 12, 31, 13, 4, 9, 7)},
      {Call("RecodeDate", A + ", 65535, 2, 29"), At(2024, 2, 29, 13, 4, 9, 7)},
      {Call("RecodeTime", A + ", 23, 59, 59, 999"), DayEnd(2024, 3, 5)},
      {Call("RecodeDateTime", A + ", 2025, 65535, 65535, 0, 65535, 65535, 0"),
       At(2025, 3, 5, 0, 4, 9, 0)},

      // Integers → date-time
      {"EncodeDate(2024, 2, 29)", At(2024, 2, 29)},
      {"EncodeDateDay(2024, 60)", At(2024, 2, 29)},
      {"EncodeDateDay(2024, 366)", At(2024, 12, 31)},
      {"EncodeDateMonthWeek(2024, 3, 1, 2)", At(2024, 3, 5)},
      {"EncodeDateMonthWeek(2024, 2, 5, 5)", At(2024, 3, 1)},
      {A, At(2024, 3, 5, 13, 4, 9, 7)},
      {"EncodeDateWeek(2024, 10, 2)", At(2024, 3, 5)},
      {"EncodeDateWeek(2020, 53, 5)", At(2021, 1, 1)},
      {"EncodeDateWeek(2025, 1, 1)", At(2024, 12, 30)},
      {"EncodeDayOfWeekInMonth(2024, 3, 1, 2)", At(2024, 3, 5)},
      {"EncodeDayOfWeekInMonth(2024, 2, 5, 4)", At(2024, 2, 29)},
      {"EncodeTime(13, 4, 9, 7)", Clock(13, 4, 9, 7)},
      {"StartOfAYear(2024)", At(2024, 1, 1)},
      {"StartOfAMonth(2024, 2)", At(2024, 2, 1)},
      {"StartOfAWeek(2024, 10, 1)", At(2024, 3, 4)},
      {"StartOfADay(2024, 65)", At(2024, 3, 5)},
      {"StartOfADay(2024, 3, 5)", At(2024, 3, 5)},
      {"EndOfAYear(2024)", DayEnd(2024, 12, 31)},
      {"EndOfAMonth(2024, 2)", DayEnd(2024, 2, 29)},
      {"EndOfAWeek(2024, 10, 7)", DayEnd(2024, 3, 10)},
      {"EndOfAWeek(2020, 53, 7)", DayEnd(2021, 1, 3)},
      {"EndOfADay(2024, 65)", DayEnd(2024, 3, 5)},
      {"EndOfADay(2024, 3, 5)", DayEnd(2024, 3, 5)},

      // Numbers read as integers → integer
      {"DaysInAMonth(2024, 2)", Int(29)},
      {"DaysInAMonth(2023, 2)", Int(28)},
      {"DaysInAMonth(1900, 2)", Int(28)},
      {"DaysInAMonth(2000, 2)", Int(29)},
      {"DaysInAMonth(2024.4, 2)", Int(29)},
      {"DaysInAYear(2024)", Int(366)},
      {"DaysInAYear(2100)", Int(365)},
  };
}

// The clock cases in ValueCases read Date(), Today() and the others while the table is built, just
// before each text is evaluated.
TEST(DateTimeFunctions, KnownValues) {
  ExpectValues(ValueCases());
}

TEST(DateTimeFunctions, ClockFunctionsReadTheClockOnceAtTranslation) {
  // One second as a fraction of a day; the two-second tolerance covers the gap between reading the
  // clock at translation and reading it again here.
  const double Second = 1.0 / 86400;
  for (const char* Text :
       {"Date()", "Now()", "Time()", "Today()", "Tomorrow()", "Yesterday()", "CurrentYear()"}) {
    SCOPED_TRACE(Text);
    // Each clock call translates to a plain value, so the clock is read once during translation
    // and not again on each evaluation.
    std::unique_ptr<TExpression> Root = Translate(Text);
    ASSERT_NE(Root, nullptr) << GetExpErrorMsg();
    EXPECT_TRUE(IsPlainValue(*Root));
  }
  // Eval translates the text afresh, so its reading is compared with the C++ Now() taken just
  // after.
  const TEvalResult NowResult = Eval("Now()");
  EXPECT_EQ(NowResult.Type, etDateTime);
  EXPECT_NEAR(static_cast<double>(NowResult.Real), Now(), 2 * Second);
  const TEvalResult TimeResult = Eval("Time()");
  EXPECT_EQ(TimeResult.Type, etDateTime);
  EXPECT_NEAR(static_cast<double>(TimeResult.Real), Time(), 2 * Second);
}

TEST(DateTimeFunctions, ConstantCallsFoldAndCallsOnVariablesRunPerRow) {
  // All of IncMonth's arguments are constant, so the call folds at translation into a plain value:
  // 2024-03-05 plus one month is 2024-04-05 at the same time of day.
  std::unique_ptr<TExpression> Folded = Translate(Call("IncMonth", A + ", 1"));
  ASSERT_NE(Folded, nullptr) << GetExpErrorMsg();
  EXPECT_TRUE(IsPlainValue(*Folded));
  EXPECT_EQ(Folded->GetDateTime(), EncodeDateTime(2024, 4, 5, 13, 4, 9, 7));

  // A variable keeps the call from folding, so the tree keeps its function node and computes on
  // each evaluation.
  DefineDate("DtDay", EncodeDate(2024, 1, 31));
  std::unique_ptr<TExpression> Root = Translate("IncMonth(DtDay, 1)");
  ASSERT_NE(Root, nullptr) << GetExpErrorMsg();
  EXPECT_FALSE(IsPlainValue(*Root));
  // Each Evaluate gets the sync flag after the node's own. The second call below must see the
  // redefined variable: 2024-01-31 plus one month gives 2024-02-29, and 2023-01-31 gives
  // 2023-02-28.
  Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
  EXPECT_EQ(Root->GetDateTime(), EncodeDate(2024, 2, 29));
  // Redefining the name changes the value the existing tree reads, without translating it again.
  DefineDate("DtDay", EncodeDate(2023, 1, 31));
  Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
  EXPECT_EQ(Root->GetDateTime(), EncodeDate(2023, 2, 28));
}

// ---- texts --------------------------------------------------------------------------------

std::vector<TValueCase> WriteCases() {
  const TFormatSettings& Locale = DefaultFormatSettings();
  // In a format, '/' writes the locale's date separator, so the expected text is built from
  // DateSeparator and not from a literal slash.
  const std::string Slashed = "2024" + Locale.DateSeparator + "03" + Locale.DateSeparator + "05";
  // 45356 is 2024-03-05 (the value table reads its day as 5), and 'd.m.yy' writes day and month
  // without leading zeros: 5.3.24. The expectations without a format come from the library's own
  // functions on AValue, so they follow the locale. At midnight, as with B, DateTimeToStr writes
  // the date alone.
  return {
      {Call("FormatDateTime", "'yyyy-mm-dd hh.nn.ss.zzz', " + A), Text("2024-03-05 13.04.09.007")},
      {Call("FormatDateTime", "'yyyy/mm/dd', " + A), Text(Slashed)},
      {Call("FormatDateTime", "'d.m.yy', 45356"), Text("5.3.24")},
      // Without a format: the locale's.
      {Call("DateTimeToStr", A), Text(DateTimeToStr(AValue))},
      {Call("DateToStr", A), Text(DateToStr(AValue))},
      {Call("TimeToStr", A), Text(TimeToStr(AValue))},
      // A format replaces the short date format only.
      {Call("DateTimeToStr", A + ", 'yyyy-mm-dd'"), Text("2024-03-05 " + TimeToStr(AValue))},
      {Call("DateTimeToStr", B + ", 'yyyy-mm-dd'"), Text("2024-01-01")},
      {Call("DateToStr", A + ", 'dd.mm.yyyy'"), Text("05.03.2024")},
      {Call("TimeToStr", A + ", 'yyyy-mm-dd'"), Text(TimeToStr(AValue))},
      // An empty format keeps the locale's.
      {Call("DateToStr", A + ", ''"), Text(DateToStr(AValue))},
  };
}

TEST(DateTimeFunctions, WriteTexts) {
  ExpectValues(WriteCases());
}

std::vector<TValueCase> ReadCases() {
  // The read cases depend on the locale's separators and formats, so their texts are built from
  // it.
  const TFormatSettings& Locale = DefaultFormatSettings();
  // Milliseconds are zero because the texts read here go down to seconds only.
  const TDateTime Seconds = EncodeDateTime(2024, 3, 5, 13, 4, 9, 0);
  // The third argument of StrToDate and StrToTime is the separator, and StrToDateTime takes its
  // date separator fourth and its time separator fifth. In the table, '/' or ':' in a format
  // stands for the separator given, here '~'.
  std::vector<TValueCase> Cases = {
      // Without a format: the locale's separators.
      {Call("StrToTime", Quoted("13" + Locale.TimeSeparator + "04")), Clock(13, 4, 0, 0)},
      // The format decides the order of day, month and year; the separator replaces the
      // locale's by its character.
      {"StrToDate('2024-03-05', 'yyyy-mm-dd', '-')", At(2024, 3, 5)},
      {"StrToDate('05~03~2024', 'dd/mm/yyyy', '~')", At(2024, 3, 5)},
      {"StrToDate('03~05~2024', 'mm/dd/yyyy', '~')", At(2024, 3, 5)},
      {"StrToTime('13~04~09', 'hh:nn:ss', '~')", Clock(13, 4, 9, 0)},
      {"StrToTime('1~30 PM', 'h:nn AMPM', '~')", Clock(13, 30, 0, 0)},
      {"StrToDateTime('2024-03-05 13~04~09', 'yyyy-mm-dd', 'hh:nn:ss', '-', '~')", Moment(Seconds)},
      {"StrToDateTime('05-03-2024 13~04', 'dd-mm-yyyy', 'hh:nn', '-', '~')", At(2024, 3, 5, 13, 4)},
      {"StrToDateTime('05-03-2024 13~04', 'mm-dd-yyyy', 'hh:nn', '-', '~')", At(2024, 5, 3, 13, 4)},
      // A date separator alone; the time separator stays the locale's.
      {Call("StrToDateTime",
            Quoted("2024-03-05 13" + Locale.TimeSeparator + "04") + ", 'yyyy-mm-dd', '', '-'"),
       At(2024, 3, 5, 13, 4)},
  };
  // Without a format the locale's own written dates read back, in locales whose date
  // format is numbers and separators (not, for example, 2024年03月05日).
  TDateTime Unused = 0;
  // The round-trip cases are added only when the library can read back its own output for this
  // locale; Unused just receives the parsed value.
  if (TryStrToDateTime(DateTimeToStr(Seconds), Unused) && TryStrToDate(DateToStr(AValue), Unused)) {
    Cases.push_back({Call("StrToDate", Quoted(DateToStr(AValue))), At(2024, 3, 5)});
    Cases.push_back({Call("StrToDateTime", Quoted(DateTimeToStr(Seconds))), Moment(Seconds)});
    // A date with no time reads as a date-time at midnight.
    Cases.push_back({Call("StrToDateTime", Quoted(DateToStr(AValue))), At(2024, 3, 5)});
  }
  return Cases;
}

TEST(DateTimeFunctions, ReadTexts) {
  ExpectValues(ReadCases());
}

// Every function of the group is called with a known result in one of the tables.
TEST(DateTimeFunctions, EveryFunctionHasAKnownValue) {
  std::vector<std::string> Texts;
  // The texts of all three tables are searched, so a function may be covered by any one of them.
  for (const auto& Cases : {ValueCases(), WriteCases(), ReadCases()})
    for (const TValueCase& Case : Cases) Texts.push_back(Case.Text);
  // A match counts only where the name is not preceded by a letter or digit: "Date(" inside
  // "EncodeDate(" follows an 'e' and does not count for Date, and "Time(" inside "EncodeTime("
  // does not count for Time.
  auto IsNameChar = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0; };
  for (const std::string& Name : GroupNames) {
    const std::string Needle = Name + "(";
    bool Found = false;
    for (const std::string& Text : Texts) {
      // Every occurrence of the needle in a text is tried, starting one place after the previous
      // match, until one stands at the start of the text or after a non-name character.
      for (std::size_t At = Text.find(Needle); At != std::string::npos && !Found;
           At = Text.find(Needle, At + 1))
        Found = At == 0 || !IsNameChar(Text[At - 1]);
      if (Found) break;
    }
    EXPECT_TRUE(Found) << Name;
  }
}

// ---- failures -----------------------------------------------------------------------------

struct TErrorCase {
  std::string Text;
  std::string Message;
};

TEST(DateTimeFunctions, ImpossibleFieldsAndUnreadableTextRaiseConversionErrors) {
  // Values held in variables reach the functions only at evaluation, so each failure shows up as a
  // run error after a successful translation. 2023 is not a leap year, 9999 is the last year that
  // can be encoded, and hour 24 is out of range.
  DefineInt("DtYear", 2023);
  DefineInt("DtLastYear", 9999);
  DefineInt("DtHour", 24);
  DefineReal("DtFar", 2958466.5);  // the day after 9999-12-31
  DefineText("DtText", "nonsense");
  DefineText("DtTilde", "05~03~2024");
  DefineText("DtLeap", "2023-02-29");
  // Each text must translate, and its evaluation must fail with exactly this message. The
  // date-and-time messages print the fields unpadded, as in '2023/2/29 10:0:0.0', and the DateDay,
  // DateWeek and similar messages list the arguments as given.
  const std::vector<TErrorCase> Cases = {
      {"EncodeDate(DtYear, 2, 29)", "Invalid argument to date encode"},
      {"EncodeTime(DtHour, 0, 0, 0)", "Invalid argument to time encode"},
      {"EncodeDateTime(DtYear, 2, 29, 10, 0, 0, 0)",
       "'2023/2/29 10:0:0.0' is not a valid date and time"},
      {"EncodeDateDay(DtYear, 366)", "(2023, 366) is not a valid DateDay pair"},
      {"EncodeDateWeek(DtYear, 53, 1)", "(2023, 53, 1) is not a valid DateWeek triplet"},
      {"EncodeDateMonthWeek(DtYear, 2, 5, 1)", "(2023, 2, 5, 1) is not a valid DateMonthWeek quad"},
      {"EncodeDayOfWeekInMonth(DtYear, 2, 5, 1)",
       "(2023, 2, 5, 1) is not a valid DayOfWeekInMonth quad"},
      {"StartOfAMonth(DtYear, 0)", "Invalid argument to date encode"},
      {"StartOfADay(DtYear, 366)", "(2023, 366) is not a valid DateDay pair"},
      {"EndOfADay(DtYear, 2, 29)", "Invalid argument to date encode"},
      {"EndOfAWeek(DtYear, 53, 7)", "(2023, 53, 7) is not a valid DateWeek triplet"},
      {"DaysInAMonth(DtYear, 13)", "Invalid argument to date encode"},
      {"RecodeDay(EncodeDate(DtYear, 2, 10), 29)",
       "'2023/2/29 0:0:0.0' is not a valid date and time"},
      {"RecodeYear(EncodeDate(2024, 2, 29), DtYear)",
       "'2023/2/29 0:0:0.0' is not a valid date and time"},
      {"RecodeTime(EncodeDate(DtYear, 1, 1), 24, 0, 0, 0)",
       "'2023/1/1 24:0:0.0' is not a valid date and time"},
      {"IncYear(EncodeDate(DtLastYear, 6, 1), 1)", "Invalid argument to date encode"},
      {"IncDay(EncodeDate(DtLastYear, 12, 31), 1)", "Invalid argument to date encode"},
      {"YearOf(DtFar)", "'2958466.5' is not a valid date and time"},
      {"FormatDateTime('yyyy', DtFar)", "'2958466.5' is not a valid date and time"},
      {"StrToDate(DtText)", "'nonsense' is not a valid date"},
      {"StrToTime(DtText)", "'nonsense' is not a valid time"},
      {"StrToDateTime(DtText)", "'nonsense' is not a valid date and time"},
      {"StrToDate(DtLeap, 'yyyy-mm-dd', '-')", "'2023-02-29' is not a valid date"},
      // A separator without a format has no effect.
      {"StrToDate(DtTilde, '', '~')", "'05~03~2024' is not a valid date"},
      {"StrToDateTime(DtTilde, '', 'hh:nn', '~')", "'05~03~2024' is not a valid date and time"},
  };
  for (const TErrorCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // The translation must succeed, so that the error comes from the run, and RunError must match
    // the message exactly.
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    EXPECT_EQ(Result.RunError, Case.Message);
  }
}

TEST(DateTimeFunctions, ConstantImpossibleFieldsFailTheTranslation) {
  // With constant arguments the call is evaluated during folding, so the same errors fail the
  // translation, and the message ends with the text, the [Error] mark placed at its start.
  const std::vector<TErrorCase> Cases = {
      {"EncodeDate(2023, 2, 29)",
       "Invalid argument to date encode ([Error]EncodeDate(2023, 2, 29))"},
      {"StrToDate('nonsense')", "'nonsense' is not a valid date ([Error]StrToDate('nonsense'))"},
  };
  for (const TErrorCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    // No tree results, and TranslateMessage carries the conversion error.
    EXPECT_FALSE(Result.Translated);
    EXPECT_EQ(Result.TranslateMessage, Case.Message);
  }
}

TEST(DateTimeFunctions, ArgumentCounts) {
  DefineInt("DtYear", 2024);
  DefineText("DtText", "2024");
  // With too few arguments the [Error] mark falls at the end of the text. With too many, "Need
  // bracket" marks the point just before the first extra argument, where a closing parenthesis was
  // expected.
  std::vector<TErrorCase> Cases = {
      {"EncodeDate(2024, 3)", "Parameter not enough (EncodeDate(2024, 3)[Error])"},
      {"StartOfADay(2024)", "Parameter not enough (StartOfADay(2024)[Error])"},
      {"EndOfADay(2024, 3, 5, 1)", "Need bracket (EndOfADay(2024, 3, 5,[Error] 1))"},
      {"DateToStr(" + A + ", 'yyyy', 'x')",
       "Need bracket (DateToStr(" + A + ", 'yyyy',[Error] 'x'))"},
      {"StrToDateTime('a', 'b', 'c', '-', ':', 'x')",
       "Need bracket (StrToDateTime('a', 'b', 'c', '-', ':',[Error] 'x'))"},
  };
  // The three writers take at most two arguments, a moment and a format, so a third is refused.
  for (const char* Name : {"DateTimeToStr", "DateToStr", "TimeToStr"})
    Cases.push_back({std::string(Name) + "(1, 'f', 'x')",
                     "Need bracket (" + std::string(Name) + "(1, 'f',[Error] 'x'))"});
  // StrToDate and StrToTime take at most a text, a format and a separator.
  for (const char* Name : {"StrToDate", "StrToTime"})
    Cases.push_back({std::string(Name) + "('a', 'f', '-', 'x')",
                     "Need bracket (" + std::string(Name) + "('a', 'f', '-',[Error] 'x'))"});
  // The clock functions take no arguments, so the mark falls right after the opening parenthesis.
  for (const char* Name : {"Date", "Now", "Time", "Today", "Tomorrow", "Yesterday", "CurrentYear"})
    Cases.push_back(
        {std::string(Name) + "(1)", "Need bracket (" + std::string(Name) + "([Error]1))"});
  for (const TErrorCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    // Every case here fails at translation, whatever its arguments would give.
    EXPECT_FALSE(Result.Translated);
    EXPECT_EQ(Result.TranslateMessage, Case.Message);
  }
  // A variable's type is known only at run time: I and N accept it, and it is read then.
  ExpectValues({
      {"EncodeDate(DtYear, 3, 5)", At(2024, 3, 5)},
      {"DaysInAYear(DtYear)", Int(366)},
      {"StrToDate(DtText + '-03-05', 'yyyy-mm-dd', '-')", At(2024, 3, 5)},
  });
}

// Every function refuses an argument of the wrong kind at the place where it stands: a text
// for a moment (N), a real for a field or count (I), a number for a format (T), a text for a
// separator (C).
TEST(DateTimeFunctions, EveryFunctionChecksItsArgumentKinds) {
  // Each Name is called with Before followed by Refused; Before holds the arguments that are
  // accepted in front of the refused one.
  struct TRefusal {
    std::vector<std::string> Names;
    std::string Before;   // the arguments that are accepted
    std::string Refused;  // the argument that is not
  };
  // Builds Count integer fields, each followed by a comma and a space: Fields(2) gives "1, 1, ".
  auto Fields = [](int Count) {
    std::string Text;
    for (int I = 0; I < Count; ++I) Text += "1, ";
    return Text;
  };
  // The functions of one moment, from DateOf to IsToday in registration order.
  const std::vector<std::string> OneMoment(
      std::find(GroupNames.begin(), GroupNames.end(), "DateOf"),
      std::find(GroupNames.begin(), GroupNames.end(), "IsToday") + 1);
  // 10 functions returning a date-time, 39 returning an integer and 3 returning a Boolean lie in
  // this range of GroupNames; the count catches any change of order that moves a function in or
  // out of it.
  ASSERT_EQ(OneMoment.size(), 52u);
  std::vector<TRefusal> Refusals = {
      {OneMoment, "", "'2024'"},
      {{"DaysInAMonth", "DaysInAYear", "IncDay", "RecodeDay", "RecodeDate", "RecodeTime",
        "RecodeDateTime"},
       "",
       "'2024'"},
      {{"DaysBetween",     "HoursBetween",    "MilliSecondsBetween",
        "MinutesBetween",  "MonthsBetween",   "SecondsBetween",
        "WeeksBetween",    "YearsBetween",    "CompareDate",
        "CompareDateTime", "CompareTime",     "DaySpan",
        "HourSpan",        "MilliSecondSpan", "MinuteSpan",
        "MonthSpan",       "SecondSpan",      "WeekSpan",
        "YearSpan",        "IsSameDay",       "SameDate",
        "SameDateTime",    "SameTime",        "WithinPastDays",
        "DaysInAMonth"},
       A + ", ",
       "'x'"},
      {{"WithinPastDays", "WithinPastHours", "WithinPastMilliSeconds", "WithinPastMinutes",
        "WithinPastMonths", "WithinPastSeconds", "WithinPastWeeks", "WithinPastYears"},
       A + ", " + B + ", ",
       "1.0"},
      {{"IncDay", "IncHour", "IncMilliSecond", "IncMinute", "IncMonth", "IncSecond", "IncWeek",
        "IncYear", "RecodeDay", "RecodeHour", "RecodeMilliSecond", "RecodeMinute", "RecodeMonth",
        "RecodeSecond", "RecodeYear", "RecodeDate", "RecodeTime", "RecodeDateTime"},
       A + ", ",
       "1.5"},
      {{"RecodeDate"}, A + ", " + Fields(2), B},
      {{"RecodeTime"}, A + ", " + Fields(3), "1.5"},
      {{"RecodeDateTime"}, A + ", " + Fields(6), "1.5"},
      {{"EncodeDate", "EncodeDateDay", "EncodeDateMonthWeek", "EncodeDateTime", "EncodeDateWeek",
        "EncodeDayOfWeekInMonth", "EncodeTime", "StartOfAYear", "StartOfAMonth", "StartOfAWeek",
        "StartOfADay", "EndOfAYear", "EndOfAMonth", "EndOfAWeek", "EndOfADay"},
       "",
       "2024.0"},
      {{"EncodeDateTime"}, Fields(6), "7.0"},
      {{"EncodeTime", "EncodeDateMonthWeek", "EncodeDayOfWeekInMonth"}, Fields(3), "1.0"},
      {{"StartOfADay", "EndOfADay"}, Fields(2), B},
      {{"FormatDateTime", "StrToDate", "StrToTime", "StrToDateTime"}, "", A},
      {{"FormatDateTime"}, "'yyyy', ", "'2024'"},
      {{"DateTimeToStr", "DateToStr", "TimeToStr"}, A + ", ", "5"},
      {{"StrToDate", "StrToTime", "StrToDateTime"}, "'x', ", "1"},
      {{"StrToDate", "StrToTime"}, "'x', 'f', ", "'--'"},
      {{"StrToDateTime"}, "'x', 'f', ", "2"},
      {{"StrToDateTime"}, "'x', 'f', 'g', ", "'--'"},
      {{"StrToDateTime"}, "'x', 'f', 'g', '-', ", "'::'"},
  };
  // Every name of a refusal group is checked separately, so one failure does not hide the others.
  for (const TRefusal& Refusal : Refusals) {
    for (const std::string& Name : Refusal.Names) {
      const std::string Text = Name + "(" + Refusal.Before + Refusal.Refused + ")";
      SCOPED_TRACE(Text);
      const TEvalResult Result = Eval(Text);
      EXPECT_FALSE(Result.Translated);
      // The [Error] mark must stand right before the refused argument, after the accepted ones,
      // showing that each argument's kind is checked at its own place.
      EXPECT_EQ(Result.TranslateMessage, "Type no matching (" + Name + "(" + Refusal.Before +
                                             "[Error]" + Refusal.Refused + "))");
    }
  }
}

}  // namespace
