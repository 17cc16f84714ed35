// TSMExportToWKS and TSMExportToQuattro: BOF, RANGE, column widths, a NUMBER or LABEL record
// per cell, EOF. Dates are numbers of the 1900 serial with a date display format.
#include "engine/exports/lotus_export.h"

#include <algorithm>

#include "engine/exports/little_endian.h"
#include "engine/exports/sheet_cell.h"
#include "libutil/code_page.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"

namespace {

constexpr uint16_t rtBof = 0x0000;
constexpr uint16_t rtEof = 0x0001;
constexpr uint16_t rtRange = 0x0006;
constexpr uint16_t rtColumnWidth = 0x0008;
constexpr uint16_t rtNumber = 0x000E;
constexpr uint16_t rtLabel = 0x000F;

// Cell format bytes: unprotected, "special" kind, then general, D1 (DD-MMM-YY), D7 (time).
constexpr uint8_t kGeneral = 0x71;
constexpr uint8_t kDate = 0x72;
constexpr uint8_t kTime = 0x7B;

}  // namespace

TSMExportToWKS::TSMExportToWKS() {
  SetTableType(teWKS);
}

TSMExportToWKS::~TSMExportToWKS() = default;

TSMExportToQuattro::TSMExportToQuattro() {
  SetTableType(teQuattro);
}

void TSMExportToWKS::InternalBeforeProcess() {
  TSMExportToCellFile::InternalBeforeProcess();
  // Too many columns fails the whole export before any file is written, while too many rows only
  // starts a new file.
  if (GetVisibleColumns().size() > static_cast<std::size_t>(kMaxColumns))
    throw EWriteError("A " + ExportFileTypeName(GetTableType()) + " sheet holds at most " +
                      std::to_string(kMaxColumns) + " columns; the export has " +
                      std::to_string(GetVisibleColumns().size()));
  // Example: 3 header lines and 2 footer lines give 7, far below 8,192; the export is refused only
  // when this sum reaches kMaxRows.
  const int64_t Fixed = GetHeader().GetCount() + GetFooter().GetCount() + 2;
  if (Fixed >= kMaxRows)
    throw EWriteError("The header and footer lines leave no room for rows in a sheet of " +
                      std::to_string(kMaxRows) + " rows");
  // CP437 is used when the target sets no code page; this one converter serves every label of the
  // export.
  FLabels = std::make_unique<TCodePageConverter>(GetCodePage().empty() ? "CP437" : GetCodePage(),
                                                 cdFromUtf8);
}

std::string TSMExportToWKS::LabelBytes(const std::string& Text, int32_t Column) {
  const std::string Where = " (column " + std::to_string(Column + 1) + ")";
  // Control characters are refused before conversion, so a tab or line break never reaches the
  // converter.
  for (const char C : Text)
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
      throw EConvertError("A " + ExportFileTypeName(GetTableType()) +
                          " label cannot hold a line break, a tab or another control character" +
                          Where);
  std::string Bytes;
  try {
    FLabels->Convert(Text, Bytes);
    FLabels->Finish(Bytes);
  } catch (...) {
    // The converter is reset so that a failed label leaves no partial state for the next one.
    FLabels->Reset();
    throw;
  }
  // The limit counts converted bytes, not characters.
  if (Bytes.size() > kMaxLabel)
    throw EConvertError("A " + ExportFileTypeName(GetTableType()) + " label holds at most " +
                        std::to_string(kMaxLabel) + " bytes; the value is longer" + Where);
  return Bytes;
}

void TSMExportToWKS::WriteExportRow(const std::vector<const TFieldValue*>& Values) {
  // The footer lines must still fit below this row.
  if (FRow + 1 + GetFooter().GetCount() > kMaxRows && GetFileRows() > 0) NewExportPage();
  TSMExportToCellFile::WriteExportRow(Values);
}

void TSMExportToWKS::WriteFileBegin() {
  std::string& Out = File().Pending();
  std::string Data;
  PutU16(Data, FileVersion());
  PutRecord(Out, rtBof, Data);
  Data.clear();
  // At least one column, so Columns - 1 cannot wrap to 65,535 when no column is visible.
  const auto Columns = static_cast<uint16_t>(std::max<std::size_t>(GetVisibleColumns().size(), 1));
  PutU16(Data, 0);
  PutU16(Data, 0);
  PutU16(Data, static_cast<uint16_t>(Columns - 1));
  // The range always claims the full sheet, last row index 8,191, whatever number of rows is
  // written.
  PutU16(Data, static_cast<uint16_t>(kMaxRows - 1));
  PutRecord(Out, rtRange, Data);
  const std::vector<const TSMEColumn*>& Visible = GetVisibleColumns();
  for (std::size_t I = 0; I < Visible.size(); ++I) {
    Data.clear();
    PutU16(Data, static_cast<uint16_t>(I));
    // A width is one byte, clamped to 1..240.
    PutU8(Data, static_cast<uint8_t>(std::clamp(Visible[I]->GetWidth(), 1, 240)));
    PutRecord(Out, rtColumnWidth, Data);
  }
  // Row numbers restart at 0 in each file.
  FRow = 0;
}

void TSMExportToWKS::WriteFileEnd() {
  PutRecord(File().Pending(), rtEof, {});
}

void TSMExportToWKS::WriteRowStart(bool) {}

void TSMExportToWKS::WriteRowEnd(bool) {
  // Every row advances the row number, caption rows and rows whose cells were all blank included.
  ++FRow;
}

void TSMExportToWKS::WriteData(const std::string& Text, TCellType, int64_t, int32_t Column,
                               const TFieldValue& Value, const TBaseFontData*,
                               TSMEAlignment Alignment, int32_t) {
  const TSheetCell Cell = SheetCellOf(Value, Text);
  // A blank cell writes no record at all.
  if (Cell.Kind == skBlank) return;
  std::string Data;
  const bool IsNumber = Cell.Kind != skText;
  PutU8(Data, Cell.Kind == skDate || Cell.Kind == skDateTime ? kDate
              : Cell.Kind == skTime                          ? kTime
                                                             : kGeneral);
  // A negative column is written as column 0.
  PutU16(Data, static_cast<uint16_t>(std::max(Column, 0)));
  PutU16(Data, static_cast<uint16_t>(FRow));
  if (IsNumber) {
    // A number record's data is 13 bytes: format byte, column, row, then the double.
    PutF64(Data, Cell.Number);
    PutRecord(File().Pending(), rtNumber, Data);
    return;
  }
  const std::string Bytes = LabelBytes(Cell.Text, Column);
  // The prefix character aligns the label.
  PutU8(Data, Alignment == taRightJustify ? '"' : Alignment == taCenter ? '^' : '\'');
  Data += Bytes;
  // Example: a left-aligned "Ab" gives format, column, row, the apostrophe, 'A', 'b' and this
  // closing 0, 9 bytes of data.
  PutU8(Data, 0);
  PutRecord(File().Pending(), rtLabel, Data);
}
