// Conversion between the system code page (UTF-8) and the code pages of files and servers,
// through glibc's iconv: whole texts at once, or chunk by chunk for large files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Code pages are named as iconv names them ("GBK", "GB18030", "BIG5", "CP1252" or
// "WINDOWS-1252", "ISO-8859-1", "UTF-16LE"), without regard to case; a bare Windows code
// page number ("936", "1252", "65001") is taken as that code page. "UTF-8" only validates.
//
// Failures raise EConvertError: an unknown code page names it; bytes that are not valid in
// the source code page, and characters that the target code page cannot hold, name the code
// page and the byte offset in the input. Nothing is replaced silently.
std::string ConvertToUtf8(std::string_view Bytes, std::string_view CodePage);
std::string ConvertFromUtf8(std::string_view Text, std::string_view CodePage);

// The name iconv knows CodePage by, upper-cased ("936" is "CP936", "gbk" is "GBK"); the name
// files declare their encoding with. EConvertError for a name that is no code page name.
std::string CodePageName(std::string_view CodePage);

// True when conversions to and from CodePage are available (for checking a setting).
bool IsCodePageSupported(std::string_view CodePage);

enum TCodePageDirection : uint8_t { cdToUtf8, cdFromUtf8 };

// A conversion fed in chunks of any size: a character cut at the end of one chunk is kept
// until the next chunk completes it, so the output does not depend on where the input was
// split. Offsets in errors count from the first byte fed. One converter serves one thread
// at a time; after an error it must be Reset before further use.
class TCodePageConverter {
 public:
  TCodePageConverter(std::string_view CodePage, TCodePageDirection Direction);
  ~TCodePageConverter();
  TCodePageConverter(TCodePageConverter&&) noexcept;
  TCodePageConverter& operator=(TCodePageConverter&&) noexcept;
  TCodePageConverter(const TCodePageConverter&) = delete;
  TCodePageConverter& operator=(const TCodePageConverter&) = delete;

  // Converts Chunk and appends the result to Out.
  void Convert(std::string_view Chunk, std::string& Out);
  // Ends the input: appends what a stateful code page still owes and raises when the input
  // ended inside a character. The converter is then ready for a new input.
  void Finish(std::string& Out);
  // Forgets pending bytes and the shift state, and counts offsets from 0 again.
  void Reset();
  // Bytes fed since the start (or the last Finish or Reset).
  int64_t Offset() const;

  // With a handler (cdToUtf8 only), each byte that is not valid in the source code page (and
  // a character cut by the end of the input) is handed to it with its input offset, and the
  // conversion goes on after it; the handler may append a stand-in to Out. Without one
  // (the default) such bytes raise.
  using TInvalidBytes = std::function<void(int64_t Offset, std::string& Out)>;
  void SetInvalidHandler(TInvalidBytes Handler);

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
