// Parsing one record of a text file, delimited or fixed width, from a reader's position. It
// gives the values of a record when it is read, and counts them for the records that the
// opening pass's scan leaves to it; both follow the same rules, so they always agree on where
// records start.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/datasets/text_delimited_scanner.h"
#include "engine/datasets/text_file_layout.h"
#include "datalayer/field_value.h"

class TTextFileReader;

class TTextRecordParser {
 public:
  // Without FastPaths every record goes through the character rules, which the fast paths
  // must always agree with.
  explicit TTextRecordParser(TTextLayout Layout, bool FastPaths = true);

  // Parses the record at In's position and leaves In after it; false when no byte is left.
  // The first Keep values are kept (Values), all are counted (ValueCount).
  bool Parse(TTextFileReader& In, std::size_t Keep);

  // The same, with the first Row.size() values assigned to Row as texts (those the record
  // lacks empty) instead of kept in Values.
  bool ParseInto(TTextFileReader& In, std::span<TFieldValue> Row);

  int64_t ValueCount() const { return FCount; }
  // Valid until the next Parse or until In moves: a value may lie in In's buffer.
  std::span<const std::string_view> Values() const {
    return {FViews.data(), static_cast<std::size_t>(std::min<int64_t>(FCount, FKept))};
  }
  // A value of the last record was longer than MaxTextValueBytes: the record is bad.
  bool TooLong() const { return FTooLong; }
  const TTextLayout& Layout() const { return FLayout; }

 private:
  bool ParseDelimited(TTextFileReader& In);
  // The common layouts (TTextLayout::SimpleDelimited) on a record that ends with its
  // separator inside [From, End): the same result as the general rules, without their
  // per-character steps, and values left in place where they need no change. Returns the end
  // of the record, or null when the general rules must parse it.
  const char* ParseSimple(const char* From, const char* End);
  // A field of ParseSimple's record, [From, To). Plain: it holds no qualifier, or one at each
  // end only, so that it is kept as a view of the buffer.
  void EmitField(const char* From, const char* To, bool Plain);
  [[gnu::noinline]] void EmitUnquoted(const char* From, const char* To);
  // Keeps value Slot: in the row of ParseInto, else in Values.
  void Keep(std::size_t Slot, std::string_view Value);
  void EnsureSlot(std::size_t Slot);
  bool ParseFixed(TTextFileReader& In);
  // Reads a quoted section after its opening qualifier; true when the byte after the closing
  // qualifier was read too, false when the file ended first.
  bool ReadQuoted(TTextFileReader& In);
  void ReadThroughTrigger(TTextFileReader& In);
  void Append(const char* From, const char* To);
  void Emit(std::string_view Value);
  bool EndsWith(const std::string& Tail) const;

  TTextLayout FLayout;
  std::array<bool, 256> FTrigger{};           // bytes after which a separator or qualifier may end
  std::optional<TDelimitedScanner> FScanner;  // ParseSimple applies
  std::size_t FKeepTail = 1;                  // bytes of T kept once a value is too long
  std::string FText;                          // T
  // The kept values: views into the reader's buffer or into FValues, whose strings stay put
  // as it grows.
  std::vector<std::string_view> FViews;
  std::deque<std::string> FValues;
  TFieldValue* FTarget = nullptr;  // the row of ParseInto, while it runs
  int64_t FKept = 0;
  int64_t FCount = 0;
  bool FTooLong = false;
};
