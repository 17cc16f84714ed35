// What the commands of pelmora-run share.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/commands.h"
#include "platform/exceptions.h"
#include "platform/file_replace.h"

namespace {

// Closes a descriptor on every path out of a scope.
class TFileDescriptor {
 public:
  // Takes ownership of Fd; a negative value, as a failed open returns, is held but never closed.
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

// Reads errno, so it must be called straight after the failing call, before anything else can
// change it.
std::string SystemError(const char* What) {
  return std::string(What) + ": " + std::strerror(errno);
}

std::string ReadWholeFile(const std::string& FileName) {
  // O_CLOEXEC keeps the descriptor from passing to programs started through exec.
  TFileDescriptor File(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (File.Get() < 0) throw EFOpenError(SystemError("cannot open the file"));
  std::string Data;
  char Buffer[65536];
  while (true) {
    const ssize_t Count = ::read(File.Get(), Buffer, sizeof Buffer);
    if (Count < 0) {
      // A read cut short by a signal is retried; a count of 0 is end of file.
      if (errno == EINTR) continue;
      throw EReadError(SystemError("cannot read the file"));
    }
    if (Count == 0) break;
    Data.append(Buffer, static_cast<std::size_t>(Count));
  }
  return Data;
}

void WriteFileReplacing(const std::string& FileName, const std::vector<uint8_t>& Data) {
  ReplaceFile(FileName, std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
}

int PrintText(const std::string& Text) {
  // A short write or a failed flush both end in ReportError, whose result is 1.
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size() || std::fflush(stdout) != 0)
    return ReportError("standard output", SystemError("cannot write"));
  return 0;
}

int ReportError(const std::string& FileName, const std::string& Message) {
  // Always returns 1, so callers can return its result as the exit status.
  std::fprintf(stderr, "pelmora-run: %s: %s\n", FileName.c_str(), Message.c_str());
  return 1;
}
