// The table of live record sets behind the handles of the expression language.
#include "expression/record_set_handles.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "datalayer/record_set.h"

namespace {

struct THandleTable {
  std::mutex Lock;
  std::unordered_map<int64_t, std::weak_ptr<TRecordSet>> Sets;
  int64_t Last = 0;
};

// Never destroyed: adapters may release their handles while static objects go at exit.
THandleTable& Table() {
  static THandleTable* const Instance = new THandleTable;
  return *Instance;
}

std::atomic<uint64_t> ReleaseVersion{1};

}  // namespace

int64_t TRecordSetHandles::Register(const std::shared_ptr<TRecordSet>& RecordSet) {
  THandleTable& T = Table();
  const std::lock_guard Guard(T.Lock);
  const int64_t Handle = ++T.Last;
  T.Sets.emplace(Handle, RecordSet);
  return Handle;
}

void TRecordSetHandles::Release(int64_t Handle) {
  THandleTable& T = Table();
  const std::lock_guard Guard(T.Lock);
  if (T.Sets.erase(Handle) != 0) ReleaseVersion.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<TRecordSet> TRecordSetHandles::Find(int64_t Handle) {
  if (Handle == 0) return nullptr;
  THandleTable& T = Table();
  const std::lock_guard Guard(T.Lock);
  const auto Found = T.Sets.find(Handle);
  return Found == T.Sets.end() ? nullptr : Found->second.lock();
}

uint64_t TRecordSetHandles::Version() {
  return ReleaseVersion.load(std::memory_order_acquire);
}
