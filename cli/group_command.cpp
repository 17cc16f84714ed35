// group: a job-group file run once (--run-all) or kept running as a scheduler (--schedule),
// with a line on standard error for every start and end of a job.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/job_runner.h"
#include "cli/stop_signals.h"
#include "engine/environment/log.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/group_timer.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_group.h"
#include "engine/jobs/job_queue.h"
#include "engine/jobs/schedule.h"
#include "engine/jobs/ui_queue.h"
#include "libutil/date_time.h"

namespace {

// "yyyy-mm-dd hh:mm:ss" of a local time.
std::string TimeText(TDateTime Time) {
  int Year, Month, Day, Hour, Minute, Second, Milli;
  DecodeDateTime(Time, Year, Month, Day, Hour, Minute, Second, Milli);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d", Year, Month, Day, Hour, Minute,
                Second);
  return Text;
}

// One line per start and end of a job, and the group's own log entries.
class TGroupLines : public TJobGroupNotify {
 public:
  explicit TGroupLines(const TClock& Clock) : FClock(Clock) {}

  void OnJobStatus(TJob& Job, TJobStatus Old, TJobStatus New) override {
    if (New == jsStart || (New == jsRunning && Old == jsPause)) {
      Line("start " + Job.GetName());
    } else if (IsStoredStatus(New) && Old != New) {
      const TDBLinkStatisticValues C = Job.GetStatistic();
      Line("end " + Job.GetName() + " " + JobStatusName(New) + " read " +
           std::to_string(C.Browsed) + " added " + std::to_string(C.Added) + " updated " +
           std::to_string(C.Updated) + " deleted " + std::to_string(C.Deleted) + " errors " +
           std::to_string(C.Errors));
      std::lock_guard<std::mutex> Lock(FLock);
      if (New == jsError || C.Errors > 0) FFailed = true;
    }
  }
  void OnLogOccur(const TXFLog& Log) override { Line(Log.Event); }

  void Line(const std::string& Text) {
    std::lock_guard<std::mutex> Lock(FLock);
    std::fprintf(stderr, "%s %s\n", TimeText(FClock.Now()).c_str(), Text.c_str());
    std::fflush(stderr);
  }
  bool Failed() {
    std::lock_guard<std::mutex> Lock(FLock);
    return FFailed;
  }

 private:
  const TClock& FClock;
  std::mutex FLock;
  bool FFailed = false;
};

// The group with a listener per job, as the main window keeps its jobs.
class TGroupSession {
 public:
  TGroupSession(const std::string& FileName, TUiQueue& Ui, const TClock& Clock)
      : FFileName(FileName),
        FUi(Ui),
        FClock(Clock),
        FLines(Clock),
        FGroup(FQueue, Clock),
        FReport(true) {
    SetJobGroup(&FGroup);
    FGroup.SetNotify(&FLines);
  }
  ~TGroupSession() {
    StopGlobalThread();
    FGroup.CloseAllJob();
    FGroup.DoTerminate();
    SetJobGroup(nullptr);
  }

  // Loads (or reloads) the group file and listens to its jobs.
  void Load() {
    FRunners.clear();
    FGroup.LoadPrograms(FFileName);
    for (int I = 0; I < FGroup.GetCount(); ++I)
      if (TJob* Job = FGroup.GetObj(I)) {
        FRunners.push_back(std::make_unique<TJobRunner>(*Job, FUi, FReport));
        FRunners.back()->Attach();
      }
  }

  // Pumps the user-interface queue until Done holds or a stop signal arrives; whether a
  // signal arrived.
  bool PumpUntil(const std::function<bool()>& Done) {
    while (!Done()) {
      if (StopRequested()) return true;
      FUi.PumpUntil([&] { return Done() || StopRequested(); }, 0.25);
    }
    return StopRequested();
  }

  // Stops every job (without the questions) and waits for their end.
  void StopAll() {
    FLines.Line("stopping every job");
    FGroup.CloseAllJob();
    FUi.PumpUntil([&] { return FGroup.AllEnded(); });
    FGroup.DoTerminate();
  }

  TJobGroup& Group() { return FGroup; }
  TGroupLines& Lines() { return FLines; }

 private:
  std::string FFileName;
  TUiQueue& FUi;
  const TClock& FClock;
  TGroupLines FLines;
  TJobQueue FQueue;
  TJobGroup FGroup;
  TRunReport FReport;
  std::vector<std::unique_ptr<TJobRunner>> FRunners;
};

int RunGroup(TGroupSession& Session, bool Schedule) {
  TJobGroup& Group = Session.Group();
  if (!Schedule) {
    Group.RunAll();
    if (Session.PumpUntil([&] { return Group.AllEnded(); })) {
      Session.StopAll();
      return ExitStopped;
    }
    Group.DoTerminate();
    return Session.Lines().Failed() ? ExitFailed : ExitOk;
  }
  // The global tick runs the scheduler once a second of the clock, on this thread.
  StartGlobalThread(Group.GetClock(), [&Group] { Group.Scheduler(); });
  bool ReloadPending = false;
  for (;;) {
    bool Reload = false;
    const auto Due = [&] {
      Reload = Reload || TakeReloadRequest();
      return Reload || (ReloadPending && Group.AllEnded());
    };
    if (Session.PumpUntil(Due)) break;
    // A reload waits for the running jobs: loading the file again would stop them.
    if (!Group.AllEnded()) {
      if (!ReloadPending) Session.Lines().Line("reload after the running jobs end");
      ReloadPending = true;
      continue;
    }
    ReloadPending = false;
    Group.DoTerminate();
    Session.Load();
    Session.Lines().Line("reloaded " + std::to_string(Group.GetCount()) + " jobs");
  }
  StopGlobalThread();
  Session.StopAll();
  // A service asked to stop that stopped cleanly has done what it was asked.
  return ExitOk;
}

}  // namespace

int GroupCommand(const TGroupOptions& Options, const TRunOptions& Run) {
  if (Options.Schedule && Options.RunAll) {
    std::fputs("pelmora-run: group takes --schedule or --run-all, not both\n", stderr);
    return ExitNoStart;
  }
  try {
    StartHeadless(Run.Yes);
    std::error_code Error;
    if (!std::filesystem::is_regular_file(Options.GroupFile, Error))
      throw std::runtime_error("no such job-group file");
  } catch (const std::exception& Error) {
    ReportError(Options.GroupFile, Error.what());
    return ExitNoStart;
  }
  TUiQueue Ui;
  SetJobUi(&Ui);
  int Status = ExitNoStart;
  {
    TGroupSession Session(Options.GroupFile, Ui, RunnerClock());
    try {
      Session.Load();
      if (!Options.Schedule && !Options.RunAll) {
        // Only what the group holds.
        TJobGroup& Group = Session.Group();
        for (int I = 0; I < Group.GetCount(); ++I)
          if (TJob* Job = Group.GetObj(I))
            std::printf("%s\t%s\t%s\n", Job->GetName().c_str(),
                        Job->GetScheduleMode().GetRunMode() == rmByAuto ? "automatic" : "by hand",
                        Job->GetSaveFileName().c_str());
        Status = ExitOk;
      } else {
        Status = RunGroup(Session, Options.Schedule);
      }
    } catch (const std::exception& Error) {
      ReportError(Options.GroupFile, Error.what());
      Status = ExitNoStart;
    }
  }
  SetJobUi(nullptr);
  return Status;
}

void AddGroupCommand(CLI::App& App, std::vector<TCommand>& Commands, TGroupOptions& Group,
                     TRunOptions& Run) {
  CLI::App* Sub = App.add_subcommand("group", "Run the jobs of a job-group file");
  Sub->add_option("GROUP-FILE", Group.GroupFile, "the job-group file (.jbg)")->required();
  Sub->add_flag("--schedule", Group.Schedule,
                "keep running and start the jobs when their schedules fall due; SIGHUP "
                "reloads the file, SIGTERM stops every job and ends (exit status 0)");
  Sub->add_flag("--run-all", Group.RunAll,
                "run every job, at most MaxRunJobs at once, and end when all have ended");
  Sub->add_flag("--yes", Run.Yes, "answer Yes to the questions a dialog would ask (else No)");
  Sub->footer(
      "A line on standard error for every start and end of a job. Without --schedule or\n"
      "--run-all: the jobs of the group, one a line. Exit status of --run-all as for run.");
  Commands.push_back({Sub, [&Group, &Run] { return GroupCommand(Group, Run); }, ExitNoStart});
}
