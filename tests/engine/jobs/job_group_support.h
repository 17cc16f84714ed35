// Fixtures of the job group tests: a group on its own run queue and the fixture's clock,
// jobs of one DBLink over in-memory tables, a recorder of the group's status events that
// checks at every start that no more than MaxRunJobs jobs run, and headless answers to the
// group's questions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/environment/environment.h"
#include "engine/environment/user_dialogs.h"
#include "engine/jobs/job_group.h"
#include "engine/jobs/job_queue.h"
#include "engine/jobs/schedule.h"
#include "tests/engine/jobs/job_run_support.h"

// Every status change the group reports, with the clock's time; at every start the jobs of
// the group that run, counted from their statuses.
class TGroupEvents : public TJobGroupNotify {
 public:
  struct TEvent {
    std::string Job;
    TJobStatus Old;
    TJobStatus New;
    double Utc;
  };

  TGroupEvents(const TJobGroup& Group, const TClock& Clock) : FGroup(Group), FClock(Clock) {}

  void OnJobStatus(TJob& Job, TJobStatus Old, TJobStatus New) override {
    std::lock_guard<std::mutex> Lock(FLock);
    FEvents.push_back({Job.GetName(), Old, New, FClock.NowUtc()});
    if (New == jsStart) FMostRunning = std::max(FMostRunning, FGroup.GetRunningCount());
  }
  void OnLogOccur(const TXFLog& Log) override {
    std::lock_guard<std::mutex> Lock(FLock);
    FLogs.push_back(Log.Event);
  }

  std::vector<TEvent> Events() const {
    std::lock_guard<std::mutex> Lock(FLock);
    return FEvents;
  }
  // The jobs in the order their runs began (jsStart).
  std::vector<std::string> Starts() const {
    std::vector<std::string> Names;
    for (const TEvent& Event : Events())
      if (Event.New == jsStart) Names.push_back(Event.Job);
    return Names;
  }
  // The clock's times of the starts of Job.
  std::vector<double> StartTimes(const std::string& Job) const {
    std::vector<double> Times;
    for (const TEvent& Event : Events())
      if (Event.New == jsStart && Event.Job == Job) Times.push_back(Event.Utc);
    return Times;
  }
  int CountOf(const std::string& Job, TJobStatus New) const {
    int Count = 0;
    for (const TEvent& Event : Events()) Count += Event.Job == Job && Event.New == New;
    return Count;
  }
  int MostRunning() const {
    std::lock_guard<std::mutex> Lock(FLock);
    return FMostRunning;
  }
  std::vector<std::string> Logs() const {
    std::lock_guard<std::mutex> Lock(FLock);
    return FLogs;
  }
  void Clear() {
    std::lock_guard<std::mutex> Lock(FLock);
    FEvents.clear();
    FMostRunning = 0;
  }

 private:
  const TJobGroup& FGroup;
  const TClock& FClock;
  mutable std::mutex FLock;
  std::vector<TEvent> FEvents;
  std::vector<std::string> FLogs;
  int FMostRunning = 0;
};

class JobGroupFixture : public JobRunFixture {
 protected:
  void SetUp() override {
    JobRunFixture::SetUp();
    auto Headless = std::make_unique<THeadlessDialogs>(dbYes);
    Dialogs = Headless.get();
    SetUserDialogs(std::move(Headless));
    FOldMaxRunJobs = GlobalEnv().GetMaxRunJobs();
    FOldPausePrompt = GlobalEnv().GetPrompting().GetPausePrompt();
    FOldStopPrompt = GlobalEnv().GetPrompting().GetStopPrompt();
    Group = std::make_unique<TJobGroup>(Queue, Clock);
    Events = std::make_unique<TGroupEvents>(*Group, Clock);
    Group->SetNotify(Events.get());
  }
  void TearDown() override {
    Group.reset();
    GlobalEnv().SetMaxRunJobs(FOldMaxRunJobs);
    GlobalEnv().GetPrompting().SetPausePrompt(FOldPausePrompt);
    GlobalEnv().GetPrompting().SetStopPrompt(FOldStopPrompt);
    SetUserDialogs(nullptr);
    JobRunFixture::TearDown();
  }

  // A job Name of one DBLink Name over Rows source rows, in the group; no log file.
  TJob& AddJob(const std::string& Name, int Rows = 3) {
    auto Job = NewJob(Name);
    Job->SetAllowSaveLogToFile(false);
    AddLink(*Job, Name, Rows);
    return Group->AddJob(std::move(Job));
  }
  // Job runs automatically, once, at When.
  static void ScheduleOnce(TJob& Job, TDateTime When) {
    TScheduleMode& Mode = Job.GetScheduleMode();
    Mode.SetRunMode(rmByAuto);
    Mode.SetSchedulePeriod(spOnce);
    dynamic_cast<TScheduleOnce&>(Mode.GetSchedule()).SetStartDateTime(When);
  }
  // Selects exactly the jobs named.
  void Select(const std::vector<std::string>& Names) {
    Group->UnSelectAll();
    for (const std::string& Name : Names) Group->FindJob(Name)->SetSelected(true);
  }
  // The clock to a local wall time.
  void SetLocal(TDateTime Local) {
    Clock.Advance(TManualClock().LocalToUtc(Local) - Clock.NowUtc());
  }
  // Pumps until no job runs or waits, then joins the ended jobs' threads.
  bool WaitAllEnded() {
    if (!WaitFor([&] { return Group->AllEnded(); })) return false;
    Group->DoTerminate();
    return true;
  }
  std::vector<std::string> QueueNames() {
    std::vector<std::string> Names;
    std::vector<TJob*> Popped;
    while (TJob* Job = Queue.Pop()) Popped.push_back(Job);
    for (TJob* Job : Popped) {
      Names.push_back(Job->GetName());
      Queue.Push(Job);
    }
    return Names;
  }

  THeadlessDialogs* Dialogs = nullptr;  // Not owned.
  TJobQueue Queue;
  std::unique_ptr<TJobGroup> Group;
  std::unique_ptr<TGroupEvents> Events;

 private:
  int FOldMaxRunJobs = 1;
  bool FOldPausePrompt = true;
  bool FOldStopPrompt = true;
};
