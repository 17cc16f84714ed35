// The headless run of a job: start-up, job files, notifications and the run loop.
#include "cli/job_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "cli/stop_signals.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/environment/environment.h"
#include "engine/environment/log_list.h"
#include "engine/environment/messages.h"
#include "engine/environment/user_dialogs.h"
#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/clock.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"
#include "libutil/float_format.h"
#include "datalayer/memory_table.h"

namespace {

// Messages and questions as lines on standard error; questions take the preset answer when
// they offer it, else No, else Cancel, else their default.
class TRunnerDialogs : public TUserDialogService {
 public:
  // FYes only decides which button Ask tries first; messages are printed the same either way.
  explicit TRunnerDialogs(bool Yes) : FYes(Yes) {}
  void ShowMessage(TDialogKind, const std::string& Text) override {
    std::lock_guard<std::mutex> Lock(FLock);
    std::fprintf(stderr, "pelmora-run: %s\n", Text.c_str());
  }
  // Tries Yes (or No without FYes), then No, then Cancel, and answers with the first one Buttons
  // offers. For example, Yes|No|Cancel with FYes false gives No. When none of the three is offered
  // (an OK-only box), Default is returned.
  TDialogButton Ask(TDialogKind, const std::string& Text, TDialogButtons Buttons,
                    TDialogButton Default) override {
    TDialogButton Answer = Default;
    for (TDialogButton Choice : {FYes ? dbYes : dbNo, dbNo, dbCancel})
      if (Buttons & DialogButtonBit(Choice)) {
        Answer = Choice;
        break;
      }
    // Names[Answer] indexes by the button's numeric value, so this array's order has to match the
    // values of TDialogButton.
    static constexpr const char* Names[] = {"OK", "Cancel", "Yes", "No"};
    // Questions and messages can come from job threads; the shared lock keeps each line whole on
    // standard error.
    std::lock_guard<std::mutex> Lock(FLock);
    std::fprintf(stderr, "pelmora-run: %s %s\n", Text.c_str(), Names[Answer]);
    return Answer;
  }

 private:
  bool FYes;
  std::mutex FLock;
};

// A clock that starts at a given instant and runs Speed times as fast as the real one.
class TScaledClock : public TClock {
 public:
  // FOrigin is taken at construction, so StartUtc is the reading at that moment.
  TScaledClock(double StartUtc, double Speed)
      : FStartUtc(StartUtc), FSpeed(Speed), FOrigin(std::chrono::steady_clock::now()) {}
  // Steady time since construction, scaled and added to the start: StartUtc 1000, Speed 60, and 2
  // real seconds later this gives 1000 + 2 * 60 = 1120. Changes to the wall clock do not move it.
  double NowUtc() const override {
    const double Real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FOrigin).count();
    return FStartUtc + Real * FSpeed;
  }

 private:
  double FStartUtc, FSpeed;
  std::chrono::steady_clock::time_point FOrigin;
};

// An unset or empty variable gives nullptr, and the process keeps its own clock. "1000" alone
// gives Speed 1. "1000,60" splits at the first comma. A start that fails to parse, a speed that
// fails to parse, or a speed of zero or below raises with the whole text.
std::unique_ptr<TClock> MakeRunnerClock() {
  const char* Setting = std::getenv("PELMORA_RUN_CLOCK");
  if (!Setting || !*Setting) return nullptr;
  const std::string Text = Setting;
  const std::size_t Comma = Text.find(',');
  long double Start = 0, Speed = 1;
  const TFormatSettings Plain{};
  if (!TryStrToFloat(Text.substr(0, Comma), Start, Plain) ||
      (Comma != std::string::npos &&
       (!TryStrToFloat(Text.substr(Comma + 1), Speed, Plain) || Speed <= 0)))
    throw std::runtime_error("PELMORA_RUN_CLOCK takes START-UTC-SECONDS[,SPEED], not \"" + Text +
                             "\"");
  return std::make_unique<TScaledClock>(static_cast<double>(Start), static_cast<double>(Speed));
}

// The function-local static owns the scaled clock for the rest of the process, since
// SetProcessClock is handed only its raw pointer.
std::unique_ptr<TClock>& OwnClock() {
  static std::unique_ptr<TClock> Clock;
  return Clock;
}

}  // namespace

// Signals and the question service come before the options file is loaded, so questions asked
// while loading are already answered headlessly. The clock is also set by then.
void StartHeadless(bool AnswerYes) {
  InstallStopSignals();
  SetUserDialogs(std::make_unique<TRunnerDialogs>(AnswerYes));
  OwnClock() = MakeRunnerClock();
  if (OwnClock()) SetProcessClock(OwnClock().get());
  // The program reads its options when the file exists and keeps the defaults otherwise;
  // a headless run writes nothing into the home for them.
  const std::string EnvFile = EnvironmentFileName();
  // An error while checking for the file counts as no file, and the defaults stay.
  std::error_code Ignored;
  if (std::filesystem::exists(EnvFile, Ignored)) {
    try {
      LoadEnvironment(GlobalEnv(), EnvFile);
    } catch (const std::exception& Error) {
      // The file name is put in front of the reason, so callers such as ReportError show which
      // file failed.
      throw std::runtime_error(EnvFile + ": " + Error.what());
    }
  }
}

const TClock& RunnerClock() {
  return ProcessClock();
}

// The chart has to load before the job is built from it; a chart that reports itself not loaded
// raises with the chart's own error.
std::unique_ptr<TJob> LoadJobFile(const std::string& FileName) {
  auto Job = std::make_unique<TJob>();
  TXFCustomFlowChart& Chart = Job->GetDesignControl();
  Chart.LoadFromFile(FileName);
  if (!Chart.GetLoaded()) throw std::runtime_error(Chart.GetLoadError());
  Job->LoadFromFlChart();
  // The file name is made absolute and normalized, for example "jobs/../a.job" run from /work
  // becomes "/work/a.job", so the job's logs and error data resolve beside the file.
  Job->SetSaveFileName(std::filesystem::absolute(FileName).lexically_normal().string());
  return Job;
}

void SaveJobFile(TJob& Job) {
  TXFCustomFlowChart& Chart = Job.GetDesignControl();
  // The job is copied into its chart first; saving the chart without this would write the chart's
  // older state.
  Chart.SetJob(Job);
  Chart.SaveToFile(Job.GetSaveFileName());
}

namespace {

// Collects the error and warning entries the checks add to the job's log.
class TProblemCollector : public TJobNotify {
 public:
  void OnLogOccur(TJob&, const TXFLog& Log) override {
    if (Log.LogType == ltError || Log.LogType == ltWarnint) Problems.push_back(Log.Event);
  }
  std::vector<std::string> Problems;
};

}  // namespace

// The job's listener is swapped for the collector only during the checks and restored afterwards,
// so an attached runner gets none of these log entries. With All false only Job.Validate runs.
std::vector<std::string> ValidationProblems(TJob& Job, bool All) {
  TProblemCollector Collector;
  TJobNotify* Previous = Job.GetNotify();
  Job.SetNotify(&Collector);
  bool Ok = true;
  if (!All) {
    Ok = Job.Validate();
  } else {
    // Every DBLink, then the job's expressions and its run flow, so that one pass shows
    // every problem.
    TDBLinks& Links = Job.GetDBLinks();
    for (int I = 0; I < Links.GetCount(); ++I)
      if (TDBLink* Link = Links.GetObj(I)) {
        // The link is bound to this job before it validates.
        Link->SetJob(&Job);
        // The call is on the left of && so that every check still runs after one has failed.
        Ok = Link->Validate() && Ok;
      }
    Ok = Job.CheckAfterExecuteExp() && Ok;
    Ok = Job.CheckBeforeExecuteExp() && Ok;
    Ok = Job.CheckLoop() && Ok;
  }
  Job.SetNotify(Previous);
  // A failed check that logged nothing still yields one line, so an empty result always means the
  // job validated.
  if (!Ok && Collector.Problems.empty()) Collector.Problems.push_back("the job does not validate");
  return Collector.Problems;
}

// ---- TJobRunner -------------------------------------------------------------------------

TJobRunner::TJobRunner(TJob& Job, TUiQueue& Ui, TRunReport& Report)
    : FJob(Job), FUi(Ui), FReport(Report) {}

// The job's listener is cleared unconditionally. A DBLink's listener is cleared only when it is
// still this runner, so a link that another listener has taken over keeps it.
TJobRunner::~TJobRunner() {
  FJob.SetNotify(nullptr);
  TDBLinks& Links = FJob.GetDBLinks();
  for (int I = 0; I < Links.GetCount(); ++I)
    if (TDBLink* Link = Links.GetObj(I); Link && Link->GetNotify() == this)
      Link->SetNotify(nullptr);
}

void TJobRunner::Attach() {
  FJob.SetNotify(this);
  TDBLinks& Links = FJob.GetDBLinks();
  for (int I = 0; I < Links.GetCount(); ++I)
    if (TDBLink* Link = Links.GetObj(I)) Link->SetNotify(this);
}

int TJobRunner::Run(const TRunOptions& Options) {
  TDBLinks& Links = FJob.GetDBLinks();
  // When DBLinks are named, only those run, without the job thread.
  FOnlyNamed = !Options.DBLinks.empty();
  FSaveJob = Options.SaveJob;
  if (FOnlyNamed) {
    for (const std::string& Name : Options.DBLinks) {
      TDBLink* Found = nullptr;
      for (int I = 0; I < Links.GetCount(); ++I)
        if (TDBLink* Link = Links.GetObj(I); Link && Link->GetName() == Name) Found = Link;
      if (!Found) {
        FReport.Message(
            "pelmora-run: " + FJob.GetSaveFileName() + ": the job has no DBLink \"" + Name + "\"",
            true);
        return ExitNoStart;
      }
      if (std::find(FRunLinks.begin(), FRunLinks.end(), Found) == FRunLinks.end())
        FRunLinks.push_back(Found);
    }
  } else {
    for (int I = 0; I < Links.GetCount(); ++I)
      if (TDBLink* Link = Links.GetObj(I)) FRunLinks.push_back(Link);
  }
  // With error data, a DBLink stays only if its error file loads and holds at least one row.
  if (Options.Errors) {
    // Only DBLinks with failed rows to send run again: a DBLink with none has nothing to do,
    // and the rest of its chain was not what failed.
    std::erase_if(FRunLinks, [&](TDBLink* Link) {
      const bool Has = Link->LoadErrorData(Link->GetErrorDataFileName()) &&
                       Link->GetErrorData().RecordCount() > 0;
      if (!Has) FReport.Message(Link->GetName() + ": no error data to send");
      return !Has;
    });
    // When no DBLink has failed rows, the run counts as OK, with an empty summary.
    if (FRunLinks.empty()) {
      FReport.Summary(FJob.GetName(), {}, ExitOk);
      return WriteJson(Options.JsonFile, {}, ExitOk);
    }
    // Forced on, so only the DBLinks left are run rather than the whole job.
    FOnlyNamed = true;
  }

  // Validation runs before Attach, so its log entries reach the collector and not this runner's
  // messages.
  const std::vector<std::string> Problems = ValidationProblems(FJob, false);
  if (!Problems.empty()) {
    for (const std::string& Problem : Problems)
      FReport.Message("pelmora-run: " + FJob.GetSaveFileName() + ": " + Problem, true);
    return WriteJson(Options.JsonFile, {}, ExitNoStart);
  }

  Attach();
  if (Options.Errors) {
    for (TDBLink* Link : FRunLinks) Link->SetSourceDataType(sdtError);
  }

  if (FOnlyNamed) {
    // As the window's run of one DBLink: no job thread, so the job's log and file are
    // looked after here.
    FJob.LoadLogTable();
    if (FSaveJob) SaveJobFile(FJob);
    for (TDBLink* Link : FRunLinks) Link->Run();
  } else {
    FJob.Run();
  }

  // The first stop signal makes the pump return, and Stop is requested once. After that, the pump
  // waits only for the end, and each pass reports the running DBLinks' progress.
  bool Stopping = false;
  while (!Finished()) {
    FUi.PumpUntil([&] { return Finished() || (StopRequested() && !Stopping); }, 0.25);
    if (StopRequested() && !Stopping) {
      Stopping = true;
      FReport.Message("pelmora-run: stopping " + FJob.GetName() + " (a second signal ends at once)",
                      true);
      RequestStop();
    }
    FReport.Progress(Figures(true));
  }
  // Threads are joined before the figures, logs and job file are read, so none of them is still
  // being written.
  FJob.JoinThreads();

  if (FOnlyNamed) {
    FJob.SaveLogsToFile();
    FJob.CloseLogTable();
    for (TDBLink* Link : FRunLinks) Link->SetSourceDataType(sdtOrigin);
    // Reuses the before-run save to write the job file (when FSaveJob is set) now that the source
    // type is back to the original.
    OnBeforeExecute(FJob);
  }
  const int Status = ExitStatus(Stopping);
  const std::vector<TDBLinkFigures> All = Figures(false);
  FReport.Summary(FJob.GetName(), All, Status);
  return WriteJson(Options.JsonFile, All, Status);
}

// An empty FileName returns Status untouched. When the write fails, an OK status becomes
// ExitFailed and any other status is kept.
int TJobRunner::WriteJson(const std::string& FileName, const std::vector<TDBLinkFigures>& Links,
                          int Status) {
  if (FileName.empty()) return Status;
  const std::string Json = SummaryJson(FJob.GetName(), FJob.GetSaveFileName(), Links, Status);
  try {
    WriteFileReplacing(FileName, std::vector<uint8_t>(Json.begin(), Json.end()));
  } catch (const std::exception& Error) {
    FReport.Message("pelmora-run: " + FileName + ": " + Error.what(), true);
    return Status == ExitOk ? ExitFailed : Status;
  }
  return Status;
}

// With named DBLinks, every one of them must be stopped, OK or in error, and must have its thread
// ended. For the whole job, only its status is checked.
bool TJobRunner::Finished() const {
  if (FOnlyNamed) {
    for (TDBLink* Link : FRunLinks) {
      const TJobStatus Status = Link->GetStatus();
      if ((Status != jsStop && Status != jsOk && Status != jsError) || !Link->ThreadEnded())
        return false;
    }
    return true;
  }
  const TJobStatus Status = FJob.GetStatus();
  // A paused job waits for its resumption or a stop.
  return Status == jsStop || Status == jsOk || Status == jsError;
}

void TJobRunner::RequestStop() {
  if (FOnlyNamed) {
    for (TDBLink* Link : FRunLinks) Link->Stop();
  } else {
    FJob.Stop();
  }
}

// A stop always wins. Otherwise a whole-job run in error fails, and so does any run DBLink that is
// not OK or that counted errors; for example, all links OK but one with 3 errors gives ExitFailed.
int TJobRunner::ExitStatus(bool Stopped) const {
  if (Stopped) return ExitStopped;
  if (!FOnlyNamed && FJob.GetStatus() == jsError) return ExitFailed;
  for (TDBLink* Link : FRunLinks)
    if (Link->GetStatus() != jsOk || Link->GetStatistic().Get().Errors > 0) return ExitFailed;
  return ExitOk;
}

// With OnlyRunning, only the DBLinks still running are listed, which keeps the progress lines
// short.
std::vector<TDBLinkFigures> TJobRunner::Figures(bool OnlyRunning) const {
  std::vector<TDBLinkFigures> Result;
  for (TDBLink* Link : FRunLinks)
    if (!OnlyRunning || Link->IsRunning()) Result.push_back(FiguresOf(*Link, RunnerClock()));
  return Result;
}

void TJobRunner::AddLog(TLogType Type, const std::string& Text) {
  // The entry is stamped with RunnerClock, so a scaled clock also shows in the job's logs.
  FJob.GetLogs().AddLog(Type, RunnerClock().Now(), Text);
}

// A failed save is reported but not raised, so the run goes on.
void TJobRunner::OnBeforeExecute(TJob& Job) {
  if (!FSaveJob) return;
  try {
    SaveJobFile(Job);
  } catch (const std::exception& Error) {
    FReport.Message("pelmora-run: " + Job.GetSaveFileName() + ": " + Error.what(), true);
  }
}

void TJobRunner::OnAfterExecute(TJob& Job) {
  // The source type is set back to the original before saving, so the saved file does not keep a
  // run over error data.
  Job.SetSourceDataType(sdtOrigin);
  OnBeforeExecute(Job);
}

void TJobRunner::OnLogOccur(TJob&, const TXFLog& Log) {
  // Errors and warnings show at once; the rest is in the job's log file.
  if (Log.LogType == ltError || Log.LogType == ltWarnint)
    FReport.Message("pelmora-run: " + FJob.GetName() + ": " + Log.Event);
}

// Each status that ends or changes a run gets one log entry; any other status adds nothing.
void TJobRunner::OnStatus(TJob& Job, TJobStatus Status) {
  const std::string& Name = Job.GetName();
  switch (Status) {
    case jsStop:
      AddLog(ltInfo, SJobStopMsg.Format(Name));
      break;
    case jsPause:
      AddLog(ltInfo, SJobPauseMsg.Format(Name));
      break;
    case jsStart:
      AddLog(ltInfo, SJobStartMsg.Format(Name));
      break;
    case jsOk:
      AddLog(ltInfo, SJobFinishedMsg.Format(Name));
      break;
    case jsError:
      AddLog(ltError, SJobFindErrorMsg.Format(Name));
      break;
    default:
      break;
  }
}

void TJobRunner::OnStatus(TDBLink& Link, TJobStatus Status) {
  const std::string& Job = FJob.GetName();
  const std::string& Name = Link.GetName();
  switch (Status) {
    case jsStop:
      AddLog(ltInfo, SDBLinkStopMsg.Format(Job, Name));
      break;
    case jsPause:
      AddLog(ltInfo, SDBLinkPauseMsg.Format(Job, Name));
      break;
    case jsStart:
      AddLog(ltInfo, SDBLinkStartMsg.Format(Job, Name));
      // Only the start of a DBLink is also reported to the user; the other statuses go to the log
      // alone.
      FReport.Message(Name + ": started");
      break;
    case jsOk:
      AddLog(ltInfo, SDBLinkFinishedMsg.Format(Job, Name));
      break;
    case jsError:
      AddLog(ltError, SDBLinkFindErrorMsg.Format(Job, Name));
      break;
    default:
      break;
  }
}

void TJobRunner::OnBeforeOpenSource(TDBLink& Link) {
  AddLog(ltInfo, SDBLinkOpeningSourceDataSetMsg.Format(FJob.GetName(), Link.GetName(),
                                                       Link.GetSourceDataSet()->GetName()));
}

void TJobRunner::OnAfterOpenSource(TDBLink& Link) {
  AddLog(ltInfo, SDBLinkOpenedSourceDataSetMsg.Format(FJob.GetName(), Link.GetName(),
                                                      Link.GetSourceDataSet()->GetName()));
}

void TJobRunner::OnBeforeOpenDest(TDBLink& Link) {
  AddLog(ltInfo, SDBLinkOpeningDestDataSetMsg.Format(FJob.GetName(), Link.GetName(),
                                                     Link.GetDestDataSet()->GetName()));
}

void TJobRunner::OnAfterOpenDest(TDBLink& Link) {
  AddLog(ltInfo, SDBLinkOpenedDestDataSetMsg.Format(FJob.GetName(), Link.GetName(),
                                                    Link.GetDestDataSet()->GetName()));
}

void TJobRunner::OnBeforeConvert(TDBLink& Link) {
  AddLog(ltInfo, SDBLinkStartConvert.Format(FJob.GetName(), Link.GetName()));
}

void TJobRunner::OnAfterConvert(TDBLink& Link) {
  // The counts are read once the conversion is done, so the entry holds that DBLink's final
  // figures.
  const TDBLinkStatisticValues C = Link.GetStatistic().Get();
  AddLog(ltInfo,
         SJobName.Format(FJob.GetName()) + SDBLinkName.Format(Link.GetName()) +
             SMainFormStatusAddMsg.Format(C.Added) + SMainFormStatusDeleteMsg.Format(C.Deleted) +
             SMainFormStatusUpdateMsg.Format(C.Updated) + SMainFormStatusErrorMsg.Format(C.Errors));
}
