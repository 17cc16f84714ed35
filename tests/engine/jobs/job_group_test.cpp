// The job group: the run queue under MaxRunJobs, the questions before pausing and stopping,
// starts by hand against the scheduler, new job names, the job-group file, and a paused job
// that waits in the queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/environment/log_list.h"
#include "engine/environment/messages.h"
#include "engine/jobs/dblink_thread.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/schedule.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "tests/engine/jobs/job_group_support.h"
#include "tests/support/full_disk.h"

namespace {

using JobGroupTest = JobGroupFixture;

// Reads the whole file in binary mode, so the text compares byte for byte with expected strings
// that use "\n".
std::string ReadFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The names are sorted because directory_iterator gives no fixed order; the tests compare the
// whole listing to show that no extra file, such as a temporary one, is left in the folder.
std::vector<std::string> FilesIn(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// ---- The run queue --------------------------------------------------------------------

TEST_F(JobGroupTest, FiveJobsUnderMaxRunJobsTwoRunTwoAtATimeInListOrder) {
  // With two slots and five selected jobs, Run starts the first two in list order and queues the
  // other three.
  GlobalEnv().SetMaxRunJobs(2);
  // With the stop prompt off, the Stop calls below act without asking a question.
  GlobalEnv().GetPrompting().SetStopPrompt(false);
  for (const char* Name : {"J1", "J2", "J3", "J4", "J5"}) AddJob(Name);
  Group->SelectAll();
  Group->Run();
  // Nothing was pumped: the started jobs wait for the user-interface thread in their start.
  EXPECT_EQ(Group->FindJob("J1")->GetStatus(), jsStart);
  EXPECT_EQ(Group->FindJob("J2")->GetStatus(), jsStart);
  for (const char* Name : {"J3", "J4", "J5"})
    EXPECT_EQ(Group->FindJob(Name)->GetStatus(), jsWaiting);
  // QueueNames pops every job and pushes it back in the same order, so checking the queue leaves
  // it unchanged.
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"J3", "J4", "J5"}));
  // GetRunCount counts waiting jobs as well as running ones (2 running plus 3 queued gives 5);
  // GetRunningCount counts only the two started.
  EXPECT_EQ(Group->GetRunCount(), 5);
  EXPECT_EQ(Group->GetRunningCount(), 2);
  EXPECT_EQ(Group->GetSelectRunCount(), 5);
  EXPECT_EQ(Group->GetSelectStopCount(), 0);

  // Stopping a waiting job takes it out of the queue and starts nothing.
  Select({"J5"});
  // Only J5 is selected, so only the waiting J5 is stopped; the two running jobs keep their slots.
  EXPECT_TRUE(Group->Stop());
  EXPECT_EQ(Group->FindJob("J5")->GetStatus(), jsStop);
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"J3", "J4"}));
  EXPECT_EQ(Group->GetRunningCount(), 2);

  // A running job that ends gives its slot to the first queued job.
  Group->FindJob("J1")->Stop();
  // J1's stop freed a slot, and J3, the head of the queue, took it at once.
  EXPECT_EQ(Group->FindJob("J3")->GetStatus(), jsStart);
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"J4"}));
  EXPECT_EQ(Group->GetRunningCount(), 2);

  // The rest end on their own, each end starting the next.
  ASSERT_TRUE(WaitAllEnded());
  // J5 never appears: it was stopped while queued, so no later end could start it.
  EXPECT_EQ(Events->Starts(), (std::vector<std::string>{"J1", "J2", "J3", "J4"}));
  EXPECT_LE(Events->MostRunning(), 2);
  for (const char* Name : {"J2", "J3", "J4"}) {
    EXPECT_EQ(Group->FindJob(Name)->GetStatus(), jsOk) << Name;
    // AddJob's default of three source rows, all copied to the target.
    ExpectTargetComplete(Name, 3);
  }
  EXPECT_EQ(Group->FindJob("J1")->GetStatus(), jsStop);
  // Stopped while its start still waited for the user-interface thread: it moved nothing.
  Target("J1").SetFiltered(false);
  // The filter is turned off first so that RecordCount counts every row of J1's target.
  EXPECT_EQ(Target("J1").RecordCount(), 0);
  EXPECT_EQ(Group->FindJob("J5")->GetStatus(), jsStop);
  EXPECT_EQ(Events->CountOf("J5", jsStart), 0);
  EXPECT_EQ(Queue.GetCount(), 0);
}

TEST_F(JobGroupTest, WaitingJobsCountInRunButNotInTheScheduler) {
  // One slot: of B and C, B starts and C waits.
  GlobalEnv().SetMaxRunJobs(1);
  AddJob("B");
  AddJob("C");
  AddJob("D");
  TJob& Due = AddJob("E");
  Select({"B", "C"});
  Group->Run();
  ASSERT_EQ(Group->FindJob("C")->GetStatus(), jsWaiting);
  // Raising the limit to 2 leaves B running and C waiting. Run counts both, so the two slots look
  // full and D is queued.
  GlobalEnv().SetMaxRunJobs(2);
  // One runs and one waits: Run sees two of two slots taken.
  Select({"D"});
  Group->Run();
  EXPECT_EQ(Group->FindJob("D")->GetStatus(), jsWaiting);
  // The scheduler counts only the running one.
  ScheduleOnce(Due, Clock.Now());
  Group->Scheduler();
  EXPECT_EQ(Due.GetStatus(), jsStart);
  ASSERT_TRUE(WaitAllEnded());
  for (const char* Name : {"B", "C", "D", "E"}) EXPECT_EQ(Group->FindJob(Name)->GetStatus(), jsOk);
  EXPECT_LE(Events->MostRunning(), 2);
}

TEST_F(JobGroupTest, AJobLeavesTheQueueWhateverEndsItsWait) {
  // With no slot at all, RunAll queues every job and starts none, so the queue can be watched
  // without threads.
  GlobalEnv().SetMaxRunJobs(0);
  TJob& A = AddJob("A");
  TJob& B = AddJob("B");
  TJob& C = AddJob("C");
  Group->RunAll();
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"A", "B", "C"}));
  A.Pause();  // paused: out
  EXPECT_EQ(A.GetStatus(), jsPause);
  B.Run();  // started by another way: out, so it is never started twice
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"C"}));
  // The last job leaves the queue by stopping, so all three ways of ending a wait empty it.
  C.Stop();
  EXPECT_EQ(Queue.GetCount(), 0);
  ASSERT_TRUE(WaitAllEnded());
  EXPECT_EQ(B.GetStatus(), jsOk);
  // B was started once, by its own Run, and not again from the queue.
  EXPECT_EQ(Events->CountOf("B", jsStart), 1);
}

// ---- Questions --------------------------------------------------------------------------

TEST_F(JobGroupTest, PauseAndStopAskFirstAndAnythingButYesCancels) {
  // Zero slots keep both jobs waiting in the queue after each RunAll, so Pause and Stop act on
  // waiting jobs only.
  GlobalEnv().SetMaxRunJobs(0);  // every run waits: nothing needs a thread
  struct TCase {
    const char* Name;
    // The group operation under test, called through this member pointer.
    bool (TJobGroup::*Operation)();
    bool Prompt;
    // std::nullopt stands for a box closed without pressing any button.
    std::optional<TDialogButton> Answer;
    const char* Asked;  // null: no question
    // Both the operation's expected return value and whether the jobs change status.
    bool Done;
  };
  const char* PauseText = "you sure pause the selected job?";
  const char* StopText = "you sure stop the selected job?";
  // Only a Yes answer, or a prompt that is turned off, lets the operation act. No, Cancel, Ok and
  // a closed box all cancel it.
  const TCase Cases[] = {
      {"pause, Yes", &TJobGroup::Pause, true, dbYes, PauseText, true},
      {"pause, No", &TJobGroup::Pause, true, dbNo, PauseText, false},
      {"pause, closed box", &TJobGroup::Pause, true, std::nullopt, PauseText, false},
      {"pause, Cancel not offered", &TJobGroup::Pause, true, dbCancel, PauseText, false},
      {"pause, no prompt", &TJobGroup::Pause, false, dbNo, nullptr, true},
      {"pause all, Yes", &TJobGroup::PauseAll, true, dbYes, PauseText, true},
      {"pause all, No", &TJobGroup::PauseAll, true, dbNo, PauseText, false},
      {"stop, Yes", &TJobGroup::Stop, true, dbYes, StopText, true},
      {"stop, No", &TJobGroup::Stop, true, dbNo, StopText, false},
      {"stop, no prompt", &TJobGroup::Stop, false, dbNo, nullptr, true},
      {"stop all, Yes", &TJobGroup::StopAll, true, dbYes, StopText, true},
      {"stop all, Ok is no Yes", &TJobGroup::StopAll, true, dbOk, StopText, false},
  };
  TJob& Chosen = AddJob("Chosen");
  TJob& Other = AddJob("Other");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Pausing picks the status an acting case leaves (jsPause or jsStop); All tells whether Other
    // is acted on too.
    const bool Pausing =
        Case.Operation == &TJobGroup::Pause || Case.Operation == &TJobGroup::PauseAll;
    const bool All =
        Case.Operation == &TJobGroup::PauseAll || Case.Operation == &TJobGroup::StopAll;
    GlobalEnv().GetPrompting().SetPausePrompt(Case.Prompt);
    GlobalEnv().GetPrompting().SetStopPrompt(Case.Prompt);
    // Each case starts from both jobs queued; CloseAllJob at the end of the loop empties the queue
    // again.
    Group->RunAll();
    ASSERT_EQ(Queue.GetCount(), 2);
    Select({"Chosen"});
    Dialogs->ClearRecords();
    // The answer the headless dialogs give to the next question.
    Dialogs->SetAnswer(Case.Answer);
    // Calls the chosen Pause, PauseAll, Stop or StopAll on the group through the member pointer.
    EXPECT_EQ((Group.get()->*Case.Operation)(), Case.Done);
    const std::vector<TDialogRecord> Records = Dialogs->Records();
    if (Case.Asked) {
      // A prompt asks exactly one question: a warning with Yes and No buttons.
      ASSERT_EQ(Records.size(), 1u);
      EXPECT_EQ(Records[0].Text, Case.Asked);
      EXPECT_EQ(Records[0].Kind, dkWarning);
      EXPECT_TRUE(Records[0].Question);
      EXPECT_EQ(Records[0].Buttons, dbsYesNo);
    } else {
      EXPECT_TRUE(Records.empty());
    }
    const TJobStatus Acted = Pausing ? jsPause : jsStop;
    // For "pause all, Yes", Chosen and Other both go to jsPause. For "stop, Yes", only the
    // selected Chosen goes to jsStop. For every cancelled case, both stay jsWaiting.
    EXPECT_EQ(Chosen.GetStatus(), Case.Done ? Acted : jsWaiting);
    EXPECT_EQ(Other.GetStatus(), Case.Done && All ? Acted : jsWaiting);
    // A job that was acted on has left the queue; a cancelled one is still queued.
    EXPECT_EQ(Queue.Contains(&Chosen), !Case.Done);
    Group->CloseAllJob();
    EXPECT_EQ(Queue.GetCount(), 0);
  }
}

TEST_F(JobGroupTest, StopKeepsTheResultOfAJobThatEnded) {
  GlobalEnv().SetMaxRunJobs(1);
  GlobalEnv().GetPrompting().SetStopPrompt(false);
  TJob& Done = AddJob("Done");
  Group->RunAll();
  ASSERT_TRUE(WaitAllEnded());
  ASSERT_EQ(Done.GetStatus(), jsOk);
  Group->SelectAll();
  // Neither a selected Stop nor StopAll changes a job that already ended with jsOk.
  Group->Stop();
  Group->StopAll();
  Group->CloseAllJob();
  EXPECT_EQ(Done.GetStatus(), jsOk);
}

// ---- Starts by hand and by the scheduler --------------------------------------------------

TEST_F(JobGroupTest, AStartByHandResetsLastTimeAndTheScheduledStartFollows) {
  GlobalEnv().SetMaxRunJobs(1);
  TJob& Daily = AddJob("Daily");
  TScheduleMode& Mode = Daily.GetScheduleMode();
  Mode.SetRunMode(rmByAuto);
  Mode.SetSchedulePeriod(spEveryDay);
  auto& Schedule = dynamic_cast<TScheduleEveryDay&>(Mode.GetSchedule());
  // A daily schedule starting 2024-03-01 at 08:00, so it is due every day at 08:00.
  Schedule.SetStartDateTime(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));

  SetLocal(EncodeDateTime(2024, 3, 4, 7, 59, 0, 0));
  Select({"Daily"});
  // A start by hand, one minute before the due time.
  Group->Run();
  // The start by hand resets LastTime to 0 and sets the job's run time to the clock. The 08:00
  // start that follows is therefore still due the same day.
  EXPECT_EQ(Schedule.GetLastTime(), 0);
  EXPECT_EQ(DateTimeToMilliseconds(Daily.GetRunTime()),
            DateTimeToMilliseconds(EncodeDateTime(2024, 3, 4, 7, 59, 0, 0)));
  ASSERT_TRUE(WaitAllEnded());

  // Ticks every second around 08:00: one start, at the first tick within two seconds.
  std::vector<double> Ticks;
  // Twelve ticks one second apart cover 07:59:55 to 08:00:06. At 07:59:58 the job is 2 seconds
  // early, which is not less than 2, so 07:59:59 is the first tick that starts it.
  SetLocal(EncodeDateTime(2024, 3, 4, 7, 59, 55, 0));
  for (int Second = 0; Second < 12; ++Second) {
    Group->Scheduler();
    // Each tick waits for the run to end, so later ticks test that the job is not started again
    // rather than that it is still running.
    ASSERT_TRUE(WaitAllEnded());
    Clock.Advance(1);
  }
  const std::vector<double> Starts = Events->StartTimes("Daily");
  ASSERT_EQ(Starts.size(), 2u);
  EXPECT_EQ(Starts[1], TManualClock().LocalToUtc(EncodeDateTime(2024, 3, 4, 7, 59, 59, 0)));
  // The scheduled start records its tick time, 07:59:59, as LastTime.
  EXPECT_EQ(DateTimeToMilliseconds(Schedule.GetLastTime()),
            DateTimeToMilliseconds(EncodeDateTime(2024, 3, 4, 7, 59, 59, 0)));
  EXPECT_EQ(Daily.GetStatus(), jsOk);

  // Not again the same day; the next day at 08:00 again.
  SetLocal(EncodeDateTime(2024, 3, 5, 8, 0, 0, 0));
  // 08:00 on the next day is due again: a third start in all.
  Group->Scheduler();
  ASSERT_TRUE(WaitAllEnded());
  EXPECT_EQ(Events->StartTimes("Daily").size(), 3u);
}

TEST_F(JobGroupTest, TheSchedulerLeavesJobsByHandAndJobsThatRun) {
  GlobalEnv().SetMaxRunJobs(3);
  TJob& ByHand = AddJob("ByHand");
  TJob& Auto = AddJob("Auto");
  for (TJob* Job : {&ByHand, &Auto}) ScheduleOnce(*Job, Clock.Now());
  // Both jobs are due now, but the by-hand job is left to the user.
  ByHand.GetScheduleMode().SetRunMode(rmByHand);
  Group->Scheduler();
  EXPECT_EQ(Auto.GetStatus(), jsStart);
  EXPECT_EQ(ByHand.GetStatus(), jsStop);
  // The auto job is still in jsStart, so a second tick must not start it twice.
  Group->Scheduler();  // running: not asked again
  ASSERT_TRUE(WaitAllEnded());
  EXPECT_EQ(Events->Starts(), (std::vector<std::string>{"Auto"}));
}

// ---- The paused job through the queue --------------------------------------------------

TEST_F(JobGroupTest, APausedJobSentThroughTheQueueResumesWhereItPaused) {
  GlobalEnv().SetMaxRunJobs(1);
  // The pause prompt is off, so Group->Pause below acts at once.
  GlobalEnv().GetPrompting().SetPausePrompt(false);
  // B comes first in the list, so that the run below starts B and queues the paused job.
  AddJob("B", 3);
  auto Paused = NewJob("A");
  Paused->SetAllowSaveLogToFile(false);
  auto Small = AddLink(*Paused, "A1", 5);
  auto Big = AddLink(*Paused, "A2", 100);
  // A3 starts only when A2 ends with success, so it stays waiting while A2 is paused.
  auto Chained = AddLink(*Paused, "A3", 5, rmSuccessEndToStart, "A2");
  TJob& A = Group->AddJob(std::move(Paused));
  // Counts the jsStart reports of each DBLink. The mutex guards the map because the links report
  // from their own threads.
  struct TStarts : TDBLinkNotify {
    std::mutex Lock;
    std::map<std::string, int> Count;
    void OnStatus(TDBLink& Link, TJobStatus Status) override {
      std::lock_guard<std::mutex> Guard(Lock);
      if (Status == jsStart) ++Count[Link.GetName()];
    }
  } Starts;
  for (const auto& Link : {Small, Big, Chained}) Link->SetNotify(&Starts);

  {
    TRowLatch Latch;
    // The latch holds the row loop at row 50, so A is paused while A2 is halfway through its 100
    // rows and A1's 5 rows are done.
    Latch.Install(50);  // only A2 has a 50th row
    Select({"A"});
    Group->Run();
    ASSERT_TRUE(WaitFor([&] { return Latch.Reached() && Small->GetStatus() == jsOk; }));
    ASSERT_TRUE(Group->Pause());
    EXPECT_EQ(A.GetStatus(), jsPause);
    // Released after the pause, A2's thread moves on and parks at its gate instead of reading more
    // rows.
    Latch.Release();
    ASSERT_TRUE(WaitFor([&] {
      auto Thread = Big->GetThread();
      return Thread && Thread->GetGate().IsParked();
    }));
    // No row loop runs now: the hook can go.
    TTestMemDataSet::Hook() = nullptr;
  }
  EXPECT_EQ(Big->GetStatus(), jsPause);
  // A3 never started, because A2 has not ended.
  EXPECT_EQ(Chained->GetStatus(), jsWaiting);

  // The paused job freed its slot: B runs, and A, asked to run again, waits for B.
  Select({"B", "A"});
  // The paused A holds no slot, so B, first in the list, takes the only slot, and A is queued
  // behind it.
  Group->Run();
  EXPECT_EQ(A.GetStatus(), jsWaiting);
  EXPECT_TRUE(Queue.Contains(&A));
  ASSERT_TRUE(WaitAllEnded());
  EXPECT_EQ(Group->FindJob("B")->GetStatus(), jsOk);
  EXPECT_EQ(A.GetStatus(), jsOk);
  for (const auto& Link : {Small, Big, Chained})
    EXPECT_EQ(Link->GetStatus(), jsOk) << Link->GetName();
  ExpectTargetComplete("A1", 5);
  ExpectTargetComplete("A2", 100);
  ExpectTargetComplete("A3", 5);
  // Resumed, not run afresh: no DBLink started twice.
  std::lock_guard<std::mutex> Guard(Starts.Lock);
  // Each DBLink started once, so A went on from row 50 of A2 instead of starting over.
  EXPECT_EQ(Starts.Count, (std::map<std::string, int>{{"A1", 1}, {"A2", 1}, {"A3", 1}}));
  // A's resumption adds no second jsStart to the group's events: A starts once, then B.
  EXPECT_EQ(Events->Starts(), (std::vector<std::string>{"A", "B"}));
  // Starts is local to this test, so the links are detached from it before it goes out of scope.
  for (const auto& Link : {Small, Big, Chained}) Link->SetNotify(nullptr);
}

// ---- Error data, validation, dataset kinds ------------------------------------------------

TEST_F(JobGroupTest, RunErrorDataSwitchesStoppedJobsAndRunsOnlyTheSelected) {
  // Zero slots: the selected Waiting job is queued and never runs.
  GlobalEnv().SetMaxRunJobs(0);
  TJob& Stopped = AddJob("Stopped");
  TJob& Waiting = AddJob("Waiting");
  Select({"Waiting"});
  Group->Run();
  ASSERT_EQ(Waiting.GetStatus(), jsWaiting);
  Group->UnSelectAll();
  // Nothing is selected here. RunErrorData switches the stopped job to error data but leaves the
  // waiting job on its origin data and starts nothing.
  Group->RunErrorData();
  EXPECT_EQ(Stopped.GetDBLinks().GetObj(0)->GetSourceDataType(), sdtError);
  EXPECT_EQ(Waiting.GetDBLinks().GetObj(0)->GetSourceDataType(), sdtOrigin);
  EXPECT_EQ(Stopped.GetStatus(), jsStop);
  // Only Waiting is still queued; Stopped was not queued.
  EXPECT_EQ(Queue.GetCount(), 1);
  Group->CloseAllJob();
}

TEST_F(JobGroupTest, ValidateChecksTheSelectedStoppedJobsOnly) {
  // Jobs of no DBLink: only their own expressions are checked.
  TJob& Good = Group->AddJob(NewJob("Good"));
  TJob& Bad = Group->AddJob(NewJob("Bad"));
  TJob& Unselected = Group->AddJob(NewJob("Unselected"));
  // "1 +" is an incomplete expression. Bad fails the check, while Unselected, which has the same
  // expression, is never checked.
  Bad.SetBeforeExecuteExp("1 +");
  Unselected.SetBeforeExecuteExp("1 +");
  Select({"Good", "Bad"});
  EXPECT_FALSE(Group->Validate());
  // Validate writes to the log of every job it checks, the good one included.
  EXPECT_GT(Good.GetLogs().GetCount(), 0);
  EXPECT_GT(Bad.GetLogs().GetCount(), 0);
  EXPECT_EQ(Unselected.GetLogs().GetCount(), 0);
  Select({"Good"});
  // With only Good selected, the check passes.
  EXPECT_TRUE(Group->Validate());
}

TEST_F(JobGroupTest, GetAllDataSetTypesListsEachKindOnceInOrder) {
  TJob& First = AddJob("First");
  First.GetDBLinks().GetObj(0)->SetDestDataSet(TextDataSet("Out"));
  AddJob("Second");
  TJob& Unselected = AddJob("Unselected");
  // Unselected's text source must not appear, because only selected jobs are listed.
  Unselected.GetDBLinks().GetObj(0)->SetSourceDataSet(TextDataSet("In"));
  Select({"First", "Second"});
  const std::string Mem = First.GetDBLinks().GetObj(0)->GetSourceDataSet()->GetObjectName();
  const std::string Text = TextDataSet("T")->GetObjectName();
  struct TCase {
    uint8_t Which;
    std::vector<std::string> Expected;
  };
  // Kinds are listed in order of first appearance and without repeats. dtwSource gives only the
  // memory source. dtwTarget gives First's text target, then Second's memory target. Both flags
  // give First's memory source, then its text target. 0 gives nothing.
  for (const TCase& Case : std::vector<TCase>{{dtwSource, {Mem}},
                                              {dtwTarget, {Text, Mem}},
                                              {dtwSource | dtwTarget, {Mem, Text}},
                                              {0, {}}}) {
    TStringList List;
    GetAllDataSetTypes(*Group, Case.Which, List);
    std::vector<std::string> Names;
    for (int I = 0; I < List.GetCount(); ++I) Names.push_back(List.GetString(I));
    EXPECT_EQ(Names, Case.Expected) << int(Case.Which);
  }
}

TEST_F(JobGroupTest, StatisticsAndSpeedSumOnlyWhatRuns) {
  GlobalEnv().SetMaxRunJobs(2);
  AddJob("Ended", 3);
  // Forty rows and a latch at row 20 keep Runs running while its statistics are read.
  TJob& Runs = AddJob("Runs", 40);
  Select({"Ended"});
  Group->Run();
  ASSERT_TRUE(WaitAllEnded());
  TRowLatch Latch;
  Latch.Install(20);
  Select({"Runs"});
  Group->Run();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached() && Runs.GetStatus() == jsRunning; }));
  const TDBLink& Link = *Runs.GetDBLinks().GetObj(0);
  const TDBLinkStatisticValues Sum = Group->GetStatistic();
  // Ended adds nothing to the sum, so the group's total equals the one running link's statistic.
  EXPECT_EQ(Sum, Link.GetStatistic().Get());
  // The loop is held at row 20, so at least 19 rows have been browsed.
  EXPECT_GE(Sum.Browsed, 19);
  // The speed is computed first, then the sample is read.
  Group->CalSpeedValue();
  const TSpeedSampleValues Sample = Group->GetSpeedSample();
  EXPECT_EQ(Sample.BrowseRows, Link.GetSpeedSample().Get().BrowseRows);
  EXPECT_GT(Sample.BrowseRows, 0);
  EXPECT_EQ(Sample.StartTime, Clock.Now());
  Latch.Release();
  ASSERT_TRUE(WaitAllEnded());
  TTestMemDataSet::Hook() = nullptr;
  // Once nothing runs, the sum is back to an all-default value.
  EXPECT_EQ(Group->GetStatistic(), TDBLinkStatisticValues());
}

TEST_F(JobGroupTest, ACopyOfTheGroupKeepsItsOwnQueue) {
  // Zero slots: RunAll queues A and B in the group's queue.
  GlobalEnv().SetMaxRunJobs(0);
  Group->AddJob(NewJob("A"));
  Group->AddJob(NewJob("B"));
  Group->GetProgramFileInfo().Add("/jobs/A.job");
  Group->RunAll();
  TJobQueue OtherQueue;
  TJobGroup Copy(OtherQueue, Clock);
  // Assign copies the jobs as new objects with their own run slots, and copies the program file
  // list.
  Copy.Assign(*Group);
  ASSERT_EQ(Copy.GetCount(), 2);
  EXPECT_EQ(Copy.GetString(1), "B");
  EXPECT_NE(Copy.GetObj(0), Group->GetObj(0));
  EXPECT_NE(Copy.GetObj(0)->GetRunSlots(), Group->GetObj(0)->GetRunSlots());
  EXPECT_EQ(Copy.GetProgramFileInfo().GetText(), "/jobs/A.job\n");
  // A copy never starts waiting: it is stopped, the original still waits in its queue.
  EXPECT_EQ(Copy.GetObj(0)->GetStatus(), jsStop);
  // The copy's jobs start out stopped and nothing is added to the original's queue, which still
  // holds its two.
  EXPECT_EQ(Queue.GetCount(), 2);
  Copy.RunAll();
  // The copy queues its jobs in its own queue and leaves the original's untouched.
  EXPECT_EQ(OtherQueue.GetCount(), 2);
  EXPECT_EQ(Queue.GetCount(), 2);
  Copy.CloseAllJob();
  Group->CloseAllJob();
}

// ---- Names and the job-group file ---------------------------------------------------------

TEST_F(JobGroupTest, GetNewJobNameSkipsNamesOfTheGroupAndFilesOnDisk) {
  TJob& Sales = AddJob("Sales");
  AddJob("Sales1");
  std::ofstream(Home.Home() + "/Sales2.job") << "x";
  // "Sales" and "Sales1" are in the group and "Sales2.job" is on disk, so the first free name is
  // "Sales3".
  EXPECT_EQ(Group->GetNewJobName(Sales), "Sales3");
  // Names compare as the list compares them, without case.
  AddJob("SALES3");
  // "SALES3" takes "Sales3", because names compare without case, so the next is "Sales4".
  EXPECT_EQ(Group->GetNewJobName(Sales), "Sales4");
}

class JobGroupFileTest : public JobGroupFixture {
 protected:
  std::string Folder() { return Home.Home(); }
  // Copies a test-data file into the home folder under a new name, overwriting any earlier copy.
  std::string Copy(const std::string& Golden, const std::string& Name) {
    std::filesystem::create_directories(Folder());
    const std::string Path = Folder() + "/" + Name;
    std::filesystem::copy_file(std::string(PELMORA_TEST_DATA) + "/flowchart/" + Golden, Path,
                               std::filesystem::copy_options::overwrite_existing);
    return Path;
  }
  // Writes group.jbg with one path per line.
  std::string WriteGroup(const std::vector<std::string>& Lines) {
    const std::string Path = Folder() + "/group.jbg";
    std::ofstream Out(Path);
    for (const std::string& Line : Lines) Out << Line << "\n";
    return Path;
  }
};

TEST_F(JobGroupFileTest, LoadingDropsMissingAndUnloadableFilesAndNamesJobsAfterTheirFiles) {
  const std::string Orders = Copy("daily_job.job", "Orders.job");  // stores the job "Daily"
  const std::string Again = Copy("connection.job", "Again.job");
  const std::string Broken = Folder() + "/Broken.job";
  std::ofstream(Broken) << "not a job file";
  const std::string Missing = Folder() + "/Missing.job";
  // The lines are a missing file, a good job, a file that is not a job, a folder and a second good
  // job.
  const std::string GroupFile = WriteGroup({Missing, Orders, Broken, Folder(), Again});

  Group->LoadPrograms(GroupFile);
  ASSERT_EQ(Group->GetCount(), 2);
  EXPECT_EQ(Group->GetString(0), "Orders");
  // The job is named after its file stem, "Orders", not after the name stored inside the file.
  EXPECT_EQ(Group->GetObj(0)->GetName(), "Orders");
  EXPECT_EQ(Group->GetObj(0)->GetSaveFileName(), Orders);
  EXPECT_EQ(Group->GetObj(0)->GetDBLinks().GetCount(), 1);
  EXPECT_EQ(Group->GetObj(0)->GetScheduleMode().GetRunMode(), rmByAuto);
  EXPECT_EQ(Group->GetString(1), "Again");
  EXPECT_EQ(Group->GetProgramFileInfo().GetText(), Orders + "\n" + Again + "\n");
  // One warning a dropped line, naming the file.
  const std::vector<std::string> Logs = Events->Logs();
  // One log for each of the three dropped lines, in file order.
  ASSERT_EQ(Logs.size(), 3u);
  EXPECT_NE(Logs[0].find(Missing), std::string::npos);
  EXPECT_NE(Logs[1].find(Broken), std::string::npos);
  EXPECT_NE(Logs[2].find(Folder()), std::string::npos);
  EXPECT_EQ(Group->GetLogs().GetCount(), 3);
  // The file keeps the dropped lines until the group is saved.
  EXPECT_NE(ReadFile(GroupFile).find(Missing), std::string::npos);
  Group->SavePrograms(GroupFile);
  // Saving writes only the files that loaded.
  EXPECT_EQ(ReadFile(GroupFile), Orders + "\n" + Again + "\n");

  // Loading again replaces the jobs instead of adding to them.
  Group->LoadPrograms(GroupFile);
  // Still two jobs, not four.
  EXPECT_EQ(Group->GetCount(), 2);
}

TEST_F(JobGroupFileTest, AMissingGroupFileKeepsTheListAndAnUnreadableOneChangesNothing) {
  const std::string Orders = Copy("daily_job.job", "Orders.job");
  Group->GetProgramFileInfo().Add(Orders);
  // A missing group file leaves the program list as it is, and the group is built from that list:
  // the one Orders job.
  Group->LoadPrograms(Folder() + "/none.jbg");
  ASSERT_EQ(Group->GetCount(), 1);
  EXPECT_EQ(Group->GetString(0), "Orders");

  // A folder in place of the file: the read fails and the group stays as it was.
  EXPECT_THROW(Group->LoadPrograms(Folder()), Exception);
  EXPECT_EQ(Group->GetCount(), 1);
  EXPECT_EQ(Group->GetProgramFileInfo().GetCount(), 1);

  // The environment names the default file.
  const std::string Old = GlobalEnv().GetDefaultJobGroupFile();
  GlobalEnv().SetDefaultJobGroupFile(WriteGroup({}));
  // Without an argument, the file named by the environment is loaded. It is empty, so there are no
  // jobs.
  Group->LoadPrograms();
  EXPECT_EQ(Group->GetCount(), 0);
  GlobalEnv().SetDefaultJobGroupFile(Old);
}

TEST_F(JobGroupFileTest, SavingReplacesTheFileWholeOrNotAtAll) {
  std::filesystem::create_directories(Folder());
  const std::string GroupFile = WriteGroup({"/old/one.job"});
  Group->GetProgramFileInfo().Add("/new/a.job");
  Group->GetProgramFileInfo().Add("/new/b.job");
  Group->SavePrograms(GroupFile);
  EXPECT_EQ(ReadFile(GroupFile), "/new/a.job\n/new/b.job\n");
  // Only group.jbg is in the folder: no temporary file is left after the replacement.
  EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"group.jbg"}));

  // A folder where the file should go cannot be replaced: the failure is raised, the folder
  // stays, and no temporary file is left beside it.
  const std::string Blocked = Folder() + "/blocked.jbg";
  std::filesystem::create_directories(Blocked + "/inside");
  // The target is a non-empty folder, so it cannot be replaced, and the write error is raised.
  EXPECT_THROW(Group->SavePrograms(Blocked), EWriteError);
  EXPECT_TRUE(std::filesystem::is_directory(Blocked + "/inside"));
  EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"blocked.jbg", "group.jbg"}));
  // A folder that does not exist.
  EXPECT_THROW(Group->SavePrograms(Folder() + "/no/such/group.jbg"), Exception);
  // A full disk: the old list stays as it was.
  for (int I = 0; I < 500; ++I) Group->GetProgramFileInfo().Add("/new/job" + std::to_string(I));
  // The 500 extra lines make the new list far longer than the two-line file it would replace.
  EXPECT_TRUE(SaveFailsOnAFullDisk([&] { Group->SavePrograms(GroupFile); }, 4096));
  // The failed save leaves the old two-line file as it was.
  EXPECT_EQ(ReadFile(GroupFile), "/new/a.job\n/new/b.job\n");
  EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"blocked.jbg", "group.jbg"}));
}

// ---- Life of the group --------------------------------------------------------------------

TEST_F(JobGroupTest, FreeingTheGroupEndsRunningAndWaitingJobs) {
  GlobalEnv().SetMaxRunJobs(1);
  AddJob("Runs", 50);
  AddJob("Waits");
  TRowLatch Latch;
  // Runs is held at row 10 while Waits sits in the queue behind it.
  Latch.Install(10);
  Group->RunAll();
  ASSERT_TRUE(WaitFor([&] { return Latch.Reached(); }));
  Latch.Release();
  // Freeing the group while one job runs and one waits leaves the queue empty.
  Group.reset();
  EXPECT_EQ(Queue.GetCount(), 0);
  // The hook is cleared only after the group is freed, when no row loop can still call it.
  TTestMemDataSet::Hook() = nullptr;
}

TEST_F(JobGroupTest, DeletingAJobTakesItOutOfTheQueueAndEndsItsRun) {
  GlobalEnv().SetMaxRunJobs(1);
  AddJob("Runs");
  AddJob("Waits");
  Group->RunAll();
  ASSERT_EQ(Queue.GetCount(), 1);
  // Replaced: the waiting job leaves the queue and is freed.
  Group->SetObj(1, NewJob("Fresh").release());
  // Replacing the waiting job through SetObj takes it out of the queue. The raw pointer from
  // release() passes ownership of Fresh to the group.
  EXPECT_EQ(Queue.GetCount(), 0);
  // Runs still holds the one slot, so Fresh is queued.
  Group->RunAll();
  ASSERT_EQ(Queue.GetCount(), 1);
  std::unique_ptr<TJob> Taken = Group->Extract(1);
  EXPECT_EQ(Taken->GetName(), "Fresh");
  EXPECT_EQ(Queue.GetCount(), 0);
  // An extracted job leaves the queue, loses its run slots and is stopped.
  EXPECT_EQ(Taken->GetRunSlots(), nullptr);
  EXPECT_EQ(Taken->GetStatus(), jsStop);
  EXPECT_EQ(Group->GetCount(), 1);
  // Deletes Runs, the job that was started first.
  Group->Delete(0);
  EXPECT_EQ(Group->GetCount(), 0);
  // Fresh never started: only Runs ever reached jsStart.
  EXPECT_EQ(Events->Starts(), (std::vector<std::string>{"Runs"}));
}

}  // namespace
