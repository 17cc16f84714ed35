// The date and time functions: one row per function, each a thin call into the calendar
// (libutil/date_time.h) or the date-time texts (libutil/date_format.h).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "expression/functions/builtin_function.h"
#include "libutil/date_format.h"
#include "libutil/date_time.h"
#include "libutil/format_settings.h"
#include "persistence/class_registry.h"

namespace {

// ---- calls into the calendar ------------------------------------------------------------

// An argument read with the accessor that the calendar parameter needs: a moment as a
// date-time, a field or count as an integer.
template <class T>
T ReadArg(const TBuiltinFunction& F, int Index) {
  // A TDateTime parameter reads the argument with GetDateTime, so an integer or text argument is
  // converted by that node's own accessor.
  if constexpr (std::is_same_v<T, TDateTime>) {
    return F.Arg(Index)->GetDateTime();
  } else {
    // Any other parameter type, an int for instance, stops compilation here instead of being read
    // with a silent narrowing.
    static_assert(std::is_same_v<T, int64_t>, "calendar parameters are moments or integers");
    return F.Arg(Index)->GetInteger();
  }
}

template <class T>
void Store(TBuiltinFunction& F, T Value) {
  // bool is tested first because it is also an integral type; in the other order a Boolean result
  // would be stored with PutInteger.
  if constexpr (std::is_same_v<T, bool>) {
    F.PutBoolean(Value);
  } else if constexpr (std::is_integral_v<T>) {
    F.PutInteger(Value);
  } else if (F.GetDataType() == etDateTime) {
    F.PutDateTime(Value);
  } else {
    F.PutReal(Value);  // the …Span functions
  }
}

// Only declared. The partial specialisation below needs a plain function pointer, and an
// overloaded name has no single address from which to deduce one, so an overloaded operation goes
// through Pick first.
template <auto Operation, class Signature = decltype(Operation)>
struct TCall;

// R and Params are deduced from the operation's pointer type. A signature (TDateTime, int64_t)
// becomes a read of argument 0 with GetDateTime and a read of argument 1 with GetInteger.
template <auto Operation, class R, class... Params>
struct TCall<Operation, R (*)(Params...)> {
  static void Calc(TBuiltinFunction& F) { Run(F, std::index_sequence_for<Params...>()); }

  template <std::size_t... Indexes>
  static void Run(TBuiltinFunction& F, std::index_sequence<Indexes...>) {
    // Every argument is read, the operation is called once, and Store picks its branch by R.
    Store(F, Operation(ReadArg<Params>(F, static_cast<int>(Indexes))...));
  }
};

// The Calc of a row that passes its arguments, in order, to a calendar operation.
template <auto Operation>
constexpr TFunctionCalc Call = &TCall<Operation>::Calc;

// One of an overloaded calendar operation's forms.
template <class Signature>
constexpr Signature* Pick(Signature* Operation) {
  // The argument converts to the requested form only, so Pick<int(TDateTime)>(&WeekOfTheMonth)
  // yields the one-argument overload as a constant that Call can take.
  return Operation;
}

// StartOfADay and EndOfADay: a year and a day of the year, or a year, a month and a day.
template <TFunctionCalc DayOfYearForm, TFunctionCalc MonthAndDayForm>
void DayCalc(TBuiltinFunction& F) {
  (F.ArgCount() == 3 ? MonthAndDayForm : DayOfYearForm)(F);
}

// ---- texts ------------------------------------------------------------------------------

// The locale's settings with what a call replaces. One copy per thread, so that a call per
// row does not allocate once its strings have grown.
TFormatSettings& CallSettings() {
  // One object per thread, reused across calls. The returned reference stays valid only until the
  // next CallSettings on the same thread overwrites it, so a caller must finish with it first.
  thread_local TFormatSettings Settings;
  // A fresh copy on every call keeps a format or separator set by an earlier call from leaking
  // into this one.
  Settings = DefaultFormatSettings();
  return Settings;
}

// The locale's settings with the short date format replaced by argument 1 when it is given
// and not empty. TimeToStr writes the long time format, which a format argument leaves as
// the locale's.
const TFormatSettings& WritingSettings(const TBuiltinFunction& F) {
  // Fewer than two arguments means no format was given, as in DateToStr(D), and the locale's
  // settings are returned without a copy.
  if (F.ArgCount() < 2) return DefaultFormatSettings();
  std::string Format = F.Arg(1)->GetString();
  // An empty format text is treated as absent.
  if (Format.empty()) return DefaultFormatSettings();
  TFormatSettings& Settings = CallSettings();
  // Only the short date format is replaced. Format is moved because it is not used again.
  Settings.ShortDateFormat = std::move(Format);
  return Settings;
}

template <std::string (*Write)(TDateTime, const TFormatSettings&)>
void WriteCalc(TBuiltinFunction& F) {
  // Argument 0 is read as a moment whatever its type; the optional format argument is read only
  // inside WritingSettings.
  F.PutString(Write(F.Arg(0)->GetDateTime(), WritingSettings(F)));
}

void FormatDateTimeCalc(TBuiltinFunction& F) {
  // The argument order follows the row's kinds "TN": the format text comes first and the moment
  // second.
  F.PutString(FormatDateTime(F.Arg(0)->GetString(), F.Arg(1)->GetDateTime()));
}

using TSettingsText = std::string TFormatSettings::*;

// The settings a text is read with. Arguments 1.. are the formats, then the separators, in
// the order of the fields given. Only when the first format is given (and not empty) do
// they replace the locale's settings, so a separator without a format has no effect; a
// later empty format, or a separator of character 0, keeps the locale's.
const TFormatSettings& ReadingSettings(const TBuiltinFunction& F,
                                       std::initializer_list<TSettingsText> Formats,
                                       std::initializer_list<TSettingsText> Separators) {
  // Example: StrToDateTime(S, 'yyyy-mm-dd', 'hh:nn', '-', ':') has Count 5, so Index 1 sets
  // ShortDateFormat, 2 ShortTimeFormat, 3 DateSeparator and 4 TimeSeparator. With Count 3 only the
  // two formats are replaced, and both separators keep the locale's values.
  const int Count = F.ArgCount();
  if (Count < 2) return DefaultFormatSettings();
  std::string Format = F.Arg(1)->GetString();
  if (Format.empty()) return DefaultFormatSettings();
  TFormatSettings& Settings = CallSettings();
  // Index advances past every field even when its argument is missing, so each field always keeps
  // its own argument position.
  int Index = 1;
  for (TSettingsText Field : Formats) {
    if (Index < Count) {
      // At Index 1 the format read above is used again instead of being read a second time.
      if (Index > 1) Format = F.Arg(Index)->GetString();
      // An empty later format leaves the locale's value, because Settings already holds a fresh
      // copy of it.
      if (!Format.empty()) Settings.*Field = Format;
    }
    ++Index;
  }
  for (TSettingsText Field : Separators) {
    if (Index < Count) {
      // The separator is read with GetChar, and character 0 counts as not given.
      const char Separator = F.Arg(Index)->GetChar();
      // The separator field becomes a one-character text.
      if (Separator != '\0') (Settings.*Field).assign(1, Separator);
    }
    ++Index;
  }
  return Settings;
}

// Argument 1 is the date format and argument 2 the date separator, matching the row's kinds "TTC".
void StrToDateCalc(TBuiltinFunction& F) {
  const TFormatSettings& Settings =
      ReadingSettings(F, {&TFormatSettings::ShortDateFormat}, {&TFormatSettings::DateSeparator});
  F.PutDateTime(StrToDate(F.Arg(0)->GetString(), Settings));
}

// The same layout as StrToDate, with the time format and the time separator.
void StrToTimeCalc(TBuiltinFunction& F) {
  const TFormatSettings& Settings =
      ReadingSettings(F, {&TFormatSettings::ShortTimeFormat}, {&TFormatSettings::TimeSeparator});
  F.PutDateTime(StrToTime(F.Arg(0)->GetString(), Settings));
}

// The arguments are the text, the date format, the time format, the date separator and the time
// separator. The kinds "TTTC" make both separators C because the last letter repeats.
void StrToDateTimeCalc(TBuiltinFunction& F) {
  const TFormatSettings& Settings =
      ReadingSettings(F, {&TFormatSettings::ShortDateFormat, &TFormatSettings::ShortTimeFormat},
                      {&TFormatSettings::DateSeparator, &TFormatSettings::TimeSeparator});
  F.PutDateTime(StrToDateTime(F.Arg(0)->GetString(), Settings));
}

// ---- the table --------------------------------------------------------------------------

using TDayOfYearForm = TDateTime(int64_t, int64_t);
using TMonthAndDayForm = TDateTime(int64_t, int64_t, int64_t);

// Kinds: a moment is N, a field or count I (a variable is accepted), a format T, a
// separator C. Registration order is the language's.
constexpr TFunctionDef DateTimeFunctions[] = {
    // No arguments; folded at translation like any constant call.
    {"Date", 0, 0, "A", rrDateTime, ffNone, Call<&Date>},
    {"Now", 0, 0, "A", rrDateTime, ffNone, Call<&Now>},
    {"Time", 0, 0, "A", rrDateTime, ffNone, Call<&Time>},
    {"Today", 0, 0, "A", rrDateTime, ffNone, Call<&Today>},
    {"Tomorrow", 0, 0, "A", rrDateTime, ffNone, Call<&Tomorrow>},
    {"Yesterday", 0, 0, "A", rrDateTime, ffNone, Call<&Yesterday>},
    {"CurrentYear", 0, 0, "A", rrInteger, ffNone, Call<&CurrentYear>},
    // (N) → date-time
    {"DateOf", 1, 0, "N", rrDateTime, ffNone, Call<&DateOf>},
    {"TimeOf", 1, 0, "N", rrDateTime, ffNone, Call<&TimeOf>},
    {"StartOfTheDay", 1, 0, "N", rrDateTime, ffNone, Call<&StartOfTheDay>},
    {"StartOfTheMonth", 1, 0, "N", rrDateTime, ffNone, Call<&StartOfTheMonth>},
    {"StartOfTheWeek", 1, 0, "N", rrDateTime, ffNone, Call<&StartOfTheWeek>},
    {"StartOfTheYear", 1, 0, "N", rrDateTime, ffNone, Call<&StartOfTheYear>},
    {"EndOfTheDay", 1, 0, "N", rrDateTime, ffNone, Call<&EndOfTheDay>},
    {"EndOfTheMonth", 1, 0, "N", rrDateTime, ffNone, Call<&EndOfTheMonth>},
    {"EndOfTheWeek", 1, 0, "N", rrDateTime, ffNone, Call<&EndOfTheWeek>},
    {"EndOfTheYear", 1, 0, "N", rrDateTime, ffNone, Call<&EndOfTheYear>},
    // (N) → integer
    {"DayOf", 1, 0, "N", rrInteger, ffNone, Call<&DayOf>},
    {"DayOfTheMonth", 1, 0, "N", rrInteger, ffNone, Call<&DayOfTheMonth>},
    {"DayOfTheWeek", 1, 0, "N", rrInteger, ffNone, Call<&DayOfTheWeek>},
    {"DayOfTheYear", 1, 0, "N", rrInteger, ffNone, Call<&DayOfTheYear>},
    {"DaysInMonth", 1, 0, "N", rrInteger, ffNone, Call<&DaysInMonth>},
    {"DaysInYear", 1, 0, "N", rrInteger, ffNone, Call<&DaysInYear>},
    {"HourOf", 1, 0, "N", rrInteger, ffNone, Call<&HourOf>},
    {"HourOfTheDay", 1, 0, "N", rrInteger, ffNone, Call<&HourOfTheDay>},
    {"HourOfTheMonth", 1, 0, "N", rrInteger, ffNone, Call<&HourOfTheMonth>},
    {"HourOfTheWeek", 1, 0, "N", rrInteger, ffNone, Call<&HourOfTheWeek>},
    {"HourOfTheYear", 1, 0, "N", rrInteger, ffNone, Call<&HourOfTheYear>},
    {"MilliSecondOf", 1, 0, "N", rrInteger, ffNone, Call<&MilliSecondOf>},
    {"MilliSecondOfTheDay", 1, 0, "N", rrInteger, ffNone, Call<&MilliSecondOfTheDay>},
    {"MilliSecondOfTheHour", 1, 0, "N", rrInteger, ffNone, Call<&MilliSecondOfTheHour>},
    {"MilliSecondOfTheMinute", 1, 0, "N", rrInteger, ffNone, Call<&MilliSecondOfTheMinute>},
    {"MilliSecondOfTheMonth", 1, 0, "N", rrInteger, ffNone, Call<&MilliSecondOfTheMonth>},
    {"MilliSecondOfTheSecond", 1, 0, "N", rrInteger, ffNone, Call<&MilliSecondOfTheSecond>},
    {"MilliSecondOfTheWeek", 1, 0, "N", rrInteger, ffNone, Call<&MilliSecondOfTheWeek>},
    {"MilliSecondOfTheYear", 1, 0, "N", rrInteger, ffNone, Call<&MilliSecondOfTheYear>},
    {"MinuteOf", 1, 0, "N", rrInteger, ffNone, Call<&MinuteOf>},
    {"MinuteOfTheDay", 1, 0, "N", rrInteger, ffNone, Call<&MinuteOfTheDay>},
    {"MinuteOfTheHour", 1, 0, "N", rrInteger, ffNone, Call<&MinuteOfTheHour>},
    {"MinuteOfTheMonth", 1, 0, "N", rrInteger, ffNone, Call<&MinuteOfTheMonth>},
    {"MinuteOfTheWeek", 1, 0, "N", rrInteger, ffNone, Call<&MinuteOfTheWeek>},
    {"MinuteOfTheYear", 1, 0, "N", rrInteger, ffNone, Call<&MinuteOfTheYear>},
    {"MonthOf", 1, 0, "N", rrInteger, ffNone, Call<&MonthOf>},
    {"MonthOfTheYear", 1, 0, "N", rrInteger, ffNone, Call<&MonthOfTheYear>},
    {"SecondOf", 1, 0, "N", rrInteger, ffNone, Call<&SecondOf>},
    {"SecondOfTheDay", 1, 0, "N", rrInteger, ffNone, Call<&SecondOfTheDay>},
    {"SecondOfTheHour", 1, 0, "N", rrInteger, ffNone, Call<&SecondOfTheHour>},
    {"SecondOfTheMinute", 1, 0, "N", rrInteger, ffNone, Call<&SecondOfTheMinute>},
    {"SecondOfTheMonth", 1, 0, "N", rrInteger, ffNone, Call<&SecondOfTheMonth>},
    {"SecondOfTheWeek", 1, 0, "N", rrInteger, ffNone, Call<&SecondOfTheWeek>},
    {"SecondOfTheYear", 1, 0, "N", rrInteger, ffNone, Call<&SecondOfTheYear>},
    {"WeekOf", 1, 0, "N", rrInteger, ffNone, Call<&WeekOf>},
    {"WeekOfTheMonth", 1, 0, "N", rrInteger, ffNone, Call<Pick<int(TDateTime)>(&WeekOfTheMonth)>},
    {"WeekOfTheYear", 1, 0, "N", rrInteger, ffNone, Call<Pick<int(TDateTime)>(&WeekOfTheYear)>},
    {"WeeksInYear", 1, 0, "N", rrInteger, ffNone, Call<&WeeksInYear>},
    {"YearOf", 1, 0, "N", rrInteger, ffNone, Call<&YearOf>},
    // (N) → Boolean; IsToday compares with the clock.
    {"IsInLeapYear", 1, 0, "N", rrBoolean, ffNone, Call<&IsInLeapYear>},
    {"IsPM", 1, 0, "N", rrBoolean, ffNone, Call<&IsPM>},
    {"IsToday", 1, 0, "N", rrBoolean, ffNone, Call<&IsToday>},
    // (N, N) → integer
    {"DaysBetween", 2, 0, "N", rrInteger, ffNone, Call<&DaysBetween>},
    {"HoursBetween", 2, 0, "N", rrInteger, ffNone, Call<&HoursBetween>},
    {"MilliSecondsBetween", 2, 0, "N", rrInteger, ffNone, Call<&MilliSecondsBetween>},
    {"MinutesBetween", 2, 0, "N", rrInteger, ffNone, Call<&MinutesBetween>},
    {"MonthsBetween", 2, 0, "N", rrInteger, ffNone, Call<&MonthsBetween>},
    {"SecondsBetween", 2, 0, "N", rrInteger, ffNone, Call<&SecondsBetween>},
    {"WeeksBetween", 2, 0, "N", rrInteger, ffNone, Call<&WeeksBetween>},
    {"YearsBetween", 2, 0, "N", rrInteger, ffNone, Call<&YearsBetween>},
    {"CompareDate", 2, 0, "N", rrInteger, ffNone, Call<&CompareDate>},
    {"CompareDateTime", 2, 0, "N", rrInteger, ffNone, Call<&CompareDateTime>},
    {"CompareTime", 2, 0, "N", rrInteger, ffNone, Call<&CompareTime>},
    // (N, N) → real
    {"DaySpan", 2, 0, "N", rrReal, ffNone, Call<&DaySpan>},
    {"HourSpan", 2, 0, "N", rrReal, ffNone, Call<&HourSpan>},
    {"MilliSecondSpan", 2, 0, "N", rrReal, ffNone, Call<&MilliSecondSpan>},
    {"MinuteSpan", 2, 0, "N", rrReal, ffNone, Call<&MinuteSpan>},
    {"MonthSpan", 2, 0, "N", rrReal, ffNone, Call<&MonthSpan>},
    {"SecondSpan", 2, 0, "N", rrReal, ffNone, Call<&SecondSpan>},
    {"WeekSpan", 2, 0, "N", rrReal, ffNone, Call<&WeekSpan>},
    {"YearSpan", 2, 0, "N", rrReal, ffNone, Call<&YearSpan>},
    // (N, N) → Boolean
    {"IsSameDay", 2, 0, "N", rrBoolean, ffNone, Call<&IsSameDay>},
    {"SameDate", 2, 0, "N", rrBoolean, ffNone, Call<&SameDate>},
    {"SameDateTime", 2, 0, "N", rrBoolean, ffNone, Call<&SameDateTime>},
    {"SameTime", 2, 0, "N", rrBoolean, ffNone, Call<&SameTime>},
    // (N, N, I) → Boolean
    {"WithinPastDays", 3, 0, "NNI", rrBoolean, ffNone, Call<&WithinPastDays>},
    {"WithinPastHours", 3, 0, "NNI", rrBoolean, ffNone, Call<&WithinPastHours>},
    {"WithinPastMilliSeconds", 3, 0, "NNI", rrBoolean, ffNone, Call<&WithinPastMilliSeconds>},
    {"WithinPastMinutes", 3, 0, "NNI", rrBoolean, ffNone, Call<&WithinPastMinutes>},
    {"WithinPastMonths", 3, 0, "NNI", rrBoolean, ffNone, Call<&WithinPastMonths>},
    {"WithinPastSeconds", 3, 0, "NNI", rrBoolean, ffNone, Call<&WithinPastSeconds>},
    {"WithinPastWeeks", 3, 0, "NNI", rrBoolean, ffNone, Call<&WithinPastWeeks>},
    {"WithinPastYears", 3, 0, "NNI", rrBoolean, ffNone, Call<&WithinPastYears>},
    // (N, I) → date-time
    {"IncDay", 2, 0, "NI", rrDateTime, ffNone, Call<&IncDay>},
    {"IncHour", 2, 0, "NI", rrDateTime, ffNone, Call<&IncHour>},
    {"IncMilliSecond", 2, 0, "NI", rrDateTime, ffNone, Call<&IncMilliSecond>},
    {"IncMinute", 2, 0, "NI", rrDateTime, ffNone, Call<&IncMinute>},
    {"IncMonth", 2, 0, "NI", rrDateTime, ffNone, Call<&IncMonth>},
    {"IncSecond", 2, 0, "NI", rrDateTime, ffNone, Call<&IncSecond>},
    {"IncWeek", 2, 0, "NI", rrDateTime, ffNone, Call<&IncWeek>},
    {"IncYear", 2, 0, "NI", rrDateTime, ffNone, Call<&IncYear>},
    {"RecodeDay", 2, 0, "NI", rrDateTime, ffNone, Call<&RecodeDay>},
    {"RecodeHour", 2, 0, "NI", rrDateTime, ffNone, Call<&RecodeHour>},
    {"RecodeMilliSecond", 2, 0, "NI", rrDateTime, ffNone, Call<&RecodeMilliSecond>},
    {"RecodeMinute", 2, 0, "NI", rrDateTime, ffNone, Call<&RecodeMinute>},
    {"RecodeMonth", 2, 0, "NI", rrDateTime, ffNone, Call<&RecodeMonth>},
    {"RecodeSecond", 2, 0, "NI", rrDateTime, ffNone, Call<&RecodeSecond>},
    {"RecodeYear", 2, 0, "NI", rrDateTime, ffNone, Call<&RecodeYear>},
    // A moment, then fields → date-time
    {"RecodeDate", 4, 0, "NI", rrDateTime, ffNone, Call<&RecodeDate>},
    {"RecodeTime", 5, 0, "NI", rrDateTime, ffNone, Call<&RecodeTime>},
    {"RecodeDateTime", 8, 0, "NI", rrDateTime, ffNone, Call<&RecodeDateTime>},
    // Integers → date-time
    {"EncodeDate", 3, 0, "I", rrDateTime, ffNone, Call<&EncodeDate>},
    {"EncodeDateDay", 2, 0, "I", rrDateTime, ffNone, Call<&EncodeDateDay>},
    {"EncodeDateMonthWeek", 4, 0, "I", rrDateTime, ffNone, Call<&EncodeDateMonthWeek>},
    {"EncodeDateTime", 7, 0, "I", rrDateTime, ffNone, Call<&EncodeDateTime>},
    {"EncodeDateWeek", 3, 0, "I", rrDateTime, ffNone, Call<&EncodeDateWeek>},
    {"EncodeDayOfWeekInMonth", 4, 0, "I", rrDateTime, ffNone, Call<&EncodeDayOfWeekInMonth>},
    {"EncodeTime", 4, 0, "I", rrDateTime, ffNone, Call<&EncodeTime>},
    {"StartOfAYear", 1, 0, "I", rrDateTime, ffNone, Call<&StartOfAYear>},
    {"StartOfAMonth", 2, 0, "I", rrDateTime, ffNone, Call<&StartOfAMonth>},
    {"StartOfAWeek", 3, 0, "I", rrDateTime, ffNone, Call<&StartOfAWeek>},
    {"StartOfADay", 2, 1, "I", rrDateTime, ffNone,
     DayCalc<Call<Pick<TDayOfYearForm>(&StartOfADay)>, Call<Pick<TMonthAndDayForm>(&StartOfADay)>>},
    {"EndOfAYear", 1, 0, "I", rrDateTime, ffNone, Call<&EndOfAYear>},
    {"EndOfAMonth", 2, 0, "I", rrDateTime, ffNone, Call<&EndOfAMonth>},
    {"EndOfAWeek", 3, 0, "I", rrDateTime, ffNone, Call<&EndOfAWeek>},
    {"EndOfADay", 2, 1, "I", rrDateTime, ffNone,
     DayCalc<Call<Pick<TDayOfYearForm>(&EndOfADay)>, Call<Pick<TMonthAndDayForm>(&EndOfADay)>>},
    // Numbers read as integers → integer
    {"DaysInAMonth", 2, 0, "N", rrInteger, ffNone, Call<&DaysInAMonth>},
    {"DaysInAYear", 1, 0, "N", rrInteger, ffNone, Call<&DaysInAYear>},
    // Texts and date-times
    {"FormatDateTime", 2, 0, "TN", rrString, ffNone, FormatDateTimeCalc},
    {"DateTimeToStr", 1, 1, "NT", rrString, ffNone, WriteCalc<&DateTimeToStr>},
    {"DateToStr", 1, 1, "NT", rrString, ffNone, WriteCalc<&DateToStr>},
    {"TimeToStr", 1, 1, "NT", rrString, ffNone, WriteCalc<&TimeToStr>},
    {"StrToDate", 1, 2, "TTC", rrDateTime, ffNone, StrToDateCalc},
    {"StrToTime", 1, 2, "TTC", rrDateTime, ffNone, StrToTimeCalc},
    {"StrToDateTime", 1, 4, "TTTC", rrDateTime, ffNone, StrToDateTimeCalc},
};

// Keeps the table in step with the count written beside RegisterDateTimeFunctions in
// builtin_function.h; adding or removing a row means changing both.
static_assert(std::size(DateTimeFunctions) == 132);

// No row of this table has a CustomClass, so each of the 132 rows registers its own TBuiltin class
// under "TExp_" followed by its name.
void RegisterDateTimeClasses() {
  RegisterFunctionTableClasses<DateTimeFunctions>();
}

// Removes the same 132 class names from the class registry.
void UnregisterDateTimeClasses() {
  UnregisterFunctionTableClasses<DateTimeFunctions>();
}

// The two functions above are handed to this static object, which drives their calls for this
// group.
const TLibraryClasses DateTimeClasses(RegisterDateTimeClasses, UnregisterDateTimeClasses);

}  // namespace

// Adds the 132 names in table order. Look-up takes the first match without regard to case, so the
// order decides which row a repeated name reaches.
void RegisterDateTimeFunctions(TFunctionList& Functions) {
  AddFunctionTable<DateTimeFunctions>(Functions);
}
