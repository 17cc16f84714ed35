// Date-time values as text: the FormatDateTime notation, and reading dates and times in the
// order and with the separators of given format settings.
#pragma once

#include <string>
#include <string_view>

#include "libutil/date_time.h"
#include "libutil/format_settings.h"

// Writes AValue in the notation below; letters are read without regard to case and every
// other character is copied.
//   c       ShortDateFormat, then a blank and LongTimeFormat unless the time is 00:00:00.000
//   d dd    day 1..31, two digits        ddd dddd   ShortDayNames, LongDayNames
//   ddddd   ShortDateFormat              dddddd     LongDateFormat
//   m mm    month 1..12, two digits      mmm mmmm   ShortMonthNames, LongMonthNames
//           (m and mm right after h or hh, other characters between, are minutes)
//   yy yyyy year in two or four digits
//   h hh    hour, on a 12-hour clock when the format holds am/pm, a/p or ampm
//   n nn    minute       s ss   second       z zzz   millisecond
//   t tt    ShortTimeFormat, LongTimeFormat
//   am/pm a/p   the letters as written, their second half after noon ("Am/Pm" gives "Pm")
//   ampm    TimeAMString or TimePMString
//   /       DateSeparator        :   TimeSeparator
//   'x' "x" literal text
// An empty format means "c". Raises EConvertError for a value that is no valid date-time.
std::string FormatDateTime(std::string_view Format, TDateTime AValue,
                           const TFormatSettings& Settings = DefaultFormatSettings());

// ShortDateFormat; LongTimeFormat; both, as "c".
std::string DateToStr(TDateTime AValue, const TFormatSettings& Settings = DefaultFormatSettings());
std::string TimeToStr(TDateTime AValue, const TFormatSettings& Settings = DefaultFormatSettings());
std::string DateTimeToStr(TDateTime AValue,
                          const TFormatSettings& Settings = DefaultFormatSettings());

// Reading. A date is two or three numbers joined by DateSeparator, in the order of day, month
// and year that ShortDateFormat shows (its first d, m or y decides); two numbers are a day and
// month of the current year. A year of one or two digits is placed in the century window
// around the current year given by TwoDigitYearCenturyWindow. A time is hours and minutes,
// optionally seconds and a fraction of a second after DecimalSeparator (".5" is 500 ms),
// joined by TimeSeparator, with TimeAMString/TimePMString or AM/PM (any case) before or after
// it. Blanks around numbers and separators are skipped. A date and time is a date, a blank
// and a time; a text that is a time alone reads as that time on 1899-12-30.
bool TryStrToDate(std::string_view S, TDateTime& AValue,
                  const TFormatSettings& Settings = DefaultFormatSettings());
bool TryStrToTime(std::string_view S, TDateTime& AValue,
                  const TFormatSettings& Settings = DefaultFormatSettings());
bool TryStrToDateTime(std::string_view S, TDateTime& AValue,
                      const TFormatSettings& Settings = DefaultFormatSettings());
// Raise EConvertError: "'x' is not a valid date", "… time", "… date and time".
TDateTime StrToDate(std::string_view S, const TFormatSettings& Settings = DefaultFormatSettings());
TDateTime StrToTime(std::string_view S, const TFormatSettings& Settings = DefaultFormatSettings());
TDateTime StrToDateTime(std::string_view S,
                        const TFormatSettings& Settings = DefaultFormatSettings());

// How a text value turns into a date-time: a text holding DateSeparator is a date, and a date
// and time when it also holds TimeSeparator; any other text is a time.
TDateTime DateTimeFromText(std::string_view S,
                           const TFormatSettings& Settings = DefaultFormatSettings());
