// The stop and reload signals of pelmora-run.
#include "cli/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cli/commands.h"

namespace {

// Counts SIGINT and SIGTERM; StopRequested stays true once the count is non-zero.
std::atomic<int> StopSignals{0};
std::atomic<bool> ReloadSignal{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

extern "C" void OnStopSignal(int) {
  // fetch_add returns the previous count, so the first signal is only counted and the second exits
  // with ExitStopped.
  if (StopSignals.fetch_add(1) >= 1) {
    // The second signal: no clean-up, the caller asked twice.
    static const char Message[] = "pelmora-run: stopped at once\n";
    // Only write and _exit run here, both async-signal-safe; sizeof minus one leaves out the
    // terminating NUL.
    [[maybe_unused]] const ssize_t Written = ::write(STDERR_FILENO, Message, sizeof Message - 1);
    ::_exit(ExitStopped);
  }
}

extern "C" void OnReloadSignal(int) {
  ReloadSignal = true;
}

void Install(int Signal, void (*Handler)(int)) {
  struct sigaction Action {};
  Action.sa_handler = Handler;
  sigemptyset(&Action.sa_mask);
  // SA_RESTART resumes system calls that the signal interrupts instead of failing them with EINTR.
  Action.sa_flags = SA_RESTART;
  ::sigaction(Signal, &Action, nullptr);
}

}  // namespace

void InstallStopSignals() {
  Install(SIGINT, OnStopSignal);
  Install(SIGTERM, OnStopSignal);
  Install(SIGHUP, OnReloadSignal);
}

bool StopRequested() {
  return StopSignals.load() > 0;
}

bool TakeReloadRequest() {
  // exchange reads and clears the flag in one step, so several SIGHUPs between two calls give a
  // single true.
  return ReloadSignal.exchange(false);
}
