// The file and system functions. Copies go through a temporary file in the target folder
// and a rename, so a target is either the old file or the whole new one; a file is never
// copied or moved onto itself; a document is opened with the desktop's open action without
// any shell reading the text.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "expression/functions/builtin_function.h"
#include "libutil/text.h"
#include "persistence/class_registry.h"
#include "platform/exceptions.h"

extern char** environ;

namespace {

constexpr std::size_t CopyBlockSize = 65536;
// WinExec's results keep the platform's meaning: above 32 is success, a small number is the
// reason of a failure (2: the file was not found).
constexpr int64_t ExecSucceeded = 33;
constexpr int64_t ExecFileNotFound = 2;

std::string SystemReason(int Error) {
  return std::system_category().message(Error) + ".";
}

std::string Quoted(std::string_view FileName) {
  return "\"" + std::string(FileName) + "\"";
}

[[noreturn]] void RaiseOpenError(std::string_view FileName, const std::string& Reason) {
  throw EFOpenError("Cannot open file " + Quoted(FileName) + ". " + Reason);
}

[[noreturn]] void RaiseCreateError(std::string_view FileName, const std::string& Reason) {
  throw EFCreateError("Cannot create file " + Quoted(FileName) + ". " + Reason);
}

// The part after the last "/", and the part up to and including it.
std::string_view NamePart(std::string_view Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
}

std::string_view FolderPart(std::string_view Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string_view::npos ? std::string_view() : Path.substr(0, Slash + 1);
}

class TFileHandle {
 public:
  explicit TFileHandle(int Fd = -1) : FFd(Fd) {}
  ~TFileHandle() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Get() const { return FFd; }
  void Reset(int Fd) {
    if (FFd >= 0) ::close(FFd);
    FFd = Fd;
  }
  // Closes now, reporting the error that a late write may only show here.
  int Close() {
    const int Fd = FFd;
    FFd = -1;
    return ::close(Fd);
  }

 private:
  int FFd;
};

struct TSourceFile {
  TFileHandle Handle;
  struct stat Stat {};
};

// Opens a regular file for reading: a folder, a device or a pipe could not be copied, or
// not to an end.
void OpenSource(const std::string& FileName, TSourceFile& Source) {
  int Fd;
  do {
    Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) RaiseOpenError(FileName, SystemReason(errno));
  Source.Handle.Reset(Fd);
  if (::fstat(Fd, &Source.Stat) != 0) RaiseOpenError(FileName, SystemReason(errno));
  if (S_ISDIR(Source.Stat.st_mode)) RaiseOpenError(FileName, SystemReason(EISDIR));
  if (!S_ISREG(Source.Stat.st_mode)) RaiseOpenError(FileName, "It is not a regular file.");
}

// Whether Path names the file that Stat describes (the same path, a link to it, another
// spelling of its folder).
bool IsSameFile(const struct stat& Stat, const std::string& Path) {
  struct stat Other {};
  return ::stat(Path.c_str(), &Other) == 0 && Other.st_dev == Stat.st_dev &&
         Other.st_ino == Stat.st_ino;
}

// A temporary file beside the target, removed again unless the copy is complete.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string_view Target) {
    std::string Folder(FolderPart(Target));
    FPath = Folder + ".pelmora-copy-XXXXXX";
    const int Fd = ::mkostemp(FPath.data(), O_CLOEXEC);
    if (Fd < 0) RaiseCreateError(Target, SystemReason(errno));
    FHandle.Reset(Fd);
  }
  ~TTemporaryFile() {
    if (!FKept) ::unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  TFileHandle& Handle() { return FHandle; }
  const std::string& Path() const { return FPath; }
  void Keep() { FKept = true; }

 private:
  std::string FPath;
  TFileHandle FHandle;
  bool FKept = false;
};

void WriteAll(int Fd, std::string_view Target, const char* Data, std::size_t Count) {
  while (Count > 0) {
    const ssize_t N = ::write(Fd, Data, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0)
      throw EFCreateError("Cannot write file " + Quoted(Target) + ". " +
                          SystemReason(N < 0 ? errno : EIO));
    Data += N;
    Count -= static_cast<std::size_t>(N);
  }
}

// Copies the open source into Target through a temporary file and a rename; the number of
// bytes copied.
int64_t CopyInto(TSourceFile& Source, const std::string& SourceName, const std::string& Target) {
  if (NamePart(Target).empty()) RaiseCreateError(Target, SystemReason(EISDIR));
  TTemporaryFile Temporary(Target);
  const int Out = Temporary.Handle().Get();
  std::vector<char> Buffer(CopyBlockSize);
  int64_t Copied = 0;
  for (;;) {
    const ssize_t N = ::read(Source.Handle.Get(), Buffer.data(), Buffer.size());
    if (N < 0 && errno == EINTR) continue;
    if (N < 0)
      throw EFOpenError("Cannot read file " + Quoted(SourceName) + ". " + SystemReason(errno));
    if (N == 0) break;
    WriteAll(Out, Target, Buffer.data(), static_cast<std::size_t>(N));
    Copied += N;
  }
  // The copy gets the source's permissions (mkostemp made it private to the owner). A file
  // system without permissions refuses this, and the copy is still whole.
  if (::fchmod(Out, Source.Stat.st_mode & 07777) != 0) {
  }
  // On disk before it takes the target's name, so that a crash leaves no empty target.
  if (::fsync(Out) != 0 && errno != EINVAL && errno != EROFS)
    throw EFCreateError("Cannot write file " + Quoted(Target) + ". " + SystemReason(errno));
  if (Temporary.Handle().Close() != 0)
    throw EFCreateError("Cannot write file " + Quoted(Target) + ". " + SystemReason(errno));
  if (::rename(Temporary.Path().c_str(), Target.c_str()) != 0)
    RaiseCreateError(Target, SystemReason(errno));
  Temporary.Keep();
  return Copied;
}

int64_t CopyFileSafely(const std::string& SourceName, const std::string& Target) {
  TSourceFile Source;
  OpenSource(SourceName, Source);
  if (IsSameFile(Source.Stat, Target))
    throw EFCreateError("Cannot copy file " + Quoted(SourceName) + " to " + Quoted(Target) +
                        ": it is the same file.");
  return CopyInto(Source, SourceName, Target);
}

int64_t MoveFileInto(const std::string& SourceName, std::string Folder) {
  // An empty folder would become "/": far more likely a missing value than the root.
  if (Folder.empty()) RaiseCreateError(NamePart(SourceName), "No target folder was given.");
  if (Folder.back() != '/') Folder += '/';
  const std::string Target = Folder + std::string(NamePart(SourceName));
  TSourceFile Source;
  OpenSource(SourceName, Source);
  // Copying a file onto itself and then deleting it would lose it.
  if (IsSameFile(Source.Stat, Target))
    throw EFCreateError("Cannot move file " + Quoted(SourceName) + " into " + Quoted(Folder) +
                        ": it is already there.");
  const int64_t Copied = CopyInto(Source, SourceName, Target);
  if (::unlink(SourceName.c_str()) != 0)
    throw EFCreateError("Cannot delete file " + Quoted(SourceName) + ". " + SystemReason(errno));
  return Copied;
}

// Waits for the child so that it leaves no zombie, without holding up the evaluation: the
// program opened may run for hours.
void ReapLater(pid_t Pid) {
  const auto Wait = [Pid] {
    int Status = 0;
    while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
  };
  try {
    std::thread(Wait).detach();
  } catch (const std::system_error&) {
    Wait();  // no thread to spare: wait here rather than leave a zombie
  }
}

// Hands Target to "xdg-open" as its one argument; no shell reads it, so blanks, quotes and
// ";" are part of the name.
int64_t OpenWithDesktop(const std::string& Target) {
  if (Target.empty() || Target.find('\0') != std::string::npos) return ExecFileNotFound;
  std::string Program = "xdg-open";
  std::string Argument = Target;
  char* Argv[] = {Program.data(), Argument.data(), nullptr};
  pid_t Pid = 0;
  if (::posix_spawnp(&Pid, Program.c_str(), nullptr, nullptr, Argv, environ) != 0)
    return ExecFileNotFound;
  ReapLater(Pid);
  return ExecSucceeded;
}

// ---- computations, in table order ----------------------------------------------------------

void CalcWinExec(TBuiltinFunction& F) {
  F.PutInteger(OpenWithDesktop(TrimRight(F.Arg(0)->GetString())));
}

void CalcFileName(TBuiltinFunction& F) {
  const std::string Path = TrimRight(F.Arg(0)->GetString());
  F.PutString(NamePart(Path));
}

void CalcFilePath(TBuiltinFunction& F) {
  const std::string Path = TrimRight(F.Arg(0)->GetString());
  F.PutString(FolderPart(Path));
}

void CalcMoveFile(TBuiltinFunction& F) {
  F.PutInteger(MoveFileInto(F.Arg(0)->GetString(), F.Arg(1)->GetString()));
}

void CalcCopyFile(TBuiltinFunction& F) {
  F.PutInteger(CopyFileSafely(F.Arg(0)->GetString(), F.Arg(1)->GetString()));
}

// Registration order. What acts on the world is marked, so that checking a text never runs
// it; FileName and FilePath only read their argument.
constexpr TFunctionDef FileFunctions[] = {
    {"WinExec", 1, 0, "A", rrInteger, ffSideEffects, CalcWinExec},
    {"FileName", 1, 0, "A", rrString, ffNone, CalcFileName},
    {"FilePath", 1, 0, "A", rrString, ffNone, CalcFilePath},
    {"MoveFile", 2, 0, "A", rrInteger, ffSideEffects, CalcMoveFile},
    {"CopyFile", 2, 0, "A", rrInteger, ffSideEffects, CalcCopyFile},
};
static_assert(std::size(FileFunctions) == 5);

void RegisterFileClasses() {
  RegisterFunctionTableClasses<FileFunctions>();
}

void UnregisterFileClasses() {
  UnregisterFunctionTableClasses<FileFunctions>();
}

const TLibraryClasses FileClasses(RegisterFileClasses, UnregisterFileClasses);

}  // namespace

void RegisterFileFunctions(TFunctionList& Functions) {
  AddFunctionTable<FileFunctions>(Functions);
}
