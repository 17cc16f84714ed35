// What the commands of pelmora-run share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/commands.h"
#include "platform/exceptions.h"

namespace {

// Closes a descriptor on every path out of a scope.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  // Closes now, so that a failing close is seen.
  bool Close() {
    const int Result = ::close(FFd);
    FFd = -1;
    return Result == 0;
  }

 private:
  int FFd;
};

}  // namespace

std::string SystemError(const char* What) {
  return std::string(What) + ": " + std::strerror(errno);
}

std::string ReadWholeFile(const std::string& FileName) {
  TFileDescriptor File(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (File.Get() < 0) throw EFOpenError(SystemError("cannot open the file"));
  std::string Data;
  char Buffer[65536];
  while (true) {
    const ssize_t Count = ::read(File.Get(), Buffer, sizeof Buffer);
    if (Count < 0) {
      if (errno == EINTR) continue;
      throw EReadError(SystemError("cannot read the file"));
    }
    if (Count == 0) break;
    Data.append(Buffer, static_cast<std::size_t>(Count));
  }
  return Data;
}

// Writes through a temporary file beside the target and a rename, so that a failure never
// leaves a half-written file under the target's name.
void WriteFileReplacing(const std::string& FileName, const std::vector<uint8_t>& Data) {
  std::string TempName = FileName + ".XXXXXX";
  TFileDescriptor File(::mkstemp(TempName.data()));
  if (File.Get() < 0) throw EFCreateError(SystemError("cannot create a file in its folder"));
  try {
    const uint8_t* Next = Data.data();
    std::size_t Left = Data.size();
    while (Left > 0) {
      const ssize_t Count = ::write(File.Get(), Next, Left);
      if (Count < 0) {
        if (errno == EINTR) continue;
        throw EWriteError(SystemError("cannot write the file"));
      }
      Next += Count;
      Left -= static_cast<std::size_t>(Count);
    }
    // mkstemp creates the file private; give it the mode an ordinary new file would get.
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    if (::fchmod(File.Get(), 0666 & ~Mask) != 0 || ::fsync(File.Get()) != 0 || !File.Close())
      throw EWriteError(SystemError("cannot write the file"));
    if (::rename(TempName.c_str(), FileName.c_str()) != 0)
      throw EWriteError(SystemError("cannot replace the file"));
  } catch (...) {
    ::unlink(TempName.c_str());
    throw;
  }
}

int PrintText(const std::string& Text) {
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size() || std::fflush(stdout) != 0)
    return ReportError("standard output", SystemError("cannot write"));
  return 0;
}

int ReportError(const std::string& FileName, const std::string& Message) {
  std::fprintf(stderr, "pelmora-run: %s: %s\n", FileName.c_str(), Message.c_str());
  return 1;
}
