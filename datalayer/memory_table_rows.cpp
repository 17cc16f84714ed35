// The blocks of the in-memory table's rows.
#include "datalayer/memory_table_rows.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace {

// Blocks of this size and more go on huge pages where the system offers them on request:
// a table of millions of rows then costs a page fault per 2 MiB instead of one per 4 KiB.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

TFieldValue* AllocateBlock(std::size_t Bytes) {
  void* P = nullptr;
  if (Bytes >= kHugePage) {
    Bytes = (Bytes + kHugePage - 1) / kHugePage * kHugePage;
    P = std::aligned_alloc(kHugePage, Bytes);
    // Only advice: without huge pages the block works the same.
    if (P) ::madvise(P, Bytes, MADV_HUGEPAGE);
  } else {
    P = std::malloc(Bytes);
  }
  if (!P) throw std::bad_alloc();
  return static_cast<TFieldValue*>(P);
}

}  // namespace

TRowStore::TRowStore(TRowStore&& Other) noexcept
    : FBlocks(std::move(Other.FBlocks)),
      FFree(std::move(Other.FFree)),
      FUsed(std::exchange(Other.FUsed, 0)),
      FWidth(Other.FWidth) {
  Other.FBlocks.clear();
  Other.FFree.clear();
}

TRowStore& TRowStore::operator=(TRowStore&& Other) noexcept {
  if (this != &Other) {
    Release();
    FBlocks = std::move(Other.FBlocks);
    FFree = std::move(Other.FFree);
    FUsed = std::exchange(Other.FUsed, 0);
    FWidth = Other.FWidth;
    Other.FBlocks.clear();
    Other.FFree.clear();
  }
  return *this;
}

void TRowStore::Release() {
  for (std::size_t Slot = 0; Slot < FUsed; ++Slot) std::destroy_n(At(Slot), FWidth);
  for (TFieldValue* Block : FBlocks) std::free(Block);
  FBlocks.clear();
  FFree.clear();
  FUsed = 0;
}

void TRowStore::Reset(std::size_t Width) {
  Release();
  FWidth = Width;
}

std::size_t TRowStore::Add() {
  if (!FFree.empty()) {
    const std::size_t Slot = FFree.back();
    FFree.pop_back();
    return Slot;
  }
  const std::size_t Slot = FUsed;
  if (BlockOf(Slot) == FBlocks.size()) {
    const std::size_t Rows = kFirstRows << FBlocks.size();
    // A block of at least one byte, so that a table without fields still has an address.
    TFieldValue* Block =
        AllocateBlock(std::max<std::size_t>(Rows * FWidth * sizeof(TFieldValue), 1));
    try {
      FBlocks.push_back(Block);
    } catch (...) {
      std::free(Block);
      throw;
    }
  }
  std::uninitialized_value_construct_n(At(Slot), FWidth);
  ++FUsed;
  return Slot;
}

void TRowStore::Free(std::size_t Slot) {
  for (TFieldValue& V : Values(Slot)) V = TFieldValue();
  FFree.push_back(Slot);
}
