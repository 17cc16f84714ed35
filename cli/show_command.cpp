// show: what a job file holds, as the job sees it after loading its chart: the job's summary,
// its schedule and each DBLink's datasets, import mode and mappings.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "engine/datasets/base_dataset.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"
#include "engine/jobs/schedule.h"
#include "persistence/kl_string_list.h"

namespace {

// Indexed by the numeric import mode; ShowText prints any value past the end as its number.
constexpr std::string_view ImportModeNames[] = {"imAppend", "imUpdate", "imAppendUpdate",
                                                "imDelete", "imCopy"};

// Text that may hold CR LF line ends, one output line per line, each after Indent.
void AddLines(std::string& Out, std::string_view Indent, std::string_view Text) {
  // Start <= size lets empty text, or text ending in a newline, still give one last empty line, so
  // "a\r\nb\n" gives "a", "b" and an empty line.
  for (std::size_t Start = 0; Start <= Text.size();) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Text.substr(Start, End - Start);
    // The CR of a CR LF line end is dropped so it does not reach the output.
    if (Line.ends_with('\r')) Line.remove_suffix(1);
    Out.append(Indent);
    Out.append(Line);
    Out += '\n';
    if (End == Text.size()) break;
    Start = End + 1;
  }
}

std::string DataSetName(const TXFBaseDataSet* DataSet) {
  return DataSet ? DataSet->GetName() : std::string("(none)");
}

std::string ShowText(TJob& Job) {
  std::string Out;
  const TStringList& Summary = Job.GetSummary();
  for (int I = 0; I < Summary.GetCount(); ++I) AddLines(Out, "", Summary.GetString(I));
  AddLines(Out, "", Job.GetScheduleMode().GetSummary());
  const TDBLinks& Links = Job.GetDBLinks();
  for (int I = 0; I < Links.GetCount(); ++I) {
    const TDBLink* Link = Links.GetObj(I);
    // Null entries in the list are skipped.
    if (!Link) continue;
    // A missing source or destination dataset prints as (none).
    Out += "DBLink " + Link->GetName() + ": " + DataSetName(Link->GetSourceDataSet().get()) +
           " \u2192 " + DataSetName(Link->GetDestDataSet().get()) + '\n';
    const auto Mode = static_cast<std::size_t>(Link->GetImportMode());
    Out += "  Import mode: " +
           (Mode < std::size(ImportModeNames) ? std::string(ImportModeNames[Mode])
                                              : std::to_string(Mode)) +
           '\n';
    const TKLStringList& Mappings = Link->GetMappings();
    Out += "  Mappings: " + std::to_string(Mappings.GetCount()) + '\n';
    // A mapping string may span several lines; each of them is indented by four spaces.
    for (int J = 0; J < Mappings.GetCount(); ++J) AddLines(Out, "    ", Mappings.GetString(J));
  }
  return Out;
}

}  // namespace

int Show(const std::string& FileName) {
  std::string Text;
  try {
    TJob Job;
    TXFCustomFlowChart& Chart = Job.GetDesignControl();
    Chart.LoadFromFile(FileName);
    // A load failure that the chart records rather than throws also goes through ReportError, and
    // its result becomes the exit status.
    if (!Chart.GetLoaded()) return ReportError(FileName, Chart.GetLoadError());
    // The job is built from the chart only after a successful load, and ShowText then reads the
    // job.
    Job.LoadFromFlChart();
    Text = ShowText(Job);
  } catch (const std::exception& Error) {
    return ReportError(FileName, Error.what());
  }
  // Printing happens outside the try, after the TJob has been destroyed.
  return PrintText(Text);
}
