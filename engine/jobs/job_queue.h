// TJobQueue: the run queue, first in first out, of the jobs that wait for a run slot. It
// refers to its jobs (not owned); a job is in the queue exactly while it is jsWaiting. Worker
// threads and the user-interface thread use it at once: every operation takes its lock.
#pragma once

#include <deque>
#include <mutex>

class TJob;

class TJobQueue {
 public:
  // Appends Job (not owned).
  void Push(TJob* Job);
  // Removes and returns the first job; null when the queue is empty.
  TJob* Pop();
  // The first job; null when the queue is empty.
  TJob* Peek() const;
  int GetCount() const;
  // Removes the first occurrence of Job, if any.
  void DeleteJob(const TJob* Job);
  bool Contains(const TJob* Job) const;
  void Clear();

 private:
  mutable std::mutex FLock;
  std::deque<TJob*> FJobs;  // Not owned.
};

// The process's run queue.
TJobQueue& JobQueue();
