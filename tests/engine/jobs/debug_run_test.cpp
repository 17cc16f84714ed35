// Debug runs on the DBLink's thread: stopping, pausing and warning after a number of rows,
// row counts below one, stepping one row at a time and the pause condition.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "engine/environment/user_dialogs.h"
#include "engine/jobs/dblink_thread.h"
#include "engine/jobs/debug_mode.h"
#include "engine/jobs/job_notify.h"
#include "tests/engine/jobs/job_run_support.h"

namespace {

// Fixture with a notify sink that counts pauses and converted rows, a wait for the DBLink's thread
// to park at its gate, and access to the headless dialog records that the warning tests read.
class DebugRunTest : public JobRunFixture {
 protected:
  // The counters are atomic because the DBLink's thread raises these callbacks while the test
  // thread reads them.
  struct TDebugNotify : TDBLinkNotify {
    std::atomic<int> Pauses{0};
    std::atomic<int> Rows{0};
    void OnPause(TDBLink&) override { ++Pauses; }
    void OnConvertRecord(TDBLink&, std::vector<TMappedValue>&, TAbortMode&,
                         const TSpeedSampleValues&) override {
      ++Rows;
    }
  };
  // Polls until the DBLink has a thread and that thread's gate reports parked, so a test knows the
  // thread is actually waiting rather than only showing jsPause.
  bool Parked(TDBLink& Link) {
    return WaitFor([&] {
      auto Thread = Link.GetThread();
      return Thread && Thread->GetGate().IsParked();
    });
  }
  // The reference dynamic_cast throws std::bad_cast unless the installed dialogs are
  // THeadlessDialogs, so these tests rely on the headless dialogs.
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
  // Stopping after 10 of 20 rows leaves Browsed at 10 but only 9 target rows, because the tenth
  // row is read and the run ends before writing it.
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
    // With 250 rows and a pause every 100, the thread parks at 100 and 200, so Pauses reads 1 and
    // then 2.
    EXPECT_EQ(Notify.Pauses.load(), Multiple / 100);
    // One DebugGo resumes; the next row shows jsRunning again.
    Link->DebugGo();
    // Waiting for Browsed to pass the multiple confirms the resume; without it, the next Parked
    // check could see the old park.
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
  // Warnings every 50 over 120 rows fire at 50 and 100 only, since 120 is no multiple of 50.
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
  // Counts of 0 and -5 switch the row settings off in a debug run; a plain Run ignores them and
  // also ignores the pause expression "1 = 1", which would match every row.
  for (const TCase& Case : {TCase{"zero", 0, true}, TCase{"negative", -5, true},
                            TCase{"plain run", 10, false}}) {
    SCOPED_TRACE(Case.Name);
    // Each case starts with empty tables and dialog records, so rows or warnings left by one case
    // cannot satisfy the next.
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
  // A step with no run yet starts the thread, which writes one row and parks.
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
  // The second step may arrive before the thread parks; it must still count, and DebugGo then runs
  // the remaining rows.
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
  // Removing the error data file first lets the final check show that the stop wrote it.
  std::filesystem::remove(Link->GetErrorDataFileName());
  Link->DebugGo();
  ASSERT_TRUE(Parked(*Link));
  // The condition matches row 7, and seven target rows at the park show the matching row is
  // written before the pause.
  EXPECT_EQ(Target("A").RecordCount(), 7);
  // A stop ends a paused DBLink.
  Link->Stop();
  ASSERT_TRUE(WaitFor([&] { return Link->ThreadEnded(); }));
  Link->JoinThread();
  EXPECT_EQ(Link->GetStatus(), jsStop);
  EXPECT_TRUE(std::filesystem::exists(Link->GetErrorDataFileName()));
}

}  // namespace
