// The job-group file (.jbg): loading the listed job files into the group, saving the list,
// and the free names for a pasted job.

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/environment/environment.h"
#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_group.h"
#include "platform/exceptions.h"
#include "platform/file_replace.h"
#include "platform/stream.h"
#include "platform/string_list.h"

namespace {

// The job stored in FileName, named after the file; null with the reason when the file is
// missing or does not load.
std::unique_ptr<TJob> LoadJobFile(const std::string& FileName, std::string& Reason) {
  std::error_code Error;
  const auto Status = std::filesystem::status(FileName, Error);
  if (!std::filesystem::exists(Status)) {
    Reason = "the file does not exist";
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(Status)) {
    Reason = "not a regular file";
    return nullptr;
  }
  auto Job = std::make_unique<TJob>();
  try {
    TXFCustomFlowChart& Chart = Job->GetDesignControl();
    Chart.LoadFromFile(FileName);
    if (!Chart.GetLoaded()) {
      Reason = Chart.GetLoadError().empty() ? "the file did not load" : Chart.GetLoadError();
      return nullptr;
    }
    Job->SetSaveFileName(FileName);
    Job->LoadFromFlChart();
    // The job lives where its file is, whatever folder it was saved in before.
    Job->SetSaveFileName(FileName);
    const std::string Base = std::filesystem::path(FileName).filename().string();
    const std::string Name = Base.substr(0, Base.size() > 4 ? Base.size() - 4 : 0);
    if (Job->GetName() != Name) Job->SetName(Name);
  } catch (const std::exception& E) {
    Reason = E.what();
    return nullptr;
  }
  return Job;
}

}  // namespace

void TJobGroup::LoadPrograms(const std::string& FileName) {
  std::error_code Error;
  if (std::filesystem::exists(FileName, Error)) FProgramFileInfo->LoadFromFile(FileName);
  Clear();
  TStringList& Lines = *FProgramFileInfo;
  for (int I = 0; I < Lines.GetCount();) {
    const std::string Line = Lines.GetString(I);
    std::string Reason;
    std::unique_ptr<TJob> Job = LoadJobFile(Line, Reason);
    if (!Job) {
      AddLog("Job file \"" + Line + "\" left out of the job group: " + Reason);
      Lines.Delete(I);
      continue;
    }
    AddJob(std::move(Job));
    ++I;
  }
}

void TJobGroup::LoadPrograms() {
  LoadPrograms(GlobalEnv().GetDefaultJobGroupFile());
}

void TJobGroup::SavePrograms(const std::string& FileName) const {
  ReplaceFile(FileName, [this](TStream& Stream) { FProgramFileInfo->SaveToStream(Stream); });
}

void TJobGroup::SavePrograms() const {
  SavePrograms(GlobalEnv().GetDefaultJobGroupFile());
}

std::string TJobGroup::GetNewJobName(const TJob& Job) const {
  const std::string Folder = FileFolderOf(Job.GetSaveFileName());
  for (long I = 1; I <= 999999999; ++I) {
    const std::string Candidate = Job.GetName() + std::to_string(I);
    if (IndexOf(Candidate) >= 0) continue;
    std::error_code Error;
    if (std::filesystem::exists(Folder + Candidate + ".job", Error)) continue;
    return Candidate;
  }
  return std::string();
}
