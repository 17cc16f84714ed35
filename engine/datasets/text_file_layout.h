// The record layout of a text file dataset: the tag notation of its separators, the checks of
// its settings, and the decoded form that the parser works with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TTextFileType : uint8_t { tftFixedWidths, tftDelimited };
inline constexpr uint8_t TextFileTypeLast = tftDelimited;

// The longest value, and the longest fixed-width record, that a record may hold; a longer
// value makes its record bad instead of growing without end.
inline constexpr std::size_t MaxTextValueBytes = 16u << 20;
// The most columns a text file may have (each one is a field definition).
inline constexpr int64_t MaxTextFields = 100000;

// "<null>", "<cr>", "<lf>", "<tab>" and "<>" replaced, ASCII case ignored, in that order.
std::string DecodeTextTags(std::string_view Text);

// Raise the setters' failures with their texts.
void CheckColumnWidthsText(std::string_view Text);
void CheckStringQualifierText(std::string_view Text);

// The widths of a ColumnWidths text: split at ";", empty pieces ignored. "Invalid column
// widths" for a piece that is no number or widths too large to hold a record.
std::vector<int32_t> ParseColumnWidths(std::string_view Text);

// The decoded settings that parsing one record needs.
struct TTextLayout {
  TTextFileType FileType = tftDelimited;
  std::string RowSeparator;     // R
  std::string ColumnSeparator;  // F
  std::string Qualifier;        // Q, empty or one byte
  std::vector<int32_t> Widths;
  int64_t TotalWidth = 0;
  // Characters of a fixed-width record: the widths and the record separator.
  int64_t FixedRecordChars() const;
  // The common delimited layouts that the fast paths cover: a field separator and qualifier
  // of at most one byte, a record separator of one byte or CR LF, none of them the same
  // byte (nor CR with CR LF records).
  bool SimpleDelimited() const;
};

// The layout of the settings as entered; raises as ParseColumnWidths for fixed widths.
TTextLayout MakeTextLayout(TTextFileType FileType, std::string_view RowSeparator,
                           std::string_view ColumnSeparator, std::string_view Qualifier,
                           std::string_view ColumnWidths);
