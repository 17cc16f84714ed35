// The replaced operator new behind ThreadAllocationCount.
#include "tests/support/allocation_counter.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>

namespace {

thread_local int64_t AllocationCount = 0;

using TNewFunction = void* (*)(std::size_t);

// The definition this program replaces, looked up once.
TNewFunction FindNext(const char* Symbol) {
  const auto Next = reinterpret_cast<TNewFunction>(dlsym(RTLD_NEXT, Symbol));
  if (!Next) std::abort();
  return Next;
}

}  // namespace

int64_t ThreadAllocationCount() {
  return AllocationCount;
}

void* operator new(std::size_t Size) {
  ++AllocationCount;
  static const TNewFunction Next = FindNext("_Znwm");
  return Next(Size);
}

void* operator new[](std::size_t Size) {
  ++AllocationCount;
  static const TNewFunction Next = FindNext("_Znam");
  return Next(Size);
}
