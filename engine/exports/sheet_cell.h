// What a typed value becomes in a spreadsheet cell (XLS, SYLK, DIF, WK1, WQ1): a number, a
// date serial or a text. These formats hold numbers as doubles and dates as serials of the
// 1900 system, so a value one of them cannot hold exactly is written as its text instead of
// being rounded or shifted: integers beyond +-2^53, decimals with more digits than a double
// keeps, dates before 1900-03-01 (the serials of the 1900 system disagree between readers
// there, and before 1900 they have none).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/exports/export_base.h"

enum TSheetCellKind : uint8_t { skBlank, skNumber, skDate, skDateTime, skTime, skText };

struct TSheetCell {
  TSheetCellKind Kind = skBlank;
  double Number = 0;  // skNumber and the date kinds: the serial
  std::string Text;   // skText
};

// The cell of Value; Text is the target's text of it (GetFieldStr), which decides blanks
// (BlankIfZero) and is the text of values written as texts.
TSheetCell SheetCellOf(const TFieldValue& Value, const std::string& Text);

// The serial of 1900-03-01, the first day on which every reader agrees.
inline constexpr double kFirstSheetDate = 61;

// A spreadsheet number-format picture from a date-time picture of the export's formats:
// minutes "nn" become "mm", "/" and ":" the export's separators ("mm/dd/yyyy hh:nn:ss" with
// "-" and "." becomes "mm\-dd\-yyyy hh\.mm\.ss").
std::string SheetDatePicture(const std::string& Picture, char DateSeparator, char TimeSeparator);

// The pictures of dates, date-times and times, in that order, under Formats.
std::array<std::string, 3> SheetDatePictures(const TSMEDataFormats& Formats);
