// Delimited records found through bit masks of their separators and qualifiers.
#include "engine/datasets/text_delimited_scanner.h"

#include <algorithm>

TDelimitedScanner::TDelimitedScanner(const TTextLayout& Layout)
    : FRow(Layout.RowSeparator.back()),
      FField(Layout.ColumnSeparator.empty() ? '\0' : Layout.ColumnSeparator[0]),
      FQualifier(Layout.Qualifier.empty() ? '\0' : Layout.Qualifier[0]),
      FHasField(!Layout.ColumnSeparator.empty()),
      FHasQualifier(!Layout.Qualifier.empty()),
      FCrLf(Layout.RowSeparator.size() == 2) {}

#if defined(__x86_64__) && defined(__GNUC__)
// Counting separators wants the processor's own popcount where it has one.
[[gnu::target_clones("popcnt", "default")]]
#endif
TDelimitedScanner::TScan
TDelimitedScanner::ScanRecords(const char* From, const char* End, TRecord* Out,
                               std::size_t Max) const {
  std::size_t Count = 0;
  const char* RecordStart = From;
  int64_t Separators = 0;    // field separators outside qualifiers so far in the record
  uint64_t InsideCarry = 0;  // all ones when the block before ended inside qualifiers
  uint64_t CrCarry = 0;      // 1 when the block before ended with CR
  uint64_t QualifierCarry = 0;
  if (Max == 0) return {0, From};
  const auto Total = static_cast<std::size_t>(End - From);
  for (std::size_t Offset = 0; Offset < Total; Offset += BlockBytes) {
    const char* Base = From + Offset;
    const std::size_t Bytes = std::min(BlockBytes, Total - Offset);
    const TTextBlockMasks M = Classify(Base, Bytes);
    const uint64_t Inside = InsideQualifiers(M.Qualifier) ^ InsideCarry;
    InsideCarry = 0 - (Inside >> 63);
    uint64_t Ends = M.Row & ~Inside;
    uint64_t Undecided = 0;
    if (FCrLf) {
      // LF ends a record after a CR of the value; after a closing qualifier it depends on
      // whether the quoted text ended with CR.
      const uint64_t AfterCr = (M.Cr << 1) | CrCarry;
      const uint64_t AfterQualifier = (M.Qualifier << 1) | QualifierCarry;
      CrCarry = M.Cr >> 63;
      QualifierCarry = M.Qualifier >> 63;
      Undecided = Ends & AfterQualifier;
      Ends &= AfterCr;
    }
    uint64_t Fields = M.Field & ~Inside;
    while (Ends != 0) {
      const int Bit = __builtin_ctzll(Ends);
      // Bits 0..Bit (all of them when Bit is 63).
      const uint64_t Through = (uint64_t{2} << Bit) - 1;
      if ((Undecided & Through) != 0) return {Count, RecordStart};
      Out[Count++] = {RecordStart, Separators + __builtin_popcountll(Fields & Through) + 1};
      Fields &= ~Through;
      Separators = 0;
      RecordStart = Base + Bit + 1;
      if (Count == Max) return {Count, RecordStart};
      Ends &= Ends - 1;
    }
    if (Undecided != 0) return {Count, RecordStart};
    Separators += __builtin_popcountll(Fields);
  }
  return {Count, RecordStart};
}
