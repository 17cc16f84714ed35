// TSMExportToRTF: the font and colour tables from the columns and the style, then a \trowd
// ... \row group per row, its cell definitions gathered while its cells are written.
#include "engine/exports/rtf_export.h"

#include <algorithm>

#include "engine/environment/font_data.h"
#include "platform/unicode.h"

namespace {

// Column widths are counted in characters; a 10-character column becomes 1200 twips.
constexpr int kTwipsPerCharacter = 120;

// Whether a colour value is a plain RGB colour worth writing (0 and system colours: no).
bool ShowsColor(int32_t Color) {
  // Any bit set in the top byte marks a colour that is not plain RGB, and 0 is left to the
  // reader's default, so neither enters the colour table.
  return Color != 0 && (static_cast<uint32_t>(Color) & 0xFF000000u) == 0;
}

// Text as RTF: the three special characters escaped, line breaks and tabs as their control
// words, everything beyond ASCII as \uN with '?' for readers without Unicode.
std::string RtfText(std::string_view Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size();) {
    const TUtf8Char Char = DecodeUtf8(Text, I);
    I += Char.Length;
    const char32_t C = Char.CodePoint;
    if (C == '\\' || C == '{' || C == '}') {
      Out += '\\';
      Out += static_cast<char>(C);
    } else if (C == '\r') {
      // CR LF becomes a single \line, and a lone CR counts as a line break of its own.
      if (I < Text.size() && Text[I] == '\n') continue;
      Out += "\\line ";
    } else if (C == '\n') {
      Out += "\\line ";
    } else if (C == '\t') {
      Out += "\\tab ";
    } else if (C >= 0x20 && C < 0x80) {
      Out += static_cast<char>(C);
    } else {
      std::u16string Units;
      AppendUtf16(Units, C);
      for (const char16_t U : Units) Out += "\\u" + std::to_string(static_cast<int16_t>(U)) + "?";
    }
  }
  return Out;
}

}  // namespace

TSMExportToRTF::TSMExportToRTF() {
  SetTableType(teRTF);
}

int TSMExportToRTF::FontIndex(const std::string& Name) const {
  const auto Found = std::find(FFonts.begin(), FFonts.end(), Name);
  // An unknown name falls back to font 0, the Arial entry that \deff0 makes the default.
  return Found == FFonts.end() ? 0 : static_cast<int>(Found - FFonts.begin());
}

int TSMExportToRTF::ColorIndex(int32_t Color) const {
  const auto Found = FColors.find(Color);
  // An unknown colour falls back to entry 0, the empty first entry of \colortbl, which is the
  // reader's automatic colour.
  return Found == FColors.end() ? 0 : Found->second;
}

void TSMExportToRTF::WriteFileBegin() {
  // Arial first, so it is font 0. Each other font name used by a visible column or its title is
  // added once.
  FFonts = {"Arial"};
  FColors.clear();
  auto AddColor = [&](int32_t Color) {
    // Added with a placeholder index. The map ignores repeats, and the real indexes are given out
    // below.
    if (ShowsColor(Color)) FColors.emplace(Color, 0);
  };
  for (const TSMEColumn* Column : GetVisibleColumns()) {
    for (const TBaseFontData* Font : {&Column->GetFont(), &Column->GetTitle().GetFont()}) {
      if (!Font->GetName().empty() &&
          std::find(FFonts.begin(), FFonts.end(), Font->GetName()) == FFonts.end())
        FFonts.push_back(Font->GetName());
      AddColor(static_cast<int32_t>(Font->GetColor()));
    }
    AddColor(Column->GetColor());
    AddColor(Column->GetTitle().GetColor());
  }
  AddColor(GetExportStyle().GetOddColor());
  AddColor(GetExportStyle().GetEvenColor());
  std::string& Out = File().Pending();
  Out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
  for (std::size_t I = 0; I < FFonts.size(); ++I)
    Out += "{\\f" + std::to_string(I) + "\\fnil " + RtfText(FFonts[I]) + ";}";
  Out += "}\r\n{\\colortbl;";
  int Index = 1;
  // Indexes count from 1 in ascending colour value, because the map is sorted. Both tables are
  // complete before any row, so every later lookup hits them.
  for (auto& [Color, Slot] : FColors) {
    Slot = Index++;
    const auto Rgb = static_cast<uint32_t>(Color);
    // The same byte order as elsewhere: red in the low byte, then green, then blue.
    Out += "\\red" + std::to_string(Rgb & 0xFF) + "\\green" + std::to_string((Rgb >> 8) & 0xFF) +
           "\\blue" + std::to_string((Rgb >> 16) & 0xFF) + ";";
  }
  Out +=
      "}\r\n{\\info{\\author " + RtfText(GetKeyGenerator()) + "}}\r\n\\pard\\plain\\f0\\fs20\r\n";
}

void TSMExportToRTF::WriteFileEnd() {
  File().Write("}\r\n");
}

void TSMExportToRTF::WriteRowStart(bool IsCaption) {
  // Resets the per-row buffers. FRight restarts at 0 because each \cellx is a cumulative right
  // edge measured from the row's start.
  FCellDefs.clear();
  FCells.clear();
  FParagraph.clear();
  FRight = 0;
  FCaption = IsCaption;
}

void TSMExportToRTF::WriteData(const std::string& Text, TCellType, int64_t, int32_t Column,
                               const TFieldValue&, const TBaseFontData* Font,
                               TSMEAlignment Alignment, int32_t Color) {
  // Text outside a column goes into the row's paragraph instead of a cell.
  if (Column < 0) {
    FParagraph += RtfText(Text);
    return;
  }
  const bool ColorsFonts = HasOption(soColorsFonts);
  const TSMEColumn* Def = static_cast<std::size_t>(Column) < GetVisibleColumns().size()
                              ? GetVisibleColumns()[Column]
                              : nullptr;
  // A column without a definition or with a width of 0 or less counts as 10 characters.
  const int32_t Width = Def && Def->GetWidth() > 0 ? Def->GetWidth() : 10;
  // For example, widths of 10 and 25 give \cellx1200 and then \cellx4200.
  FRight += Width * kTwipsPerCharacter;
  if (HasOption(soRowLines)) FCellDefs += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10";
  if (HasOption(soColLines)) FCellDefs += "\\clbrdrl\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
  if (ColorsFonts && ShowsColor(Color))
    FCellDefs += "\\clcbpat" + std::to_string(ColorIndex(Color));
  FCellDefs += "\\cellx" + std::to_string(FRight);
  FCells += "\\pard\\intbl";
  FCells += Alignment == taRightJustify ? "\\qr" : Alignment == taCenter ? "\\qc" : "\\ql";
  std::string Words;
  if (ColorsFonts && Font) {
    Words += "\\f" + std::to_string(FontIndex(Font->GetName()));
    // RTF sizes are in half points, so a 10-point font gives \fs20.
    if (Font->GetSize() > 0) Words += "\\fs" + std::to_string(Font->GetSize() * 2);
    const TFontStyles Style = Font->GetStyle();
    if (Style & FontStyleBit(fsBold)) Words += "\\b";
    if (Style & FontStyleBit(fsItalic)) Words += "\\i";
    if (Style & FontStyleBit(fsUnderline)) Words += "\\ul";
    if (Style & FontStyleBit(fsStrikeOut)) Words += "\\strike";
    if (ShowsColor(static_cast<int32_t>(Font->GetColor())))
      Words += "\\cf" + std::to_string(ColorIndex(static_cast<int32_t>(Font->GetColor())));
  }
  // Caption cells are bold whatever the options.
  if (FCaption) Words += "\\b";
  // A space ends the control words; without words it would be text.
  FCells += "{" + Words + (Words.empty() ? "" : " ") + RtfText(Text) + "}\\cell\r\n";
}

void TSMExportToRTF::WriteRowEnd(bool) {
  std::string& Out = File().Pending();
  // A row with no table cells is written as a plain paragraph in the default font.
  if (FCells.empty()) {
    // A header or footer line, or the blank row after the captions.
    Out += "\\pard\\plain\\f0\\fs20 " + FParagraph + "\\par\r\n";
    return;
  }
  // The cell definitions gathered while the cells were written come first, then the cell contents,
  // and \row closes the row.
  Out += "\\trowd\\trgaph108\\trleft0" + FCellDefs + "\r\n" + FCells + "\\row\r\n";
}
