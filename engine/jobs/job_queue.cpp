// TJobQueue: the run queue behind its lock.
#include "engine/jobs/job_queue.h"

#include <algorithm>

void TJobQueue::Push(TJob* Job) {
  std::lock_guard<std::mutex> Lock(FLock);
  FJobs.push_back(Job);
}

// Finding and removing the front job under one lock means two threads popping at once never get
// the same job.
TJob* TJobQueue::Pop() {
  std::lock_guard<std::mutex> Lock(FLock);
  if (FJobs.empty()) return nullptr;
  TJob* First = FJobs.front();
  FJobs.pop_front();
  return First;
}

// Another thread may pop between Peek and a later Pop, so the job seen here need not be the one
// Pop returns.
TJob* TJobQueue::Peek() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FJobs.empty() ? nullptr : FJobs.front();
}

int TJobQueue::GetCount() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return static_cast<int>(FJobs.size());
}

// Only the first match is removed; a job pushed twice keeps its later place.
void TJobQueue::DeleteJob(const TJob* Job) {
  std::lock_guard<std::mutex> Lock(FLock);
  const auto Found = std::find(FJobs.begin(), FJobs.end(), Job);
  if (Found != FJobs.end()) FJobs.erase(Found);
}

bool TJobQueue::Contains(const TJob* Job) const {
  std::lock_guard<std::mutex> Lock(FLock);
  return std::find(FJobs.begin(), FJobs.end(), Job) != FJobs.end();
}

void TJobQueue::Clear() {
  std::lock_guard<std::mutex> Lock(FLock);
  FJobs.clear();
}

// The static queue is built on the first call, safely even across threads, and lives until the
// process ends.
TJobQueue& JobQueue() {
  static TJobQueue Queue;
  return Queue;
}
