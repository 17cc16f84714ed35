// The headless counterpart of the main window around a run: the start-up (options file,
// questions answered without a display, the user-interface queue), loading and saving job
// files, the notifications the window handles (logs, the failed rows, saving the job before
// and after its run) and the loop that pumps the queue, shows progress and turns the stop
// signals into Stop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/run_report.h"
#include "engine/environment/log.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/job_notify.h"
#include "engine/jobs/ui_queue.h"

class TClock;
class TDBLink;
class TJob;

// What every command that runs jobs does first: the stop signals, the questions (answered
// Yes with AnswerYes, else No; messages and questions shown as lines on standard error), the
// options file of the writable home when it exists. Raises with the reason (and the file)
// when the options file cannot be read.
void StartHeadless(bool AnswerYes);
// The clock the engine runs on: the system's, or the one PELMORA_RUN_CLOCK asks for
// ("START-UTC-SECONDS[,SPEED]": a clock that starts at the given instant and runs SPEED
// times as fast as the real one; meant for tests of the scheduler).
const TClock& RunnerClock();

// Loads a job file as the program opens one: the chart, then the job from it; the job's file
// becomes FileName (made absolute), so its logs and error data sit beside it. Raises with the
// reason when the file does not load.
std::unique_ptr<TJob> LoadJobFile(const std::string& FileName);
// The job into its chart, the chart to the job's file.
void SaveJobFile(TJob& Job);

// Validates Job (its DBLinks, expressions and run flow); the problems, one per line.
std::vector<std::string> ValidationProblems(TJob& Job, bool All);

class TJobRunner : public TJobNotify, public TDBLinkErrorKeeper {
 public:
  TJobRunner(TJob& Job, TUiQueue& Ui, TRunReport& Report);
  ~TJobRunner() override;

  // Makes this the listener of the job and its DBLinks (Run does it itself).
  void Attach();
  // Validates, runs the job (or only the DBLinks named, with the error data when Errors),
  // waits for its end and returns the exit status; writes the JSON summary when asked.
  int Run(const TRunOptions& Options);

  // ---- TJobNotify ----
  void OnBeforeExecute(TJob& Job) override;
  void OnAfterExecute(TJob& Job) override;
  void OnLogOccur(TJob& Job, const TXFLog& Log) override;
  void OnStatus(TJob& Job, TJobStatus Status) override;

  // ---- TDBLinkNotify (the error keeper keeps failed rows) ----
  void OnStatus(TDBLink& Link, TJobStatus Status) override;
  void OnBeforeOpenSource(TDBLink& Link) override;
  void OnAfterOpenSource(TDBLink& Link) override;
  void OnBeforeOpenDest(TDBLink& Link) override;
  void OnAfterOpenDest(TDBLink& Link) override;
  void OnBeforeConvert(TDBLink& Link) override;
  void OnAfterConvert(TDBLink& Link) override;

 private:
  bool Finished() const;
  void RequestStop();
  // A log entry of the job, as the window adds it.
  void AddLog(TLogType Type, const std::string& Text);
  std::vector<TDBLinkFigures> Figures(bool OnlyRunning) const;
  int ExitStatus(bool Stopped) const;
  // Writes the JSON summary when FileName is given; Status, or 1 when the file fails.
  int WriteJson(const std::string& FileName, const std::vector<TDBLinkFigures>& Links, int Status);

  TJob& FJob;
  TUiQueue& FUi;
  TRunReport& FReport;
  std::vector<TDBLink*> FRunLinks;  // Not owned: the job's DBLinks of this run.
  bool FOnlyNamed = false;
  bool FSaveJob = true;
};
