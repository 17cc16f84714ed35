// Code page conversion through iconv. A handle keeps shift state, so it is never shared: a
// converter owns its own, and the whole-text functions keep a few per thread.
#include "libutil/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

const iconv_t kNoHandle = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

// A character cut by the end of a chunk is a few bytes; more than this waiting for the next
// chunk means the input is not in the code page at all.
constexpr std::size_t kMaxPending = 64;
// Output room asked for per iconv call, so that a large input is not doubled at once.
constexpr std::size_t kMaxRoom = std::size_t{1} << 20;

// Windows code page numbers whose iconv name is not "CP" followed by the number.
struct TNumberedCodePage {
  std::string_view Number;
  std::string_view Name;
};
constexpr TNumberedCodePage kNumberedCodePages[] = {
    {"1200", "UTF-16LE"},    {"1201", "UTF-16BE"}, {"20127", "ASCII"}, {"20936", "GB2312"},
    {"28591", "ISO-8859-1"}, {"54936", "GB18030"}, {"65001", "UTF-8"},
};

// The iconv name of a code page, or nothing for a name iconv must not see: an empty name
// would mean the process's locale, and "//" suffixes would switch on silent replacement.
std::optional<std::string> IconvName(std::string_view CodePage) {
  while (!CodePage.empty() && CodePage.front() == ' ') CodePage.remove_prefix(1);
  while (!CodePage.empty() && CodePage.back() == ' ') CodePage.remove_suffix(1);
  if (CodePage.empty() || CodePage.size() > 64) return std::nullopt;
  std::string Name;
  bool Digits = true;
  for (const char C : CodePage) {
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
    const bool Digit = C >= '0' && C <= '9';
    if (!Letter && !Digit && C != '-' && C != '_' && C != '.' && C != ':') return std::nullopt;
    Digits = Digits && Digit;
    Name.push_back(C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C);
  }
  if (Digits) {
    for (const auto& Page : kNumberedCodePages)
      if (Page.Number == Name) return std::string(Page.Name);
    return "CP" + Name;
  }
  return Name;
}

std::string Quoted(std::string_view CodePage) {
  return "'" + std::string(CodePage) + "'";
}

// Up to four bytes from the start of Bytes, in hexadecimal, for a message.
std::string HexBytes(std::string_view Bytes) {
  std::string Out;
  for (std::size_t I = 0; I < std::min<std::size_t>(Bytes.size(), 4); ++I) {
    char Hex[4];
    std::snprintf(Hex, sizeof Hex, "%02X", static_cast<unsigned char>(Bytes[I]));
    if (!Out.empty()) Out += ' ';
    Out += Hex;
  }
  return Out;
}

std::string CodePointName(char32_t CodePoint) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "U+%04X", static_cast<unsigned>(CodePoint));
  return Text;
}

}  // namespace

class TCodePageConverter::TImpl {
 public:
  TImpl(std::string_view CodePage, TCodePageDirection Direction)
      : FCodePage(CodePage), FDirection(Direction) {
    const std::optional<std::string> Name = IconvName(CodePage);
    if (!Name) throw EConvertError("Unknown code page " + Quoted(CodePage));
    FUtf8 = *Name == "UTF-8" || *Name == "UTF8";
    if (FUtf8) return;
    FHandle = Direction == cdToUtf8 ? iconv_open("UTF-8", Name->c_str())
                                    : iconv_open(Name->c_str(), "UTF-8");
    if (FHandle == kNoHandle) {
      const int Error = errno;
      if (Error == EINVAL) throw EConvertError("Unknown code page " + Quoted(CodePage));
      throw EConvertError("Cannot open a conversion for code page " + Quoted(CodePage) + ": " +
                          std::system_category().message(Error));
    }
  }

  ~TImpl() {
    if (FHandle != kNoHandle) iconv_close(FHandle);
  }

  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;

  void Convert(std::string_view Chunk, std::string& Out) {
    std::size_t I = 0;
    // A character left cut by the previous chunk is completed one byte at a time, so that
    // the large rest of the chunk is never copied.
    while (!FPending.empty() && I < Chunk.size()) {
      FPending.push_back(Chunk[I++]);
      const std::size_t Taken = Run(FPending, Out);
      FConsumed += static_cast<int64_t>(Taken);
      FPending.erase(0, Taken);
      if (FPending.size() > kMaxPending) Fail(InvalidMessage(FPending, FConsumed));
    }
    if (!FPending.empty()) return;
    const std::string_view Rest = Chunk.substr(I);
    const std::size_t Taken = Run(Rest, Out);
    FConsumed += static_cast<int64_t>(Taken);
    FPending.assign(Rest.substr(Taken));
    if (FPending.size() > kMaxPending) Fail(InvalidMessage(FPending, FConsumed));
  }

  void Finish(std::string& Out) {
    if (!FPending.empty() && FInvalid) {
      FInvalid(FConsumed, Out);
      FPending.clear();
    }
    if (!FPending.empty())
      Fail(Prefix() + (FDirection == cdToUtf8 ? "the input" : "the text") +
           " ends inside a character at offset " + std::to_string(FConsumed));
    if (FHandle != kNoHandle) {
      // A stateful code page may owe a shift back to its initial state.
      char Buffer[64];
      char* OutPtr = Buffer;
      std::size_t OutLeft = sizeof Buffer;
      if (iconv(FHandle, nullptr, nullptr, &OutPtr, &OutLeft) == static_cast<std::size_t>(-1)) {
        const int Error = errno;
        Fail(Prefix() + std::system_category().message(Error));
      }
      Out.append(Buffer, sizeof Buffer - OutLeft);
    }
    Reset();
  }

  void Reset() {
    if (FHandle != kNoHandle) iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    FPending.clear();
    FConsumed = 0;
  }

  int64_t Offset() const { return FConsumed + static_cast<int64_t>(FPending.size()); }

  void SetInvalidHandler(TInvalidBytes Handler) {
    if (Handler && FDirection != cdToUtf8)
      throw EConvertError("Invalid bytes can only be passed over when converting to UTF-8");
    FInvalid = std::move(Handler);
  }

 private:
  // Converts In (which starts at input offset FConsumed) and appends to Out; returns the
  // bytes taken, all of them unless In ends inside a character.
  std::size_t Run(std::string_view In, std::string& Out) {
    return FUtf8 ? RunUtf8(In, Out) : RunIconv(In, Out);
  }

  std::size_t RunUtf8(std::string_view In, std::string& Out) {
    std::size_t Copied = 0;  // In before it is in Out
    std::size_t I = 0;
    while (I < In.size()) {
      if (static_cast<unsigned char>(In[I]) < 0x80) {
        ++I;
        continue;
      }
      const TUtf8Char C = DecodeUtf8(In, I);
      if (C.Status == usIncomplete) break;
      if (C.Status == usInvalid && FInvalid) {
        Out.append(In.substr(Copied, I - Copied));
        FInvalid(Offset(I), Out);
        Copied = ++I;
        continue;
      }
      if (C.Status == usInvalid) Fail(InvalidMessage(In.substr(I), Offset(I)));
      I += C.Length;
    }
    Out.append(In.substr(Copied, I - Copied));
    return I;
  }

  std::size_t RunIconv(std::string_view In, std::string& Out) {
    // iconv does not write through its input pointer; the interface only lacks the const.
    char* InPtr = const_cast<char*>(In.data());
    std::size_t InLeft = In.size();
    while (InLeft > 0) {
      const std::size_t Old = Out.size();
      const std::size_t Room = std::min(2 * InLeft + 16, kMaxRoom);
      Out.resize(Old + Room);
      char* OutPtr = Out.data() + Old;
      std::size_t OutLeft = Room;
      const std::size_t Result = iconv(FHandle, &InPtr, &InLeft, &OutPtr, &OutLeft);
      const int Error = errno;
      Out.resize(Old + Room - OutLeft);
      if (Result != static_cast<std::size_t>(-1)) break;
      if (Error == E2BIG) continue;
      if (Error == EINVAL) break;  // cut by the end of In
      const std::size_t At = static_cast<std::size_t>(InPtr - In.data());
      if (Error == EILSEQ && FInvalid) {
        FInvalid(Offset(At), Out);
        ++InPtr;
        --InLeft;
        continue;
      }
      if (Error == EILSEQ) Fail(InvalidMessage(In.substr(At), Offset(At)));
      Fail(Prefix() + std::system_category().message(Error));
    }
    return In.size() - InLeft;
  }

  int64_t Offset(std::size_t InRun) const { return FConsumed + static_cast<int64_t>(InRun); }

  std::string Prefix() const {
    return (FDirection == cdToUtf8 ? "Cannot convert from code page "
                                   : "Cannot convert to code page ") +
           Quoted(FCodePage) + ": ";
  }

  // Bytes starts with what iconv or the UTF-8 check refused, at input offset At.
  std::string InvalidMessage(std::string_view Bytes, int64_t At) const {
    const std::string Where = " at offset " + std::to_string(At) + " (" + HexBytes(Bytes) + ")";
    if (FDirection == cdToUtf8) return Prefix() + "invalid bytes" + Where;
    const TUtf8Char C = DecodeUtf8(Bytes, 0);
    if (C.Status == usValid && !FUtf8)
      return Prefix() + "the character " + CodePointName(C.CodePoint) + Where +
             " has no equivalent";
    return Prefix() + "the text is not valid UTF-8" + Where;
  }

  [[noreturn]] void Fail(const std::string& Message) {
    Reset();
    throw EConvertError(Message);
  }

  std::string FCodePage;  // as the caller named it, for messages
  TCodePageDirection FDirection;
  bool FUtf8 = false;
  iconv_t FHandle = kNoHandle;
  // Input bytes converted, and those after them waiting for the rest of their character.
  int64_t FConsumed = 0;
  std::string FPending;
  TInvalidBytes FInvalid;
};

TCodePageConverter::TCodePageConverter(std::string_view CodePage, TCodePageDirection Direction)
    : FImpl(std::make_unique<TImpl>(CodePage, Direction)) {}
TCodePageConverter::~TCodePageConverter() = default;
TCodePageConverter::TCodePageConverter(TCodePageConverter&&) noexcept = default;
TCodePageConverter& TCodePageConverter::operator=(TCodePageConverter&&) noexcept = default;

void TCodePageConverter::Convert(std::string_view Chunk, std::string& Out) {
  FImpl->Convert(Chunk, Out);
}
void TCodePageConverter::Finish(std::string& Out) {
  FImpl->Finish(Out);
}
void TCodePageConverter::Reset() {
  FImpl->Reset();
}
int64_t TCodePageConverter::Offset() const {
  return FImpl->Offset();
}
void TCodePageConverter::SetInvalidHandler(TInvalidBytes Handler) {
  FImpl->SetInvalidHandler(std::move(Handler));
}

namespace {

// Opening an iconv handle costs more than converting a field, so each thread keeps its
// most recently used ones; a handle never leaves its thread.
TCodePageConverter& ThreadConverter(std::string_view CodePage, TCodePageDirection Direction) {
  struct TEntry {
    std::string CodePage;
    TCodePageDirection Direction;
    TCodePageConverter Converter;
  };
  constexpr std::size_t kCacheSize = 8;
  thread_local std::vector<TEntry> Cache;
  for (TEntry& Entry : Cache)
    if (Entry.Direction == Direction && Entry.CodePage == CodePage) return Entry.Converter;
  TCodePageConverter Converter(CodePage, Direction);
  if (Cache.size() >= kCacheSize) Cache.erase(Cache.begin());
  Cache.push_back({std::string(CodePage), Direction, std::move(Converter)});
  return Cache.back().Converter;
}

std::string ConvertWhole(std::string_view Input, std::string_view CodePage,
                         TCodePageDirection Direction) {
  TCodePageConverter& Converter = ThreadConverter(CodePage, Direction);
  Converter.Reset();  // in case an earlier call was left by an exception of another kind
  std::string Out;
  Out.reserve(Input.size());
  Converter.Convert(Input, Out);
  Converter.Finish(Out);
  return Out;
}

}  // namespace

std::string ConvertToUtf8(std::string_view Bytes, std::string_view CodePage) {
  return ConvertWhole(Bytes, CodePage, cdToUtf8);
}

std::string ConvertFromUtf8(std::string_view Text, std::string_view CodePage) {
  return ConvertWhole(Text, CodePage, cdFromUtf8);
}

std::string CodePageName(std::string_view CodePage) {
  const std::optional<std::string> Name = IconvName(CodePage);
  if (!Name) throw EConvertError("Unknown code page " + Quoted(CodePage));
  return *Name;
}

bool IsCodePageSupported(std::string_view CodePage) {
  try {
    ThreadConverter(CodePage, cdToUtf8);
    ThreadConverter(CodePage, cdFromUtf8);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}
