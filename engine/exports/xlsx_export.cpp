// TSMExportToXLSX: cells keep their kinds (numbers, dates with the target's date format,
// Booleans, texts), columns their widths, alignments, fonts and colours.
#include "engine/exports/xlsx_export.h"

#include <xlsxwriter.h>

#include <cmath>

#include "engine/environment/font_data.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "platform/unicode.h"

namespace {

// Spreadsheets show and keep 15 significant digits of a number: a longer integer is
// written as text, so that no reader rounds it.
constexpr int64_t kExactIntegerLimit = 999999999999999;
// Significant digits a double keeps of a decimal number.
constexpr std::size_t kExactDecimalDigits = 15;
// The first day the spreadsheet's 1900 date system counts the same as this system's dates
// (1900-03-01); earlier dates are written as text.
constexpr double kFirstSerialDate = 61;

// A FormatDateTime picture as a spreadsheet number format: "/" and ":" become the target's
// separators, "nn" minutes and "zzz" milliseconds, quoted text stays literal.
std::string SpreadsheetDateFormat(const std::string& Picture, char DateSeparator,
                                  char TimeSeparator) {
  // The format is built one picture character at a time, and any character not handled below is
  // copied as it is, so letters such as d, m, y, h and s pass straight through.
  std::string Out;
  // Writes one separator. Dash, dot, space, slash and colon go in bare. Any other character is
  // escaped with a backslash so the number format shows it literally, and a '\0' separator writes
  // nothing.
  auto Literal = [&Out](char C) {
    if (C == '\0') return;
    if (C == '-' || C == '.' || C == ' ' || C == '/' || C == ':') {
      Out += C;
    } else {
      Out += '\\';
      Out += C;
    }
  };
  for (std::size_t I = 0; I < Picture.size(); ++I) {
    const char C = Picture[I];
    if (C == '/') {
      Literal(DateSeparator);
    } else if (C == ':') {
      Literal(TimeSeparator);
    } else if ((C == 'n' || C == 'N') && I + 1 < Picture.size() &&
               (Picture[I + 1] == 'n' || Picture[I + 1] == 'N')) {
      // A pair of n or N becomes 'mm', the spreadsheet's minutes code, and this increment together
      // with the loop's own steps over both letters.
      Out += "mm";
      ++I;
    } else if (C == 'z' || C == 'Z') {
      // Each z becomes one decimal digit of the seconds, so 'zzz' gives '000', three digits of
      // milliseconds.
      Out += '0';
    } else if (C == '\'' || C == '"') {
      // Text between a quote and the next matching quote, single or double, is copied inside
      // double quotes, which the number format shows literally. An unclosed quote runs to the end
      // of the picture.
      const std::size_t End = Picture.find(C, I + 1);
      const std::string Quoted =
          Picture.substr(I + 1, (End == std::string::npos ? Picture.size() : End) - I - 1);
      Out += '"' + Quoted + '"';
      I = End == std::string::npos ? Picture.size() : End;
    } else {
      Out += C;
    }
  }
  return Out;
}

// The platform colour 0x00BBGGRR as the library's 0xRRGGBB.
lxw_color_t RgbOf(int32_t Color) {
  const auto C = static_cast<uint32_t>(Color);
  // Swaps the red and blue bytes and drops the top byte, so 0x000000FF, red in the platform's
  // order, becomes 0xFF0000.
  return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF);
}

// The characters sheet names may not hold.
bool IsSheetNameChar(char C) {
  // SheetName replaces each of these seven characters with '_', and every other character passes.
  return C != '[' && C != ']' && C != ':' && C != '*' && C != '?' && C != '/' && C != '\\';
}

}  // namespace

void TSMExportToXLSX::TWorkbookDeleter::operator()(lxw_workbook* Workbook) const {
  // Frees the workbook without writing it. FWorkbook's reset and destruction use this, so a
  // workbook that was never closed is dropped rather than saved.
  lxw_workbook_free(Workbook);
}

TSMExportToXLSX::TSMExportToXLSX() {
  SetTableType(teXLSX);
}

TSMExportToXLSX::~TSMExportToXLSX() = default;

std::string TSMExportToXLSX::SheetName(int32_t Number) const {
  std::string Name;
  // The check runs one byte at a time, and UTF-8 multibyte sequences use only bytes from 0x80 up,
  // so they pass unchanged.
  for (const char C : GetTableName()) Name += IsSheetNameChar(C) ? C : '_';
  // A name may not start or end with an apostrophe.
  while (!Name.empty() && Name.front() == '\'') Name.erase(0, 1);
  while (!Name.empty() && Name.back() == '\'') Name.pop_back();
  // A name left empty, or one whose bytes are no valid UTF-8, falls back to "Sheet1".
  if (!IsValidUtf8(Name) || Name.empty()) Name = "Sheet1";
  // The first sheet has no suffix. Number 1 gets " (2)" and Number 9 gets " (10)".
  const std::string Suffix = Number > 0 ? " (" + std::to_string(Number + 1) + ")" : "";
  // The name is cut, counted in UTF-8 characters and at a character boundary, to 31 less the
  // suffix length. With " (2)", four characters, at most 27 characters of the name remain.
  const std::size_t Keep = 31 - Suffix.size();
  if (Utf8Length(Name) > Keep) Name.resize(Utf8Offset(Name, Keep));
  return Name + Suffix;
}

void TSMExportToXLSX::Check(int Error, const char* What) const {
  // Turns any libxlsxwriter error code into an EWriteError that names the file, the step given in
  // What and the library's message.
  if (Error != LXW_NO_ERROR)
    throw EWriteError(std::string("Cannot write the workbook \"") + GetFileName() + "\" (" +
                      What + "): " + lxw_strerror(static_cast<lxw_error>(Error)));
}

void TSMExportToXLSX::OpenOutput(const std::string& TempName) {
  // Constant-memory mode streams each row to the sheet as it is written, so cells have to arrive
  // row by row. zip64 lets the package grow past the plain zip size limits.
  lxw_workbook_options Options{};
  Options.constant_memory = LXW_TRUE;
  Options.use_zip64 = LXW_TRUE;
  FWorkbook.reset(workbook_new_opt(TempName.c_str(), &Options));
  if (!FWorkbook) throw EFCreateError("Cannot create the workbook \"" + GetFileName() + "\"");
  // Cached formats and captions of an earlier workbook are dropped, because format pointers belong
  // to the workbook they were added to.
  FFormats.clear();
  FCaptions.clear();
  FSheetCount = 0;
  const TSMEDataFormats& F = GetSMEDataFormats();
  // The target's date, time and date-time pictures are converted once per workbook and shared by
  // every format FormatOf creates.
  FDateFormat = SpreadsheetDateFormat(F.DateFormat(), F.GetDateSeparator(), F.GetTimeSeparator());
  FTimeFormat = SpreadsheetDateFormat(F.TimeFormat(), F.GetDateSeparator(), F.GetTimeSeparator());
  FDateTimeFormat =
      SpreadsheetDateFormat(F.DateTimeFormat(), F.GetDateSeparator(), F.GetTimeSeparator());
  // The first sheet exists before any row arrives, so WriteRow can rely on FSheet.
  AddSheet();
}

void TSMExportToXLSX::AddSheet() {
  // The name is taken from the count before the increment, so the first sheet is SheetName(0).
  FSheet = workbook_add_worksheet(FWorkbook.get(), SheetName(FSheetCount).c_str());
  if (!FSheet) throw EWriteError("Cannot add a sheet to the workbook \"" + GetFileName() + "\"");
  ++FSheetCount;
  // The row counter restarts on each sheet, and WriteRow compares it with MaxSheetRows.
  FSheetRow = 0;
  if (GetRightToLeft()) worksheet_right_to_left(FSheet);
  // Widths go before the first row: the constant-memory sheet writes its columns first.
  const std::vector<const TSMEColumn*>& Columns = GetVisibleColumns();
  for (std::size_t I = 0; I < Columns.size(); ++I) {
    const int32_t Width = Columns[I]->GetWidth();
    if (Width > 0)
      worksheet_set_column(FSheet, static_cast<lxw_col_t>(I), static_cast<lxw_col_t>(I),
                           std::min(Width, 255), nullptr);
  }
}

TSMExportToXLSX::TPlannedCell TSMExportToXLSX::Plan(const TCell& Cell) const {
  TPlannedCell P{&Cell, TPlannedCell::pcBlank, 0, {}, nkGeneral, 0};
  const TFieldValue& V = Cell.Value;
  auto AsText = [&](const std::string& Text) {
    if (!IsValidUtf8(Text))
      throw EConvertError("The value of column " + std::to_string(Cell.Column + 1) +
                          " is no valid UTF-8 text and cannot go into a workbook cell");
    if (Utf8Length(Text) > MaxCellText)
      throw EConvertError("The text of column " + std::to_string(Cell.Column + 1) + " has " +
                          std::to_string(Utf8Length(Text)) + " characters; a workbook cell holds " +
                          std::to_string(MaxCellText));
    P.Kind = TPlannedCell::pcText;
    P.Text = Text;
    P.Format = nkText;
  };
  // A null value, or one that BlankIfZero blanks, stays pcBlank with the general format.
  if (V.IsNull() || (GetBlankIfZero() && IsBlankIfZero(V))) return P;
  switch (V.Kind()) {
    case vkInteger: {
      const int64_t I = V.AsInteger();
      // Integers within fifteen digits are exact as doubles and shown without decimals. Larger
      // ones, such as 1000000000000000, go in as text.
      if (I >= -kExactIntegerLimit && I <= kExactIntegerLimit) {
        P.Kind = TPlannedCell::pcNumber;
        P.Number = static_cast<double>(I);
        P.Format = nkDecimal;
      } else {
        AsText(V.AsText());
      }
      break;
    }
    case vkReal:
      // Infinities and NaN cannot be cell numbers, so the cell's shown text is written instead.
      // Finite reals keep the general format.
      if (std::isfinite(V.AsReal())) {
        P.Kind = TPlannedCell::pcNumber;
        P.Number = V.AsReal();
      } else {
        AsText(Cell.Text);
      }
      break;
    case vkDecimal: {
      const TDecimal D = V.AsDecimal();
      // Leading zeros of the digit string are not significant, so Digits "00123" counts 3 and a
      // string of only zeros counts 0.
      std::size_t Significant = D.Digits.find_first_not_of('0');
      Significant = Significant == std::string::npos ? 0 : D.Digits.size() - Significant;
      // Values that fit are written as numbers, and the scale sets the decimals shown: scale 2
      // gives the format "0.00".
      if (Significant <= kExactDecimalDigits && D.Scale <= 30) {
        P.Kind = TPlannedCell::pcNumber;
        P.Number = D.ToDouble();
        P.Format = nkDecimal;
        P.Scale = D.Scale;
      } else {
        AsText(Cell.Text);
      }
      break;
    }
    case vkBoolean:
      P.Kind = TPlannedCell::pcBoolean;
      // A Boolean is carried as 1 or 0 in Number, and WriteRow turns it back into a Boolean cell.
      P.Number = V.AsBoolean() ? 1 : 0;
      break;
    case vkDateTime: {
      const double D = V.AsDateTime();
      // Values from 0 up to but not including 1 hold only a time of day and get the time format.
      if (D >= 0 && D < 1) {
        P.Kind = TPlannedCell::pcNumber;
        P.Number = D;
        P.Format = nkTime;
      } else if (D >= kFirstSerialDate) {
        P.Kind = TPlannedCell::pcNumber;
        P.Number = D;
        // A whole number is a date without a time and gets the date format, while 45000.5 gets the
        // date-time format.
        P.Format = D == std::floor(D) ? nkDate : nkDateTime;
      } else {
        // Negative values and values from 1 up to 61 lie before the first date the two systems
        // count alike, so they go in as the shown text.
        AsText(Cell.Text);
      }
      break;
    }
    case vkBlob:
      throw EConvertError("Column " + std::to_string(Cell.Column + 1) +
                          " holds binary data, which a workbook cell cannot hold");
    default:
      // Every other kind, texts included, is written as the cell's shown text.
      AsText(Cell.Text);
      break;
  }
  return P;
}

lxw_format* TSMExportToXLSX::FormatOf(const TCell& Cell, bool Caption, TNumberKind Kind,
                                      int Scale) {
  // Without soColorsFonts the colour counts as 0 in the key, so cells that differ only in colour
  // share one format.
  const bool Styled = HasOption(soColorsFonts);
  const int32_t Color = Styled ? Cell.Color : 0;
  const auto Key = std::make_tuple(Cell.Column, Caption, Color, static_cast<uint8_t>(Kind), Scale);
  // The workbook keeps every format it is given, so each distinct key creates exactly one format
  // and later cells reuse it.
  if (auto Found = FFormats.find(Key); Found != FFormats.end()) return Found->second;
  lxw_format* Format = workbook_add_format(FWorkbook.get());
  if (!Format) throw EWriteError("Cannot add a cell format to the workbook");
  switch (Kind) {
    case nkText:
      // "@" is the text number format, so the cell is shown as text.
      format_set_num_format(Format, "@");
      break;
    case nkDate:
      format_set_num_format(Format, FDateFormat.c_str());
      break;
    case nkTime:
      format_set_num_format(Format, FTimeFormat.c_str());
      break;
    case nkDateTime:
      format_set_num_format(Format, FDateTimeFormat.c_str());
      break;
    case nkDecimal:
      // Scale 3 gives "0.000" and scale 0 gives "0". The temporary string lives until the call
      // returns.
      format_set_num_format(Format, Scale > 0 ? ("0." + std::string(Scale, '0')).c_str() : "0");
      break;
    case nkGeneral:
      break;
  }
  // Cells without a column (Column below 0) get no alignment and no borders.
  if (Cell.Column >= 0) {
    format_set_align(Format, Cell.Alignment == taRightJustify ? LXW_ALIGN_RIGHT
                             : Cell.Alignment == taCenter     ? LXW_ALIGN_CENTER
                                                              : LXW_ALIGN_LEFT);
    if (HasOption(soColLines)) {
      format_set_left(Format, LXW_BORDER_THIN);
      format_set_right(Format, LXW_BORDER_THIN);
    }
    if (HasOption(soRowLines)) {
      format_set_top(Format, LXW_BORDER_THIN);
      format_set_bottom(Format, LXW_BORDER_THIN);
    }
  }
  if (Styled && Cell.Font) {
    const TBaseFontData& Font = *Cell.Font;
    if (!Font.GetName().empty()) format_set_font_name(Format, Font.GetName().c_str());
    if (Font.GetSize() > 0) format_set_font_size(Format, Font.GetSize());
    if (Font.GetStyle() & FontStyleBit(fsBold)) format_set_bold(Format);
    if (Font.GetStyle() & FontStyleBit(fsItalic)) format_set_italic(Format);
    if (Font.GetStyle() & FontStyleBit(fsUnderline)) format_set_underline(Format, LXW_UNDERLINE_SINGLE);
    if (Font.GetStyle() & FontStyleBit(fsStrikeOut)) format_set_font_strikeout(Format);
    format_set_font_color(Format, RgbOf(static_cast<int32_t>(Font.GetColor())));
  }
  // White and negative colours leave the cell without a fill.
  if (Styled && Color != SMEColorWhite && Color >= 0) {
    format_set_pattern(Format, LXW_PATTERN_SOLID);
    format_set_bg_color(Format, RgbOf(Color));
  }
  FFormats.emplace(Key, Format);
  return Format;
}

void TSMExportToXLSX::WriteRow(TRowKind Kind, int64_t, const std::vector<TCell>& Cells) {
  // Every cell is checked before the first goes to the sheet, so a refused row leaves none.
  std::vector<TPlannedCell> Planned;
  Planned.reserve(Cells.size());
  for (const TCell& Cell : Cells) Planned.push_back(Plan(Cell));
  // When a sheet is full the row moves to a new sheet. A data row there is preceded by the last
  // caption row, which the nested WriteRow writes as row 0, so the data lands on row 1.
  if (FSheetRow >= MaxSheetRows) {
    AddSheet();
    // FCaptions is passed as a copy because the nested call assigns FCaptions while it still reads
    // its cells through Planned.
    if (Kind == rkData && !FCaptions.empty()) WriteRow(rkCaption, 0, std::vector<TCell>(FCaptions));
  }
  // The caption row is kept so it can be repeated on the sheets a long export goes on to.
  if (Kind == rkCaption) FCaptions = Cells;
  const auto Row = static_cast<lxw_row_t>(FSheetRow);
  for (const TPlannedCell& P : Planned) {
    const TCell& Cell = *P.Cell;
    // A cell without a column goes into the first column.
    const auto Col = static_cast<lxw_col_t>(Cell.Column < 0 ? 0 : Cell.Column);
    lxw_format* Format = FormatOf(Cell, Kind == rkCaption, P.Format, P.Scale);
    switch (P.Kind) {
      case TPlannedCell::pcBlank:
        Check(worksheet_write_blank(FSheet, Row, Col, Format), "blank cell");
        break;
      case TPlannedCell::pcNumber:
        Check(worksheet_write_number(FSheet, Row, Col, P.Number, Format), "number");
        break;
      case TPlannedCell::pcBoolean:
        Check(worksheet_write_boolean(FSheet, Row, Col, P.Number != 0, Format), "Boolean");
        break;
      case TPlannedCell::pcText:
        Check(worksheet_write_string(FSheet, Row, Col, P.Text.c_str(), Format), "text");
        break;
    }
  }
  ++FSheetRow;
}

void TSMExportToXLSX::CloseOutput() {
  if (!FWorkbook) return;
  // The pointer is released first because workbook_close frees the workbook, and FWorkbook's
  // deleter would otherwise free it a second time.
  lxw_workbook* Workbook = FWorkbook.release();
  // workbook_close frees the workbook whatever it returns.
  Check(workbook_close(Workbook), "closing");
}

void TSMExportToXLSX::DiscardOutput() {
  // The deleter drops the workbook without writing it, and the sheet and format pointers that
  // belonged to it are cleared with it.
  FWorkbook.reset();
  FSheet = nullptr;
  FFormats.clear();
}
