// TOfficeDocument: an intermediate file converted by LibreOffice headless.
#include "engine/exports/office_document.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/exceptions.h"

// The current environment, handed to the office program as it is by posix_spawn.
extern char** environ;

namespace {

// A conversion that takes longer is taken for a hung office program.
constexpr auto kConversionTimeout = std::chrono::minutes(10);

// A file URL of an absolute path, every byte outside the unreserved set percent-encoded.
std::string FileUrl(const std::string& Path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string Url = "file://";
  for (const unsigned char C : Path) {
    if (std::isalnum(C) || C == '/' || C == '-' || C == '_' || C == '.' || C == '~') {
      Url += static_cast<char>(C);
    } else {
      Url += '%';
      Url += kHex[C >> 4];
      Url += kHex[C & 15];
    }
  }
  return Url;
}

std::string FolderOf(const std::string& FileName) {
  const std::size_t Slash = FileName.rfind('/');
  // A name without a slash lies in ".", and "/doc.xls" gives an empty folder, so its work folder
  // becomes "/.doc.xls.XXXXXX".
  return Slash == std::string::npos ? std::string(".") : FileName.substr(0, Slash);
}

std::string LowerExtension(const std::string& FileName) {
  // The extension keeps its dot and is lower-cased: "Report.XLSX" gives ".xlsx", and a name with
  // no extension gives "".
  const std::string Ext = std::filesystem::path(FileName).extension().string();
  std::string Lower;
  for (const char C : Ext) Lower += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Lower;
}

}  // namespace

std::string FindOfficeProgram() {
  // A set variable wins outright: when it names nothing executable the result is empty and PATH is
  // not searched.
  if (const char* Set = std::getenv("PELMORA_SOFFICE"); Set && *Set)
    return ::access(Set, X_OK) == 0 ? std::string(Set) : std::string();
  const char* Path = std::getenv("PATH");
  // With PATH unset, /usr/bin and /bin are searched; empty PATH entries are skipped rather than
  // taken as the current folder.
  std::istringstream Folders(Path ? Path : "/usr/bin:/bin");
  for (std::string Folder; std::getline(Folders, Folder, ':');) {
    if (Folder.empty()) continue;
    const std::string Candidate = Folder + "/soffice";
    if (::access(Candidate.c_str(), X_OK) == 0) return Candidate;
  }
  return {};
}

void RunOfficeConversion(const std::string& Program, const std::string& Input,
                         const std::string& Filter, const std::string& InFilter,
                         const std::string& OutDir, const std::string& ProfileDir) {
  // The profile under ProfileDir keeps this run apart from the user's own LibreOffice settings.
  std::vector<std::string> Args = {Program, "-env:UserInstallation=" + FileUrl(ProfileDir),
                                   "--headless", "--norestore", "--nologo", "--nolockcheck"};
  if (!InFilter.empty()) Args.push_back("--infilter=" + InFilter);
  Args.insert(Args.end(), {"--convert-to", Filter, "--outdir", OutDir, Input});
  std::vector<char*> Argv;
  // Argv points into the strings of Args, so Args must stay unchanged until posix_spawn has run.
  for (std::string& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  const std::string Log = OutDir + "/office.log";
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // Input comes from /dev/null and both output and errors go to office.log, whose text is reported
  // on failure; the open must come before the dup2 that copies it to stderr.
  posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, Log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t Pid = 0;
  const int Error = ::posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0)
    throw EWriteError("Cannot start LibreOffice (" + Program + "): " + std::strerror(Error));
  // The child is polled every 50 ms rather than waited on, so the deadline can be checked between
  // polls.
  const auto Deadline = std::chrono::steady_clock::now() + kConversionTimeout;
  int Status = 0;
  for (;;) {
    const pid_t Done = ::waitpid(Pid, &Status, WNOHANG);
    if (Done == Pid) break;
    // A wait interrupted by a signal is retried; any other failure ends the conversion.
    if (Done < 0 && errno != EINTR) throw EWriteError("Lost the LibreOffice process");
    // Past the deadline the child is killed and reaped before the error, so no zombie process is
    // left.
    if (std::chrono::steady_clock::now() > Deadline) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &Status, 0);
      throw EWriteError("LibreOffice did not finish the conversion of \"" + Input + "\" in time");
    }
    ::poll(nullptr, 0, 50);
  }
  // A child ended by a signal counts as a failure too.
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    std::ifstream In(Log);
    std::ostringstream Said;
    Said << In.rdbuf();
    throw EWriteError("LibreOffice could not convert \"" + Input + "\": " + Said.str());
  }
}

// Owner is held by reference and must outlive this object; Inner is owned.
TOfficeDocument::TOfficeDocument(const TSMECustomBaseComponent& Owner,
                                 std::unique_ptr<TSMECustomBaseComponent> Inner,
                                 std::string InnerExtension, std::string Filter,
                                 std::string InFilter, std::string Packages)
    : FOwner(Owner),
      FInner(std::move(Inner)),
      FInnerExtension(std::move(InnerExtension)),
      FFilter(std::move(Filter)),
      FInFilter(std::move(InFilter)),
      FPackages(std::move(Packages)) {}

TOfficeDocument::~TOfficeDocument() {
  // Destruction cleans up as Abort does, so an unfinished document leaves no work folder.
  Abort();
}

void TOfficeDocument::Begin(const std::vector<std::string>& MappedNames) {
  // The program is looked up first, so a missing LibreOffice fails before any folder is made.
  FProgram = FindOfficeProgram();
  if (FProgram.empty())
    throw EAbstractError("LibreOffice is not installed: install the packages " + FPackages +
                         " to write this document");
  const std::string& Target = FOwner.GetFileName();
  if (Target.empty()) throw EFCreateError("The export target has no file name");
  const std::string Base = std::filesystem::path(Target).filename().string();
  std::string Template = FolderOf(Target) + "/." + Base + ".XXXXXX";
  // mkdtemp replaces the XXXXXX and creates the folder with owner-only access; being beside the
  // target keeps the final rename on one file system.
  if (!::mkdtemp(Template.data()))
    throw EFCreateError("Cannot create a work folder beside \"" + Target + "\": " +
                        std::strerror(errno));
  // Set as soon as the folder exists, so Abort removes it even when the inner export then fails to
  // start.
  FWorkFolder = Template;
  FInner->Assign(FOwner);
  // Set after Assign, so whatever Assign copied, the intermediate file gets RowsPerFile 0.
  FInner->SetRowsPerFile(0);
  FInner->SetFileName(FWorkFolder + "/document" + FInnerExtension);
  FInner->BeginExport(MappedNames);
}

void TOfficeDocument::WriteRow(const std::vector<const TFieldValue*>& Values) {
  FInner->WriteExportRow(Values);
}

void TOfficeDocument::End() {
  FInner->EndExport();
  const std::string Input = FInner->GetFileName();
  if (!std::filesystem::exists(Input)) {
    RemoveWorkFolder();
    return;  // ExportIfEmpty off and no rows: no document
  }
  RunOfficeConversion(FProgram, Input, FFilter, FInFilter, FWorkFolder, FWorkFolder + "/profile");
  // The part before ':' is the extension: "xls:MS Excel 97" gives "xls", and "ods", having no
  // colon, stays whole.
  const std::string Extension = FFilter.substr(0, FFilter.find(':'));
  // The output is expected under the input's name, "document", with the filter's extension.
  const std::string Output = FWorkFolder + "/document." + Extension;
  if (!std::filesystem::exists(Output))
    throw EWriteError("LibreOffice wrote no document for \"" + FOwner.GetFileName() + "\"");
  {
    // The document is flushed to disk before it takes the target's name; a failed open is ignored
    // here.
    const int Fd = ::open(Output.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) {
      ::fsync(Fd);
      ::close(Fd);
    }
  }
  // rename replaces an existing target in one step; if it fails, the work folder stays until Abort
  // or the destructor.
  if (::rename(Output.c_str(), FOwner.GetFileName().c_str()) != 0)
    throw EWriteError("Cannot write file \"" + FOwner.GetFileName() + "\". " + std::strerror(errno));
  RemoveWorkFolder();
}

void TOfficeDocument::Abort() {
  if (FInner) FInner->AbortExport();
  RemoveWorkFolder();
}

void TOfficeDocument::RemoveWorkFolder() {
  // Empty before Begin and after a removal, so a second call does nothing.
  if (FWorkFolder.empty()) return;
  std::error_code Ignored;
  // Removal errors are ignored.
  std::filesystem::remove_all(FWorkFolder, Ignored);
  FWorkFolder.clear();
}

// The office filter of a target file name by its extension.
std::string OfficeFilterFor(const std::string& FileName, bool Spreadsheet) {
  // Examples: "a.XLSX" as a workbook gives the xlsx filter, "a.csv" as a workbook gives "xls:MS
  // Excel 97", and "a.txt" as a document gives "doc:MS Word 97".
  const std::string Ext = LowerExtension(FileName);
  if (Spreadsheet) {
    if (Ext == ".xlsx") return "xlsx:Calc MS Excel 2007 XML";
    if (Ext == ".ods") return "ods";
    return "xls:MS Excel 97";
  }
  if (Ext == ".docx") return "docx:MS Word 2007 XML";
  if (Ext == ".odt") return "odt";
  if (Ext == ".rtf") return "rtf:Rich Text Format";
  return "doc:MS Word 97";
}
