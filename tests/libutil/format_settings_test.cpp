// Tests of reading format settings from locales: the fixed settings of the C locales, named
// locales where the system has them, and the default read once.
#include "libutil/format_settings.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/exceptions.h"

namespace {

// Probes a locale by building a locale object with newlocale and freeing it at once, without
// touching the process or thread locale; a null handle means the name cannot be loaded, and the
// tests use that to skip a case rather than fail it.
bool LocaleExists(const std::string& Name) {
  locale_t Locale = newlocale(LC_ALL_MASK, Name.c_str(), static_cast<locale_t>(0));
  if (Locale == static_cast<locale_t>(0)) return false;
  freelocale(Locale);
  return true;
}

// Each name must give settings equal to a default-constructed TFormatSettings. The three field
// checks pin what those defaults are, so a change to the defaults also shows up here.
TEST(FormatSettingsTest, CLocalesKeepTheFixedSettings) {
  for (const char* Name : {"C", "POSIX", "C.UTF-8"}) {
    SCOPED_TRACE(Name);
    if (!LocaleExists(Name)) continue;  // C.UTF-8 is not everywhere
    TFormatSettings Settings = FormatSettingsOfLocale(Name);
    EXPECT_EQ(Settings, TFormatSettings{});
    EXPECT_EQ(Settings.DecimalSeparator, ".");
    EXPECT_EQ(Settings.ThousandSeparator, ",");
    EXPECT_EQ(Settings.ShortDateFormat, "M/d/yyyy");
  }
}

// Each bad name must raise EConvertError whose text repeats the name verbatim. Names shaped like
// paths get the same message as a name that is simply absent. Only EConvertError is caught, so any
// other exception type escapes and fails the test.
TEST(FormatSettingsTest, MissingLocaleRaisesNamingIt) {
  for (const std::string Name : {"xx_NOWHERE.UTF-8", "../../etc/passwd", "de_DE/../C"}) {
    SCOPED_TRACE(Name);
    try {
      FormatSettingsOfLocale(Name);
      FAIL() << "no error";
    } catch (const EConvertError& E) {
      EXPECT_EQ(std::string(E.what()), "Locale '" + Name + "' is not available on this system");
    }
  }
}

// Four threads call DefaultFormatSettings at the same time. Each lambda writes only its own slot
// of Seen, and all threads are joined before Seen is read, so there is no data race on the vector.
TEST(FormatSettingsTest, DefaultIsReadOnceAndSharedByThreads) {
  std::vector<const TFormatSettings*> Seen(4);
  std::vector<std::thread> Threads;
  for (size_t I = 0; I < Seen.size(); ++I)
    Threads.emplace_back([&Seen, I] { Seen[I] = &DefaultFormatSettings(); });
  for (std::thread& T : Threads) T.join();
  // The set keeps one entry per distinct address, so a size of 1 means every thread got the very
  // same object.
  std::set<const TFormatSettings*> Distinct(Seen.begin(), Seen.end());
  EXPECT_EQ(Distinct.size(), 1u);
  EXPECT_EQ(*Seen[0], DefaultFormatSettings());
  // The environment's locale read again gives the same settings, whatever it is.
  if (LocaleExists("")) {
    EXPECT_EQ(DefaultFormatSettings(), FormatSettingsOfLocale(""));
  }
}

// One row per translation: the three langinfo-style inputs passed to ApplyStrftimeFormats,
// followed by the expected value of each field it sets.
struct TStrftimeCase {
  const char* Name;
  const char* DateFormat;  // D_FMT, T_FMT and D_T_FMT as glibc's locales give them
  const char* TimeFormat;
  const char* DateTimeFormat;
  const char* ShortDateFormat;
  const char* DateSeparator;
  const char* LongTimeFormat;
  const char* ShortTimeFormat;
  const char* TimeSeparator;
  const char* LongDateFormat;
};

// Rows that expect a field to keep its default take c_str() from Defaults. Those pointers stay
// valid because Defaults outlives Cases. Example, de_DE: "%d.%m.%Y" becomes "dd.mm.yyyy" with
// separator "."; "%a %d %b %Y %T %Z" keeps only its date part, widened to "dddd dd mmmm yyyy".
TEST(FormatSettingsTest, TranslatesStrftimeFormats) {
  const TFormatSettings Defaults;
  const std::vector<TStrftimeCase> Cases = {
      {"C", "%m/%d/%y", "%H:%M:%S", "%a %b %e %H:%M:%S %Y", "mm/dd/yy", "/", "hh:nn:ss", "hh:nn",
       ":", "dddd mmmm d yyyy"},
      {"en_US", "%m/%d/%Y", "%r", "%a %d %b %Y %r %Z", "mm/dd/yyyy", "/", "hh:nn:ss ampm",
       "hh:nn ampm", ":", "dddd dd mmmm yyyy"},
      {"de_DE", "%d.%m.%Y", "%T", "%a %d %b %Y %T %Z", "dd.mm.yyyy", ".", "hh:nn:ss", "hh:nn", ":",
       "dddd dd mmmm yyyy"},
      {"fi_FI", "%d.%m.%Y", "%H.%M.%S", "%a %e. %Bta %Y %H.%M.%S", "dd.mm.yyyy", ".", "hh.nn.ss",
       "hh.nn", ".", "dddd d. mmmm\"ta \"yyyy"},
      {"hu_HU", "%Y-%m-%d", "%H:%M:%S", "%Y. %b. %e., %A, %H:%M:%S %Z", "yyyy-mm-dd", "-",
       "hh:nn:ss", "hh:nn", ":", "yyyy. mmmm. d., dddd"},
      // Units after each field; no separator, so the defaults stay.
      {"ja_JP", "%Y年%m月%d日", "%H時%M分%S秒", "%Y年%m月%d日 %H時%M分%S秒",
       "yyyy\"年\"mm\"月\"dd\"日\"", "/", "hh\"時\"nn\"分\"ss\"秒\"", "hh\"時\"nn\"分\"", ":",
       "yyyy\"年\"mm\"月\"dd\"日\""},
      // Letters in literals are quoted so they are not read as fields.
      {"words", "%d de %B de %Y", "%Hh%M", "", "dd\" de \"mmmm\" de \"yyyy", "/", "hh\"h\"nn",
       "hh\"h\"nn", ":", Defaults.LongDateFormat.c_str()},
      {"no padding", "%-m/%-d/%Y", "%-I:%M %p", "", "m/d/yyyy", "/", "h:nn ampm", "h:nn ampm", ":",
       Defaults.LongDateFormat.c_str()},
      {"composites", "%D", "%R", "%F %T", "mm/dd/yy", "/", "hh:nn", "hh:nn", ":", "yyyy-mm-dd"},
      {"empty keeps the defaults", "", "", "", Defaults.ShortDateFormat.c_str(), "/",
       Defaults.LongTimeFormat.c_str(), Defaults.ShortTimeFormat.c_str(), ":",
       Defaults.LongDateFormat.c_str()},
  };
  // A fresh TFormatSettings for each row, because ApplyStrftimeFormats changes its argument in
  // place; a reused object would carry fields over from earlier rows.
  for (const TStrftimeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFormatSettings S;
    ApplyStrftimeFormats(S, C.DateFormat, C.TimeFormat, C.DateTimeFormat);
    EXPECT_EQ(S.ShortDateFormat, C.ShortDateFormat);
    EXPECT_EQ(S.DateSeparator, C.DateSeparator);
    EXPECT_EQ(S.LongTimeFormat, C.LongTimeFormat);
    EXPECT_EQ(S.ShortTimeFormat, C.ShortTimeFormat);
    EXPECT_EQ(S.TimeSeparator, C.TimeSeparator);
    EXPECT_EQ(S.LongDateFormat, C.LongDateFormat);
  }
}

// Expected settings for one installed locale; only a sample of the fields is compared.
struct TLocaleCase {
  std::string Name;  // locale to read; the case skips when the system lacks it
  std::string DecimalSeparator;
  std::string ThousandSeparator;
  std::string CurrencyString;
  int CurrencyFormat;
  int NegCurrFormat;
  std::string ShortDateFormat;
  std::string DateSeparator;
  std::string LongTimeFormat;
  std::string ShortTimeFormat;
  std::string TimeSeparator;
  std::string March;   // LongMonthNames[2]
  std::string Sunday;  // ShortDayNames[0]
};

class FormatSettingsOfLocaleTest : public testing::TestWithParam<TLocaleCase> {};

// Absent locales are reported as skipped, not failed, so the suite passes on systems with few
// locales.
TEST_P(FormatSettingsOfLocaleTest, ReadsTheLocale) {
  const TLocaleCase& C = GetParam();
  if (!LocaleExists(C.Name)) GTEST_SKIP() << "locale " << C.Name << " is not installed";
  TFormatSettings S = FormatSettingsOfLocale(C.Name);
  EXPECT_EQ(S.DecimalSeparator, C.DecimalSeparator);
  EXPECT_EQ(S.ThousandSeparator, C.ThousandSeparator);
  EXPECT_EQ(S.CurrencyString, C.CurrencyString);
  EXPECT_EQ(S.CurrencyFormat, C.CurrencyFormat);
  EXPECT_EQ(S.NegCurrFormat, C.NegCurrFormat);
  EXPECT_EQ(S.ShortDateFormat, C.ShortDateFormat);
  EXPECT_EQ(S.DateSeparator, C.DateSeparator);
  EXPECT_EQ(S.LongTimeFormat, C.LongTimeFormat);
  EXPECT_EQ(S.ShortTimeFormat, C.ShortTimeFormat);
  EXPECT_EQ(S.TimeSeparator, C.TimeSeparator);
  // The name arrays are indexed from 0: index 2 of the month names is March, and index 0 of the
  // day names is Sunday.
  EXPECT_EQ(S.LongMonthNames[2], C.March);
  EXPECT_EQ(S.ShortDayNames[0], C.Sunday);
}

// For de_DE and fi_FI, CurrencyFormat 3 and NegCurrFormat 8 are the forms "1.50 $" and "-1.50 $"
// in the MoneyForms tables of the formatter tests.
INSTANTIATE_TEST_SUITE_P(
    Locales, FormatSettingsOfLocaleTest,
    testing::Values(TLocaleCase{"de_DE.UTF-8", ",", ".", "€", 3, 8, "dd.mm.yyyy", ".", "hh:nn:ss",
                                "hh:nn", ":", "März", "So"},
                    TLocaleCase{"en_US.UTF-8", ".", ",", "$", 0, 1, "mm/dd/yyyy", "/",
                                "hh:nn:ss ampm", "hh:nn ampm", ":", "March", "Sun"},
                    // The unit after the seconds goes with them.
                    TLocaleCase{"ja_JP.UTF-8", ".", ",", "￥", 0, 2, "yyyy\"年\"mm\"月\"dd\"日\"",
                                "/", "hh\"時\"nn\"分\"ss\"秒\"", "hh\"時\"nn\"分\"", ":", "3月",
                                "日"},
                    // Times separated by points; thousands by a narrow no-break space.
                    TLocaleCase{"fi_FI.UTF-8", ",", "\u202F", "€", 3, 8, "dd.mm.yyyy", ".",
                                "hh.nn.ss", "hh.nn", ".", "maaliskuu", "su"}),
    [](const testing::TestParamInfo<TLocaleCase>& Info) {
      // Test names may hold only letters, digits and underscores, so the text from the first '.'
      // is dropped, e.g. "de_DE.UTF-8" becomes "de_DE". If a name has no '.', find returns npos
      // and substr keeps the whole name. The four prefixes differ, so the generated names are
      // unique.
      std::string Name = Info.param.Name.substr(0, Info.param.Name.find('.'));
      return Name;
    });

}  // namespace
