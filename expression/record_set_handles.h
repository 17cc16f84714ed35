// The integers by which expressions name record sets: a table of live record sets, so that a
// number that names none (a stale reference, a typed-in 12345) is found missing instead of
// being taken for an address.
#pragma once

#include <cstdint>
#include <memory>

class TRecordSet;

class TRecordSetHandles {
 public:
  // A new handle for the record set (never 0, never one handed out before). The table keeps
  // only a weak reference: a record set that its owner frees is found missing.
  static int64_t Register(const std::shared_ptr<TRecordSet>& RecordSet);
  // Forgets the handle; unknown handles are ignored.
  static void Release(int64_t Handle);
  // The record set of a handle; null for 0, for a released handle, for one never handed out
  // and for a record set that has been freed.
  static std::shared_ptr<TRecordSet> Find(int64_t Handle);
  // Moves whenever a handle is released, so that a node may keep what it found while the
  // number stays the same.
  static uint64_t Version();
};
