// The packed list of a text file's bad record numbers.
#include "engine/datasets/text_bad_records.h"

void TTextBadRecords::Clear() {
  FPacked = {};
  FPackedLast = 0;
  FOpen = {0, -1};
  FCount = 0;
}

void TTextBadRecords::Add(int64_t Number) {
  ++FCount;
  // A number that directly follows the open range extends it. Otherwise the open range is packed
  // as its gap and length, each less one. Adding 3, 4, 5 then 9 packs 2 (3-0-1) and 2 (5-3), then
  // opens {9, 9}.
  if (FOpen.First <= FOpen.Last && Number == FOpen.Last + 1) {
    FOpen.Last = Number;
    return;
  }
  if (FOpen.First <= FOpen.Last) {
    Pack(static_cast<uint64_t>(FOpen.First - FPackedLast - 1));
    Pack(static_cast<uint64_t>(FOpen.Last - FOpen.First));
    FPackedLast = FOpen.Last;
  }
  FOpen = {Number, Number};
}

std::vector<TTextBadRecords::TRange> TTextBadRecords::Ranges() const {
  std::vector<TRange> Result;
  ForEachRange([&Result](const TRange& Range) { Result.push_back(Range); });
  return Result;
}

void TTextBadRecords::Pack(uint64_t Value) {
  // Writes seven bits per byte, low bits first, and sets the high bit while more bytes follow. 300
  // is written as 0xAC then 0x02.
  while (Value >= 0x80) {
    FPacked.push_back(static_cast<uint8_t>(Value | 0x80));
    Value >>= 7;
  }
  FPacked.push_back(static_cast<uint8_t>(Value));
}
