// Counts the allocations of the calling thread, for checks that a hot path allocates nothing.
// Linking allocation_counter.cpp into a program replaces its global operator new; every
// allocation still goes on to the next definition (the sanitizer's or the C++ library's), so
// deleting stays paired with it.
#pragma once

#include <cstdint>

// Allocations made by this thread since it started.
int64_t ThreadAllocationCount();
