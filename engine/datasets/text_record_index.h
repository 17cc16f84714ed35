// Where each record of an open text file starts, in about four bytes per record: blocks of
// 32-bit distances from a 64-bit base, allocated one block at a time so that growing never
// copies the whole list (full 64-bit offsets only when a block spans more than 4 GiB, that is
// records averaging a megabyte).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TTextRecordIndex {
 public:
  static constexpr std::size_t BlockSize = 4096;

  void Clear();
  // Offsets must come in increasing order.
  void Add(int64_t Offset);
  int64_t Count() const { return FCount; }
  // The start of record Index (from 0).
  int64_t At(int64_t Index) const;
  // Bytes held, for checking the cost per record.
  std::size_t MemoryBytes() const;

 private:
  void Widen();

  int64_t FCount = 0;
  bool FWide = false;
  struct TBlock {
    int64_t Base;
    std::unique_ptr<uint32_t[]> Deltas;
  };
  std::vector<TBlock> FBlocks;
  std::vector<int64_t> FOffsets;  // when wide
};
