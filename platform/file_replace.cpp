// Replacing a file whole: a temporary beside it, flushed, renamed over it, the folder flushed.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace {

constexpr std::size_t kMaxIoChunk = std::size_t{1} << 30;

[[noreturn]] void Fail(const char* What, const std::string& FileName, int Error) {
  throw EWriteError(std::string(What) + " file \"" + FileName + "\". " +
                    std::system_category().message(Error));
}

// The temporary file being written; errors name the file it will replace.
class TTemporaryStream : public TStream {
 public:
  TTemporaryStream(int Handle, const std::string& Target) : FHandle(Handle), FTarget(Target) {}

  std::size_t Read(void* Buffer, std::size_t Count) override {
    auto* P = static_cast<char*>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
      const ssize_t N = ::read(FHandle, P + Done, std::min(Count - Done, kMaxIoChunk));
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) Fail("Cannot read", FTarget, errno);
      if (N == 0) break;
      Done += static_cast<std::size_t>(N);
    }
    return Done;
  }
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    const auto* P = static_cast<const char*>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
      const ssize_t N = ::write(FHandle, P + Done, std::min(Count - Done, kMaxIoChunk));
      if (N < 0 && errno == EINTR) continue;
      // A write that takes nothing is a full disk by another name.
      if (N <= 0) Fail("Cannot write", FTarget, N < 0 ? errno : ENOSPC);
      Done += static_cast<std::size_t>(N);
    }
    return Done;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t At = ::lseek(FHandle, Offset, Whence);
    if (At < 0) Fail("Cannot write", FTarget, errno);
    return At;
  }
  void SetSize(int64_t NewSize) override {
    if (::ftruncate(FHandle, NewSize) != 0) Fail("Cannot write", FTarget, errno);
  }

 private:
  int FHandle;
  const std::string& FTarget;
};

// The file a name stands for: a symbolic link is followed, so that the file it names is
// replaced rather than the link by a plain file.
std::string ResolvedTarget(const std::string& FileName) {
  struct stat St {};
  if (::lstat(FileName.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return FileName;
  char* Real = ::realpath(FileName.c_str(), nullptr);
  if (!Real) return FileName;  // a dangling link: the rename then replaces the link itself
  std::string Result = Real;
  std::free(Real);
  return Result;
}

std::string FolderOf(const std::string& FileName) {
  const std::size_t Slash = FileName.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : FileName.substr(0, Slash);
}

}  // namespace

void ReplaceFile(const std::string& FileName, const std::function<void(TStream&)>& Write) {
  const std::string Target = ResolvedTarget(FileName);
  struct stat Old {};
  const bool Exists = ::stat(Target.c_str(), &Old) == 0;
  if (Exists && !S_ISREG(Old.st_mode) && !S_ISDIR(Old.st_mode)) {
    TFileStream Stream(Target, fmCreate);
    Write(Stream);
    return;
  }

  static std::atomic<unsigned> Counter{0};
  std::string Temp;
  int Handle = -1;
  for (int Attempt = 0; Handle < 0; ++Attempt) {
    Temp = Target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++);
    Handle = ::open(Temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Handle < 0 && errno != EINTR && (errno != EEXIST || Attempt > 100))
      throw EFCreateError("Cannot create file \"" + FileName + "\". " +
                          std::system_category().message(errno));
  }
  try {
    TTemporaryStream Stream(Handle, FileName);
    Write(Stream);
    // The mode the old file had; a new one gets the default (0666 less the umask).
    if (Exists && ::fchmod(Handle, Old.st_mode & 07777) != 0) Fail("Cannot write", FileName, errno);
    if (::fsync(Handle) != 0) Fail("Cannot write", FileName, errno);
    const int Closed = ::close(Handle);
    Handle = -1;
    if (Closed != 0) Fail("Cannot write", FileName, errno);
    if (::rename(Temp.c_str(), Target.c_str()) != 0) Fail("Cannot replace", FileName, errno);
  } catch (...) {
    if (Handle >= 0) ::close(Handle);
    ::unlink(Temp.c_str());
    throw;
  }
  // The rename reaches the disk with the folder. Best effort: the file is replaced already,
  // and a folder that cannot be flushed (some file systems refuse) only means a crash may
  // bring the old version back, which is still a whole file.
  const int Folder = ::open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Folder >= 0) {
    ::fsync(Folder);
    ::close(Folder);
  }
}

void ReplaceFile(const std::string& FileName, std::string_view Data) {
  ReplaceFile(FileName, [Data](TStream& Stream) { Stream.WriteBuffer(Data.data(), Data.size()); });
}
