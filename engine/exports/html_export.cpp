// TSMExportToHTML: the page pattern around a table of one row per data row.
#include "engine/exports/html_export.h"

#include "engine/environment/messages.h"
#include "engine/environment/font_data.h"
#include "engine/exports/markup_text.h"
#include "libutil/text.h"
#include "platform/string_list.h"

namespace {

constexpr std::string_view kCRLF = "\r\n";

// The HTML font size of a point size; 0 when it has none.
int HtmlFontSize(int32_t Points) {
  // Points 10 to 13 and anything below 6 or above 35 give 0, and then no size attribute is
  // written.
  if (Points == 6 || Points == 7) return 1;
  if (Points == 8 || Points == 9) return 2;
  if (Points >= 14 && Points <= 17) return 4;
  if (Points >= 18 && Points <= 23) return 5;
  if (Points >= 24 && Points <= 35) return 6;
  return 0;
}

// A colour that can be written: not black, and a plain RGB value (not a system colour).
bool ShowsColor(int32_t Color) {
  // Colours are 0x00BBGGRR, so any bit in the high byte marks a value that is not a plain RGB
  // colour.
  return Color != 0 && (static_cast<uint32_t>(Color) & 0xFF000000u) == 0;
}

// Inside the table every line break becomes <br> (a CR LF pair one <br>).
std::string WithBreaks(const std::string& Text) {
  if (Text.find_first_of("\r\n") == std::string::npos) return Text;
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r' || Text[I] == '\n') {
      // A CR directly followed by LF is consumed as one break, so "a\r\nb" becomes "a<br>b", while
      // a lone CR or LF also gives one <br>.
      if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      Out += "<br>";
    } else {
      Out += Text[I];
    }
  }
  return Out;
}

std::string AlignText(TSMEAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return " align=\"right\"";
    case taCenter: return " align=\"center\"";
    default: return {};
  }
}

}  // namespace

std::string TSMExportToHTML::DefaultPattern(const std::string& Charset) {
  // The constructor stores this with "UTF-8"; PatternIsDefault compares against that same text, so
  // an untouched pattern can get the real encoding name at write time.
  return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\ncontent=\"text/html; charset=" +
         Charset + "\">\r\n<meta name=\"GENERATOR\" content=\"Pelmora\">\r\n<title>" +
         strHTMLTitle.Text() +
         "</title>\r\n</head>\r\n\r\n<body bgcolor=\"#FFFFFF\">\r\n</body>\r\n</html>";
}

TSMExportToHTML::TSMExportToHTML() : FHTMLPattern(std::make_unique<TStringList>()) {
  SetTableType(teHTML);
  SetAddTitle(true);
  FHTMLPattern->SetText(DefaultPattern("UTF-8"));
}

TSMExportToHTML::~TSMExportToHTML() = default;

void TSMExportToHTML::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TSMExportToCellFile::EnumrateProperties(Proc, Mode);
  EnumProp<ptBoolean>(Proc, FHeaderFooterWithHTML, "FHeaderFooterWithHTML");
  EnumStringsProp(Proc, FHTMLPattern, "FHTMLPattern");
  // If reading left the pattern list unset, an empty one is created, because WriteFileBegin,
  // PatternIsDefault and GetHTMLPattern dereference it.
  if (Mode == emRead && !FHTMLPattern) FHTMLPattern = std::make_unique<TStringList>();
}

void TSMExportToHTML::Assign(const TBaseObject& Source) {
  // The self-assignment guard keeps Assign from copying the list onto itself; the base Assign runs
  // for every source.
  if (const auto* Other = dynamic_cast<const TSMExportToHTML*>(&Source); Other && Other != this) {
    FHeaderFooterWithHTML = Other->FHeaderFooterWithHTML;
    FHTMLPattern->Assign(*Other->FHTMLPattern);
  }
  TSMExportToCellFile::Assign(Source);
}

bool TSMExportToHTML::PatternIsDefault() const {
  TStringList Default;
  Default.SetText(DefaultPattern("UTF-8"));
  return FHTMLPattern->Equals(Default);
}

void TSMExportToHTML::WriteFileBegin() {
  // The initial page names the character set the bytes are really in.
  TStringList Own;
  const TStringList* Pattern = FHTMLPattern.get();
  // WriteFileEnd makes the same substitution, so the head and tail come from one text and
  // FBodyLine and FBodyPos index into the right line.
  if (PatternIsDefault()) {
    Own.SetText(DefaultPattern(EncodingName()));
    Pattern = &Own;
  }
  FBodyLine = -1;
  // Lines before the first one holding "</BODY>" go out whole. If no line holds it, the whole
  // pattern is written here, FBodyLine stays -1, and WriteFileEnd writes nothing.
  for (int I = 0; I < Pattern->GetCount(); ++I) {
    const std::string& Line = Pattern->GetString(I);
    const std::size_t Pos = UpperCaseAscii(Line).find("</BODY>");
    if (Pos == std::string::npos) {
      WriteString(Line);
      WriteString(kCRLF);
      continue;
    }
    // Nothing before "</BODY>" on its line: no empty line before the table.
    if (Pos > 0) {
      WriteString(std::string_view(Line).substr(0, Pos));
      WriteString(kCRLF);
    }
    FBodyLine = I;
    FBodyPos = Pos;
    break;
  }
}

void TSMExportToHTML::WriteFileEnd() {
  if (FBodyLine < 0) return;
  TStringList Own;
  const TStringList* Pattern = FHTMLPattern.get();
  if (PatternIsDefault()) {
    Own.SetText(DefaultPattern(EncodingName()));
    Pattern = &Own;
  }
  // The tail starts at the remembered offset of "</BODY>" and then continues with every later line
  // of the pattern.
  WriteString(std::string_view(Pattern->GetString(FBodyLine)).substr(FBodyPos));
  WriteString(kCRLF);
  for (int I = FBodyLine + 1; I < Pattern->GetCount(); ++I) {
    WriteString(Pattern->GetString(I));
    WriteString(kCRLF);
  }
}

void TSMExportToHTML::WriteDataBegin() {
  // Either line option gives a bordered table; HTML has no separate row-only or column-only border
  // here.
  WriteString(HasOption(soColLines) || HasOption(soRowLines) ? "<table border=\"1\">\r\n"
                                                             : "<table border=\"0\">\r\n");
}

void TSMExportToHTML::WriteDataEnd() {
  WriteString("</table>\r\n\r\n");
}

void TSMExportToHTML::WriteRowStart(bool) {
  // Rows outside the data area, such as header and footer lines, get no <tr>; they are written as
  // paragraphs by WriteData.
  if (GetInData()) WriteString("<tr>\r\n");
}

void TSMExportToHTML::WriteRowEnd(bool) {
  if (GetInData()) WriteString("</tr>\r\n");
}

void TSMExportToHTML::WriteBlankRow() {
  WriteRowStart(true);
  const TFieldValue Null;
  for (std::size_t I = 0; I < GetVisibleColumns().size(); ++I)
    WriteData({}, ctBlank, 0, static_cast<int32_t>(I), Null, nullptr, taLeftJustify, 0);
  WriteRowEnd(true);
}

void TSMExportToHTML::WriteData(const std::string& Text, TCellType, int64_t, int32_t Column,
                                const TFieldValue&, const TBaseFontData* Font,
                                TSMEAlignment Alignment, int32_t Color) {
  const bool InTable = GetInData();
  // Outside the table an empty line writes nothing; inside it every column gets its cell,
  // so that no value moves under another heading.
  if (!InTable && Text.empty() && !GetBlankIfZero()) return;
  // With HTML header and footer, the text goes out raw with no escaping and no <p> wrapper.
  if (!InTable && FHeaderFooterWithHTML) {
    WriteString(Text);
    WriteString(kCRLF);
    return;
  }
  // Data values are always escaped: only header and footer lines may carry markup.
  std::string Cell;
  if (Text.empty())
    Cell = "&nbsp";
  else
    AppendHtmlText(Cell, Text);
  const bool ColorsFonts = HasOption(soColorsFonts);
  if (ColorsFonts && Font) {
    const TFontStyles Style = Font->GetStyle();
    std::string Open, Close;
    // Close is built by prepending, so the tags nest properly: bold and italic give "<b><i><font
    // …>" and "…</font></i></b>".
    if (Style & FontStyleBit(fsBold)) Open += "<b>", Close = "</b>" + Close;
    if (Style & FontStyleBit(fsItalic)) Open += "<i>", Close = "</i>" + Close;
    if (Style & FontStyleBit(fsUnderline)) Open += "<u>", Close = "</u>" + Close;
    Open += "<font ";
    // The face is left out for "MS Sans Serif".
    if (Font->GetName() != "MS Sans Serif") {
      Open += "face=\"";
      AppendHtmlText(Open, Font->GetName());
      Open += "\" ";
    }
    if (const int Size = HtmlFontSize(Font->GetSize())) Open += "size=" + std::to_string(Size);
    if (ShowsColor(static_cast<int32_t>(Font->GetColor())))
      Open += " color=\"#" + HtmlColor(static_cast<int32_t>(Font->GetColor())) + "\"";
    Open += ">";
    Cell = Open + Cell + "</font>" + Close;
  }
  std::string Attributes;
  if (ColorsFonts && ShowsColor(Color)) Attributes += "bgcolor=\"#" + HtmlColor(Color) + "\" ";
  if (InTable) {
    // Any index outside the visible columns, such as -1, gives no definition, and then no width is
    // written.
    const TSMEColumn* Def =
        Column >= 0 && static_cast<std::size_t>(Column) < GetVisibleColumns().size()
            ? GetVisibleColumns()[Column]
            : nullptr;
    if (Def && Def->GetWidth() > 0)
      Attributes += "width=\"" + std::to_string(16 * static_cast<int64_t>(Def->GetWidth())) + "\"";
    // Line breaks become <br> only inside table cells; paragraphs keep them as they are.
    WriteString("  <td " + Attributes + AlignText(Alignment) + ">" + WithBreaks(Cell) +
                "</td>\r\n");
  } else {
    WriteString("<p " + Attributes + AlignText(Alignment) + ">" + Cell + "</p>\r\n");
  }
}
