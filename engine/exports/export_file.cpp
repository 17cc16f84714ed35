// TExportFile: a temporary file renamed into place when complete.
#include "engine/exports/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "libutil/code_page.h"
#include "libutil/text.h"
#include "platform/exceptions.h"

namespace {

// Bytes gathered before they go to the file.
constexpr std::size_t kFlushAt = 256 * 1024;

std::string ErrorText(int Error) {
  return std::system_category().message(Error);
}

// The process's file-creation mask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask() {
  // The mask comes from the kernel's status text, whose "Umask:" line holds an octal value such as
  // 0022; it is parsed in base 8 after the six-character prefix, and stoul skips the tab before
  // the digits. Without that line, 022 is assumed.
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(Line.substr(6), nullptr, 8));
  return 022;
}

}  // namespace

bool IsUtf8CodePage(std::string_view CodePage) {
  const std::string Name = UpperCaseAscii(std::string(CodePage));
  // Case is ignored, so "utf-8" matches as well; for these names no converter is made and the
  // bytes go out unchanged.
  return Name.empty() || Name == "UTF-8" || Name == "UTF8" || Name == "65001";
}

TExportFile::TExportFile(std::string FileName, std::string_view CodePage)
    : FFileName(std::move(FileName)) {
  // EndUnit and Commit test FConverter to choose between converting and plain copying.
  if (!IsUtf8CodePage(CodePage))
    FConverter = std::make_unique<TCodePageConverter>(CodePage, cdFromUtf8);
  const std::size_t Slash = FFileName.rfind('/');
  const std::string Folder = Slash == std::string::npos ? std::string() : FFileName.substr(0, Slash + 1);
  const std::string Base = Slash == std::string::npos ? FFileName : FFileName.substr(Slash + 1);
  if (Base.empty()) throw EFCreateError("Cannot create file \"" + FFileName + "\". No file name");
  std::vector<char> Template;
  // The temporary name sits in the target's own folder, so the rename in Commit stays on one file
  // system; "out/data.csv" gives "out/.data.csv.XXXXXX", and mkostemp overwrites the six X's
  // inside the writable buffer.
  const std::string Pattern = Folder + "." + Base + ".XXXXXX";
  Template.assign(Pattern.begin(), Pattern.end());
  Template.push_back('\0');
  FFd = ::mkostemp(Template.data(), O_CLOEXEC);
  if (FFd < 0)
    throw EFCreateError("Cannot create file \"" + FFileName + "\". " + ErrorText(errno));
  FTempName = Template.data();
  // The finished file gets the mode a plain create would give it, or the mode of the file
  // it replaces.
  struct stat Old;
  // Only the permission bits (07777) of an existing target are kept; with no target, 0666 minus
  // the mask applies, e.g. 0644 under 022.
  const mode_t Mode = ::stat(FFileName.c_str(), &Old) == 0 ? (Old.st_mode & 07777)
                                                             : (0666 & ~CurrentUmask());
  (void)::fchmod(FFd, Mode);
}

TExportFile::~TExportFile() {
  // An object that never committed, including one whose Commit threw, removes its temporary file
  // here.
  if (!FCommitted) Abandon();
}

void TExportFile::EndUnit() {
  if (FPending.empty()) return;
  if (FConverter) {
    // Before marks where this unit's converted bytes begin, so a failed conversion cuts FOut back
    // to it and earlier units stay intact.
    const std::size_t Before = FOut.size();
    try {
      FConverter->Convert(FPending, FOut);
    } catch (...) {
      FOut.resize(Before);
      // The converter is reset before the rethrow, so the next unit starts from a fresh state.
      FConverter->Reset();
      FPending.clear();
      throw;
    }
  } else {
    FOut.append(FPending);
  }
  FPending.clear();
  // Converted bytes collect until 256 KiB and go out in one batch; Commit writes whatever is below
  // that.
  if (FOut.size() >= kFlushAt) Flush();
}

void TExportFile::Flush() {
  std::size_t Done = 0;
  while (Done < FOut.size()) {
    // write may take only part of the range, so Done advances by N and the loop goes on; EINTR
    // retries the same range.
    const ssize_t N = ::write(FFd, FOut.data() + Done, FOut.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      const int Error = errno;
      FOut.clear();
      throw EWriteError("Cannot write file \"" + FFileName + "\". " + ErrorText(Error));
    }
    Done += static_cast<std::size_t>(N);
  }
  FOut.clear();
}

void TExportFile::Commit() {
  if (FCommitted) return;
  if (FFd < 0) throw EWriteError("Cannot write file \"" + FFileName + "\". The file is closed");
  EndUnit();
  // The pending unit is ended first, then Finish appends any closing bytes the converter holds,
  // and only then does the last Flush run.
  if (FConverter) FConverter->Finish(FOut);
  Flush();
  // The data is synced before the rename, so the target name never points at bytes that are not
  // yet on disk.
  if (::fsync(FFd) != 0)
    throw EWriteError("Cannot write file \"" + FFileName + "\". " + ErrorText(errno));
  const int Fd = FFd;
  // FFd is cleared before close, so after a failed close Abandon does not close the descriptor
  // again; the temporary file is still unlinked because FCommitted stays false.
  FFd = -1;
  if (::close(Fd) != 0)
    throw EWriteError("Cannot write file \"" + FFileName + "\". " + ErrorText(errno));
  if (::rename(FTempName.c_str(), FFileName.c_str()) != 0)
    throw EWriteError("Cannot write file \"" + FFileName + "\". " + ErrorText(errno));
  // This is set only after the rename succeeds; until then the destructor deletes the temporary
  // file.
  FCommitted = true;
}

void TExportFile::Abandon() {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  // After a commit the temporary name already belongs to the target, so unlink is skipped.
  if (!FTempName.empty() && !FCommitted) ::unlink(FTempName.c_str());
  FPending.clear();
  FOut.clear();
}
