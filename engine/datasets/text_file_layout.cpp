// Tag notation and the checks and decoding of a text file's layout settings.
#include "engine/datasets/text_file_layout.h"

#include <charconv>

#include "engine/environment/messages.h"
#include "datalayer/data_error.h"

namespace {

// Only A to Z are lowered, so bytes of UTF-8 characters and all other bytes compare unchanged,
// whatever the locale.
char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// Every occurrence of Tag (lower case) replaced by With, ASCII case ignored.
std::string ReplaceTag(const std::string& Text, std::string_view Tag, std::string_view With) {
  std::string Result;
  Result.reserve(Text.size());
  std::size_t I = 0;
  while (I < Text.size()) {
    // A match needs at least Tag.size() bytes left, which keeps the comparison inside Text. Tag
    // itself is compared as given, so it must be lower case.
    bool Match = Text.size() - I >= Tag.size();
    for (std::size_t K = 0; Match && K < Tag.size(); ++K) Match = LowerAscii(Text[I + K]) == Tag[K];
    if (Match) {
      Result.append(With);
      I += Tag.size();
    } else {
      Result.push_back(Text[I++]);
    }
  }
  return Result;
}

}  // namespace

std::string DecodeTextTags(std::string_view Text) {
  std::string Result(Text);
  // The NUL is given with its length, as a plain literal would end before it. "<>" goes last, so
  // it can separate a tag's text: "<<>cr>" has no "<cr>" in the earlier passes and decodes to the
  // literal "<cr>".
  Result = ReplaceTag(Result, "<null>", std::string_view("\0", 1));
  Result = ReplaceTag(Result, "<cr>", "\r");
  Result = ReplaceTag(Result, "<lf>", "\n");
  Result = ReplaceTag(Result, "<tab>", "\t");
  return ReplaceTag(Result, "<>", "");
}

void CheckColumnWidthsText(std::string_view Text) {
  for (char C : Text)
    if ((C < '0' || C > '9') && C != ';') throw EDatabaseError(STextColumnWidthsChars.Text());
}

void CheckStringQualifierText(std::string_view Text) {
  // The decoded length counts bytes: "<tab>" passes as one byte, while "ab" or a two-byte UTF-8
  // character raises.
  if (DecodeTextTags(Text).size() > 1) throw EDatabaseError(STextQualifierTooLong.Text());
}

std::vector<int32_t> ParseColumnWidths(std::string_view Text) {
  std::vector<int32_t> Widths;
  int64_t Total = 0;
  std::size_t Start = 0;
  // Using <= reads the piece after the last ";": "10;;5" gives 10 and 5, and empty text gives no
  // widths.
  while (Start <= Text.size()) {
    std::size_t End = Text.find(';', Start);
    if (End == std::string_view::npos) End = Text.size();
    const std::string_view Piece = Text.substr(Start, End - Start);
    Start = End + 1;
    if (Piece.empty()) continue;
    int32_t Width = 0;
    // The end check rejects trailing text such as "12a"; a "-3" parses and is caught by the sign
    // test.
    const auto [Ptr, Error] = std::from_chars(Piece.data(), Piece.data() + Piece.size(), Width);
    if (Error != std::errc() || Ptr != Piece.data() + Piece.size() || Width < 0)
      throw EDatabaseError(STextInvalidColumnWidths.Text());
    Total += Width;
    // A record is held whole while it is cut into values.
    if (Total > static_cast<int64_t>(MaxTextValueBytes))
      throw EDatabaseError(STextInvalidColumnWidths.Text());
    Widths.push_back(Width);
  }
  return Widths;
}

int64_t TTextLayout::FixedRecordChars() const {
  int64_t SeparatorChars = 0;
  // Counts bytes that are not UTF-8 continuation bytes, that is characters: widths 10 and 5 with
  // CR LF records give 17.
  for (unsigned char C : RowSeparator) SeparatorChars += (C & 0xC0) != 0x80;
  return TotalWidth + SeparatorChars;
}

bool TTextLayout::SimpleDelimited() const {
  const std::string& R = RowSeparator;
  const std::string& F = ColumnSeparator;
  const std::string& Q = Qualifier;
  const bool CrLf = R == "\r\n";
  return FileType == tftDelimited && F.size() <= 1 && Q.size() <= 1 && (R.size() == 1 || CrLf) &&
         (F.empty() || (F[0] != R.back() && (!CrLf || F[0] != '\r'))) &&
         (Q.empty() || (Q[0] != R.back() && (!CrLf || Q[0] != '\r'))) &&
         (F.empty() || Q.empty() || F[0] != Q[0]);
}

TTextLayout MakeTextLayout(TTextFileType FileType, std::string_view RowSeparator,
                           std::string_view ColumnSeparator, std::string_view Qualifier,
                           std::string_view ColumnWidths) {
  TTextLayout Layout;
  Layout.FileType = FileType;
  Layout.RowSeparator = DecodeTextTags(RowSeparator);
  Layout.ColumnSeparator = DecodeTextTags(ColumnSeparator);
  Layout.Qualifier = DecodeTextTags(Qualifier);
  if (Layout.Qualifier.size() > 1) throw EDatabaseError(STextQualifierTooLong.Text());
  // Widths are parsed only for fixed widths; a delimited layout keeps no widths and a TotalWidth
  // of 0.
  if (FileType == tftFixedWidths) {
    Layout.Widths = ParseColumnWidths(ColumnWidths);
    for (int32_t Width : Layout.Widths) Layout.TotalWidth += Width;
  }
  return Layout;
}
