// File calls of the table engine.
#include "datalayer/dbase/dbf_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ascii_text.h"
#include "datalayer/data_error.h"

namespace {

// Builds the message from the action, the file name and the system's text for Error. It never
// returns, so a call can end a branch on its own.
[[noreturn]] void Failed(const std::string& Doing, const std::string& FileName, int Error) {
  throw EDatabaseError("Cannot " + Doing + " '" + FileName + "': " + std::strerror(Error));
}

}  // namespace

int OpenFileOrRaise(const std::string& FileName, int Flags, std::string_view What) {
  int Fd;
  // Retries while a signal interrupts open. O_CLOEXEC is added to every caller's Flags, so the
  // descriptor does not pass to programs started with exec.
  do Fd = ::open(FileName.c_str(), Flags | O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  // A directory gets its own message instead of the system's text for EISDIR.
  if (Fd < 0 && errno == EISDIR) throw EDatabaseError("'" + FileName + "' is not a file");
  if (Fd < 0) Failed("open the " + std::string(What), FileName, errno);
  struct stat St;
  // open accepts devices, pipes and directories opened read only, so fstat rejects anything that
  // is not a regular file. The descriptor is closed before raising, so the caller never receives
  // it.
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    throw EDatabaseError("'" + FileName + "' is not a file");
  }
  return Fd;
}

uint64_t FileSizeOf(int Fd, const std::string& FileName) {
  struct stat St;
  if (::fstat(Fd, &St) != 0) Failed("read the size of", FileName, errno);
  return static_cast<uint64_t>(St.st_size);
}

std::size_t ReadAt(int Fd, void* Buffer, std::size_t Size, uint64_t Offset,
                   const std::string& FileName) {
  auto* P = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Size) {
    // pread takes an absolute offset and leaves the file position alone. One call may return fewer
    // bytes than asked, so the loop continues from Done.
    const ssize_t N = ::pread(Fd, P + Done, Size - Done, static_cast<off_t>(Offset + Done));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Failed("read", FileName, errno);
    // Zero bytes means the file ended before Size bytes, so a return always equals Size.
    if (N == 0) throw EDatabaseError("'" + FileName + "' ended unexpectedly");
    Done += static_cast<std::size_t>(N);
  }
  return Done;
}

void WriteAt(int Fd, const void* Buffer, std::size_t Size, uint64_t Offset,
             const std::string& FileName) {
  const auto* P = static_cast<const char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Size) {
    // pwrite may also store only part of the buffer, so the loop resumes at Offset + Done.
    const ssize_t N = ::pwrite(Fd, P + Done, Size - Done, static_cast<off_t>(Offset + Done));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Failed("write", FileName, errno);
    Done += static_cast<std::size_t>(N);
  }
}

void SyncFile(int Fd, const std::string& FileName) {
  // An EINVAL from fdatasync, which it gives for a descriptor that cannot be synced, is not
  // treated as a failure.
  if (::fdatasync(Fd) != 0 && errno != EINVAL) Failed("flush", FileName, errno);
}

void WriteWholeFile(const std::string& FileName, std::string_view Bytes, bool Replace) {
  int Fd;
  do
    Fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (Replace ? O_TRUNC : O_EXCL),
                0666);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) Failed("create", FileName, errno);
  // If the write or the sync fails, the partly written file is closed and removed before the
  // exception goes on.
  try {
    WriteAt(Fd, Bytes.data(), Bytes.size(), 0, FileName);
    SyncFile(Fd, FileName);
  } catch (...) {
    ::close(Fd);
    ::unlink(FileName.c_str());
    throw;
  }
  ::close(Fd);
}

bool IsRegularFile(const std::string& FileName) {
  struct stat St;
  return ::stat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool EndsWithNoCase(std::string_view S, std::string_view Suffix) {
  return S.size() >= Suffix.size() && SameTextAscii(S.substr(S.size() - Suffix.size()), Suffix);
}

int OpenTableFile(const std::string& FileName, bool& ReadOnly) {
  ReadOnly = false;
  // This trial open only tests whether writing is allowed. On success it is closed and the file is
  // reopened through OpenFileOrRaise, so the regular-file check still applies.
  const int Fd = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC);
  if (Fd >= 0) {
    ::close(Fd);
    return OpenFileOrRaise(FileName, O_RDWR, "table");
  }
  // Only a permission error or a read-only file system falls back to reading. Any other error
  // repeats the read-write open so that OpenFileOrRaise raises it.
  if (errno != EACCES && errno != EROFS && errno != EPERM)
    return OpenFileOrRaise(FileName, O_RDWR, "table");  // raises with the reason
  ReadOnly = true;
  return OpenFileOrRaise(FileName, O_RDONLY, "table");
}
