// The pause gate and the headless user-interface queue on their own: resumes that come before
// the worker parks are kept, a stop wakes a parked worker for good, the gate's sleep follows
// the injected clock, and calls handed to the queue run on its thread.
#include "engine/jobs/pause_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/jobs/ui_queue.h"
#include "tests/engine/jobs/job_run_support.h"

namespace {

// Waits (pumping nothing) until Done holds; false after a generous time.
bool Eventually(const std::function<bool()>& Done) {
  TUiQueue Waiter;
  return Waiter.PumpUntil(Done, 20);
}

TEST(PauseGateTest, AResumeBeforeTheWorkerParksIsKept) {
  TPauseGate Gate;
  // The worker takes its ticket, a resume comes, then the worker asks to pause itself.
  const uint64_t Ticket = Gate.Ticket();
  Gate.Resume();
  EXPECT_TRUE(Gate.PauseSelf(Ticket));  // returns at once: the resume stands
  EXPECT_FALSE(Gate.IsPauseRequested());
  // A pause request withdrawn by a resume before the checkpoint does not park either.
  Gate.RequestPause();
  Gate.Resume();
  EXPECT_TRUE(Gate.Checkpoint());
  EXPECT_FALSE(Gate.IsParked());
}

TEST(PauseGateTest, AParkedWorkerGoesOnAtAResumeAndEndsAtAStop) {
  struct TCase {
    const char* Name;
    bool Stop;
    bool SelfPause;
  };
  for (const TCase& Case :
       {TCase{"resume at a checkpoint", false, false}, TCase{"stop at a checkpoint", true, false},
        TCase{"resume a self pause", false, true}, TCase{"stop a self pause", true, true}}) {
    SCOPED_TRACE(Case.Name);
    TPauseGate Gate;
    std::atomic<int> Result{-1};
    if (!Case.SelfPause) Gate.RequestPause();
    std::thread Worker([&] {
      const bool GoesOn = Case.SelfPause ? Gate.PauseSelf(Gate.Ticket()) : Gate.Checkpoint();
      Result = GoesOn ? 1 : 0;
    });
    ASSERT_TRUE(Eventually([&] { return Gate.IsParked(); }));
    EXPECT_EQ(Result.load(), -1);
    if (Case.Stop) {
      Gate.Stop();
    } else {
      Gate.Resume();
    }
    Worker.join();
    EXPECT_EQ(Result.load(), Case.Stop ? 0 : 1);
    EXPECT_FALSE(Gate.IsParked());
    // A stopped gate stays open and says so at every checkpoint.
    if (Case.Stop) {
      Gate.RequestPause();
      EXPECT_FALSE(Gate.Checkpoint());
      EXPECT_FALSE(Gate.PauseSelf(Gate.Ticket()));
    }
  }
}

TEST(PauseGateTest, SleepFollowsTheInjectedClockAndParksWhilePaused) {
  TSharedManualClock Clock(1000);
  TPauseGate Gate;
  std::atomic<int> Result{-1};
  std::thread Sleeper([&] { Result = Gate.Sleep(Clock, 1.0) ? 1 : 0; });
  Gate.RequestPause();
  ASSERT_TRUE(Eventually([&] { return Gate.IsParked(); }));
  // The second passes while paused: the sleeper stays parked until resumed.
  Clock.Advance(2.0);
  EXPECT_TRUE(Gate.IsParked());
  EXPECT_EQ(Result.load(), -1);
  Gate.Resume();
  Sleeper.join();
  EXPECT_EQ(Result.load(), 1);

  // A stop ends a sleep that the clock would never end.
  Result = -1;
  std::thread Stopped([&] { Result = Gate.Sleep(Clock, 1.0) ? 1 : 0; });
  Gate.Stop();
  Stopped.join();
  EXPECT_EQ(Result.load(), 0);
}

TEST(UiQueueTest, CallsRunOnTheQueueThreadAndTheirFailuresReachTheCaller) {
  TUiQueue Queue;
  const std::thread::id UiThread = std::this_thread::get_id();
  std::thread::id RanOn;
  std::atomic<bool> Done{false};
  std::string Failure;
  std::thread Worker([&] {
    Queue.Synchronize([&] { RanOn = std::this_thread::get_id(); });
    try {
      Queue.Synchronize([] { throw std::runtime_error("refused"); });
    } catch (const std::exception& E) {
      Failure = E.what();
    }
    Done = true;
    Queue.Wake();
  });
  ASSERT_TRUE(Queue.PumpUntil([&] { return Done.load(); }, 20));
  Worker.join();
  EXPECT_EQ(RanOn, UiThread);
  EXPECT_EQ(Failure, "refused");
  // On its own thread a call runs in place.
  bool InPlace = false;
  Queue.Synchronize([&] { InPlace = std::this_thread::get_id() == UiThread; });
  EXPECT_TRUE(InPlace);
}

}  // namespace
