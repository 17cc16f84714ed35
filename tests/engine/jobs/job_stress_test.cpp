// Two threads run, pause, resume, stop and debug a job of three chained DBLinks at random
// while the test thread serves the user-interface queue. Nothing may deadlock (a watchdog
// ends the process after a generous time), and a last clean run leaves every target holding
// each source row exactly once. PELMORA_STRESS_OPS sets the operations per thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "engine/jobs/job_notify.h"
#include "tests/engine/jobs/job_run_support.h"

namespace {

// Ends the process when not disarmed in time: a hang must fail, not stall the suite.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds Limit)
      : FThread([this, Limit] {
          std::unique_lock<std::mutex> Lock(FLock);
          if (!FChanged.wait_for(Lock, Limit, [&] { return FDone; })) {
            std::fprintf(stderr, "watchdog: the stress run did not finish in %lld s\n",
                         static_cast<long long>(Limit.count()));
            std::abort();
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> Lock(FLock);
      FDone = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FDone = false;
  std::thread FThread;
};

int OperationsPerThread() {
  if (const char* Env = std::getenv("PELMORA_STRESS_OPS")) return std::max(1, std::atoi(Env));
  return 1500;
}

using JobStressTest = JobRunFixture;

TEST_F(JobStressTest, RandomOperationsFromTwoThreadsLoseNothingAndDoubleNothing) {
  TWatchdog Watchdog(std::chrono::seconds(240));
  constexpr int Rows = 60;
  auto Job = NewJob();
  std::shared_ptr<TDBLink> Links[] = {
      AddLink(*Job, "A", Rows),
      AddLink(*Job, "B", Rows, rmSuccessEndToStart, "A"),
      AddLink(*Job, "C", Rows, rmStartToStart, "B"),
  };
  const int Operations = OperationsPerThread();
  std::atomic<int> Running{2};
  auto Issuer = [&](unsigned Seed) {
    std::mt19937 Random(Seed);
    for (int N = 0; N < Operations; ++N) {
      TDBLink& Link = *Links[Random() % 3];
      switch (Random() % 9) {
        case 0: case 1: Job->Run(); break;
        case 2: Job->Pause(); break;
        case 3: Job->Stop(); break;
        case 4: Link.DebugGo(); break;
        case 5: Link.Step(); break;
        case 6: Link.Pause(); break;
        case 7: Link.Stop(); break;
        case 8: Link.Run(); break;
      }
      if (Random() % 4 == 0) std::this_thread::yield();
    }
    --Running;
    Ui.Wake();
  };
  std::thread First(Issuer, 1u), Second(Issuer, 2u);
  ASSERT_TRUE(Ui.PumpUntil([&] { return Running.load() == 0; }, 200));
  First.join();
  Second.join();
  Job->EndThreads();
  for (const auto& Link : Links) EXPECT_FALSE(Link->HasThread()) << Link->GetName();
  EXPECT_FALSE(Job->HasThread());

  // A last plain run of the whole chain: every target ends complete, nothing twice.
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->IsStop(); })) << [&] {
    std::string Text = "job " + std::to_string(Job->GetStatus());
    for (const auto& Link : Links)
      Text += ", " + Link->GetName() + " " + std::to_string(Link->GetStatus()) +
              (Link->HasThread() ? " thread" : "") + (Link->ThreadEnded() ? " ended" : "");
    return Text;
  }();
  Job->JoinThreads();
  EXPECT_EQ(Job->GetStatus(), jsOk);
  for (const char* Name : {"A", "B", "C"}) ExpectTargetComplete(Name, Rows);
  for (const auto& Link : Links) {
    const TDBLinkStatisticValues Counts = Link->GetStatistic().Get();
    EXPECT_EQ(Counts.Browsed, Rows) << Link->GetName();
    EXPECT_EQ(Counts.Added + Counts.Updated, Rows) << Link->GetName();
    EXPECT_EQ(Counts.Errors, 0) << Link->GetName();
  }
}

}  // namespace
