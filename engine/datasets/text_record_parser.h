// Parsing one record of a text file, delimited or fixed width, from a reader's position. The
// same parser finds the records when a file is opened (counting values only) and gives the
// values of a record when it is read, so both always agree on where records start.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/datasets/text_file_layout.h"

class TTextFileReader;

class TTextRecordParser {
 public:
  explicit TTextRecordParser(TTextLayout Layout);

  // Parses the record at In's position and leaves In after it; false when no byte is left.
  // The first Keep values are kept (Values), all are counted (ValueCount).
  bool Parse(TTextFileReader& In, std::size_t Keep);

  int64_t ValueCount() const { return FCount; }
  std::span<const std::string> Values() const {
    return {FValues.data(), static_cast<std::size_t>(std::min<int64_t>(FCount, FKept))};
  }
  // A value of the last record was longer than MaxTextValueBytes: the record is bad.
  bool TooLong() const { return FTooLong; }
  const TTextLayout& Layout() const { return FLayout; }

 private:
  bool ParseDelimited(TTextFileReader& In);
  // The common layouts (one-byte field separator and qualifier, a record separator of one
  // byte or CR LF, all distinct) on a record that ends with its separator inside [From, End):
  // the same result as the general rules, without their per-character steps. Returns the
  // end of the record, or null when the general rules must parse it.
  const char* ParseSimple(const char* From, const char* End);
  bool ParseFixed(TTextFileReader& In);
  void ReadQuoted(TTextFileReader& In);
  void ReadThroughTrigger(TTextFileReader& In);
  void Append(const char* From, const char* To);
  void Emit(std::string_view Value);
  bool EndsWith(const std::string& Tail) const;

  TTextLayout FLayout;
  std::array<bool, 256> FTrigger{};  // bytes after which a separator or qualifier may end
  bool FSimple = false;              // ParseSimple applies
  std::size_t FKeepTail = 1;         // bytes of T kept once a value is too long
  std::string FText;                 // T
  std::vector<std::string> FValues;
  int64_t FKept = 0;
  int64_t FCount = 0;
  bool FTooLong = false;
};
