// TSMExportToDIF: header items TABLE, VECTORS, TUPLES, DATA; each row BOT, its values; EOD.
#include "engine/exports/dif_export.h"

#include <charconv>

#include "engine/exports/sheet_cell.h"
#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

// Doubles each quote, so the text a"b becomes "a""b".
std::string Quoted(const std::string& Text) {
  std::string Out = "\"";
  for (const char C : Text) {
    if (C == '"') Out += '"';
    Out += C;
  }
  return Out + "\"";
}

}  // namespace

TSMExportToDIF::TSMExportToDIF() {
  SetTableType(teDIF);
}

// The title is the table name, or the key generator when the name is empty. The vector count is at
// least 1, even with no visible columns.
void TSMExportToDIF::WriteFileBegin() {
  const std::string Title = GetTableName().empty() ? GetKeyGenerator() : GetTableName();
  const std::size_t Columns = std::max<std::size_t>(GetVisibleColumns().size(), 1);
  File().Write("TABLE\r\n0,1\r\n" + Quoted(Title) + "\r\nVECTORS\r\n0," + std::to_string(Columns) +
               "\r\n\"\"\r\nTUPLES\r\n0,0\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n");
}

void TSMExportToDIF::WriteFileEnd() {
  File().Write("-1,0\r\nEOD\r\n");
}

void TSMExportToDIF::WriteRowStart(bool) {
  File().Write("-1,0\r\nBOT\r\n");
  FCells = 0;
}

// Pads the tuple with empty strings up to the visible column count. A header, footer or caption
// row that wrote fewer cells gets the rest as empty strings.
void TSMExportToDIF::WriteRowEnd(bool) {
  const int32_t Columns = static_cast<int32_t>(GetVisibleColumns().size());
  for (; FCells < Columns; ++FCells) File().Write("1,0\r\n\"\"\r\n");
}

// Numbers are written with std::to_chars, the shortest text that reads back as the same double, so
// 1.5 gives "0,1.5" and then "V". The length limit counts UTF-8 characters, not bytes. A throw
// here fails the row, which TSMExportToCellFile then discards.
void TSMExportToDIF::WriteData(const std::string& Text, TCellType, int64_t, int32_t Column,
                               const TFieldValue& Value, const TBaseFontData*, TSMEAlignment,
                               int32_t) {
  ++FCells;
  TSheetCell Cell = SheetCellOf(Value, Text);
  std::string& Out = File().Pending();
  if (Cell.Kind == skNumber) {
    char Buffer[32];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Cell.Number);
    Out += "0," + std::string(Buffer, Result.ptr) + "\r\nV\r\n";
    return;
  }
  // Dates and everything else: the target's text.
  const std::string& S = Cell.Kind == skBlank ? Cell.Text : Text;
  if (S.find_first_of("\r\n") != std::string::npos)
    throw EConvertError("A DIF value cannot hold a line break (column " +
                        std::to_string(Column + 1) + ")");
  if (Utf8Length(S) > kMaxText)
    throw EConvertError("A DIF value holds at most " + std::to_string(kMaxText) +
                        " characters; the value in column " + std::to_string(Column + 1) +
                        " is longer");
  Out += "1,0\r\n" + Quoted(S) + "\r\n";
}
