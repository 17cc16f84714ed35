// The process-wide open lock.
#include "engine/jobs/thread_lock.h"

std::mutex& ThreadLock() {
  static std::mutex Lock;
  return Lock;
}
