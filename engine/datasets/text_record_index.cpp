// The compact list of record starts of a text file.
#include "engine/datasets/text_record_index.h"

#include <limits>

void TTextRecordIndex::Clear() {
  FCount = 0;
  FWide = false;
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  FOffsets = {};
}

void TTextRecordIndex::Add(int64_t Offset) {
  if (FWide) {
    FOffsets.push_back(Offset);
    ++FCount;
    return;
  }
  // Every BlockSize-th record opens a block whose base is its own offset, so its delta is 0. Slots
  // past Count are left unset and never read.
  const auto Slot = static_cast<std::size_t>(FCount) % BlockSize;
  if (Slot == 0) FBlocks.push_back({Offset, std::make_unique_for_overwrite<uint32_t[]>(BlockSize)});
  const int64_t Delta = Offset - FBlocks.back().Base;
  // A distance beyond 32 bits switches to full offsets; the repeated Add then takes the wide
  // branch.
  if (Delta > std::numeric_limits<uint32_t>::max()) {
    Widen();
    Add(Offset);
    return;
  }
  FBlocks.back().Deltas[Slot] = static_cast<uint32_t>(Delta);
  ++FCount;
}

// Index must lie in [0, Count); it is not checked.
int64_t TTextRecordIndex::At(int64_t Index) const {
  const auto I = static_cast<std::size_t>(Index);
  if (FWide) return FOffsets[I];
  const TBlock& Block = FBlocks[I / BlockSize];
  return Block.Base + Block.Deltas[I % BlockSize];
}

std::size_t TTextRecordIndex::MemoryBytes() const {
  return FBlocks.capacity() * sizeof(TBlock) + FBlocks.size() * BlockSize * sizeof(uint32_t) +
         FOffsets.capacity() * sizeof(int64_t);
}

void TTextRecordIndex::Widen() {
  std::vector<int64_t> Offsets;
  // One more for the offset that Add stores right after.
  Offsets.reserve(static_cast<std::size_t>(FCount) + 1);
  for (int64_t I = 0; I < FCount; ++I) Offsets.push_back(At(I));
  FOffsets = std::move(Offsets);
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  FWide = true;
}
