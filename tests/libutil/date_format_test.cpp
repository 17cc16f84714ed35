// Date-times as text: every token of the FormatDateTime notation, and reading dates and times
// with several settings. All settings are built here; nothing depends on the machine's locale.
#include "libutil/date_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/exceptions.h"

namespace {

// The fixed settings of the header: M/d/yyyy, h:mm:ss AMPM.
TFormatSettings UsSettings() {
  // Default-constructed settings are taken as the US settings. Every expected US text in this file
  // depends on those defaults.
  return TFormatSettings{};
}

TFormatSettings GermanSettings() {
  TFormatSettings S;
  S.DateSeparator = ".";
  S.DecimalSeparator = ",";
  S.ThousandSeparator = ".";
  // MM here is a month because no hour precedes it. In the time formats, mm after hh is a minute.
  S.ShortDateFormat = "dd.MM.yyyy";
  S.LongDateFormat = "dddd, d. MMMM yyyy";
  S.ShortTimeFormat = "hh:mm";
  S.LongTimeFormat = "hh:mm:ss";
  // With empty markers, the "English marker without local ones" case expects reading to accept
  // "pm" anyway.
  S.TimeAMString = "";
  S.TimePMString = "";
  S.ShortMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  S.LongMonthNames = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  S.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  S.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                    "Donnerstag", "Freitag", "Samstag"};
  return S;
}

// Minutes use n, so the m-after-hour rule never comes into play, and mm in the date format is a
// month. Names and markers keep the defaults.
TFormatSettings IsoSettings() {
  TFormatSettings S;
  S.DateSeparator = "-";
  S.ShortDateFormat = "yyyy-mm-dd";
  S.LongDateFormat = "yyyy-mm-dd";
  S.ShortTimeFormat = "hh:nn";
  S.LongTimeFormat = "hh:nn:ss";
  return S;
}

// The marker stands before the hour, as in Chinese time formats.
TFormatSettings ChineseSettings() {
  TFormatSettings S;
  S.ShortDateFormat = "yyyy/M/d";
  // Quoted text is copied literally, so the year, month and day characters appear between the
  // numbers, as the "Chinese long date" case expects.
  S.LongDateFormat = "yyyy'年'M'月'd'日'";
  // AMPM ahead of h checks that the marker works before the hour it governs, both when writing and
  // when reading.
  S.ShortTimeFormat = "AMPM h:mm";
  S.LongTimeFormat = "AMPM h:mm:ss";
  S.TimeAMString = "上午";
  S.TimePMString = "下午";
  S.ShortDayNames = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  S.LongDayNames = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  return S;
}

// Passes only when Call throws EConvertError with exactly Message. A call that returns is a
// failure, and any other exception type escapes the test.
template <typename TCall>
void ExpectConvertError(TCall Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no error, expected: " << Message;
  } catch (const EConvertError& Error) {
    EXPECT_EQ(Error.what(), Message);
  }
}

// --- Writing ---------------------------------------------------------------------------

struct TFormatCase {
  const char* Format;
  const char* Expected;
};

TEST(FormatDateTime, EachTokenOfTheNotation) {
  // Tuesday 2024-03-05 13:04:09.007.
  const TDateTime Value = EncodeDateTime(2024, 3, 5, 13, 4, 9, 7);
  // The count of a letter chooses the form of the field: one or two digits, then short and long
  // names, then for d the short and long date formats. A run longer than the longest form gives
  // that form, as ddddddd and yyy show. In hh:dd:mm a day field stands between the hour and mm, so
  // that mm is a month again.
  const std::vector<TFormatCase> Cases = {
      {"d", "5"},
      {"dd", "05"},
      {"ddd", "Tue"},
      {"dddd", "Tuesday"},
      {"ddddd", "3/5/2024"},
      {"dddddd", "Tuesday, March 5, 2024"},
      {"ddddddd", "Tuesday, March 5, 2024"},
      {"m", "3"},
      {"mm", "03"},
      {"mmm", "Mar"},
      {"mmmm", "March"},
      {"y", "24"},
      {"yy", "24"},
      {"yyy", "2024"},
      {"yyyy", "2024"},
      {"h", "13"},
      {"hh", "13"},
      {"n", "4"},
      {"nn", "04"},
      {"s", "9"},
      {"ss", "09"},
      {"z", "7"},
      {"zz", "07"},
      {"zzz", "007"},
      {"t", "1:04 PM"},
      {"tt", "1:04:09 PM"},
      {"c", "3/5/2024 1:04:09 PM"},
      {"", "3/5/2024 1:04:09 PM"},
      {"/", "/"},
      {":", ":"},
      // Letters are read without regard to case.
      {"YYYY.MM.DD HH:NN:SS.ZZZ", "2024.03.05 13:04:09.007"},
      {"Dddd, MMMM D", "Tuesday, March 5"},
      // m right after an hour is a minute, also with other characters between them.
      {"h:m", "13:4"},
      {"hh:mm", "13:04"},
      {"hh 'o''clock' mm", "13 oclock 04"},
      {"mm/dd hh:mm:ss", "03/05 13:04:09"},
      {"hh:dd:mm", "13:05:03"},
      // am/pm markers: a 12-hour clock, their own letters in their own case.
      {"h am/pm", "1 pm"},
      {"h AM/PM", "1 PM"},
      {"hh Am/Pm", "01 Pm"},
      {"h a/p", "1 p"},
      {"h A/P", "1 P"},
      {"h ampm", "1 PM"},
      {"AMPM h:nn", "PM 1:04"},
      {"hh 'am/pm'", "13 am/pm"},
      // Literals.
      {"'d' \"m\" d", "d m 5"},
      {"'unterminated d", "unterminated d"},
      {"x a q", "x a q"},
      {"yyyy年m月d日", "2024年3月5日"},
  };
  // The format is printed between quotes in the failure message, so an empty format is still
  // visible.
  const TFormatSettings Settings = UsSettings();
  for (const TFormatCase& C : Cases)
    EXPECT_EQ(FormatDateTime(C.Format, Value, Settings), C.Expected) << '"' << C.Format << '"';
}

// Each case holds its own copy of the settings, so the German, ISO and Chinese rows cannot affect
// one another.
TEST(FormatDateTime, SettingsDecideNamesSeparatorsAndNestedFormats) {
  const TDateTime Value = EncodeDateTime(2024, 3, 5, 13, 4, 9, 7);
  struct TCase {
    const char* Name;
    TFormatSettings Settings;
    const char* Format;
    const char* Expected;
  };
  const std::vector<TCase> Cases = {
      {"German c", GermanSettings(), "c", "05.03.2024 13:04:09"},
      {"German long date", GermanSettings(), "dddddd", "Dienstag, 5. März 2024"},
      {"German separators", GermanSettings(), "dd/mm/yyyy hh:nn", "05.03.2024 13:04"},
      {"German short names", GermanSettings(), "ddd d. mmm", "Di 5. Mär"},
      {"ISO c", IsoSettings(), "c", "2024-03-05 13:04:09"},
      {"ISO t", IsoSettings(), "t", "13:04"},
      {"Chinese c", ChineseSettings(), "c", "2024/3/5 下午 1:04:09"},
      {"Chinese long date", ChineseSettings(), "dddddd", "2024年3月5日"},
      {"Chinese day name", ChineseSettings(), "dddd", "星期二"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(FormatDateTime(C.Format, Value, C.Settings), C.Expected) << C.Name;

  // A format that names itself stops after one level instead of recursing.
  TFormatSettings SelfNaming = UsSettings();
  // c refers to the short date format, which here contains c again. The expected text holds only
  // one date field and one time, so the inner c adds no date or time of its own.
  SelfNaming.ShortDateFormat = "d/c";
  EXPECT_EQ(FormatDateTime("c", Value, SelfNaming), "5/  1:04:09 PM");
  // Now t and tt each name themselves. The expected result holds only the blank written literally
  // in the format, so both tokens come out empty.
  SelfNaming.LongTimeFormat = "tt";
  SelfNaming.ShortTimeFormat = "t";
  EXPECT_EQ(FormatDateTime("t tt", Value, SelfNaming), " ");
}

TEST(FormatDateTime, ValuesAtTheEdges) {
  const TFormatSettings Settings = UsSettings();
  // 45356.5 is noon on 2024-03-05. For negative serials the fraction is still a time of day
  // counted forward from that day's midnight: -1.25 is day -1 at 06:00, and -0.5 reads as day 0 at
  // noon, like 0.5.
  const std::vector<std::pair<TDateTime, const char*>> Full = {
      {45356.5, "2024.03.05 12:00:00"},     {MinDateTime, "0001.01.01 00:00:00"},
      {MaxDateTime, "9999.12.31 23:59:59"}, {-1.25, "1899.12.29 06:00:00"},
      {-0.5, "1899.12.30 12:00:00"},        {EncodeDate(5, 6, 7), "0005.06.07 00:00:00"},
  };
  for (const auto& [Value, Expected] : Full)
    EXPECT_EQ(FormatDateTime("YYYY.MM.DD hh:nn:ss", Value, Settings), Expected) << Value;
  // yy keeps the leading zero of the last two digits of the year, so 2005 gives 05.
  EXPECT_EQ(FormatDateTime("yy", EncodeDate(2005, 1, 1), Settings), "05");
  // MaxDateTime is the last millisecond of 9999-12-31, so zzz gives 999 rather than rounding into
  // the next day.
  EXPECT_EQ(FormatDateTime("zzz", MaxDateTime, Settings), "999");
  // c leaves out a time of 00:00:00.000, also on day 0; it keeps the date of a time alone.
  EXPECT_EQ(DateTimeToStr(45356.0, Settings), "3/5/2024");
  // Day 0 with no time also prints as a date alone, so serial 0 is not mistaken for a time with no
  // date.
  EXPECT_EQ(DateTimeToStr(0.0, Settings), "12/30/1899");
  EXPECT_EQ(DateTimeToStr(0.5, Settings), "12/30/1899 12:00:00 PM");
  // A time one millisecond past midnight is not zero, so the time is written. At second resolution
  // it shows as 12:00:00 AM.
  EXPECT_EQ(DateTimeToStr(45356.0 + 1.0 / 86400000, Settings), "3/5/2024 12:00:00 AM");
  // The 12-hour clock around midnight and noon.
  EXPECT_EQ(FormatDateTime("h:nn AMPM", EncodeTime(0, 30, 0, 0), Settings), "12:30 AM");
  EXPECT_EQ(FormatDateTime("h:nn AMPM", EncodeTime(12, 30, 0, 0), Settings), "12:30 PM");
  // a/p writes one letter in the case used in the format, here a lower-case a for 11:59.
  EXPECT_EQ(FormatDateTime("h:nn a/p", EncodeTime(11, 59, 0, 0), Settings), "11:59 a");
  EXPECT_EQ(DateToStr(45356.75, Settings), "3/5/2024");
  EXPECT_EQ(TimeToStr(45356.75, Settings), "6:00:00 PM");

  // NaN and values beyond the range raise, and the message quotes the value in the short form
  // shown, nan and 1e+10.
  ExpectConvertError([&] { FormatDateTime("yyyy", std::nan(""), Settings); },
                     "'nan' is not a valid date and time");
  ExpectConvertError([&] { FormatDateTime("hh:nn", 1e10, Settings); },
                     "'1e+10' is not a valid date and time");
  // A format without fields reads nothing of the value.
  EXPECT_EQ(FormatDateTime("'none'", std::nan(""), Settings), "none");
}

// Each thread formats with its own settings. Shared formatting state would make one thread produce
// the other's separators or markers.
TEST(FormatDateTime, ThreadsWithDifferentSettingsGetTheirOwnResults) {
  const TDateTime Value = EncodeDateTime(2024, 3, 5, 13, 4, 9, 7);
  auto Run = [Value](TFormatSettings Settings, std::string Expected, bool& Ok) {
    Ok = true;
    // The loop stops at the first mismatch, so Ok ends false when one occurs.
    for (int I = 0; I < 2000 && Ok; ++I) {
      // Reading the same text twice and comparing the results puts the reader under concurrent
      // load too. The check holds whenever both reads agree.
      Ok = FormatDateTime("c", Value, Settings) == Expected &&
           StrToDateTime(Expected, Settings) == StrToDateTime(Expected, Settings);
    }
  };
  bool UsOk = false, GermanOk = false;
  // std::ref is needed because std::thread copies its arguments. Without it, Run would set a copy
  // of the flag and UsOk would stay false.
  std::thread Us(Run, UsSettings(), "3/5/2024 1:04:09 PM", std::ref(UsOk));
  std::thread German(Run, GermanSettings(), "05.03.2024 13:04:09", std::ref(GermanOk));
  Us.join();
  German.join();
  EXPECT_TRUE(UsOk);
  EXPECT_TRUE(GermanOk);
}

// --- Reading ---------------------------------------------------------------------------

enum TReadKind { rkDate, rkTime, rkDateTime, rkFromText };

// Sends each case to the reader for its kind. rkFromText breaks out of the switch so that every
// path ends in the return after it.
TDateTime Read(TReadKind Kind, const std::string& Text, const TFormatSettings& Settings) {
  switch (Kind) {
    case rkDate:
      return StrToDate(Text, Settings);
    case rkTime:
      return StrToTime(Text, Settings);
    case rkDateTime:
      return StrToDateTime(Text, Settings);
    case rkFromText:
      break;
  }
  return DateTimeFromText(Text, Settings);
}

struct TReadCase {
  const char* Name;
  TFormatSettings Settings;
  TReadKind Kind;
  const char* Text;
  // Ignored when Error is set, so the error rows put 0 here.
  TDateTime Expected;
  const char* Error;  // nullptr when the text reads.
};

TEST(StrToDateTime, ReadsWithTheOrderAndSeparatorsOfTheSettings) {
  const TFormatSettings Us = UsSettings();
  const TFormatSettings German = GermanSettings();
  const TFormatSettings Iso = IsoSettings();
  const TFormatSettings Chinese = ChineseSettings();
  const TDateTime March5 = EncodeDate(2024, 3, 5);
  const TDateTime At1304 = EncodeTime(13, 4, 0, 0);
  const TDateTime At130409 = EncodeTime(13, 4, 9, 0);
  // The rows expect blanks around separators and one trailing separator to be accepted. Numbers
  // are matched to day, month and year in the order of the short date format. "12 AM" reads as
  // midnight (0) and "12 PM" as noon. With a marker, hour 0 and hours above 12 are invalid. A
  // fraction after the seconds is scaled (.5 is 500 ms) and may have at most three digits.
  // DateTimeFromText picks its reader from the separators found, so "3/5/2024 x" fails as a date
  // and "abc" as a time.
  const std::vector<TReadCase> Cases = {
      // Dates in the three orders.
      {"M/d/yyyy", Us, rkDate, "3/5/2024", March5, nullptr},
      {"blanks around", Us, rkDate, " 3 / 5 / 2024 ", March5, nullptr},
      {"leading zeros", Us, rkDate, "03/05/2024", March5, nullptr},
      {"epoch", Us, rkDate, "12/30/1899", 0, nullptr},
      {"first day", Us, rkDate, "1/1/0001", MinDateTime, nullptr},
      {"last day", Us, rkDate, "12/31/9999", 2958465, nullptr},
      {"dd.mm.yyyy", German, rkDate, "05.03.2024", March5, nullptr},
      {"trailing separator", German, rkDate, "5.3.2024.", March5, nullptr},
      {"yyyy-mm-dd", Iso, rkDate, "2024-03-05", March5, nullptr},
      {"yyyy-m-d", Iso, rkDate, "2024-3-5", March5, nullptr},
      {"Chinese date", Chinese, rkDate, "2024/3/5", March5, nullptr},
      // Times.
      {"PM", Us, rkTime, "1:04 PM", At1304, nullptr},
      {"pm with seconds", Us, rkTime, "1:04:09 pm", At130409, nullptr},
      {"12 AM is midnight", Us, rkTime, "12:00 AM", 0, nullptr},
      {"12 PM is noon", Us, rkTime, "12:30 PM", EncodeTime(12, 30, 0, 0), nullptr},
      {"hour and marker", Us, rkTime, "5 PM", EncodeTime(17, 0, 0, 0), nullptr},
      {"marker first", Us, rkTime, "PM 5:30", EncodeTime(17, 30, 0, 0), nullptr},
      {"24-hour", Us, rkTime, "13:04:09", At130409, nullptr},
      {"milliseconds", Us, rkTime, "13:04:09.007", EncodeTime(13, 4, 9, 7), nullptr},
      {"fraction of a second", Us, rkTime, "13:04:09.5", EncodeTime(13, 4, 9, 500), nullptr},
      {"German fraction", German, rkTime, "13:04:09,25", EncodeTime(13, 4, 9, 250), nullptr},
      {"English marker without local ones", German, rkTime, "1:04 pm", At1304, nullptr},
      {"Chinese afternoon", Chinese, rkTime, "下午 1:04", At1304, nullptr},
      {"Chinese midnight hour", Chinese, rkTime, "上午12:30", EncodeTime(0, 30, 0, 0), nullptr},
      // Dates and times.
      {"US date and time", Us, rkDateTime, "3/5/2024 1:04:09 PM", March5 + At130409, nullptr},
      {"date alone", Us, rkDateTime, "3/5/2024", March5, nullptr},
      {"time alone", Us, rkDateTime, "13:04", At1304, nullptr},
      {"before the epoch", Us, rkDateTime, "12/29/1899 6:00 AM", -1.25, nullptr},
      {"last millisecond", Us, rkDateTime, "12/31/9999 23:59:59.999", MaxDateTime, nullptr},
      {"German date and time", German, rkDateTime, "05.03.2024 13:04:09", March5 + At130409,
       nullptr},
      {"ISO date and time", Iso, rkDateTime, "2024-3-5 13:04", March5 + At1304, nullptr},
      {"Chinese date and time", Chinese, rkDateTime, "2024/3/5 下午 1:04:09", March5 + At130409,
       nullptr},
      // Text to date-time by its separators.
      {"text with a date", Us, rkFromText, "3/5/2024", March5, nullptr},
      {"text with date and time", Us, rkFromText, "3/5/2024 13:04", March5 + At1304, nullptr},
      {"text with a time", Us, rkFromText, "13:04", At1304, nullptr},
      {"German text", German, rkFromText, "05.03.2024 13:04:09", March5 + At130409, nullptr},
      // Errors.
      {"no such day", Us, rkDate, "2/29/2023", 0, "'2/29/2023' is not a valid date"},
      {"month 13", Us, rkDate, "13/1/2024", 0, "'13/1/2024' is not a valid date"},
      {"day-first text, month-first order", Us, rkDate, "25/12/2024", 0,
       "'25/12/2024' is not a valid date"},
      {"other separator", Us, rkDate, "3-5-2024", 0, "'3-5-2024' is not a valid date"},
      {"empty date", Us, rkDate, "", 0, "'' is not a valid date"},
      {"one number", Us, rkDate, "2024", 0, "'2024' is not a valid date"},
      {"date with a time", Us, rkDate, "3/5/2024 1:00", 0, "'3/5/2024 1:00' is not a valid date"},
      {"five-digit year", Us, rkDate, "3/5/20245", 0, "'3/5/20245' is not a valid date"},
      {"year 10000", Us, rkDate, "1/1/10000", 0, "'1/1/10000' is not a valid date"},
      {"ISO year and month only", Iso, rkDate, "2024-03", 0, "'2024-03' is not a valid date"},
      {"hour alone", Us, rkTime, "13", 0, "'13' is not a valid time"},
      {"hour 25", Us, rkTime, "25:00", 0, "'25:00' is not a valid time"},
      {"hour 0 with a marker", Us, rkTime, "0:30 AM", 0, "'0:30 AM' is not a valid time"},
      {"hour 13 with a marker", Us, rkTime, "13:00 PM", 0, "'13:00 PM' is not a valid time"},
      {"minute 60", Us, rkTime, "12:60", 0, "'12:60' is not a valid time"},
      {"four parts", Us, rkTime, "1:2:3:4", 0, "'1:2:3:4' is not a valid time"},
      {"four decimals", Us, rkTime, "1:02:03.1234", 0, "'1:02:03.1234' is not a valid time"},
      {"unknown marker", Us, rkTime, "12:00 XM", 0, "'12:00 XM' is not a valid time"},
      {"bad time after a date", Us, rkDateTime, "3/5/2024 25:00", 0,
       "'3/5/2024 25:00' is not a valid date and time"},
      {"trailing text", Us, rkDateTime, "3/5/2024 1:04 x", 0,
       "'3/5/2024 1:04 x' is not a valid date and time"},
      {"text with a date, bad", Us, rkFromText, "3/5/2024 x", 0,
       "'3/5/2024 x' is not a valid date"},
      {"text without separators", Us, rkFromText, "abc", 0, "'abc' is not a valid time"},
  };
  for (const TReadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Successful reads are compared within 1e-9 days, below one millisecond (about 1.16e-8 days).
    // An unexpected error is recorded with its message instead of stopping the loop.
    if (C.Error == nullptr) {
      try {
        EXPECT_NEAR(Read(C.Kind, C.Text, C.Settings), C.Expected, 1e-9);
      } catch (const EConvertError& Error) {
        ADD_FAILURE() << Error.what();
      }
    } else {
      ExpectConvertError([&] { Read(C.Kind, C.Text, C.Settings); }, C.Error);
    }
  }
}

// The Try forms return false and leave Value untouched on failure. The sentinel 7 must survive all
// four failed reads, including a 10000-digit number.
TEST(StrToDateTime, TryFormsReportWithoutRaising) {
  const TFormatSettings Us = UsSettings();
  TDateTime Value = 7;
  EXPECT_FALSE(TryStrToDate("2/30/2024", Value, Us));
  EXPECT_FALSE(TryStrToTime("24:00", Value, Us));
  EXPECT_FALSE(TryStrToDateTime("x", Value, Us));
  EXPECT_FALSE(TryStrToDateTime(std::string(10000, '1'), Value, Us));
  EXPECT_EQ(Value, 7);
  EXPECT_TRUE(TryStrToDateTime("3/5/2024 6:00 PM", Value, Us));
  // 45356.75 is 2024-03-05 at 18:00, written here as 6:00 PM.
  EXPECT_EQ(Value, 45356.75);
}

TEST(StrToDateTime, ShortFormsTakeTheCurrentYearAndCenturyWindow) {
  // The expectations are built from CurrentYear, so they hold in any year the test runs.
  const int Year = CurrentYear();
  const TFormatSettings Us = UsSettings();
  EXPECT_EQ(StrToDate("3/5", Us), EncodeDate(Year, 3, 5));
  EXPECT_EQ(StrToDate("5.3.", GermanSettings()), EncodeDate(Year, 3, 5));
  EXPECT_EQ(StrToDate("3-5", IsoSettings()), EncodeDate(Year, 3, 5));

  // With a window of 50 two-digit years fall into the hundred years from 50 years ago.
  auto ReadYear = [&](int TwoDigits, int Window) {
    // A copy of the US settings with only the window changed.
    TFormatSettings Settings = Us;
    Settings.TwoDigitYearCenturyWindow = static_cast<uint16_t>(Window);
    return YearOf(StrToDate("1/1/" + std::to_string(TwoDigits), Settings));
  };
  struct TCase {
    int Offset;
    int Expected;
  };
  // With a window of 50, the hundred years run from Year-50 to Year+49. Offset +50 lands on the
  // same two digits as -50, so it reads back as Year-50.
  for (TCase C : std::vector<TCase>{{0, Year},
                                    {10, Year + 10},
                                    {49, Year + 49},
                                    {-40, Year - 40},
                                    {-50, Year - 50},
                                    {50, Year - 50}}) {
    // The double modulo keeps the result in 0..99 even for negative offsets. For example, in 2025
    // with offset -40 it gives (1985 % 100 + 100) % 100 = 85.
    int TwoDigits = ((Year + C.Offset) % 100 + 100) % 100;
    EXPECT_EQ(ReadYear(TwoDigits, 50), C.Expected) << "offset " << C.Offset;
  }
  // Without a window, the current century.
  EXPECT_EQ(ReadYear(7, 0), Year / 100 * 100 + 7);
  EXPECT_EQ(ReadYear(99, 0), Year / 100 * 100 + 99);
  // A three-digit year is taken as it is.
  EXPECT_EQ(YearOf(StrToDate("1/1/024", Us)), 24);
}

// All values have zero milliseconds because the written forms stop at whole seconds. Otherwise a
// read-back could not be the same moment.
TEST(StrToDateTime, WrittenValuesReadBack) {
  const std::vector<TDateTime> Values = {
      EncodeDateTime(2024, 3, 5, 13, 4, 9, 0),
      45356.0,
      0.5,
      -1.25,
      MinDateTime,
      EncodeDateTime(9999, 12, 31, 23, 59, 59, 0),
      EncodeDateTime(2000, 2, 29, 0, 0, 1, 0),
  };
  const std::vector<std::pair<const char*, TFormatSettings>> AllSettings = {
      {"US", UsSettings()},
      {"German", GermanSettings()},
      {"ISO", IsoSettings()},
      {"Chinese", ChineseSettings()},
  };
  for (const auto& [Name, Settings] : AllSettings) {
    for (TDateTime Value : Values) {
      // DateTimeToStr leaves out a midnight time. Values such as 45356.0 and MinDateTime therefore
      // also test reading a date alone as a date and time.
      std::string Text = DateTimeToStr(Value, Settings);
      SCOPED_TRACE(std::string(Name) + ": " + Text);
      EXPECT_TRUE(SameDateTime(StrToDateTime(Text, Settings), Value));
      EXPECT_TRUE(SameDateTime(DateTimeFromText(Text, Settings), Value));
      // Date and time are also written and read separately. SameDate and SameTime compare only the
      // part that each text holds.
      EXPECT_TRUE(SameDate(StrToDate(DateToStr(Value, Settings), Settings), Value));
      EXPECT_TRUE(SameTime(StrToTime(TimeToStr(Value, Settings), Settings), Value));
    }
  }
}

}  // namespace
