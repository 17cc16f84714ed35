// The log table's template, file name and file.
#include "engine/environment/log_table.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "datalayer/memory_table.h"
#include "platform/exceptions.h"
#include "platform/file_replace.h"
#include "platform/stream.h"

// Generated from log.xml by pelmora_embed_resource.
std::string_view EngineLogTemplate();

namespace {

// Reads the column's declared field type, not its data. Column must be below FieldDefs().Count(),
// which IsLogTableLayout checks before any call.
bool HasKind(const TMemoryTable& Table, int Column, TValueKind Kind) {
  return ValueKindOfFieldType(Table.FieldDefs()[Column].DataType) == Kind;
}

// A null Error drops the reason, so a caller that passes none gets only the false return.
void SetReason(std::string* Error, const std::string& Reason) {
  if (Error) *Error = Reason;
}

// Called only inside LoadLogTable's try block, so an Exception from ReplaceFile becomes a false
// return carrying its text.
void CopyTemplateTo(const std::string& FileName) {
  ReplaceFile(FileName, LogTableTemplate());
}

}  // namespace

std::string_view LogTableTemplate() {
  return EngineLogTemplate();
}

std::string LogFileNameOfJob(std::string_view JobFileName) {
  std::filesystem::path Job(JobFileName);
  // A path ending in a separator has no file name, and "." or ".." name folders, so no log name
  // can be built from them.
  if (!Job.has_filename() || Job.filename() == "." || Job.filename() == "..")
    throw EFCreateError("Job file \"" + std::string(JobFileName) +
                        "\" has no file name to name its log file after");
  std::filesystem::path Log = Job;
  // For "jobs/a.job" and for "jobs/a" alike, the log becomes "jobs/a.xml".
  Log.replace_extension(".xml");
  if (Log == Job)
    throw EFCreateError("The log file of job file \"" + std::string(JobFileName) +
                        "\" would be the job file itself; give the job file another extension");
  return Log.string();
}

void CreateLogTable(TMemoryTable& Table) {
  const std::string_view Bytes = LogTableTemplate();
  TMemoryStream Stream(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  Table.LoadFromStream(Stream, "the log table template");
}

bool IsLogTableLayout(const TMemoryTable& Table) {
  // LogEventColumn is the highest of the four indexes, so a count above it means indexes 0 to 3
  // all exist.
  if (Table.FieldDefs().Count() <= LogEventColumn) return false;
  return HasKind(Table, LogDateColumn, vkDateTime) && HasKind(Table, LogTimeColumn, vkDateTime) &&
         HasKind(Table, LogTypeColumn, vkInteger) && HasKind(Table, LogEventColumn, vkText);
}

bool LoadLogTable(TMemoryTable& Table, const std::string& LogFileName, std::string* Error) {
  try {
    std::error_code Ignored;
    // The error_code overload does not throw. Only a definite not_found creates the file, so an
    // existing entry of any kind, including a dangling link, is never replaced by the template.
    if (std::filesystem::symlink_status(LogFileName, Ignored).type() ==
        std::filesystem::file_type::not_found)
      CopyTemplateTo(LogFileName);
    Table.LoadFromFile(LogFileName);
    if (IsLogTableLayout(Table)) return true;
    SetReason(Error, "Cannot load table from \"" + LogFileName + "\": it is no log table");
  } catch (const Exception& E) {
    SetReason(Error, E.what());
  }
  // Reached after every failure, so Table always ends up open with the log layout.
  CreateLogTable(Table);
  return false;
}

bool SaveLogTable(TMemoryTable& Table, const std::string& LogFileName, std::string* Error) {
  try {
    Table.SaveToFile(LogFileName);
    return true;
  } catch (const Exception& E) {
    SetReason(Error, E.what());
    return false;
  }
}
