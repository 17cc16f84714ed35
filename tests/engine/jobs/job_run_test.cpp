// Jobs and DBLinks on worker threads: the job's status from its DBLinks, chains of prior
// DBLinks, validation, stopping in every phase of a run, pausing and the debug checks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/environment/log.h"
#include "engine/environment/log_list.h"
#include "engine/environment/messages.h"
#include "engine/jobs/dblink_thread.h"
#include "engine/jobs/debug_mode.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/thread_lock.h"
#include "tests/engine/jobs/job_run_support.h"

namespace {

using JobRunTest = JobRunFixture;

std::vector<std::string> LogTexts(const TJob& Job) {
  std::vector<std::string> Texts;
  auto Lock = Job.GetLogs().Lock();
  for (int I = 0; I < Job.GetLogs().GetCount(); ++I)
    Texts.push_back(Job.GetLogs().GetObj(I)->Event);
  return Texts;
}

bool Contains(const std::vector<std::string>& Texts, const std::string& Text) {
  return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
}

// ---- The job's status from its DBLinks --------------------------------------------------

TEST_F(JobRunTest, StatusOfDBLinksFollowsTheTable) {
  struct TCase {
    std::vector<TJobStatus> Links;
    TJobStatus Expected;
  };
  const std::vector<TCase> Cases = {
      {{}, jsOk},
      {{jsOk, jsOk}, jsOk},
      {{jsOk, jsError}, jsError},
      {{jsOk, jsWaiting}, jsRunning},
      {{jsError, jsStart}, jsRunning},
      {{jsError, jsRunning}, jsRunning},
      {{jsOk, jsStop}, jsStop},
      {{jsOk, jsPause}, jsStop},
      {{jsPause, jsError}, jsError},
      {{jsStop, jsStop}, jsStop},
  };
  for (std::size_t C = 0; C < Cases.size(); ++C) {
    auto Job = NewJob();
    for (std::size_t I = 0; I < Cases[C].Links.size(); ++I) {
      auto Link = std::make_shared<TDBLink>();
      Link->SetName("L" + std::to_string(I));
      Job->GetDBLinks().AddDBLink(Link);
      if (Cases[C].Links[I] == jsWaiting) {
        Link->Wait();
      } else {
        Link->SetStatus(Cases[C].Links[I]);
      }
    }
    EXPECT_EQ(Job->StatusOfDBLinks(), Cases[C].Expected) << "case " << C;
  }
}

TEST_F(JobRunTest, AJobWithoutDBLinksStopsAfterASecondOfTheClock) {
  auto Job = NewJob();
  int Ticks = 0;
  struct TTicks : TJobNotify {
    int* Count;
    void OnTimer(TJob&) override { ++*Count; }
  } Notify;
  Notify.Count = &Ticks;
  Job->SetNotify(&Notify);
  Job->Run();
  EXPECT_EQ(Job->GetStatus(), jsStart);
  // The clock stands: no tick, the job keeps running.
  Ui.PumpUntil([] { return false; }, 0.1);
  EXPECT_EQ(Job->GetStatus(), jsStart);
  EXPECT_EQ(Ticks, 0);
  Clock.Advance(1.0);
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsStop; }));
  Job->JoinThreads();
  EXPECT_EQ(Ticks, 1);
  EXPECT_FALSE(Job->HasThread());
}

TEST_F(JobRunTest, ARunningJobIsNotStartedTwiceAndEndsOkWithItsTargetsFilled) {
  auto Job = NewJob();
  AddLink(*Job, "A", 30);
  AddLink(*Job, "B", 20);
  TRowLatch Latch;
  Latch.Install(5);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
  Job->Run();  // nothing: it runs
  EXPECT_TRUE(Job->IsRunning());
  Latch.Release();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }));
  Job->JoinThreads();
  ExpectTargetComplete("A", 30);
  ExpectTargetComplete("B", 20);
  // The log table is kept beside the job file.
  EXPECT_TRUE(std::filesystem::exists(Job->GetLogFileName()));
}

// ---- Chains ---------------------------------------------------------------------------

TEST_F(JobRunTest, ChainsRunOrStopByTheirRunFlow) {
  struct TCase {
    const char* Name;
    TDBLinkRunMode Mode;
    bool PriorFails;
    TJobStatus Next, Behind;  // the next DBLink, and one behind it with the same flow
  };
  const std::vector<TCase> Cases = {
      {"start to start", rmStartToStart, false, jsOk, jsOk},
      {"success end to start", rmSuccessEndToStart, false, jsOk, jsOk},
      {"success end to start, prior fails", rmSuccessEndToStart, true, jsStop, jsStop},
      {"end to start", rmEndToStart, false, jsOk, jsOk},
      {"end to start, prior fails", rmEndToStart, true, jsOk, jsOk},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TestTables().clear();
    auto Job = NewJob();
    auto Prior = AddLink(*Job, "P", 10);
    auto Next = AddLink(*Job, "N", 10, Case.Mode, "P");
    auto Behind = AddLink(*Job, "B", 10, Case.Mode, "N");
    if (Case.PriorFails) TestTables().erase("sP");  // the open fails
    Job->Run();
    ASSERT_TRUE(WaitFor([&] { return Job->IsStop(); }));
    Job->JoinThreads();
    EXPECT_EQ(Prior->GetStatus(), Case.PriorFails ? jsError : jsOk);
    EXPECT_EQ(Next->GetStatus(), Case.Next);
    EXPECT_EQ(Behind->GetStatus(), Case.Behind);
    EXPECT_EQ(Job->GetStatus(), Case.PriorFails ? jsError : jsOk);
    if (Case.Next == jsStop) {
      // They left jsWaiting: no end time.
      EXPECT_EQ(Next->GetEndTime(), 0);
      EXPECT_EQ(Behind->GetEndTime(), 0);
      EXPECT_EQ(Target("N").RecordCount(), 0);
    } else {
      ExpectTargetComplete("N", 10);
      ExpectTargetComplete("B", 10);
    }
  }
}

TEST_F(JobRunTest, StartToStartStartsTheNextWhileThePriorRuns) {
  auto Job = NewJob();
  auto Prior = AddLink(*Job, "P", 10);
  auto Next = AddLink(*Job, "N", 10, rmStartToStart, "P");
  // The prior holds in its row loop; the next has been started meanwhile and ends.
  TTestMemDataSet::Hook() = nullptr;
  TRowLatch Latch;
  Latch.Install(3);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
  Latch.Release();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }));
  Job->JoinThreads();
  ExpectTargetComplete("N", 10);
  EXPECT_EQ(Prior->GetStatus(), jsOk);
}

TEST_F(JobRunTest, ADBLinkWithoutItsPriorIsNeitherRunNorMadeToWait) {
  auto Job = NewJob();
  AddLink(*Job, "A", 5);
  auto Lost = AddLink(*Job, "L", 5, rmEndToStart, "Nobody");
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->IsStop(); }));
  Job->JoinThreads();
  EXPECT_EQ(Lost->GetStatus(), jsStop);
  EXPECT_FALSE(Lost->HasThread());
  EXPECT_EQ(Target("L").RecordCount(), 0);
  EXPECT_EQ(Job->GetStatus(), jsStop);
}

TEST_F(JobRunTest, StopOnAWaitingDBLinkStopsTheChainBehindIt) {
  auto Job = NewJob();
  auto First = AddLink(*Job, "F", 5);
  auto Second = AddLink(*Job, "S", 5, rmSuccessEndToStart, "F");
  auto Third = AddLink(*Job, "T", 5, rmEndToStart, "S");
  Second->Wait();
  Third->Wait();
  Second->Stop();
  EXPECT_EQ(Second->GetStatus(), jsStop);
  EXPECT_EQ(Third->GetStatus(), jsStop);
  EXPECT_EQ(Third->GetEndTime(), 0);
  EXPECT_EQ(First->GetStatus(), jsStop);
}

// ---- Validation -----------------------------------------------------------------------

TEST_F(JobRunTest, ValidateStopsAtTheFirstFailingDBLink) {
  auto Job = NewJob();
  auto Bad = AddLink(*Job, "A", 1);
  Bad->SetStartExp("1 +");
  AddLink(*Job, "B", 1);
  EXPECT_FALSE(Job->Validate());
  for (const std::string& Text : LogTexts(*Job)) EXPECT_EQ(Text.find("DBLink:B"), std::string::npos) << Text;
  EXPECT_TRUE(Job->GetDBLinks().GetObj(1)->GetLogs().GetCount() == 0);
}

// The design sources are not open while validating: constant mappings translate.
void ConstantMappings(TJob& Job) {
  for (int I = 0; I < Job.GetDBLinks().GetCount(); ++I) {
    TKLStringList& Mappings = Job.GetDBLinks().GetObj(I)->GetMappings();
    Mappings.Clear();
    Mappings.Add("ID=1");
  }
}

TEST_F(JobRunTest, ValidateChecksAfterThenBeforeExpressionThenTheLoop) {
  {
    auto Job = NewJob();
    AddLink(*Job, "A", 1);
    Job->SetAfterExecuteExp("1 +");
    Job->SetBeforeExecuteExp("1 +");
    ConstantMappings(*Job);
    EXPECT_FALSE(Job->Validate());
    const auto Texts = LogTexts(*Job);
    ASSERT_FALSE(Texts.empty());
    EXPECT_EQ(Texts.back().rfind("Find error while check the AfterExecute condition of Job:J!Error message:", 0), 0u)
        << Texts.back();
    for (const std::string& Text : Texts) EXPECT_EQ(Text.find("BeforeExecute"), std::string::npos);
  }
  {
    auto Job = NewJob();
    AddLink(*Job, "A", 1);
    AddLink(*Job, "Lost", 1, rmEndToStart, "Nobody");
    AddLink(*Job, "X", 1, rmSuccessEndToStart, "Y");
    AddLink(*Job, "Y", 1, rmStartToStart, "X");
    AddLink(*Job, "Z", 1, rmEndToStart, "Y");
    ConstantMappings(*Job);
    EXPECT_FALSE(Job->Validate());
    const auto Texts = LogTexts(*Job);
    EXPECT_TRUE(Contains(Texts, "Check the AfterExecute condition of Job:J succeed!"));
    EXPECT_TRUE(Contains(Texts, "Check the BeforeExecute condition of Job:J succeed!"));
    // Every DBLink that can never start is reported, the cycle and what hangs behind it too.
    for (const char* Name : {"Lost", "X", "Y", "Z"})
      EXPECT_TRUE(Contains(Texts, SCheckDBLinkLoopErr.Format("J", Name))) << Name;
    EXPECT_FALSE(Contains(Texts, SCheckDBLinkLoopErr.Format("J", "A")));
    EXPECT_EQ(SCheckDBLinkLoopErr.Format("J", "Lost"),
              "Job J: DBLink:Lost will not run,please specify a predblink,or take the run flow "
              "of DBLink as \"run independence \"");
  }
  {
    auto Job = NewJob();
    AddLink(*Job, "A", 1);
    AddLink(*Job, "B", 1, rmSuccessEndToStart, "A");
    ConstantMappings(*Job);
    EXPECT_TRUE(Job->Validate());
  }
}

TEST_F(JobRunTest, AFailingBeforeExpressionEndsTheJobInErrorWithItsMessage) {
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 5);
  Job->SetBeforeExecuteExp("1 +");
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsError; }));
  Job->JoinThreads();
  const auto Texts = LogTexts(*Job);
  ASSERT_FALSE(Texts.empty());
  EXPECT_EQ(Texts.front().rfind("Job:J error:Job J execute event:Before execute event unsuccessfully", 0), 0u)
      << Texts.front();
  EXPECT_EQ(Target("A").RecordCount(), 0);
}

TEST_F(JobRunTest, TheStatusDependentAfterExpressionRunsOnceAndAFailureTurnsItIntoError) {
  struct TAfter : TJobNotify {
    int Count = 0;
    std::vector<TJobStatus> Statuses;
    void OnAfterExecute(TJob&) override { ++Count; }
    void OnStatus(TJob&, TJobStatus Status) override { Statuses.push_back(Status); }
  } Notify;
  auto Job = NewJob();
  AddLink(*Job, "A", 5);
  Job->SetNotify(&Notify);
  Job->SetAfterSuccessExp("1 +");
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Notify.Count == 1; }));
  Job->JoinThreads();
  EXPECT_EQ(Job->GetStatus(), jsError);
  ASSERT_GE(Notify.Statuses.size(), 2u);
  EXPECT_EQ(Notify.Statuses[Notify.Statuses.size() - 2], jsOk);
  EXPECT_EQ(Notify.Statuses.back(), jsError);
  EXPECT_EQ(Notify.Count, 1);
}

// ---- Stopping in every phase ------------------------------------------------------------

TEST_F(JobRunTest, StopWhileWaitingForTheOpenLockEndsBeforeAnythingOpens) {
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 10);
  {
    std::unique_lock<std::mutex> Open(ThreadLock());
    Job->Run();
    ASSERT_TRUE(WaitFor([&] { return Link->HasThread(); }));
    Job->Stop();
  }
  Job->JoinThreads();
  EXPECT_EQ(Job->GetStatus(), jsStop);
  EXPECT_EQ(Link->GetStatus(), jsStop);
  EXPECT_FALSE(Link->HasThread());
  EXPECT_FALSE(Job->HasThread());
  EXPECT_EQ(Target("A").RecordCount(), 0);
}

TEST_F(JobRunTest, StopWhileOpeningEndsInStopWithTheErrorDataSaved) {
  struct TStopper : TDBLinkNotify {
    TJob* Job = nullptr;
    void OnBeforeOpenDest(TDBLink&) override { Job->Stop(); }
  } Notify;
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 10);
  Notify.Job = Job.get();
  Link->SetNotify(&Notify);
  std::filesystem::remove(Link->GetErrorDataFileName());
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Link->ThreadEnded() && Job->IsStop(); }));
  Job->JoinThreads();
  EXPECT_EQ(Job->GetStatus(), jsStop);
  EXPECT_EQ(Link->GetStatus(), jsStop);
  EXPECT_EQ(Target("A").RecordCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(Link->GetErrorDataFileName()));
  EXPECT_FALSE(Link->HasThread());
}

TEST_F(JobRunTest, StopInTheRowLoopOrWhilePausedEndsInStopWithTheErrorDataSaved) {
  for (const bool Paused : {false, true}) {
    SCOPED_TRACE(Paused ? "paused" : "in the row loop");
    TestTables().clear();
    auto Job = NewJob();
    auto Link = AddLink(*Job, "A", 50);
    std::filesystem::remove(Link->GetErrorDataFileName());
    TRowLatch Latch;
    Latch.Install(5);
    Job->Run();
    ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
    if (Paused) {
      Job->Pause();
      Latch.Release();
      ASSERT_TRUE(WaitFor([&] {
        auto Thread = Link->GetThread();
        return Thread && Thread->GetGate().IsParked();
      }));
      EXPECT_EQ(Link->GetStatus(), jsPause);
      EXPECT_EQ(Job->GetStatus(), jsPause);
      Job->Stop();
    } else {
      Job->Stop();
      Latch.Release();
    }
    Job->JoinThreads();
    TTestMemDataSet::Hook() = nullptr;
    EXPECT_EQ(Job->GetStatus(), jsStop);
    EXPECT_EQ(Link->GetStatus(), jsStop);
    EXPECT_LT(Target("A").RecordCount(), 50);
    EXPECT_TRUE(std::filesystem::exists(Link->GetErrorDataFileName()));
    EXPECT_FALSE(Link->HasThread());
    EXPECT_FALSE(Job->HasThread());
  }
}

TEST_F(JobRunTest, StopInTheAfterExpressionLeavesTheChainStopped) {
  struct TStopper : TDBLinkNotify {
    TJob* Job = nullptr;
    void OnAfterExecute(TDBLink&) override { Job->Stop(); }
  } Notify;
  auto Job = NewJob();
  auto First = AddLink(*Job, "A", 10);
  auto Next = AddLink(*Job, "B", 10, rmSuccessEndToStart, "A");
  Notify.Job = Job.get();
  First->SetNotify(&Notify);
  First->SetAfterSuccessExp("1");
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return First->ThreadEnded() && Job->IsStop(); }));
  Job->JoinThreads();
  EXPECT_EQ(Job->GetStatus(), jsStop);
  EXPECT_EQ(First->GetStatus(), jsOk);
  EXPECT_EQ(Next->GetStatus(), jsStop);
  EXPECT_EQ(Target("B").RecordCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(First->GetErrorDataFileName()));
}

TEST_F(JobRunTest, StopThenRunOfAPausedJobStartsItCleanly) {
  struct TAfter : TJobNotify {
    std::atomic<int> Count{0};
    void OnAfterExecute(TJob&) override { ++Count; }
  } Notify;
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 40);
  Job->SetNotify(&Notify);
  TRowLatch Latch;
  Latch.Install(5);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
  Job->Pause();
  Latch.Release();
  ASSERT_TRUE(WaitFor([&] { return Link->GetStatus() == jsPause; }));
  Job->Stop();
  TTestMemDataSet::Hook() = nullptr;
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }));
  Job->JoinThreads();
  EXPECT_EQ(Link->GetStatus(), jsOk);
  ExpectTargetComplete("A", 40);
  EXPECT_EQ(Notify.Count.load(), 2);  // the stop, then the success
}

TEST_F(JobRunTest, RunResumesAPausedJobAndItsDBLinks) {
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 40);
  TRowLatch Latch;
  Latch.Install(5);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
  Job->Pause();
  Latch.Release();
  ASSERT_TRUE(WaitFor([&] { return Link->GetStatus() == jsPause; }));
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }));
  Job->JoinThreads();
  ExpectTargetComplete("A", 40);
}

TEST_F(JobRunTest, DestroyingARunningJobLeavesNoThread) {
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 40);
  TRowLatch Latch;
  Latch.Install(5);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
  Job->Pause();
  Latch.Release();
  ASSERT_TRUE(WaitFor([&] { return Link->GetStatus() == jsPause; }));
  Job.reset();  // joins; a joinable thread left behind would end the process
  EXPECT_FALSE(Link->HasThread());
}

// ---- Debug runs -----------------------------------------------------------------------

class DebugRunTest : public JobRunFixture {
 protected:
  struct TDebugNotify : TDBLinkNotify {
    std::atomic<int> Pauses{0};
    std::atomic<int> Rows{0};
    void OnPause(TDBLink&) override { ++Pauses; }
    void OnConvertRecord(TDBLink&, std::vector<TMappedValue>&, TAbortMode&,
                         const TSpeedSampleValues&) override {
      ++Rows;
    }
  };
  bool Parked(TDBLink& Link) {
    return WaitFor([&] {
      auto Thread = Link.GetThread();
      return Thread && Thread->GetGate().IsParked();
    });
  }
  THeadlessDialogs& Dialogs() { return dynamic_cast<THeadlessDialogs&>(UserDialogs()); }
};

TEST_F(DebugRunTest, StopAfterRowsEndsBeforeWritingThatRow) {
  auto Link = NewLink("A");
  MakeTables("A", 20);
  Link->GetDebugMode().SetStopOption(soStopAfterRows);
  Link->GetDebugMode().SetStopAfterRows(10);
  Link->DebugGo();
  ASSERT_TRUE(WaitFor([&] { return Link->ThreadEnded(); }));
  Link->JoinThread();
  EXPECT_EQ(Link->GetStatus(), jsStop);
  EXPECT_EQ(Link->GetStatistic().Browsed, 10);
  EXPECT_EQ(Target("A").RecordCount(), 9);
}

TEST_F(DebugRunTest, PauseAfterRowsPausesAtEveryMultipleAndDebugGoResumes) {
  TDebugNotify Notify;
  auto Link = NewLink("A");
  Link->SetNotify(&Notify);
  MakeTables("A", 250);
  Link->GetDebugMode().SetPauseOption(poPauseAfterRows);
  Link->GetDebugMode().SetPauseAfterRows(100);
  Link->DebugGo();
  for (int Multiple : {100, 200}) {
    ASSERT_TRUE(Parked(*Link));
    EXPECT_EQ(Link->GetStatus(), jsPause);
    EXPECT_EQ(Link->GetStatistic().Browsed, Multiple);
    EXPECT_EQ(Notify.Pauses.load(), Multiple / 100);
    // One DebugGo resumes; the next row shows jsRunning again.
    Link->DebugGo();
    ASSERT_TRUE(WaitFor([&] { return Link->GetStatistic().Browsed > Multiple; }));
  }
  ASSERT_TRUE(WaitFor([&] { return Link->ThreadEnded(); }));
  Link->JoinThread();
  EXPECT_EQ(Link->GetStatus(), jsOk);
  EXPECT_EQ(Notify.Rows.load(), 250);
  ExpectTargetComplete("A", 250);
}

TEST_F(DebugRunTest, WarningAfterRowsShowsTheCountAtEveryMultiple) {
  auto Link = NewLink("A");
  MakeTables("A", 120);
  Link->GetDebugMode().SetWarningOption(woWarningEverRows);
  Link->GetDebugMode().SetWarningAfterRows(50);
  Dialogs().ClearRecords();
  Link->DebugGo();
  ASSERT_TRUE(WaitFor([&] { return Link->ThreadEnded(); }));
  Link->JoinThread();
  const auto Records = Dialogs().Records();
  ASSERT_EQ(Records.size(), 2u);
  EXPECT_EQ(Records[0].Text, "Now source dataset browse 50 rows");
  EXPECT_EQ(Records[1].Text, "Now source dataset browse 100 rows");
  EXPECT_EQ(Records[0].Kind, dkWarning);
}

TEST_F(DebugRunTest, RowCountsBelowOneAndPlainRunsIgnoreTheSettings) {
  struct TCase {
    const char* Name;
    int32_t Count;
    bool Debug;
  };
  for (const TCase& Case : {TCase{"zero", 0, true}, TCase{"negative", -5, true},
                            TCase{"plain run", 10, false}}) {
    SCOPED_TRACE(Case.Name);
    TestTables().clear();
    Dialogs().ClearRecords();
    auto Link = NewLink("A");
    MakeTables("A", 30);
    TDebugMode& Debug = Link->GetDebugMode();
    Debug.SetStopOption(soStopAfterRows);
    Debug.SetStopAfterRows(Case.Count);
    Debug.SetPauseOption(poPauseAfterRows);
    Debug.SetPauseAfterRows(Case.Count);
    Debug.SetWarningOption(woWarningEverRows);
    Debug.SetWarningAfterRows(Case.Count);
    Link->SetPauseExp(Case.Debug ? "" : "1 = 1");
    if (Case.Debug) {
      Link->DebugGo();
    } else {
      Link->Run();
    }
    ASSERT_TRUE(WaitFor([&] { return Link->ThreadEnded(); }));
    Link->JoinThread();
    EXPECT_EQ(Link->GetStatus(), jsOk);
    ExpectTargetComplete("A", 30);
    EXPECT_TRUE(Dialogs().Records().empty());
  }
}

TEST_F(DebugRunTest, StepMovesOneRowAtATimeAndAnEarlyStepIsNotLost) {
  auto Link = NewLink("A");
  MakeTables("A", 5);
  Link->Step();
  ASSERT_TRUE(Parked(*Link));
  EXPECT_EQ(Target("A").RecordCount(), 1);
  EXPECT_EQ(Link->GetStatus(), jsPause);
  Link->Step();
  ASSERT_TRUE(WaitFor([&] { return Link->GetStatistic().Browsed == 2; }));
  ASSERT_TRUE(Parked(*Link));
  EXPECT_EQ(Target("A").RecordCount(), 2);
  // Two steps at once: both count, even when the second comes before the thread parks.
  Link->Step();
  Link->Step();
  ASSERT_TRUE(WaitFor([&] { return Link->GetStatistic().Browsed >= 3; }));
  Link->DebugGo();
  ASSERT_TRUE(WaitFor([&] { return Link->ThreadEnded(); }));
  Link->JoinThread();
  EXPECT_EQ(Link->GetStatus(), jsOk);
  ExpectTargetComplete("A", 5);
}

TEST_F(DebugRunTest, ThePauseConditionPausesADebugRunAndStopEndsIt) {
  auto Link = NewLink("A");
  MakeTables("A", 20);
  Link->SetPauseExp("SA.ID = 7");
  std::filesystem::remove(Link->GetErrorDataFileName());
  Link->DebugGo();
  ASSERT_TRUE(Parked(*Link));
  EXPECT_EQ(Target("A").RecordCount(), 7);
  // A stop ends a paused DBLink.
  Link->Stop();
  ASSERT_TRUE(WaitFor([&] { return Link->ThreadEnded(); }));
  Link->JoinThread();
  EXPECT_EQ(Link->GetStatus(), jsStop);
  EXPECT_TRUE(std::filesystem::exists(Link->GetErrorDataFileName()));
}

}  // namespace
