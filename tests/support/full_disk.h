// Runs a save on a "full disk": in a child process under a small file-size limit (SIGXFSZ
// ignored, so that a write past it fails with EFBIG), which never reaches the test runner.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

#include "platform/exceptions.h"

// Whether Save raised EWriteError with files limited to Limit bytes.
inline bool SaveFailsOnAFullDisk(const std::function<void()>& Save, std::size_t Limit) {
  const pid_t Child = ::fork();
  if (Child < 0) return false;
  if (Child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit Files{Limit, Limit};
    ::setrlimit(RLIMIT_FSIZE, &Files);
    try {
      Save();
    } catch (const EWriteError&) {
      ::_exit(0);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);
  }
  int Status = 0;
  return ::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}
