// The regional conventions every formatter and parser takes explicitly: separators, date and
// time formats, currency, day and month names. Nothing reads the process's locale after
// start; the default is read once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TFormatSettings {
  std::string CurrencyString = "$";
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $": where the currency string goes.
  uint8_t CurrencyFormat = 0;
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $",
  // 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  uint8_t NegCurrFormat = 1;
  uint8_t CurrencyDecimals = 2;
  // Separators are text: in UTF-8 a locale's separator may take several bytes.
  std::string ThousandSeparator = ",";
  std::string DecimalSeparator = ".";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ListSeparator = ",";
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "h:mm AMPM";
  std::string LongTimeFormat = "h:mm:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames = {"January", "February", "March",     "April",
                                                "May",     "June",     "July",      "August",
                                                "September", "October", "November", "December"};
  // Sunday first, as the day of week counts.
  std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
  // Two-digit years within this many years before now belong to the current century window;
  // 0 keeps the current century.
  uint16_t TwoDigitYearCenturyWindow = 50;

  bool operator==(const TFormatSettings&) const = default;
};

// The settings of the process's locale (LC_NUMERIC, LC_MONETARY, LC_TIME from the
// environment), read on first use without touching the global locale; the fixed settings
// above for the C and POSIX locales.
const TFormatSettings& DefaultFormatSettings();
// Reads the settings of a named locale ("de_DE.UTF-8"); raises EConvertError when the
// system does not have it.
TFormatSettings FormatSettingsOfLocale(const std::string& LocaleName);
// Sets the date and time formats and separators from a locale's strftime formats (D_FMT,
// T_FMT, D_T_FMT): "%d.%m.%Y" gives ShortDateFormat "dd.mm.yyyy" and DateSeparator ".";
// "%H:%M:%S" gives LongTimeFormat "hh:nn:ss" and ShortTimeFormat "hh:nn". An empty format
// leaves its fields as they are.
void ApplyStrftimeFormats(TFormatSettings& Settings, std::string_view DateFormat,
                          std::string_view TimeFormat, std::string_view DateTimeFormat);
