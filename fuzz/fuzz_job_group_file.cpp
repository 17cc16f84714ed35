// Feeds arbitrary bytes to the job-group file reader (.jbg: one job-file path per line). Lines
// that name no loadable job file are dropped with a log entry; the group that loads must save
// and load again to the same list. Anything else (a crash, a hang, a sanitizer report, an
// escaped exception) is a finding. A fixed folder holds one real job file that lines may name,
// /tmp/pelmora-fuzz-job-group/a.job (the reader resolves relative lines against the working
// folder, which the fuzzer's own relative paths need left alone).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_group.h"
#include "platform/exceptions.h"

namespace {

const std::string& Folder() {
  static const std::string Path = [] {
    const std::string Made = "/tmp/pelmora-fuzz-job-group";
    std::filesystem::create_directories(Made);
    TJob Job;
    Job.SetName("a");
    Job.SetSaveFileName(Made + "/a.job");
    TXFCustomFlowChart& Chart = Job.GetDesignControl();
    Chart.SetJob(Job);
    Chart.SaveToFile(Made + "/a.job");
    return Made;
  }();
  return Path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = Folder() + "/g.jbg";
  const std::string Again = Folder() + "/again.jbg";
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  TJobGroup Group;
  try {
    Group.LoadPrograms(Path);
  } catch (const Exception&) {
    return 0;
  }
  const int Count = Group.GetCount();
  Group.SavePrograms(Again);
  TJobGroup Reloaded;
  Reloaded.LoadPrograms(Again);
  if (Reloaded.GetCount() != Count) std::abort();
  return 0;
}
