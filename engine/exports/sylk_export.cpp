// TSMExportToSYLK: ID, the pictures, column widths, then a C record per cell (preceded by an
// F record where the cell has a picture or an alignment), E at the end.
#include "engine/exports/sylk_export.h"

#include <charconv>

#include "engine/exports/sheet_cell.h"
#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

// Picture numbers of the P records written at the file's start.
enum TSylkPicture { spGeneral, spWhole, spDate, spDateTime, spTime };

std::string Number(double Value) {
  char Buffer[32];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

// A text value: quoted, a semicolon doubled (the field separator), a line break as the escape
// sequence SYLK readers turn back into one. Quotes inside stay single: readers take the
// text up to the quote that ends the field.
std::string Quoted(const std::string& Text) {
  std::string Out = "\"";
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == ';')
      Out += ";;";
    else if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
      continue;
    else if (C == '\n' || C == '\r')
      Out += "\x1B :";
    else
      Out += C;
  }
  return Out + "\"";
}

}  // namespace

TSMExportToSYLK::TSMExportToSYLK() {
  SetTableType(teSYLK);
}

void TSMExportToSYLK::WriteFileBegin() {
  std::string& Out = File().Pending();
  Out += "ID;P" + (GetKeyGenerator().empty() ? std::string("Pelmora") : GetKeyGenerator()) +
         ";N;E\r\n";
  Out += "P;PGeneral\r\nP;P0\r\n";
  for (const std::string& Picture : SheetDatePictures(GetSMEDataFormats())) {
    std::string Escaped;
    for (const char C : Picture) {
      if (C == ';') Escaped += ';';
      Escaped += C;
    }
    Out += "P;P" + Escaped + "\r\n";
  }
  const std::vector<const TSMEColumn*>& Columns = GetVisibleColumns();
  for (std::size_t I = 0; I < Columns.size(); ++I)
    if (Columns[I]->GetWidth() > 0)
      Out += "F;W" + std::to_string(I + 1) + " " + std::to_string(I + 1) + " " +
             std::to_string(std::min(Columns[I]->GetWidth(), 255)) + "\r\n";
  FRow = 0;
}

void TSMExportToSYLK::WriteFileEnd() {
  File().Write("E\r\n");
}

void TSMExportToSYLK::WriteRowStart(bool) {}

void TSMExportToSYLK::WriteRowEnd(bool) {
  ++FRow;
}

void TSMExportToSYLK::WriteData(const std::string& Text, TCellType, int64_t, int32_t Column,
                                const TFieldValue& Value, const TBaseFontData*,
                                TSMEAlignment Alignment, int32_t) {
  const TSheetCell Cell = SheetCellOf(Value, Text);
  if (Cell.Kind == skBlank) return;
  const std::string Where =
      ";Y" + std::to_string(FRow + 1) + ";X" + std::to_string(std::max(Column, 0) + 1);
  int Picture = spGeneral;
  switch (Cell.Kind) {
    case skDate:
      Picture = spDate;
      break;
    case skDateTime:
      Picture = spDateTime;
      break;
    case skTime:
      Picture = spTime;
      break;
    case skNumber:
      Picture = Cell.Number == static_cast<double>(static_cast<int64_t>(Cell.Number)) ? spWhole
                                                                                      : spGeneral;
      break;
    default:
      break;
  }
  std::string& Out = File().Pending();
  const char AlignCode = Alignment == taRightJustify ? 'R' : Alignment == taCenter ? 'C' : 'G';
  if (Picture != spGeneral || AlignCode != 'G')
    Out += "F;P" + std::to_string(Picture) + ";FG0" + AlignCode + Where + "\r\n";
  if (Cell.Kind == skText) {
    if (Utf8Length(Cell.Text) > kMaxText)
      throw EConvertError("A SYLK cell holds at most " + std::to_string(kMaxText) +
                          " characters; the value in column " + std::to_string(Column + 1) +
                          " is longer");
    Out += "C" + Where + ";K" + Quoted(Cell.Text) + "\r\n";
  } else {
    Out += "C" + Where + ";K" + Number(Cell.Number) + "\r\n";
  }
}
