// run and validate: a job file run as the main window runs it, or checked.
#include <CLI/CLI.hpp>
#include <exception>
#include <memory>

#include "cli/commands.h"
#include "cli/job_runner.h"
#include "engine/jobs/job.h"
#include "engine/jobs/ui_queue.h"

namespace {

// Attaches --yes, --quiet and --json to Sub, filling Run when the command line is parsed; the run
// subcommand calls it after its own options.
void AddRunOptions(CLI::App& Sub, TRunOptions& Run) {
  Sub.add_flag("--yes", Run.Yes, "answer Yes to the questions a dialog would ask (else No)");
  Sub.add_flag("--quiet", Run.Quiet, "no progress, only the summary");
  Sub.add_option("--json", Run.JsonFile, "write the summary to FILE as a JSON document");
}

const char* const ExitStatusFooter =
    "Exit status: 0 every DBLink ended jsOk; 1 a DBLink ended jsError or has error rows;\n"
    "2 stopped (the first SIGINT or SIGTERM stops the job as Stop does, a second one ends\n"
    "at once); 3 the job could not start (unreadable file, validation failed, bad\n"
    "arguments).";

}  // namespace

int RunLoadedJob(TJob& Job, const TRunOptions& Options) {
  TUiQueue Ui;
  // SetJobUi points the job code at Ui for this run and is reset to nullptr before Ui goes out of
  // scope.
  SetJobUi(&Ui);
  // Status is assigned only when Run returns normally, so it stays ExitNoStart when Run throws.
  int Status = ExitNoStart;
  {
    // The inner scope destroys Runner and Report while Ui is still set, and Report's destructor
    // clears any live progress lines.
    TRunReport Report(Options.Quiet);
    TJobRunner Runner(Job, Ui, Report);
    try {
      Status = Runner.Run(Options);
    } catch (const std::exception& Error) {
      // On an exception the job's threads are ended first, then the message is printed with Always
      // set, so it shows even under --quiet.
      Job.EndThreads();
      Report.Message("pelmora-run: " + Job.GetSaveFileName() + ": " + Error.what(), true);
    }
  }
  SetJobUi(nullptr);
  return Status;
}

int RunJobCommand(const TRunOptions& Options) {
  std::unique_ptr<TJob> Job;
  try {
    // A failure in StartHeadless or in loading the file ends with ExitNoStart, before any report
    // or UI queue exists.
    StartHeadless(Options.Yes);
    Job = LoadJobFile(Options.JobFile);
  } catch (const std::exception& Error) {
    ReportError(Options.JobFile, Error.what());
    return ExitNoStart;
  }
  return RunLoadedJob(*Job, Options);
}

int ValidateJobCommand(const std::string& FileName) {
  std::unique_ptr<TJob> Job;
  try {
    // validate has no --yes, so dialogs are answered No.
    StartHeadless(false);
    Job = LoadJobFile(FileName);
  } catch (const std::exception& Error) {
    ReportError(FileName, Error.what());
    return ExitNoStart;
  }
  const std::vector<std::string> Problems = ValidationProblems(*Job, true);
  // Each problem goes to standard output as "FILE: problem"; the status is ExitOk only when the
  // list is empty.
  for (const std::string& Problem : Problems)
    std::fprintf(stdout, "%s: %s\n", FileName.c_str(), Problem.c_str());
  std::fflush(stdout);
  return Problems.empty() ? ExitOk : ExitFailed;
}

void AddRunCommands(CLI::App& App, std::vector<TCommand>& Commands, TRunOptions& Run,
                    TCopyOptions& Copy, TGroupOptions& Group) {
  CLI::App* Sub = App.add_subcommand("run", "Run a job file as the program runs it");
  // run and validate both write JOB-FILE into Run.JobFile; only the chosen subcommand's callback
  // reads it.
  Sub->add_option("JOB-FILE", Run.JobFile, "the job file")->required();
  // take_all keeps every --dblink occurrence, expected(1) takes one name per occurrence, and
  // allow_extra_args(false) keeps it from swallowing JOB-FILE.
  Sub->add_option("--dblink", Run.DBLinks, "run only this DBLink (repeatable)")
      ->take_all()
      ->expected(1)
      ->allow_extra_args(false);
  Sub->add_flag("--errors", Run.Errors, "send the error data (the .err files) again");
  AddRunOptions(*Sub, Run);
  Sub->footer(ExitStatusFooter);
  // The callbacks capture Run by reference, so Run must outlive Commands; they read what CLI11
  // filled in while parsing.
  Commands.push_back({Sub, [&Run] { return RunJobCommand(Run); }, ExitNoStart});

  Sub = App.add_subcommand("validate", "Check a job file's DBLinks, expressions and run flow");
  Sub->add_option("JOB-FILE", Run.JobFile, "the job file")->required();
  Sub->footer(
      "One line per problem on standard output; exit status 0 without problems, 1 with\n"
      "them, 3 when the file does not load.");
  Commands.push_back({Sub, [&Run] { return ValidateJobCommand(Run.JobFile); }, ExitNoStart});

  AddCopyCommand(App, Commands, Copy, Run);
  AddGroupCommand(App, Commands, Group, Run);
}
