// The headless runner.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/environment/language.h"
#include "expression/context.h"
#include "libutil/float_format.h"
#include "pelmora_version.h"
#include "persistence/stream_text.h"
#include "platform/exceptions.h"

namespace {

void PrintUsage(std::FILE* Out) {
  std::fputs(
      "Usage: pelmora-run [--language LANGUAGE] COMMAND [ARGUMENTS]\n"
      "  --language en|zh-CN|zh-TW  the language of the messages; by default the one the\n"
      "                             locale asks for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)\n"
      "  --version                  print the version\n"
      "  --help                     print this help\n"
      "  to-text FILE               print an object stream file as text\n"
      "  to-binary TEXT-FILE OUT-FILE\n"
      "                             write the object stream that a text file describes\n"
      "  eval TEXT [--var NAME=VALUE ...]\n"
      "                             evaluate an expression and print its type and value;\n"
      "                             a VALUE is an integer, else a real number, else a text\n",
      Out);
}

std::string SystemError(const char* What) {
  return std::string(What) + ": " + std::strerror(errno);
}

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

int ReportError(const std::string& FileName, const std::string& Message) {
  std::fprintf(stderr, "pelmora-run: %s: %s\n", FileName.c_str(), Message.c_str());
  return 1;
}

int ToText(const std::string& FileName) {
  std::string Text;
  try {
    Text = ObjectStreamToText(ReadWholeFile(FileName));
  } catch (const std::exception& Error) {
    return ReportError(FileName, Error.what());
  }
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size() || std::fflush(stdout) != 0)
    return ReportError("standard output", SystemError("cannot write"));
  return 0;
}

int ToBinary(const std::string& TextFileName, const std::string& OutFileName) {
  std::vector<uint8_t> Bytes;
  try {
    Bytes = TextToObjectStream(ReadWholeFile(TextFileName));
  } catch (const std::exception& Error) {
    return ReportError(TextFileName, Error.what());
  }
  try {
    WriteFileReplacing(OutFileName, Bytes);
  } catch (const std::exception& Error) {
    return ReportError(OutFileName, Error.what());
  }
  return 0;
}

const char* ExpTypeName(TExpDataType Type) {
  switch (Type) {
    case etInteger:
      return "Integer";
    case etReal:
      return "Real";
    case etBoolean:
      return "Boolean";
    case etChar:
      return "Char";
    case etString:
      return "String";
    case etDateTime:
      return "DateTime";
    case etAny:
      return "Any";
  }
  return "Any";
}

// The value of a --var: an integer when it reads as one, else a real when it reads as a
// number (with a point, whatever the locale), else a text.
std::unique_ptr<TExpression> VarValue(std::string_view Text) {
  int64_t Integer = 0;
  if (TryStrToInt64(Text, Integer)) return CreateIntExp(Integer);
  long double Real = 0;
  if (TryStrToFloat(Text, Real, TFormatSettings{})) {
    auto Exp = std::make_unique<TExpression>();
    Exp->SetDataType(etReal);
    Exp->PutReal(Real);
    return Exp;
  }
  return CreateStrExp(Text);
}

void ReportFormatError(const std::string& Caption, const std::string& Message) {
  std::fprintf(stderr, "pelmora-run: %s: %s\n", Caption.c_str(), Message.c_str());
}

// eval TEXT [--var NAME=VALUE ...]: 0 with "<type>: <text>" printed, 1 when the text does not
// translate or its evaluation fails, 2 for wrong arguments.
int Eval(int argc, char* argv[]) {
  const char* Text = nullptr;
  std::vector<std::pair<std::string, std::string>> Vars;
  for (int I = 0; I < argc; ++I) {
    const std::string_view Argument = argv[I];
    if (Argument == "--var") {
      if (I + 1 >= argc) {
        std::fputs("pelmora-run: --var needs NAME=VALUE\n", stderr);
        return 2;
      }
      const std::string_view Pair = argv[++I];
      const std::size_t Equals = Pair.find('=');
      if (Equals == std::string_view::npos || Equals == 0) {
        std::fprintf(stderr, "pelmora-run: --var needs NAME=VALUE, not \"%s\"\n", argv[I]);
        return 2;
      }
      Vars.emplace_back(Pair.substr(0, Equals), Pair.substr(Equals + 1));
    } else if (Text == nullptr) {
      Text = argv[I];
    } else {
      std::fputs("pelmora-run: eval takes one expression (quote it)\n", stderr);
      return 2;
    }
  }
  if (Text == nullptr) {
    std::fputs("pelmora-run: eval needs an expression\n", stderr);
    PrintUsage(stderr);
    return 2;
  }
  SetExpFormatErrorHandler(ReportFormatError);
  CreatePubVarList();
  for (const auto& [Name, Value] : Vars)
    GetPubVarList()->SetVarExp(Name, VarValue(Value).release());
  const std::unique_ptr<TExpression> Root = TranslateExp(Text);
  if (GetTranslateStatus() != trOK) {
    std::fprintf(stderr, "pelmora-run: %s\n", GetExpErrorMsg().c_str());
    return 1;
  }
  if (Root == nullptr) return 0;  // the empty text has no value
  std::string Value;
  try {
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    Value = Root->GetIsNull() ? "null" : Root->GetString();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "pelmora-run: %s\n", Error.what());
    return 1;
  }
  std::printf("%s: %s\n", ExpTypeName(Root->GetDataType()), Value.c_str());
  if (std::fflush(stdout) != 0) return ReportError("standard output", SystemError("cannot write"));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The options before the command; the command's own arguments follow it.
  TLanguageType Language = LanguageFromEnvironment();
  while (argc >= 2 && std::string_view(argv[1]).starts_with("--language")) {
    const std::string_view Option = argv[1];
    std::string_view Value;
    int Used = 1;
    if (Option.starts_with("--language=")) {
      Value = Option.substr(std::string_view("--language=").size());
    } else if (Option != "--language") {
      break;  // an unknown option, reported below
    } else if (argc >= 3) {
      Value = argv[2];
      Used = 2;
    } else {
      std::fputs("pelmora-run: --language needs a value (en, zh-CN or zh-TW)\n", stderr);
      return 2;
    }
    if (!TryLanguageFromName(Value, Language)) {
      std::fprintf(stderr, "pelmora-run: unknown language \"%.*s\" (en, zh-CN or zh-TW)\n",
                   static_cast<int>(Value.size()), Value.data());
      return 2;
    }
    // Drop the option, so that the command stands in argv[1] as it does without options.
    argc -= Used;
    argv += Used;
  }
  XFSetLanguage(Language);
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string_view Command = argv[1];
  if (Command == "--version") {
    std::printf("pelmora-run %s\n", PELMORA_VERSION);
    return 0;
  }
  if (Command == "--help") {
    PrintUsage(stdout);
    return 0;
  }
  if (Command == "to-text" || Command == "to-binary") {
    const int Arguments = Command == "to-text" ? 1 : 2;
    if (argc != 2 + Arguments) {
      std::fprintf(stderr, "pelmora-run: %s takes %d argument%s\n", argv[1], Arguments,
                   Arguments == 1 ? "" : "s");
      PrintUsage(stderr);
      return 2;
    }
    return Command == "to-text" ? ToText(argv[2]) : ToBinary(argv[2], argv[3]);
  }
  if (Command == "eval") return Eval(argc - 2, argv + 2);
  std::fprintf(stderr, "pelmora-run: unknown command \"%s\"\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
