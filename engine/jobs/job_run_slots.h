// TJobRunSlots: what a job tells the keeper of its run slot (its job group) when its status
// changes: the waiting job's place in the run queue, and the slot a stopped job frees.
#pragma once

#include "engine/jobs/job_types.h"

class TJob;

class TJobRunSlots {
 public:
  virtual ~TJobRunSlots() = default;
  // Under the job's status lock, before the new status is stored: run-queue operations only
  // (a job leaving jsWaiting leaves the queue, a job becoming jsWaiting joins its end). Takes
  // no lock of any job.
  virtual void JobStatusChanging(TJob& Job, TJobStatus Old, TJobStatus New) = 0;
  // After the lock, once OnStatus was raised, on the thread that changed the status: a job
  // that became stopped lets queued jobs start.
  virtual void JobStatusChanged(TJob& Job, TJobStatus Old, TJobStatus New) = 0;
};
