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

namespace {

using TScan = TDelimitedScanner::TScan;
using TRecord = TDelimitedScanner::TRecord;
using TCarry = TDelimitedScanner::TCarry;
using TStructure = TDelimitedScanner::TStructure;
constexpr std::size_t BlockBytes = TDelimitedScanner::BlockBytes;

// The scan, compiled into each of the variants below.
[[gnu::always_inline]] inline TScan ScanRecordsWith(const TDelimitedScanner& Scanner,
                                                    const char* From, const char* End,
                                                    TRecord* Out, std::size_t Max) {
  std::size_t Count = 0;
  const char* RecordStart = From;
  int64_t Separators = 0;  // field separators outside qualifiers so far in the record
  uint64_t High = 0;       // of the blocks seen: a whole block may count for its first part
  TCarry Carry;
  if (Max == 0) return {0, From, true};
  const auto Total = static_cast<std::size_t>(End - From);
  for (std::size_t Offset = 0; Offset < Total; Offset += BlockBytes) {
    const char* Base = From + Offset;
    const TStructure S = Scanner.Structure(Base, std::min(BlockBytes, Total - Offset), Carry);
    High |= S.High;
    uint64_t Ends = S.Ends;
    uint64_t Fields = S.Fields;
    while (Ends != 0) {
      const int Bit = __builtin_ctzll(Ends);
      // Bits 0..Bit (all of them when Bit is 63).
      const uint64_t Through = (uint64_t{2} << Bit) - 1;
      if ((S.Undecided & Through) != 0) return {Count, RecordStart, High == 0};
      Out[Count++] = {RecordStart, Separators + __builtin_popcountll(Fields & Through) + 1};
      Fields &= ~Through;
      Separators = 0;
      RecordStart = Base + Bit + 1;
      if (Count == Max) return {Count, RecordStart, High == 0};
      Ends &= Ends - 1;
    }
    if (S.Undecided != 0) return {Count, RecordStart, High == 0};
    Separators += __builtin_popcountll(Fields);
  }
  return {Count, RecordStart, High == 0};
}

#if defined(__x86_64__) && defined(__GNUC__)
// Counting separators wants the processor's own popcount where it has one. The variant is chosen
// on the first call, not through target_clones: its dispatcher is an ifunc, which the loader
// resolves before a ThreadSanitizer runtime is ready, and which clang 14 does not export.
using TScanVariant = TScan (*)(const TDelimitedScanner&, const char*, const char*, TRecord*,
                               std::size_t);

[[gnu::target("popcnt")]] TScan ScanWithPopcount(const TDelimitedScanner& Scanner,
                                                 const char* From, const char* End,
                                                 TRecord* Out, std::size_t Max) {
  return ScanRecordsWith(Scanner, From, End, Out, Max);
}

TScan ScanPortably(const TDelimitedScanner& Scanner, const char* From, const char* End,
                   TRecord* Out, std::size_t Max) {
  return ScanRecordsWith(Scanner, From, End, Out, Max);
}

TScanVariant ChooseScanVariant() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") ? ScanWithPopcount : ScanPortably;
}
#endif

}  // namespace

TDelimitedScanner::TScan TDelimitedScanner::ScanRecords(const char* From, const char* End,
                                                        TRecord* Out, std::size_t Max) const {
#if defined(__x86_64__) && defined(__GNUC__)
  static const TScanVariant Scan = ChooseScanVariant();
  return Scan(*this, From, End, Out, Max);
#else
  return ScanRecordsWith(*this, From, End, Out, Max);
#endif
}
