// Fixtures of the job execution tests: a headless user-interface queue that the test thread
// pumps, a clock the test moves while worker threads read it, and jobs of DBLinks over
// in-memory test tables (source table "s<name>", target table "d<name>", key ID).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/environment/user_dialogs.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"
#include "engine/jobs/ui_queue.h"
#include "persistence/kl_string_list.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/engine/jobs/transfer_test_support.h"

// Ends the process when not disarmed in time: a hang must fail, not stall the suite.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds Limit)
      : FThread([this, Limit] {
          std::unique_lock<std::mutex> Lock(FLock);
          if (!FChanged.wait_for(Lock, Limit, [&] { return FDone; })) {
            std::fprintf(stderr, "watchdog: the test did not finish in %lld s\n",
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
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FDone = false;
  std::thread FThread;
};

// A clock that worker threads may read while the test moves it.
class TSharedManualClock : public TClock {
 public:
  explicit TSharedManualClock(double UtcSeconds) : FNowUtc(UtcSeconds) {}
  double NowUtc() const override { return FNowUtc.load(); }
  void Advance(double Seconds) {
    double Old = FNowUtc.load();
    while (!FNowUtc.compare_exchange_weak(Old, Old + Seconds)) {
    }
  }

 private:
  std::atomic<double> FNowUtc;
};

class JobRunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTransferTestClasses();
    TestTables().clear();
    TTestMemDataSet::Hook() = nullptr;
    SetJobUi(&Ui);
    SetProcessClock(&Clock);
    SetUserDialogs(nullptr);
  }
  void TearDown() override {
    TTestMemDataSet::Hook() = nullptr;
    SetJobUi(nullptr);
    SetProcessClock(nullptr);
  }

  // Pumps the queue until Done holds; false after a generous timeout.
  bool WaitFor(const std::function<bool()>& Done) { return Ui.PumpUntil(Done, 20); }

  // Source rows ID 1..Rows with NAME "n<ID>", an empty target.
  static void MakeTables(const std::string& Name, int Rows) {
    std::vector<std::vector<TFieldValue>> Values;
    for (int K = 1; K <= Rows; ++K)
      Values.push_back(
          {TFieldValue::FromInteger(K), TFieldValue::FromText("n" + std::to_string(K))});
    TestTables()["s" + Name] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}}, Values);
    TestTables()["d" + Name] = MakeTable({{"ID", ftInteger}, {"NAME", ftString}});
  }
  static TMemoryTable& Target(const std::string& Name) { return *TestTables()["d" + Name]; }

  // A DBLink Name over its tables (made with Rows rows), upserting by ID, added to Job.
  std::shared_ptr<TDBLink> AddLink(TJob& Job, const std::string& Name, int Rows,
                                   TDBLinkRunMode Mode = rmStandOne,
                                   const std::string& Prior = "") {
    MakeTables(Name, Rows);
    auto Link = NewLink(Name);
    Link->SetRunMode(Mode);
    Link->SetPriorDBLinkName(Prior);
    Job.GetDBLinks().AddDBLink(Link);
    Job.BindDBLink(*Link);
    return Job.GetDBLinks().GetDBLink(Job.GetDBLinks().GetCount() - 1);
  }
  std::shared_ptr<TDBLink> NewLink(const std::string& Name) {
    auto Link = std::make_shared<TDBLink>();
    Link->SetName(Name);
    auto Source = std::make_shared<TTestMemDataSet>();
    Source->SetName("S" + Name);
    Source->SetTableName("s" + Name);
    Link->SetSourceDataSet(Source);
    auto Dest = std::make_shared<TTestMemDataSet>();
    Dest->SetName("D" + Name);
    Dest->SetTableName("d" + Name);
    Dest->SetDatasetKeys("ID");
    Link->SetDestDataSet(Dest);
    Link->SetImportMode(imAppendUpdate);
    Link->GetMappings().Add("ID=S" + Name + ".ID");
    Link->GetMappings().Add("NAME=S" + Name + ".NAME");
    Link->SetDefaultFolder(Home.Home());
    return Link;
  }
  std::unique_ptr<TJob> NewJob(const std::string& Name = "J") {
    auto Job = std::make_unique<TJob>();
    Job->SetName(Name);
    std::filesystem::create_directories(Home.Home());
    Job->SetSaveFileName(Home.Home() + "/" + Name + ".job");
    return Job;
  }

  // The target holds each of the IDs 1..Rows exactly once, with its source NAME.
  static void ExpectTargetComplete(const std::string& Name, int Rows) {
    TMemoryTable& Table = Target(Name);
    Table.SetFiltered(false);
    ASSERT_EQ(Table.RecordCount(), Rows) << Name;
    std::vector<int> Seen(Rows + 1, 0);
    for (Table.First(); !Table.Eof(); Table.Next()) {
      const int64_t Id = Table.GetValue(0).AsInteger();
      ASSERT_GE(Id, 1) << Name;
      ASSERT_LE(Id, Rows) << Name;
      ++Seen[Id];
      EXPECT_EQ(Table.GetValue(1).AsText(), "n" + std::to_string(Id)) << Name;
    }
    for (int K = 1; K <= Rows; ++K) EXPECT_EQ(Seen[K], 1) << Name << " row " << K;
  }

  THomeScope Home;
  TUiQueue Ui;
  TSharedManualClock Clock{1.7e9};
};

// A latch the row loop waits at: the test learns the row was reached, then lets it go.
class TRowLatch {
 public:
  void Install(int64_t AtRow) {
    TTestMemDataSet::Hook() = [this, AtRow](int64_t Row) {
      if (Row != AtRow) return;
      std::unique_lock<std::mutex> Lock(FLock);
      FReached = true;
      FChanged.wait(Lock, [&] { return FReleased; });
    };
  }
  bool Reached() {
    std::lock_guard<std::mutex> Lock(FLock);
    return FReached;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> Lock(FLock);
      FReleased = true;
    }
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FReached = false;
  bool FReleased = false;
};
