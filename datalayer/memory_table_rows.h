// The row storage of the in-memory table: the values of many rows side by side in blocks that
// never move, so that a new row costs no allocation beyond what its texts need, and the slot of
// a deleted row is taken again by the next row.
#pragma once

#include <bit>
#include <cstddef>
#include <span>
#include <vector>

#include "datalayer/field_value.h"

class TRowStore {
 public:
  TRowStore() = default;
  ~TRowStore() { Release(); }
  TRowStore(TRowStore&& Other) noexcept;
  TRowStore& operator=(TRowStore&& Other) noexcept;
  TRowStore(const TRowStore&) = delete;
  TRowStore& operator=(const TRowStore&) = delete;

  // Drops every row; rows made from now on have Width values.
  void Reset(std::size_t Width);
  std::size_t Width() const { return FWidth; }

  // A slot of Width null values.
  std::size_t Add();
  // The slot's values become null (their memory is given back) and the slot is taken again.
  void Free(std::size_t Slot);

  std::span<TFieldValue> Values(std::size_t Slot) { return {At(Slot), FWidth}; }
  std::span<const TFieldValue> Values(std::size_t Slot) const { return {At(Slot), FWidth}; }

 private:
  // Block K holds kFirstRows << K rows: few blocks for many rows, little room unused for few.
  // A block's memory is touched only as its slots are handed out, so the unused end of the
  // last block costs address space only.
  static constexpr std::size_t kFirstShift = 6;
  static constexpr std::size_t kFirstRows = std::size_t{1} << kFirstShift;
  static std::size_t BlockOf(std::size_t Slot) {
    return static_cast<std::size_t>(std::bit_width((Slot >> kFirstShift) + 1)) - 1;
  }
  static std::size_t BlockStart(std::size_t Block) {
    return ((std::size_t{1} << Block) - 1) << kFirstShift;
  }
  TFieldValue* At(std::size_t Slot) const {
    const std::size_t Block = BlockOf(Slot);
    return FBlocks[Block] + (Slot - BlockStart(Block)) * FWidth;
  }
  void Release();

  std::vector<TFieldValue*> FBlocks;  // raw memory; the first FUsed slots hold values
  std::vector<std::size_t> FFree;     // slots of deleted rows
  std::size_t FUsed = 0;              // slots handed out from the blocks, free ones included
  std::size_t FWidth = 0;
};
