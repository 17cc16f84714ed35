// The process-wide open lock: DBLinks open their datasets one after another even when many
// run at once. The user-interface thread never takes it, so a holder may wait for that
// thread.
#pragma once

#include <mutex>

std::mutex& ThreadLock();
