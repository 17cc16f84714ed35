// Jobs and DBLinks on worker threads: the job's status from its DBLinks, chains of prior
// DBLinks, validation, stopping in every phase of a run and pausing.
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
#include "engine/jobs/job_notify.h"
#include "engine/jobs/thread_lock.h"
#include "tests/engine/jobs/job_run_support.h"

namespace {

using JobRunTest = JobRunFixture;

// Copies the Event text of every job log entry while the log list's lock is held, so a DBLink
// thread that appends a log cannot change the count between GetCount and GetObj.
std::vector<std::string> LogTexts(const TJob& Job) {
  std::vector<std::string> Texts;
  auto Lock = Job.GetLogs().Lock();
  for (int I = 0; I < Job.GetLogs().GetCount(); ++I)
    Texts.push_back(Job.GetLogs().GetObj(I)->Event);
  return Texts;
}

// Matches whole entries only: a text that merely contains Text does not count.
bool Contains(const std::vector<std::string>& Texts, const std::string& Text) {
  return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
}

// ---- The job's status from its DBLinks --------------------------------------------------

TEST_F(JobRunTest, StatusOfDBLinksFollowsTheTable) {
  struct TCase {
    std::vector<TJobStatus> Links;
    TJobStatus Expected;
  };
  // The expected aggregate: no DBLinks gives jsOk, and any DBLink still waiting, starting or
  // running makes the job jsRunning even beside an error. Otherwise an error wins over a stop, and
  // a pause next to jsOk counts as jsStop; for example {jsPause, jsError} gives jsError while
  // {jsOk, jsPause} gives jsStop.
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
  // Each case builds a fresh job, so DBLinks from earlier cases never take part in the aggregate.
  for (std::size_t C = 0; C < Cases.size(); ++C) {
    auto Job = NewJob();
    for (std::size_t I = 0; I < Cases[C].Links.size(); ++I) {
      auto Link = std::make_shared<TDBLink>();
      Link->SetName("L" + std::to_string(I));
      Job->GetDBLinks().AddDBLink(Link);
      // The waiting status is entered through Wait(); every other status is set directly.
      if (Cases[C].Links[I] == jsWaiting) {
        Link->Wait();
      } else {
        Link->SetStatus(Cases[C].Links[I]);
      }
    }
    EXPECT_EQ(Job->StatusOfDBLinks(), Cases[C].Expected) << "case " << C;
  }
}

// The job has no DBLinks, so its end is driven only by the manual clock, which starts at 1.7e9 and
// moves only when the test calls Advance.
TEST_F(JobRunTest, AJobWithoutDBLinksStopsAfterASecondOfTheClock) {
  auto Job = NewJob();
  int Ticks = 0;
  // Counts OnTimer calls through a pointer into the test's local Ticks.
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
  // One second on the shared clock is enough for exactly one tick, after which the job is expected
  // to reach jsStop.
  Clock.Advance(1.0);
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsStop; }));
  Job->JoinThreads();
  EXPECT_EQ(Ticks, 1);
  // JoinThreads has run, so the job must hold no thread afterwards.
  EXPECT_FALSE(Job->HasThread());
}

TEST_F(JobRunTest, ARunningJobIsNotStartedTwiceAndEndsOkWithItsTargetsFilled) {
  auto Job = NewJob();
  AddLink(*Job, "A", 30);
  AddLink(*Job, "B", 20);
  TRowLatch Latch;
  // The hook is process-wide: whichever DBLink reaches row 5 first holds there. This keeps the job
  // certainly running when the second Run is made.
  Latch.Install(5);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
  Job->Run();  // nothing: it runs
  EXPECT_TRUE(Job->IsRunning());
  // Without this release the held row never continues and WaitFor below times out.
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
  // With success-end-to-start, a failing prior leaves both the next DBLink and the one behind it
  // at jsStop. End-to-start runs the chain whether or not the prior failed.
  const std::vector<TCase> Cases = {
      {"start to start", rmStartToStart, false, jsOk, jsOk},
      {"success end to start", rmSuccessEndToStart, false, jsOk, jsOk},
      {"success end to start, prior fails", rmSuccessEndToStart, true, jsStop, jsStop},
      {"end to start", rmEndToStart, false, jsOk, jsOk},
      {"end to start, prior fails", rmEndToStart, true, jsOk, jsOk},
  };
  // TestTables is cleared per case because AddLink recreates the same table names "sP", "dP" and
  // so on each round.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TestTables().clear();
    auto Job = NewJob();
    auto Prior = AddLink(*Job, "P", 10);
    // The chain is P then N then B: N names P as its prior and B names N, both with the case's
    // mode.
    auto Next = AddLink(*Job, "N", 10, Case.Mode, "P");
    auto Behind = AddLink(*Job, "B", 10, Case.Mode, "N");
    // AddLink already made "sP"; erasing it afterwards makes the prior's source open fail, so P
    // ends in jsError.
    if (Case.PriorFails) TestTables().erase("sP");  // the open fails
    Job->Run();
    // IsStop is awaited in every case, including those whose job ends jsOk.
    ASSERT_TRUE(WaitFor([&] { return Job->IsStop(); }));
    Job->JoinThreads();
    EXPECT_EQ(Prior->GetStatus(), Case.PriorFails ? jsError : jsOk);
    EXPECT_EQ(Next->GetStatus(), Case.Next);
    EXPECT_EQ(Behind->GetStatus(), Case.Behind);
    // The job's status follows the prior's error even when the chain behind it ends jsOk.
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
  // The hook is shared by all TTestMemDataSet instances, so any DBLink reaching row 3 waits there
  // until Release.
  Latch.Install(3);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
  Latch.Release();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }));
  Job->JoinThreads();
  ExpectTargetComplete("N", 10);
  EXPECT_EQ(Prior->GetStatus(), jsOk);
}

// "Nobody" names no DBLink in the job, so L has no prior to wait for.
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
  // A ends jsOk but L stays jsStop, and by the status table {jsOk, jsStop} aggregates to jsStop.
  EXPECT_EQ(Job->GetStatus(), jsStop);
}

TEST_F(JobRunTest, AJobWhoseDBLinksCanNeverStartEndsAtOnce) {
  auto Job = NewJob();
  // X and Y each name the other as prior, a cycle in which neither can start. L waits on a DBLink
  // that does not exist.
  auto X = AddLink(*Job, "X", 5, rmSuccessEndToStart, "Y");
  auto Y = AddLink(*Job, "Y", 5, rmStartToStart, "X");
  auto Lost = AddLink(*Job, "L", 5, rmEndToStart, "Nobody");
  Job->Run();
  // No tick of the clock is needed: nothing would ever tell the job that it ended.
  ASSERT_TRUE(WaitFor([&] { return Job->IsStop(); }));
  Job->JoinThreads();
  EXPECT_EQ(Job->GetStatus(), jsStop);
  // None of the three ever got a thread; each stays at jsStop.
  for (const auto& Link : {X, Y, Lost}) {
    EXPECT_EQ(Link->GetStatus(), jsStop) << Link->GetName();
    EXPECT_FALSE(Link->HasThread()) << Link->GetName();
  }
  EXPECT_FALSE(Job->HasThread());
}

TEST_F(JobRunTest, AStatusHandlerOnTheUserInterfaceThreadMayStopTheJob) {
  // OnStatus runs on the user-interface thread while the DBLink thread that changed the
  // job's status waits for it: the status lock must not be held meanwhile.
  struct TStopper : TJobNotify {
    // Set after the job exists, since the handler calls Stop through it.
    TJob* Job = nullptr;
    std::atomic<int> Stops{0};
    void OnStatus(TJob&, TJobStatus Status) override {
      // The post-increment check lets only the first jsRunning notification call Stop; the test
      // then expects exactly one stop.
      if (Status == jsRunning && Stops++ == 0) Job->Stop();
    }
  } Notify;
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 200);
  Notify.Job = Job.get();
  Job->SetNotify(&Notify);
  Job->Run();
  // Waits for the DBLink's thread as well as the job, so the link's final status is read only
  // after its thread finished.
  ASSERT_TRUE(WaitFor([&] { return Job->IsStop() && Link->ThreadEnded(); }));
  Job->JoinThreads();
  EXPECT_EQ(Notify.Stops.load(), 1);
  EXPECT_EQ(Job->GetStatus(), jsStop);
  EXPECT_EQ(Link->GetStatus(), jsStop);
}

// Nothing is run here: Wait and Stop act directly on the DBLinks' statuses.
TEST_F(JobRunTest, StopOnAWaitingDBLinkStopsTheChainBehindIt) {
  auto Job = NewJob();
  auto First = AddLink(*Job, "F", 5);
  auto Second = AddLink(*Job, "S", 5, rmSuccessEndToStart, "F");
  auto Third = AddLink(*Job, "T", 5, rmEndToStart, "S");
  Second->Wait();
  Third->Wait();
  // Stopping Second must carry the stop to Third, which waits on it, without giving Third an end
  // time.
  Second->Stop();
  EXPECT_EQ(Second->GetStatus(), jsStop);
  EXPECT_EQ(Third->GetStatus(), jsStop);
  EXPECT_EQ(Third->GetEndTime(), 0);
  // First is not behind Second and was never run; it is expected at jsStop.
  EXPECT_EQ(First->GetStatus(), jsStop);
}

// ---- Validation -----------------------------------------------------------------------

TEST_F(JobRunTest, ValidateStopsAtTheFirstFailingDBLink) {
  auto Job = NewJob();
  auto Bad = AddLink(*Job, "A", 1);
  // "1 +" lacks an operand, so checking A's start expression fails.
  Bad->SetStartExp("1 +");
  AddLink(*Job, "B", 1);
  EXPECT_FALSE(Job->Validate());
  // No log mentions B: validation stopped at A before reaching B.
  for (const std::string& Text : LogTexts(*Job)) EXPECT_EQ(Text.find("DBLink:B"), std::string::npos) << Text;
  EXPECT_TRUE(Job->GetDBLinks().GetObj(1)->GetLogs().GetCount() == 0);
}

// The design sources are not open while validating: constant mappings translate.
void ConstantMappings(TJob& Job) {
  // Every DBLink's mappings become the single constant "ID=1", so translating them needs no open
  // source fields.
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
    // Both expressions are invalid. Only the AfterExecute error must be logged, and no
    // BeforeExecute text at all, because the after-expression is checked first and validation
    // stops there.
    Job->SetAfterExecuteExp("1 +");
    Job->SetBeforeExecuteExp("1 +");
    ConstantMappings(*Job);
    EXPECT_FALSE(Job->Validate());
    const auto Texts = LogTexts(*Job);
    ASSERT_FALSE(Texts.empty());
    // rfind with position 0 is a prefix test: it returns 0 only when the text starts with the
    // message.
    EXPECT_EQ(Texts.back().rfind("Find error while check the AfterExecute condition of Job:J!Error message:", 0), 0u)
        << Texts.back();
    for (const std::string& Text : Texts) EXPECT_EQ(Text.find("BeforeExecute"), std::string::npos);
  }
  {
    auto Job = NewJob();
    AddLink(*Job, "A", 1);
    // A is independent and Lost waits on a missing DBLink. X and Y wait on each other, and Z hangs
    // behind Y.
    AddLink(*Job, "Lost", 1, rmEndToStart, "Nobody");
    AddLink(*Job, "X", 1, rmSuccessEndToStart, "Y");
    AddLink(*Job, "Y", 1, rmStartToStart, "X");
    AddLink(*Job, "Z", 1, rmEndToStart, "Y");
    ConstantMappings(*Job);
    EXPECT_FALSE(Job->Validate());
    const auto Texts = LogTexts(*Job);
    EXPECT_TRUE(Contains(Texts, "Check the AfterExecute condition of Job:J succeed!"));
    EXPECT_TRUE(Contains(Texts, "Check the BeforeExecute condition of Job:J succeed!"));
    // Every DBLink that can never start is reported, the cycle and what hangs behind it too:
    // warnings, after the expression checks.
    for (const char* Name : {"Lost", "X", "Y", "Z"})
      EXPECT_TRUE(Contains(Texts, SCheckDBLinkLoopErr.Format("J", Name))) << Name;
    {
      // The lock is held while the last four entries are read directly from the log list.
      auto Lock = Job->GetLogs().Lock();
      const int Count = Job->GetLogs().GetCount();
      ASSERT_GE(Count, 4);
      // The loop warnings are the last four entries, each starting "Job J: DBLink:" and logged
      // with type ltWarnint.
      for (int I = Count - 4; I < Count; ++I) {
        const TXFLog& Log = *Job->GetLogs().GetObj(I);
        EXPECT_EQ(Log.Event.rfind("Job J: DBLink:", 0), 0u) << Log.Event;
        EXPECT_EQ(Log.LogType, ltWarnint) << Log.Event;
      }
    }
    // A has no prior and runs on its own, so no loop warning is made for it.
    EXPECT_FALSE(Contains(Texts, SCheckDBLinkLoopErr.Format("J", "A")));
    EXPECT_EQ(SCheckDBLinkLoopErr.Format("J", "Lost"),
              "Job J: DBLink:Lost will not run,please specify a predblink,or take the run flow "
              "of DBLink as \"run independence \"");
  }
  {
    auto Job = NewJob();
    AddLink(*Job, "A", 1);
    // B follows A, which runs on its own, so nothing blocks the chain and validation passes.
    AddLink(*Job, "B", 1, rmSuccessEndToStart, "A");
    ConstantMappings(*Job);
    EXPECT_TRUE(Job->Validate());
  }
}

TEST_F(JobRunTest, AFailingBeforeExpressionEndsTheJobInErrorWithItsMessage) {
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 5);
  // The invalid before-expression must end the job before any DBLink copies a row, so A's target
  // stays empty.
  Job->SetBeforeExecuteExp("1 +");
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsError; }));
  Job->JoinThreads();
  const auto Texts = LogTexts(*Job);
  ASSERT_FALSE(Texts.empty());
  // The error must be the first log entry of the run.
  EXPECT_EQ(Texts.front().rfind("Job:J error:Job J execute event:Before execute event unsuccessfully", 0), 0u)
      << Texts.front();
  EXPECT_EQ(Target("A").RecordCount(), 0);
}

TEST_F(JobRunTest, TheStatusDependentAfterExpressionRunsOnceAndAFailureTurnsItIntoError) {
  // Notifications are counted with plain int and vector. The waits read them on the test thread
  // that pumps the queue, where OnStatus runs according to the comment on the status-handler test.
  struct TAfter : TJobNotify {
    int Count = 0;
    std::vector<TJobStatus> Statuses;
    void OnAfterExecute(TJob&) override { ++Count; }
    void OnStatus(TJob&, TJobStatus Status) override { Statuses.push_back(Status); }
  } Notify;
  auto Job = NewJob();
  AddLink(*Job, "A", 5);
  Job->SetNotify(&Notify);
  // The failing after-success expression runs only once the job reached jsOk, and then turns it
  // into jsError.
  Job->SetAfterSuccessExp("1 +");
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Notify.Count == 1; }));
  Job->JoinThreads();
  EXPECT_EQ(Job->GetStatus(), jsError);
  ASSERT_GE(Notify.Statuses.size(), 2u);
  // The second-to-last status reported must be jsOk and the last jsError, so the failure follows
  // success.
  EXPECT_EQ(Notify.Statuses[Notify.Statuses.size() - 2], jsOk);
  EXPECT_EQ(Notify.Statuses.back(), jsError);
  EXPECT_EQ(Notify.Count, 1);
}

// ---- Stopping in every phase ------------------------------------------------------------

TEST_F(JobRunTest, StopWhileWaitingForTheOpenLockEndsBeforeAnythingOpens) {
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 10);
  // The error data of an earlier run: a run that never opened has none of its own and must
  // not replace them.
  {
    // A one-row table with ID 4 is written as if left by an earlier run.
    auto Earlier = MakeTable({{"ID", ftInteger}, {"NAME", ftString}},
                             {{TFieldValue::FromInteger(4), TFieldValue::FromText("n4")}});
    Earlier->SaveToFile(Link->GetErrorDataFileName());
  }
  {
    // Holding the open lock on the test thread keeps the DBLink thread from opening anything. Run,
    // the wait and Stop all happen inside this scope, and the lock is released only at its end.
    std::unique_lock<std::mutex> Open(ThreadLock());
    Job->Run();
    // WaitFor pumps the queue while the lock is held, so notifications from the blocked thread are
    // still delivered.
    ASSERT_TRUE(WaitFor([&] { return Link->HasThread(); }));
    Job->Stop();
  }
  Job->JoinThreads();
  EXPECT_EQ(Job->GetStatus(), jsStop);
  EXPECT_EQ(Link->GetStatus(), jsStop);
  EXPECT_FALSE(Link->HasThread());
  EXPECT_FALSE(Job->HasThread());
  EXPECT_EQ(Target("A").RecordCount(), 0);
  TMemoryTable Kept;
  // The earlier single row with ID 4 must still be the file's only content.
  Kept.LoadFromFile(Link->GetErrorDataFileName());
  Kept.Open();
  ASSERT_EQ(Kept.RecordCount(), 1);
  EXPECT_EQ(Kept.GetValue(0).AsInteger(), 4);
}

TEST_F(JobRunTest, StopWhileOpeningEndsInStopWithTheErrorDataSaved) {
  struct TStopper : TDBLinkNotify {
    TJob* Job = nullptr;
    // Stops the job from inside the DBLink's opening, just before its destination opens.
    void OnBeforeOpenDest(TDBLink&) override { Job->Stop(); }
  } Notify;
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 10);
  Notify.Job = Job.get();
  Link->SetNotify(&Notify);
  // The file is removed first, so its existence afterwards shows that this stopped run saved it.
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
    // In the paused case, Pause comes before the latch is released, so the row loop continues only
    // to park at its gate. Stop then arrives while it is parked.
    if (Paused) {
      Job->Pause();
      Latch.Release();
      ASSERT_TRUE(WaitFor([&] {
        // GetThread can be empty before the thread exists or after it ended, so it is checked
        // before use.
        auto Thread = Link->GetThread();
        return Thread && Thread->GetGate().IsParked();
      }));
      EXPECT_EQ(Link->GetStatus(), jsPause);
      EXPECT_EQ(Job->GetStatus(), jsPause);
      Job->Stop();
    } else {
      // Stop comes first and the release follows, so the held row finishes before the loop sees
      // the stop.
      Job->Stop();
      Latch.Release();
    }
    Job->JoinThreads();
    // The hook captures a pointer to this round's Latch, which is destroyed at the end of the
    // iteration; the hook is cleared after the join so no row calls into it.
    TTestMemDataSet::Hook() = nullptr;
    EXPECT_EQ(Job->GetStatus(), jsStop);
    EXPECT_EQ(Link->GetStatus(), jsStop);
    EXPECT_LT(Target("A").RecordCount(), 50);
    // The row in hand when the stop came was written: every row read is in the target.
    EXPECT_EQ(Link->GetStatistic().Browsed, Target("A").RecordCount());
    EXPECT_TRUE(std::filesystem::exists(Link->GetErrorDataFileName()));
    EXPECT_FALSE(Link->HasThread());
    EXPECT_FALSE(Job->HasThread());
  }
}

TEST_F(JobRunTest, StopInTheAfterExpressionLeavesTheChainStopped) {
  // The after-expression runs between the final status's notification and OnAfterExecute,
  // with no checkpoint between them: a stop at either end is a stop during it.
  struct TStopper : TDBLinkNotify {
    TJob* Job = nullptr;
    bool AtStatus = false;
    // With AtStatus the stop comes at the jsOk notification, before the after-expression;
    // otherwise it comes in OnAfterExecute, after it.
    void OnStatus(TDBLink&, TJobStatus Status) override {
      if (AtStatus && Status == jsOk) Job->Stop();
    }
    void OnAfterExecute(TDBLink&) override {
      if (!AtStatus) Job->Stop();
    }
  };
  for (const bool AtStatus : {true, false}) {
    SCOPED_TRACE(AtStatus ? "before the after-expression" : "after the after-expression");
    TestTables().clear();
    TStopper Notify;
    Notify.AtStatus = AtStatus;
    auto Job = NewJob();
    auto First = AddLink(*Job, "A", 10);
    auto Next = AddLink(*Job, "B", 10, rmSuccessEndToStart, "A");
    Notify.Job = Job.get();
    First->SetNotify(&Notify);
    // "1" is a valid after-success expression, so an after-expression does run between the two
    // stop points.
    First->SetAfterSuccessExp("1");
    std::filesystem::remove(First->GetErrorDataFileName());
    Job->Run();
    ASSERT_TRUE(WaitFor([&] { return First->ThreadEnded() && Job->IsStop(); }));
    Job->JoinThreads();
    EXPECT_EQ(Job->GetStatus(), jsStop);
    // A finished its rows, so it stays jsOk. B never started, so it shows jsStop, and so does the
    // job.
    EXPECT_EQ(First->GetStatus(), jsOk);
    EXPECT_EQ(Next->GetStatus(), jsStop);
    EXPECT_EQ(Target("B").RecordCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(First->GetErrorDataFileName()));
    EXPECT_FALSE(First->HasThread());
    EXPECT_FALSE(Next->HasThread());
    EXPECT_FALSE(Job->HasThread());
  }
}

TEST_F(JobRunTest, APauseWhileOpeningParksAfterTheOpenLockAndTheNextStillStarts) {
  struct TPauser : TDBLinkNotify {
    // Pausing in OnBeforeOpenDest parks the prior after it has started but before its destination
    // opens.
    void OnBeforeOpenDest(TDBLink& Link) override { Link.Pause(); }
  } Notify;
  auto Job = NewJob();
  auto Prior = AddLink(*Job, "P", 10);
  auto Next = AddLink(*Job, "N", 10, rmStartToStart, "P");
  Prior->SetNotify(&Notify);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] {
    auto Thread = Prior->GetThread();
    return Thread && Thread->GetGate().IsParked();
  }));
  EXPECT_EQ(Prior->GetStatus(), jsPause);
  // It had started when it paused: the DBLink that starts with it opens and runs to its end.
  ASSERT_TRUE(WaitFor([&] { return Next->GetStatus() == jsOk; }));
  EXPECT_EQ(Target("P").RecordCount(), 0);
  {
    // Parked without the open lock.
    std::unique_lock<std::mutex> Open(ThreadLock(), std::try_to_lock);
    // The try-lock succeeding shows the parked thread does not hold the open lock, which would
    // otherwise block every other DBLink's open.
    EXPECT_TRUE(Open.owns_lock());
  }
  // Run on the DBLink resumes its parked thread, which then copies all 10 rows.
  Prior->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }));
  Job->JoinThreads();
  ExpectTargetComplete("P", 10);
  ExpectTargetComplete("N", 10);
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
  // Stop on the paused job is expected to fire OnAfterExecute once; the fresh run fires it again.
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
  // Run on a paused job resumes it and its DBLink instead of starting anew.
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }));
  Job->JoinThreads();
  ExpectTargetComplete("A", 40);
}

TEST_F(JobRunTest, ADBLinkThatEndsWhileTheJobIsPausedStartsItsNextWhenTheJobResumes) {
  // The pause comes after the prior's last row: it ends all the same, while the job is
  // paused, and its next DBLinks could not start then.
  struct TPauser : TDBLinkNotify {
    TJob* Job = nullptr;
    // Pauses the job after P's last row is converted, so P ends while the job is paused.
    void OnAfterConvert(TDBLink&) override { Job->Pause(); }
  } Notify;
  auto Job = NewJob();
  auto Prior = AddLink(*Job, "P", 10);
  auto Next = AddLink(*Job, "N", 10, rmSuccessEndToStart, "P");
  auto Behind = AddLink(*Job, "B", 10, rmStartToStart, "N");
  Notify.Job = Job.get();
  Prior->SetNotify(&Notify);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Prior->ThreadEnded() && Prior->GetStatus() == jsOk; }));
  EXPECT_EQ(Job->GetStatus(), jsPause);
  // N cannot start while the job is paused, so it stays waiting though its prior succeeded.
  EXPECT_EQ(Next->GetStatus(), jsWaiting);
  Prior->SetNotify(nullptr);
  Job->Run();
  ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }));
  Job->JoinThreads();
  ExpectTargetComplete("N", 10);
  ExpectTargetComplete("B", 10);
}

// Run as soon as the job shows jsOk, while its threads may still be finishing: every Run starts
// a fresh run that ends again, never a silently dropped one, never one stuck in jsStart.
TEST_F(JobRunTest, RunRightAfterTheJobEndedStartsAFreshRunEveryTime) {
  // Aborts the whole process if the 300 rounds hang longer than 120 seconds.
  TWatchdog Watchdog(std::chrono::seconds(120));
  auto Job = NewJob();
  auto Link = AddLink(*Job, "A", 3);
  for (int Round = 0; Round < 300; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    Job->Run();
    // Right after Run the status must have left jsOk; seeing jsOk would mean the Run was dropped
    // while the previous run's threads were still finishing.
    ASSERT_NE(Job->GetStatus(), jsOk) << "the run was not started";
    ASSERT_TRUE(WaitFor([&] { return Job->GetStatus() == jsOk; }))
        << "the job stays in " << static_cast<int>(Job->GetStatus());
    ASSERT_EQ(Link->GetStatus(), jsOk);
  }
  Job->JoinThreads();
  EXPECT_FALSE(Job->HasThread());
  EXPECT_FALSE(Link->HasThread());
  // The destination is keyed by ID in append-update mode, so 300 runs still leave IDs 1..3 exactly
  // once.
  ExpectTargetComplete("A", 3);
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
  // The test still holds Link through its shared pointer, so HasThread can be asked after the job
  // is gone.
  Job.reset();  // joins; a joinable thread left behind would end the process
  EXPECT_FALSE(Link->HasThread());
}

}  // namespace
