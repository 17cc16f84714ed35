// The numbers of a text file's bad records as ranges of consecutive numbers, packed into a
// byte or two per range, so that a file of any number of blank or broken lines costs next to
// nothing to open.
#pragma once

#include <cstdint>
#include <vector>

class TTextBadRecords {
 public:
  struct TRange {
    int64_t First;
    int64_t Last;
    bool operator==(const TRange&) const = default;
  };

  void Clear();
  // Numbers (from 1) must come in increasing order.
  void Add(int64_t Number);
  bool Empty() const { return FCount == 0; }
  // The numbers held.
  int64_t Count() const { return FCount; }
  // Visit(TRange) for each range, in order.
  template <class TVisit>
  void ForEachRange(TVisit&& Visit) const;
  // All ranges at once, for short lists.
  std::vector<TRange> Ranges() const;
  // Bytes held, for checking the cost.
  std::size_t MemoryBytes() const { return FPacked.capacity(); }

 private:
  void Pack(uint64_t Value);
  static uint64_t Unpack(const uint8_t*& P);

  // Closed ranges, each as the distance from the end of the one before (less one) and its
  // length (less one), in variable-length bytes of seven bits.
  std::vector<uint8_t> FPacked;
  int64_t FPackedLast = 0;  // the last number of the last packed range
  TRange FOpen{0, -1};      // the range still growing; empty while First > Last
  int64_t FCount = 0;
};

template <class TVisit>
void TTextBadRecords::ForEachRange(TVisit&& Visit) const {
  const uint8_t* P = FPacked.data();
  const uint8_t* End = P + FPacked.size();
  int64_t Last = 0;
  while (P != End) {
    const int64_t First = Last + 1 + static_cast<int64_t>(Unpack(P));
    Last = First + static_cast<int64_t>(Unpack(P));
    Visit(TRange{First, Last});
  }
  if (FOpen.First <= FOpen.Last) Visit(FOpen);
}

inline uint64_t TTextBadRecords::Unpack(const uint8_t*& P) {
  uint64_t Value = 0;
  for (int Shift = 0;; Shift += 7) {
    const uint8_t Byte = *P++;
    Value |= static_cast<uint64_t>(Byte & 0x7F) << Shift;
    if ((Byte & 0x80) == 0) return Value;
  }
}
