// Finding the bytes that delimited records turn on (record separator, field separator,
// qualifier) 64 bytes at a time, as bit masks, for the common layouts (see
// TTextLayout::SimpleDelimited). Plain text between them is then skipped, not stepped through.
//
// Under the record rules every qualifier outside a quoted section opens one and the next one
// closes it (a doubled qualifier closes and opens again), so whether a byte lies inside
// qualifiers is the parity of the qualifiers before it in its record; a record separator
// outside qualifiers ends the record. Only a CR LF separator right after a closing qualifier
// depends on the quoted text, and is left to the character rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/datasets/text_file_layout.h"

// The positions of a block's bytes of each kind; bit I stands for byte I.
struct TTextBlockMasks {
  uint64_t Row = 0;    // the record separator's (last) byte
  uint64_t Field = 0;  // the field separator
  uint64_t Qualifier = 0;
  uint64_t Cr = 0;    // CR, with CR LF records
  uint64_t High = 0;  // bytes above 0x7F, which only a UTF-8 check can judge
};

class TDelimitedScanner {
 public:
  static constexpr std::size_t BlockBytes = 64;

  // Layout must be SimpleDelimited().
  explicit TDelimitedScanner(const TTextLayout& Layout);

  // The masks of the Bytes (1..64) bytes at P; bits from Bytes on are clear.
  TTextBlockMasks Classify(const char* P, std::size_t Bytes) const;

  // What one block leaves the next within the records being walked.
  struct TCarry {
    uint64_t Inside = 0;     // all ones when the block ended inside qualifiers
    uint64_t Cr = 0;         // 1 when it ended with CR
    uint64_t Qualifier = 0;  // 1 when it ended with a qualifier
  };
  // The record structure of a block.
  struct TStructure {
    uint64_t Fields;      // field separators outside qualifiers
    uint64_t Ends;        // record separators that end a record
    uint64_t Undecided;   // CR LF after a closing qualifier: only the character rules can
                          // tell whether it ends the record (whether the quoted text ended
                          // with CR)
    uint64_t Qualifiers;  // every qualifier
    uint64_t High;        // bytes above 0x7F
  };
  // The structure of the Bytes (1..64) bytes at Base, the block after the one that left
  // Carry (a default one at a record start); updates Carry for the next block.
  TStructure Structure(const char* Base, std::size_t Bytes, TCarry& Carry) const;

  struct TRecord {
    const char* Start;
    int64_t Values;  // field separators outside qualifiers, plus one
  };
  struct TScan {
    std::size_t Records;  // records written to Out
    const char* Next;     // the start of the first record not written
    bool Ascii;           // no byte of those records is above 0x7F (nothing to check)
  };
  // Scans the records from From (a record start) that end inside [From, End), writing at most
  // Max of them to Out. Stops early, at the start of the record, at a record that reaches
  // End or whose end only the character rules can decide.
  TScan ScanRecords(const char* From, const char* End, TRecord* Out, std::size_t Max) const;

  bool CrLf() const { return FCrLf; }
  bool HasQualifier() const { return FHasQualifier; }
  char Qualifier() const { return FQualifier; }

  // Bit I set when byte I lies inside qualifiers, counting an opening qualifier in and a
  // closing one out, for a block that starts outside them.
  static uint64_t InsideQualifiers(uint64_t Qualifiers) {
    uint64_t X = Qualifiers;  // an odd number of qualifiers at or below each bit
    X ^= X << 1;
    X ^= X << 2;
    X ^= X << 4;
    X ^= X << 8;
    X ^= X << 16;
    X ^= X << 32;
    return X;
  }

 private:
  char FRow;
  char FField;
  char FQualifier;
  bool FHasField;
  bool FHasQualifier;
  bool FCrLf;
};

// Inline: it runs for every 64 bytes read.
inline TTextBlockMasks TDelimitedScanner::Classify(const char* P, std::size_t Bytes) const {
  TTextBlockMasks M;
  if (Bytes < BlockBytes) [[unlikely]] {
    // A short block is copied out so that nothing past the data is read; the padding's
    // bits are cleared whatever byte it holds.
    alignas(16) char Copy[BlockBytes] = {};
    std::memcpy(Copy, P, Bytes);
    M = Classify(Copy, BlockBytes);
    const uint64_t Valid = (uint64_t{1} << Bytes) - 1;
    M.Row &= Valid;
    M.Field &= Valid;
    M.Qualifier &= Valid;
    M.Cr &= Valid;
    M.High &= Valid;
    return M;
  }
#if defined(__SSE2__)
  __m128i Part[4];
  for (int K = 0; K < 4; ++K)
    Part[K] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16 * K));
  auto Equal = [&Part](char C) {
    const __m128i Wanted = _mm_set1_epi8(C);
    uint64_t Mask = 0;
    for (int K = 0; K < 4; ++K) {
      const auto Bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Part[K], Wanted)));
      Mask |= static_cast<uint64_t>(Bits) << (16 * K);
    }
    return Mask;
  };
  M.Row = Equal(FRow);
  for (int K = 0; K < 4; ++K)
    M.High |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(Part[K]))) << (16 * K);
  if (FHasField) M.Field = Equal(FField);
  if (FHasQualifier) M.Qualifier = Equal(FQualifier);
  if (FCrLf) M.Cr = Equal('\r');
#else
  for (std::size_t I = 0; I < BlockBytes; ++I) {
    const uint64_t Bit = uint64_t{1} << I;
    if (P[I] == FRow) M.Row |= Bit;
    if (FHasField && P[I] == FField) M.Field |= Bit;
    if (FHasQualifier && P[I] == FQualifier) M.Qualifier |= Bit;
    if (FCrLf && P[I] == '\r') M.Cr |= Bit;
    if (static_cast<unsigned char>(P[I]) >= 0x80) M.High |= Bit;
  }
#endif
  return M;
}

inline TDelimitedScanner::TStructure TDelimitedScanner::Structure(const char* Base,
                                                                  std::size_t Bytes,
                                                                  TCarry& Carry) const {
  const TTextBlockMasks M = Classify(Base, Bytes);
  const uint64_t Inside = InsideQualifiers(M.Qualifier) ^ Carry.Inside;
  Carry.Inside = 0 - (Inside >> 63);
  TStructure S{M.Field & ~Inside, M.Row & ~Inside, 0, M.Qualifier, M.High};
  if (FCrLf) {
    // LF ends a record after a CR of the value (outside qualifiers, as the LF is).
    const uint64_t AfterCr = (M.Cr << 1) | Carry.Cr;
    const uint64_t AfterQualifier = (M.Qualifier << 1) | Carry.Qualifier;
    Carry.Cr = M.Cr >> 63;
    Carry.Qualifier = M.Qualifier >> 63;
    S.Undecided = S.Ends & AfterQualifier;
    S.Ends &= AfterCr;
  }
  return S;
}
