// The bytes of a text file as the record parser reads them: UTF-8 (a file in another code
// page is converted once into an unnamed temporary file), without a leading byte-order mark,
// through a fixed buffer, with positions that a later read can seek back to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TTextFileReader {
 public:
  static constexpr std::size_t BufferSize = 1u << 20;

  TTextFileReader() = default;
  ~TTextFileReader();
  TTextFileReader(const TTextFileReader&) = delete;
  TTextFileReader& operator=(const TTextFileReader&) = delete;

  // Opens FileName (only a regular file; else "File does not exist"). CodePage names the
  // file's code page; empty or UTF-8 reads the bytes as they are. EConvertError for bytes
  // that are not valid in the code page.
  void Open(const std::string& FileName, std::string_view CodePage = {});
  void Close();
  bool IsOpen() const { return FHandle >= 0; }

  // The position of the next byte, counted from the first data byte.
  int64_t Position() const { return FBufferStart + static_cast<int64_t>(FCur - FBuffer.data()); }
  void Seek(int64_t Position);

  // The unread bytes of the buffer: [Cur, End). Advance after using them; Fill when they run
  // out, which answers false at the end of the file.
  const char* Cur() const { return FCur; }
  const char* End() const { return FEnd; }
  void Advance(const char* To) { FCur = To; }
  bool Fill();
  // Whether no byte is left (may fill the buffer).
  bool AtEnd() { return FCur == FEnd && !Fill(); }

  // A line up to LF (a CR before it dropped), at most MaxBytes of it kept; false at the end
  // of the file before any byte.
  bool ReadLine(std::string& Line, std::size_t MaxBytes);

 private:
  int FHandle = -1;
  int64_t FDataStart = 0;    // bytes of the byte-order mark
  int64_t FBufferStart = 0;  // data position of FBuffer[0]
  std::vector<char> FBuffer;
  const char* FCur = nullptr;
  const char* FEnd = nullptr;
};
