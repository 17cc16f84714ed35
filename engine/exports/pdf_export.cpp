// TSMExportToPDF: rows drawn as a table across pages; a value longer than its cell wraps
// onto more lines instead of being cut.
#include "engine/exports/pdf_export.h"

#include <hpdf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "engine/environment/font_data.h"
#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

// Used on all four sides when the set-up asks for defaults or leaves every margin at 0.
constexpr float kDefaultMargin = 36;  // half an inch
// Points between a cell's border and its text on each side, so a cell's usable text width is its
// width minus twice this.
constexpr float kPadding = 2;

// libharu passes back the Data pointer given to HPDF_New, which OpenOutput sets to the exporter.
// The error is only recorded here; CheckError raises it later, outside the C library's call.
void ErrorHook(HPDF_STATUS Error, HPDF_STATUS Detail, void* Data) {
  static_cast<TSMExportToPDF*>(Data)->LibraryError(Error, Detail);
}

// Points per unit of the page set-up.
float PointsPer(TSMEMeasure Measure) {
  // Converts margins to points. For example, a 2 cm margin is 2 * 72 / 2.54, about 56.7 points.
  // Any other measure, emPoint included, counts as points.
  switch (Measure) {
    case emInch: return 72;
    case emCentimeters: return 72 / 2.54f;
    case emPicas: return 12;
    default: return 1;
  }
}

// The low byte of Color is red, the next byte green and the third blue, so 0x0000FF fills pure
// red. Any higher byte is ignored.
void FillColor(HPDF_Page Page, int32_t Color) {
  const auto C = static_cast<uint32_t>(Color);
  HPDF_Page_SetRGBFill(Page, (C & 0xFF) / 255.0f, ((C >> 8) & 0xFF) / 255.0f,
                       ((C >> 16) & 0xFF) / 255.0f);
}

}  // namespace

// Freeing the document also frees the page and font objects that FPage and FFont point into.
void TSMExportToPDF::TDocDeleter::operator()(_HPDF_Doc_Rec* Doc) const {
  HPDF_Free(Doc);
}

TSMExportToPDF::TSMExportToPDF() : FPageSetup(std::make_unique<TSMEPageSetup>()) {
  SetTableType(tePDF);
}

TSMExportToPDF::~TSMExportToPDF() = default;

void TSMExportToPDF::Assign(const TBaseObject& Source) {
  // Copies the PDF-only settings only when Source is a PDF target other than this one. The base
  // Assign runs in every case.
  if (const auto* Other = dynamic_cast<const TSMExportToPDF*>(&Source); Other && Other != this) {
    FPageSetup->Assign(*Other->FPageSetup);
    FFontFile = Other->FFontFile;
    FFontSize = Other->FFontSize;
  }
  TSMExportToLibraryFile::Assign(Source);
}

void TSMExportToPDF::LibraryError(unsigned long Error, unsigned long Detail) {
  // Only the first error is kept until CheckError reports and clears it; any error that follows
  // before then is dropped.
  if (FError == 0) {
    FError = Error;
    FErrorDetail = Detail;
  }
}

// Does nothing while no error is recorded. Otherwise it clears FError before throwing, so the same
// error is not reported twice.
void TSMExportToPDF::CheckError(const char* What) {
  if (FError == 0) return;
  char Code[64];
  std::snprintf(Code, sizeof Code, "error 0x%04lX, detail %lu", FError, FErrorDetail);
  FError = 0;
  throw EWriteError("Cannot write the PDF file \"" + GetFileName() + "\" (" + What + "): " + Code);
}

void TSMExportToPDF::WriteExportRow(const std::vector<const TFieldValue*>& Values) {
  // A file that already holds MaxRowsPerFile rows is closed and the export goes on in a new one
  // before this row is written, so one libharu document never grows past that many rows.
  if (GetFileRows() >= MaxRowsPerFile) NewExportPage();
  TSMExportToLibraryFile::WriteExportRow(Values);
}

void TSMExportToPDF::OpenOutput(const std::string& TempName) {
  struct stat Info;
  // Checked before the document exists, so a missing font gives a readable message instead of a
  // bare library error code.
  if (::stat(FFontFile.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
    throw EFOpenError("The PDF font file \"" + FFontFile +
                      "\" does not exist: install the package fonts-droid-fallback or choose "
                      "another TrueType font file");
  FTempName = TempName;
  // Cleared before HPDF_New so that an error left by an earlier file cannot be blamed on this one.
  FError = 0;
  FDoc.reset(HPDF_New(ErrorHook, this));
  if (!FDoc) throw EWriteError("Cannot start a PDF document");
  HPDF_SetCompressionMode(FDoc.get(), HPDF_COMP_ALL);
  HPDF_UseUTFEncodings(FDoc.get());
  HPDF_SetCurrentEncoder(FDoc.get(), "UTF-8");
  // HPDF_TRUE embeds the font in the file. A null name means loading failed, which the following
  // checks catch.
  const char* FontName = HPDF_LoadTTFontFromFile(FDoc.get(), FFontFile.c_str(), HPDF_TRUE);
  CheckError("loading the font");
  FFont = FontName ? HPDF_GetFont(FDoc.get(), FontName, "UTF-8") : nullptr;
  CheckError("loading the font");
  if (!FFont) throw EWriteError("Cannot use the font file \"" + FFontFile + "\" in a PDF file");
  HPDF_SetInfoAttr(FDoc.get(), HPDF_INFO_CREATOR, GetKeyGenerator().c_str());
  // Captions are cleared so that a new file repeats no caption until this file receives its own
  // caption row.
  FCaptions.clear();
  FPage = nullptr;
  // Column widths in proportion to the columns' widths in characters, across the page.
  const TSMEPageSetup& Setup = *FPageSetup;
  const bool Landscape = Setup.GetOrientation() == emLandscape;
  // A4 in points, with width and height swapped for landscape.
  FPageWidth = Landscape ? 842 : 595;
  FPageHeight = Landscape ? 595 : 842;
  const float Unit = PointsPer(Setup.GetMeasure());
  const bool Default = Setup.GetUseDefault() ||
                       (Setup.GetLeftMargin() == 0 && Setup.GetRightMargin() == 0 &&
                        Setup.GetTopMargin() == 0 && Setup.GetBottomMargin() == 0);
  FLeft = Default ? kDefaultMargin : Setup.GetLeftMargin() * Unit;
  FRight = FPageWidth - (Default ? kDefaultMargin : Setup.GetRightMargin() * Unit);
  FTop = FPageHeight - (Default ? kDefaultMargin : Setup.GetTopMargin() * Unit);
  FBottom = Default ? kDefaultMargin : Setup.GetBottomMargin() * Unit;
  // For example, portrait with 4-inch left and right margins leaves 595 - 288 - 288 = 19 points,
  // so this throws.
  if (FRight - FLeft < 72 || FTop - FBottom < 72)
    throw EConvertError("The page set-up's margins leave less than an inch for the table");
  const std::vector<const TSMEColumn*>& Columns = GetVisibleColumns();
  float Total = 0;
  // Widths below 1 count as 1, so even a zero-width column gets a share. With default margins (523
  // points across) and widths 10 and 30, the columns get 130.75 and 392.25 points.
  for (const TSMEColumn* Column : Columns) Total += static_cast<float>(std::max(Column->GetWidth(), 1));
  FColumnWidths.clear();
  for (const TSMEColumn* Column : Columns)
    FColumnWidths.push_back((FRight - FLeft) * static_cast<float>(std::max(Column->GetWidth(), 1)) /
                            (Total > 0 ? Total : 1));
  // The first page opens here, so FPage is set and holds the font before Wrap measures any text.
  NewPage();
}

void TSMExportToPDF::NewPage() {
  FPage = HPDF_AddPage(FDoc.get());
  CheckError("adding a page");
  // Sets the font on each new page, because Wrap measures text with the current page's font.
  HPDF_Page_SetWidth(FPage, FPageWidth);
  HPDF_Page_SetHeight(FPage, FPageHeight);
  HPDF_Page_SetLineWidth(FPage, 0.5f);
  HPDF_Page_SetFontAndSize(FPage, FFont, FFontSize);
  FY = FTop;
  FCaptionOnPage = false;
}

// Measures one UTF-8 character at a time and starts a new line before any character that would
// overflow. A line is never left empty, so a character wider than Width still gets a line of its
// own. Empty Text gives one empty line.
TSMExportToPDF::TLines TSMExportToPDF::Wrap(const std::string& Text, float Width) const {
  TLines Lines(1);
  float LineWidth = 0;
  for (std::size_t I = 0; I < Text.size();) {
    const TUtf8Char C = DecodeUtf8(Text, I);
    const std::string_view Bytes(Text.data() + I, C.Length);
    I += C.Length;
    if (C.CodePoint == '\r') continue;
    if (C.CodePoint == '\n') {
      Lines.emplace_back();
      LineWidth = 0;
      continue;
    }
    // A tab or another control character draws as a blank.
    const std::string Glyph = C.CodePoint < 0x20 ? std::string(" ") : std::string(Bytes);
    const float CharWidth = HPDF_Page_TextWidth(FPage, Glyph.c_str());
    if (LineWidth + CharWidth > Width && !Lines.back().empty()) {
      Lines.emplace_back();
      LineWidth = 0;
    }
    Lines.back() += Glyph;
    LineWidth += CharWidth;
  }
  return Lines;
}

void TSMExportToPDF::DrawRow(const std::vector<TCell>& Cells, bool Caption) {
  // At the default size of 9 points a line is 11.7 points high.
  const float LineHeight = FFontSize * 1.3f;
  // Lines of every cell first: the row is as high as its tallest cell.
  std::vector<TLines> Texts;
  std::vector<float> Xs, Widths;
  std::size_t Height = 1;
  for (const TCell& Cell : Cells) {
    float X = FLeft, Width = FRight - FLeft;
    // A column of -1 or beyond the computed widths spans the whole width between the margins.
    if (Cell.Column >= 0 && static_cast<std::size_t>(Cell.Column) < FColumnWidths.size()) {
      for (int32_t K = 0; K < Cell.Column; ++K) X += FColumnWidths[K];
      Width = FColumnWidths[Cell.Column];
    }
    // The wrap width is never below one font size, so a very narrow column still takes characters
    // instead of giving one line per character.
    Texts.push_back(Wrap(Cell.Text, std::max(Width - 2 * kPadding, FFontSize)));
    Xs.push_back(X);
    Widths.push_back(Width);
    Height = std::max(Height, Texts.back().size());
  }
  // For example, three lines at 9 points give 3 * 11.7 + 4 = 39.1 points.
  const float RowHeight = static_cast<float>(Height) * LineHeight + 2 * kPadding;
  const bool Table = !Cells.empty() && Cells.front().Column >= 0;
  // The page breaks only when the row does not fit and something is already on the page. A row
  // taller than a page therefore starts a fresh page once, instead of breaking pages forever.
  if (FY - RowHeight < FBottom && FY < FTop) {
    NewPage();
    // Table rows repeat the captions at the top of the new page. The repeated caption row is drawn
    // with Caption set, so it cannot repeat itself.
    if (Table && !Caption && !FCaptions.empty()) DrawRow(FCaptions, true);
  }
  // A row taller than a page runs off its bottom rather than losing lines: the text is all
  // in the file and reads back whole.
  const bool Lines = Table && (HasOption(soColLines) || HasOption(soRowLines));
  for (std::size_t I = 0; I < Cells.size(); ++I) {
    const TCell& Cell = Cells[I];
    // The background is filled only with soColorsFonts, only in table cells, and only for positive
    // colours other than white.
    if (HasOption(soColorsFonts) && Table && Cell.Color != SMEColorWhite && Cell.Color > 0) {
      FillColor(FPage, Cell.Color);
      HPDF_Page_Rectangle(FPage, Xs[I], FY - RowHeight, Widths[I], RowHeight);
      HPDF_Page_Fill(FPage);
    }
    if (Lines) {
      HPDF_Page_Rectangle(FPage, Xs[I], FY - RowHeight, Widths[I], RowHeight);
      HPDF_Page_Stroke(FPage);
    }
    // Text is black unless soColorsFonts is set and the cell has a font, in which case that font's
    // colour is used.
    FillColor(FPage, HasOption(soColorsFonts) && Cell.Font ? static_cast<int32_t>(Cell.Font->GetColor()) : 0);
    HPDF_Page_BeginText(FPage);
    HPDF_Page_SetFontAndSize(FPage, FFont, FFontSize);
    // The baseline of the first line sits one font size below the top padding.
    float Y = FY - kPadding - FFontSize;
    for (const std::string& Line : Texts[I]) {
      float X = Xs[I] + kPadding;
      if (Cell.Alignment != taLeftJustify) {
        const float Free = Widths[I] - 2 * kPadding - HPDF_Page_TextWidth(FPage, Line.c_str());
        // Right alignment shifts the line by all of its free width and centring by half of it.
        X += Cell.Alignment == taCenter ? Free / 2 : Free;
      }
      HPDF_Page_TextOut(FPage, X, Y, Line.c_str());
      Y -= LineHeight;
    }
    HPDF_Page_EndText(FPage);
  }
  FY -= RowHeight;
  if (Caption) FCaptionOnPage = true;
  // Errors from all the drawing calls of the row are reported here, once.
  CheckError("drawing a row");
}

void TSMExportToPDF::WriteRow(TRowKind Kind, int64_t, const std::vector<TCell>& Cells) {
  // Every cell is checked before anything is drawn, so a rejected row leaves nothing on the page.
  for (const TCell& Cell : Cells) {
    if (!IsValidUtf8(Cell.Text))
      throw EConvertError("The value of column " + std::to_string(Cell.Column + 1) +
                          " is no valid UTF-8 text");
    if (Cell.Value.Kind() == vkBlob)
      throw EConvertError("Column " + std::to_string(Cell.Column + 1) +
                          " holds binary data, which a PDF table cannot show");
  }
  // Kept for DrawRow to repeat on each following page.
  if (Kind == rkCaption) FCaptions = Cells;
  if (Kind == rkBlank) {
    // A blank row only moves FY down. If it passes the bottom margin, the next drawn row breaks
    // the page, because FY is then below FTop.
    FY -= FFontSize * 1.3f;
    return;
  }
  DrawRow(Cells, Kind == rkCaption);
}

void TSMExportToPDF::CloseOutput() {
  if (!FDoc) return;
  // The file is written under the temporary name. Any save error is raised before the document is
  // freed.
  HPDF_SaveToFile(FDoc.get(), FTempName.c_str());
  CheckError("saving");
  FDoc.reset();
  // Both pointers pointed into the freed document.
  FPage = FFont = nullptr;
}

void TSMExportToPDF::DiscardOutput() {
  FDoc.reset();
  FPage = FFont = nullptr;
  // Clears any error of the dropped document so it cannot surface in the next file's CheckError.
  FError = 0;
}
