// SheetCellOf: the cell kind of a typed value.
#include "engine/exports/sheet_cell.h"

#include <charconv>
#include <cmath>

namespace {

// Every integer up to 2^53 in magnitude is exact as a double.
constexpr int64_t kExactDoubleLimit = int64_t{1} << 53;

// Whether the decimal text reads back unchanged from the nearest double.
bool DecimalFitsDouble(const std::string& Text, double& Out) {
  const char* Begin = Text.data();
  const char* End = Text.data() + Text.size();
  // from_chars rejects a leading '+', so it is skipped here and left out of the comparison.
  if (Begin != End && *Begin == '+') ++Begin;
  if (std::from_chars(Begin, End, Out).ec != std::errc() || !std::isfinite(Out)) return false;
  char Buffer[64];
  // Writes the shortest fixed text that reads back as the same double. For example,
  // 12345678901234567 comes out as 12345678901234568, so that decimal stays text.
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Out, std::chars_format::fixed);
  if (Result.ec != std::errc()) return false;
  // Trims trailing zeros after a point, so 1.50 and 1.5 compare equal.
  auto Normal = [](std::string S) {
    if (S.find('.') != std::string::npos) {
      while (!S.empty() && S.back() == '0') S.pop_back();
      if (!S.empty() && S.back() == '.') S.pop_back();
    }
    // -0.0 parses to negative zero, which prints as -0, so both sides normalise it to 0.
    if (S == "-0") S = "0";
    return S;
  };
  std::string Plain(Begin, End);
  return Normal(Plain) == Normal(std::string(Buffer, Result.ptr));
}

}  // namespace

TSheetCell SheetCellOf(const TFieldValue& Value, const std::string& Text) {
  TSheetCell Cell;
  // A null value is blank, and so is a non-text value whose text is empty, as with BlankIfZero.
  if (Value.IsNull() || (Text.empty() && Value.Kind() != vkText)) return Cell;
  switch (Value.Kind()) {
    case vkInteger: {
      const int64_t V = Value.AsInteger();
      if (V >= -kExactDoubleLimit && V <= kExactDoubleLimit) {
        Cell.Kind = skNumber;
        Cell.Number = static_cast<double>(V);
        return Cell;
      }
      break;
    }
    case vkReal: {
      const double V = Value.AsReal();
      if (std::isfinite(V)) {
        Cell.Kind = skNumber;
        Cell.Number = V;
        return Cell;
      }
      break;
    }
    case vkDecimal: {
      double V = 0;
      if (DecimalFitsDouble(Value.AsText(), V)) {
        Cell.Kind = skNumber;
        Cell.Number = V;
        return Cell;
      }
      break;
    }
    case vkDateTime: {
      const double V = Value.AsDateTime();
      // A value strictly between 0 and 1 is a time of day. Exactly 0 is below the first date, so
      // it becomes text.
      if (V > 0 && V < 1) {
        Cell.Kind = skTime;
        Cell.Number = V;
        return Cell;
      }
      if (V >= kFirstSheetDate && std::isfinite(V)) {
        // A whole serial is a date, and one with a fraction is a date-time; 61 is a date, 61.5 a
        // date-time.
        Cell.Kind = V == std::floor(V) ? skDate : skDateTime;
        Cell.Number = V;
        return Cell;
      }
      break;
    }
    default:
      break;
  }
  // A value no case could hold exactly is written as its text, or left blank when that text is
  // empty.
  if (Text.empty()) return Cell;
  Cell.Kind = skText;
  Cell.Text = Text;
  return Cell;
}

std::string SheetDatePicture(const std::string& Picture, char DateSeparator, char TimeSeparator) {
  std::string Out;
  for (std::size_t I = 0; I < Picture.size(); ++I) {
    const char C = Picture[I];
    if (C == '/' || C == ':') {
      const char Separator = C == '/' ? DateSeparator : TimeSeparator;
      // A separator of '\0' drops the '/' or ':' from the picture altogether.
      if (Separator == '\0') continue;
      // Escaped: the separator stands for itself whatever the reader's locale.
      Out += '\\';
      Out += Separator;
    } else if (C == 'n' || C == 'N') {
      Out += 'm';
    } else if (C == 'z' || C == 'Z') {
      // Milliseconds: the spreadsheets' fraction of a second.
      std::size_t Run = 1;
      while (I + Run < Picture.size() && (Picture[I + Run] == 'z' || Picture[I + Run] == 'Z'))
        ++Run;
      if (!Out.empty() && Out.back() != '.') Out += '.';
      Out.append(3, '0');
      I += Run - 1;
    } else {
      Out += C;
    }
  }
  return Out;
}

std::array<std::string, 3> SheetDatePictures(const TSMEDataFormats& Formats) {
  const char D = Formats.GetDateSeparator();
  const char T = Formats.GetTimeSeparator();
  return {SheetDatePicture(Formats.DateFormat(), D, T),
          SheetDatePicture(Formats.DateTimeFormat(), D, T),
          SheetDatePicture(Formats.TimeFormat(), D, T)};
}
