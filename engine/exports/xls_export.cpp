// TSMExportToXLS: BIFF8 records. Cell formats are a fixed table of extended formats built
// from the export's date formats: a format kind by an alignment by bold (the caption row).
#include "engine/exports/xls_export.h"

#include <algorithm>

#include "engine/exports/compound_file.h"
#include "engine/exports/little_endian.h"
#include "engine/exports/sheet_cell.h"
#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

// Record numbers.
constexpr uint16_t rtBof = 0x0809;
constexpr uint16_t rtEof = 0x000A;
constexpr uint16_t rtCodePage = 0x0042;
constexpr uint16_t rtWindow1 = 0x003D;
constexpr uint16_t rtFont = 0x0031;
constexpr uint16_t rtFormat = 0x041E;
constexpr uint16_t rtXf = 0x00E0;
constexpr uint16_t rtStyle = 0x0293;
constexpr uint16_t rtBoundSheet = 0x0085;
constexpr uint16_t rtSst = 0x00FC;
constexpr uint16_t rtContinue = 0x003C;
constexpr uint16_t rtColInfo = 0x007D;
constexpr uint16_t rtDimensions = 0x0200;
constexpr uint16_t rtNumber = 0x0203;
constexpr uint16_t rtLabelSst = 0x00FD;
constexpr uint16_t rtWindow2 = 0x023E;

// The most data bytes one record carries; PutSst starts a continuation record rather than go past
// it.
constexpr std::size_t kMaxRecordData = 8224;

// Number formats of the cell formats, in the order of the table.
enum TXlsFormat : uint16_t { xfGeneral, xfText, xfDate, xfDateTime, xfTime, xfWhole, xfCount };
// The three date pictures get format numbers 164, 165 and 166, for xfDate, xfDateTime and xfTime.
// Globals writes them as FORMAT records in that order.
constexpr uint16_t kFirstCustomFormat = 164;
// The first 15 XF records are styles, so cell formats start at index 15.
constexpr uint16_t kStyleXfs = 15;

// Maps a table entry to the number format its XF records use. For example, xfTime (4) gives 164 +
// (4 - 2) = 166.
uint16_t FormatNumber(TXlsFormat Format) {
  switch (Format) {
    case xfText:
      return 49;  // "@"
    case xfWhole:
      return 1;  // "0"
    case xfDate:
    case xfDateTime:
    case xfTime:
      return static_cast<uint16_t>(kFirstCustomFormat + (Format - xfDate));
    default:
      return 0;
  }
}

// The cell format of a number format, an alignment and the caption's bold.
uint16_t CellXf(TXlsFormat Format, TSMEAlignment Alignment, bool Bold) {
  // Globals writes the cell XFs format by format, then alignment by alignment (0 to taCenter),
  // then plain and bold, so this formula must follow that loop order. For example, xfDate (2), an
  // alignment of value 1 and bold give 15 + (2 * 3 + 1) * 2 + 1 = 30.
  return static_cast<uint16_t>(kStyleXfs + (Format * 3 + Alignment) * 2 + (Bold ? 1 : 0));
}

// Whether every unit fits one byte (the string may then be stored compressed).
bool IsLatin1(const std::u16string& Units) {
  return std::all_of(Units.begin(), Units.end(), [](char16_t C) { return C < 0x100; });
}

// Writes Count units starting at From: two bytes each when Wide, otherwise only the low byte,
// which IsLatin1 has checked holds the whole unit.
void PutChars(std::string& Out, const std::u16string& Units, std::size_t From, std::size_t Count,
              bool Wide) {
  for (std::size_t I = From; I < From + Count; ++I) {
    if (Wide)
      PutU16(Out, Units[I]);
    else
      PutU8(Out, static_cast<uint8_t>(Units[I]));
  }
}

// A string with a 1- or 2-byte length.
void PutXlString(std::string& Out, const std::string& Text, bool LongLength) {
  // The length counts UTF-16 units, not UTF-8 bytes. The flag byte after it is 1 for two-byte
  // units and 0 for one-byte units.
  const std::u16string Units = Utf8ToUtf16(Text);
  if (LongLength)
    PutU16(Out, static_cast<uint16_t>(Units.size()));
  else
    PutU8(Out, static_cast<uint8_t>(Units.size()));
  const bool Wide = !IsLatin1(Units);
  PutU8(Out, Wide ? 1 : 0);
  PutChars(Out, Units, 0, Units.size(), Wide);
}

// The shared string table: a record and as many continuations as it needs. A string's
// header never splits; its characters split at a character, and the continuation starts
// with the string's width flag again.
void PutSst(std::string& Out, const std::vector<std::string>& Strings, uint32_t References) {
  // The table opens with the total number of cell references and then the number of unique
  // strings.
  std::string Data;
  PutU32(Data, References);
  PutU32(Data, static_cast<uint32_t>(Strings.size()));
  bool First = true;
  auto Flush = [&] {
    PutRecord(Out, First ? rtSst : rtContinue, Data);
    First = false;
    Data.clear();
  };
  for (const std::string& Text : Strings) {
    const std::u16string Units = Utf8ToUtf16(Text);
    const bool Wide = !IsLatin1(Units);
    const std::size_t Width = Wide ? 2 : 1;
    // Moves to a new record unless the 3-byte header and at least one character fit. For example,
    // with 8220 bytes used, a wide string needs 8220 + 3 + 2 = 8225, so it starts a continuation.
    if (Data.size() + 3 + Width > kMaxRecordData) Flush();
    PutU16(Data, static_cast<uint16_t>(Units.size()));
    PutU8(Data, Wide ? 1 : 0);
    std::size_t Done = 0;
    while (Done < Units.size()) {
      std::size_t Room = (kMaxRecordData - Data.size()) / Width;
      // A full record is flushed, and the continuation repeats the width flag, so its room is one
      // byte less.
      if (Room == 0) {
        Flush();
        PutU8(Data, Wide ? 1 : 0);
        Room = (kMaxRecordData - 1) / Width;
      }
      const std::size_t Count = std::min(Room, Units.size() - Done);
      PutChars(Data, Units, Done, Count, Wide);
      Done += Count;
    }
  }
  // Always writes at least the SST record itself, even when no text cell was written.
  Flush();
}

// Kind tells the workbook-globals BOF (0x0005, from Globals) from a worksheet BOF (0x0010, from
// BeginSheet).
std::string Bof(uint16_t Kind) {
  std::string Data;
  PutU16(Data, 0x0600);
  PutU16(Data, Kind);
  PutU16(Data, 0x0DBB);
  PutU16(Data, 0x07CC);
  PutU32(Data, 0);
  PutU32(Data, 0x00000006);
  std::string Out;
  PutRecord(Out, rtBof, Data);
  return Out;
}

// A 10-point Arial font: weight 700 when bold, 400 otherwise.
std::string Font(bool Bold) {
  std::string Data;
  PutU16(Data, 200);  // 10 points in twips
  PutU16(Data, 0);
  PutU16(Data, 0x7FFF);  // the window's text colour
  PutU16(Data, Bold ? 700 : 400);
  PutU16(Data, 0);
  PutU8(Data, 0);
  PutU8(Data, 0);
  PutU8(Data, 0);
  PutU8(Data, 0);
  PutXlString(Data, "Arial", false);
  std::string Out;
  PutRecord(Out, rtFont, Data);
  return Out;
}

// Style XFs (Style true) and cell XFs differ only in the type word and the attribute flags; both
// are locked and bottom-aligned.
std::string Xf(uint16_t FontIndex, uint16_t Format, bool Style, uint8_t HorizontalAlign) {
  std::string Data;
  PutU16(Data, FontIndex);
  PutU16(Data, Format);
  PutU16(Data, Style ? 0xFFF5 : 0x0001);                      // locked; a style has no parent
  PutU8(Data, static_cast<uint8_t>(HorizontalAlign | 0x20));  // bottom
  PutU8(Data, 0);
  PutU8(Data, 0);
  PutU8(Data, Style ? 0xF4 : 0x1C);  // a cell sets its number format, font and alignment
  PutU32(Data, 0);
  PutU32(Data, 0);
  PutU16(Data, 0x20C0);  // default pattern colours
  std::string Out;
  PutRecord(Out, rtXf, Data);
  return Out;
}

}  // namespace

TSMExportToXLS::TSMExportToXLS() {
  SetTableType(teXLS);
}

TSMExportToXLS::~TSMExportToXLS() = default;

void TSMExportToXLS::InternalBeforeProcess() {
  TSMExportToCellFile::InternalBeforeProcess();
  if (GetVisibleColumns().size() > static_cast<std::size_t>(kMaxColumns))
    throw EWriteError("A spreadsheet sheet holds at most " + std::to_string(kMaxColumns) +
                      " columns; the export has " + std::to_string(GetVisibleColumns().size()));
}

// For example, table "Q1:Report" at Index 2 becomes "Q1_Report (3)"; its base is cut to 27
// characters at a character boundary so the name stays within 31. Index 0 gets no suffix.
std::string TSMExportToXLS::SheetName(std::size_t Index) const {
  // 31 characters at most, none of : \ / ? * [ ].
  std::string Base = GetTableName().empty() ? "Sheet" : GetTableName();
  for (char& C : Base)
    if (C == ':' || C == '\\' || C == '/' || C == '?' || C == '*' || C == '[' || C == ']') C = '_';
  const std::string Suffix = Index == 0 ? std::string() : " (" + std::to_string(Index + 1) + ")";
  const std::size_t Keep = 31 - Suffix.size();
  if (Utf8Length(Base) > Keep) Base.resize(Utf8Offset(Base, Keep));
  return Base + Suffix;
}

// Resets every piece of per-file state, so the same object can export again. The scratch file from
// tmpfile is removed when it is closed.
void TSMExportToXLS::WriteFileBegin() {
  FScratch.reset(std::tmpfile());
  if (!FScratch) throw EFCreateError("Cannot create the export's scratch file");
  FScratchSize = 0;
  FSheets.clear();
  FStringIndex.clear();
  FStrings.clear();
  FStringRefs = 0;
  BeginSheet();
}

void TSMExportToXLS::Put(const std::string& Bytes) {
  if (std::fwrite(Bytes.data(), 1, Bytes.size(), FScratch.get()) != Bytes.size())
    throw EWriteError("Cannot write the export's scratch file");
  // FScratchSize stands in for the file position, so BeginSheet can record sheet offsets without
  // asking the stream.
  FScratchSize += Bytes.size();
}

void TSMExportToXLS::BeginSheet() {
  TSheet Sheet;
  Sheet.Name = SheetName(FSheets.size());
  // Taken before the BOF is written: Globals adds this offset to the size of the global part to
  // get the sheet's stream position.
  Sheet.Offset = FScratchSize;
  std::string Out = Bof(0x0010);
  const std::vector<const TSMEColumn*>& Columns = GetVisibleColumns();
  for (std::size_t I = 0; I < Columns.size(); ++I) {
    const int32_t Width = std::clamp(Columns[I]->GetWidth(), 1, 255);
    std::string Data;
    PutU16(Data, static_cast<uint16_t>(I));
    PutU16(Data, static_cast<uint16_t>(I));
    // Widths are clamped to 1..255 characters and stored in 1/256ths, so a width of 12 becomes
    // 3072.
    PutU16(Data, static_cast<uint16_t>(Width * 256));
    PutU16(Data, CellXf(xfGeneral, taLeftJustify, false));
    PutU16(Data, 0);
    PutU16(Data, 0);
    PutRecord(Out, rtColInfo, Data);
  }
  // Position of the placeholder DIMENSIONS record. EndSheet writes its real content 4 bytes
  // further on, past the record's header.
  Sheet.DimensionsAt = FScratchSize + Out.size();
  // Filled in when the sheet ends.
  PutRecord(Out, rtDimensions, std::string(14, '\0'));
  Put(Out);
  FSheets.push_back(Sheet);
  FRow = 0;
}

void TSMExportToXLS::EndSheet() {
  TSheet& Sheet = FSheets.back();
  // FRow is one past the last row written, which is the exclusive last-row value DIMENSIONS takes;
  // the column count is at least 1.
  Sheet.Rows = FRow;
  std::string Data;
  PutU32(Data, 0);
  PutU32(Data, static_cast<uint32_t>(FRow));
  PutU16(Data, 0);
  PutU16(Data, static_cast<uint16_t>(std::max<std::size_t>(GetVisibleColumns().size(), 1)));
  PutU16(Data, 0);
  std::string Out;
  std::string Window;
  // Only the first sheet's WINDOW2 carries the selected bits.
  PutU16(Window, FSheets.size() == 1 ? 0x06B6 : 0x00B6);  // the first sheet is selected
  PutU16(Window, 0);
  PutU16(Window, 0);
  PutU32(Window, 0x40);
  PutU16(Window, 0);
  PutU16(Window, 0);
  PutU32(Window, 0);
  PutRecord(Out, rtWindow2, Window);
  PutRecord(Out, rtEof, {});
  Put(Out);
  std::FILE* F = FScratch.get();
  // Patches the placeholder in place, then seeks back to the end so that later Put calls append
  // again.
  if (std::fseek(F, static_cast<long>(Sheet.DimensionsAt + 4), SEEK_SET) != 0 ||
      std::fwrite(Data.data(), 1, Data.size(), F) != Data.size() || std::fseek(F, 0, SEEK_END) != 0)
    throw EWriteError("Cannot write the export's scratch file");
}

// Counts every reference but stores each distinct text once, in first-use order. For example, "a",
// "b", "a" yield indexes 0, 1, 0, with 3 references and 2 strings.
uint32_t TSMExportToXLS::StringIndex(const std::string& Text) {
  ++FStringRefs;
  const auto [Found, Added] =
      FStringIndex.try_emplace(Text, static_cast<uint32_t>(FStrings.size()));
  if (Added) FStrings.push_back(Text);
  return Found->second;
}

void TSMExportToXLS::WriteRowStart(bool IsCaption) {
  // A full sheet is closed and a new one begun. BeginSheet resets FRow to 0, and in data the
  // caption row is repeated at the top of the new sheet.
  if (FRow >= kMaxRows) {
    EndSheet();
    BeginSheet();
    if (GetInData()) WriteCaptions();
  }
  // Cells collect here until WriteRowEnd, so a row that fails in WriteData leaves none of its
  // cells in the scratch file.
  FRowBytes.clear();
  FCaptionRow = IsCaption;
}

void TSMExportToXLS::WriteData(const std::string& Text, TCellType, int64_t, int32_t Column,
                               const TFieldValue& Value, const TBaseFontData*,
                               TSMEAlignment Alignment, int32_t) {
  const TSheetCell Cell = SheetCellOf(Value, Text);
  const uint16_t Col = static_cast<uint16_t>(std::max(Column, 0));
  // WriteRowStart keeps FRow below kMaxRows, so the row always fits 16 bits (0..65535).
  const auto Row = static_cast<uint16_t>(FRow);
  TXlsFormat Format = xfGeneral;
  switch (Cell.Kind) {
    case skBlank:
      return;
    case skText:
      Format = xfText;
      break;
    case skDate:
      Format = xfDate;
      break;
    case skDateTime:
      Format = xfDateTime;
      break;
    case skTime:
      Format = xfTime;
      break;
    case skNumber:
      // Whole numbers take the "0" format: 3.0 gives xfWhole, 3.5 gives xfGeneral.
      Format = Cell.Number == static_cast<double>(static_cast<int64_t>(Cell.Number)) ? xfWhole
                                                                                     : xfGeneral;
      break;
  }
  std::string Data;
  PutU16(Data, Row);
  PutU16(Data, Col);
  // An alignment beyond taCenter has no XF in the table and falls back to left; caption rows take
  // the bold variant.
  PutU16(Data, CellXf(Format, Alignment > taCenter ? taLeftJustify : Alignment, FCaptionRow));
  if (Cell.Kind == skText) {
    // Cutting would lose data without a word: a text longer than a cell holds fails the row.
    if (Utf8ToUtf16(Cell.Text).size() > kMaxText)
      throw EConvertError("A spreadsheet cell holds at most " + std::to_string(kMaxText) +
                          " characters; the value in column " + std::to_string(Col + 1) +
                          " is longer");
    PutU32(Data, StringIndex(Cell.Text));
    PutRecord(FRowBytes, rtLabelSst, Data);
  } else {
    PutF64(Data, Cell.Number);
    PutRecord(FRowBytes, rtNumber, Data);
  }
}

void TSMExportToXLS::WriteRowEnd(bool) {
  Put(FRowBytes);
  FRowBytes.clear();
  ++FRow;
}

// Needs every sheet ended first, since it holds all sheet names, their offsets and the complete
// string table.
std::string TSMExportToXLS::Globals() const {
  std::string Out = Bof(0x0005);
  std::string Data;
  PutU16(Data, 1200);  // UTF-16
  PutRecord(Out, rtCodePage, Data);
  Data.clear();
  for (const uint16_t V : {0x0168, 0x010E, 0x3A5C, 0x23BE, 0x0038, 0, 0, 1, 0x0258})
    PutU16(Data, static_cast<uint16_t>(V));
  PutRecord(Out, rtWindow1, Data);
  // Font 4 does not exist in this format; fonts 0-3 are enough.
  Out += Font(false);
  Out += Font(true);
  Out += Font(false);
  Out += Font(false);
  const std::array<std::string, 3> Pictures = SheetDatePictures(GetSMEDataFormats());
  for (int I = 0; I < 3; ++I) {
    Data.clear();
    PutU16(Data, static_cast<uint16_t>(kFirstCustomFormat + I));
    PutXlString(Data, Pictures[I], true);
    PutRecord(Out, rtFormat, Data);
  }
  // All 15 style XFs are identical: font 0, general format, no alignment.
  for (uint16_t I = 0; I < kStyleXfs; ++I) Out += Xf(0, 0, true, 0);
  // Indexed by alignment value 0..taCenter, so it must have taCenter + 1 entries.
  static const uint8_t HorizontalOf[] = {0, 3, 2};  // general, right, centre
  for (uint16_t F = 0; F < xfCount; ++F)
    for (uint8_t A = 0; A <= taCenter; ++A)
      for (const bool Bold : {false, true})
        Out += Xf(Bold ? 1 : 0, FormatNumber(static_cast<TXlsFormat>(F)), false, HorizontalOf[A]);
  Data.clear();
  PutU16(Data, 0x8000);
  PutU8(Data, 0);
  PutU8(Data, 0xFF);
  PutRecord(Out, rtStyle, Data);
  std::vector<std::size_t> Positions;
  for (const TSheet& Sheet : FSheets) {
    Data.clear();
    // Remembers where each BOUNDSHEET's offset field lies, past its record header; it can only be
    // filled in once the size of the global part is known.
    Positions.push_back(Out.size() + 4);
    PutU32(Data, 0);
    PutU16(Data, 0);
    PutXlString(Data, Sheet.Name, false);
    PutRecord(Out, rtBoundSheet, Data);
  }
  PutSst(Out, FStrings, FStringRefs);
  PutRecord(Out, rtEof, {});
  for (std::size_t I = 0; I < FSheets.size(); ++I)
    SetU32(Out, Positions[I], static_cast<uint32_t>(Out.size() + FSheets[I].Offset));
  return Out;
}

void TSMExportToXLS::WriteFileEnd() {
  // The last sheet is still open here; ending it writes its DIMENSIONS and EOF.
  EndSheet();
  // Flushes buffered writes so the scratch file holds every byte before it is handed to
  // WriteCompoundFile along with its size.
  if (std::fflush(FScratch.get()) != 0) throw EWriteError("Cannot write the export's scratch file");
  WriteCompoundFile(File(), "Workbook", Globals(), FScratch.get(), FScratchSize);
  FScratch.reset();
}

void TSMExportToXLS::AbortExport() {
  // Closing the scratch file from tmpfile discards it along with the rows written so far.
  FScratch.reset();
  TSMExportToCellFile::AbortExport();
}
