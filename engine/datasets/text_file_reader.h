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

  // Opens FileName: "File does not exist" when it cannot be opened, a message saying what it
  // is when it is no regular file (a folder, a FIFO, a device). CodePage names the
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

  // The position of the first byte in [From, To) that is not valid in the file's code page
  // (a character cut by To included), or -1 when there is none. Leaves the reader at To.
  int64_t FindInvalid(int64_t From, int64_t To);
  // The offset in the file as stored (counted from its first byte, before any conversion) of
  // the invalid byte that FindInvalid found at Position. Leaves the reader where it was.
  int64_t InvalidFileOffset(int64_t Position);
  // The file's code page as named at Open when the file was converted, else empty.
  const std::string& ConvertedFrom() const { return FConvertedFrom; }

 private:
  int FHandle = -1;
  std::string FConvertedFrom;
  int64_t FDataStart = 0;    // bytes of the byte-order mark
  int64_t FBufferStart = 0;  // data position of FBuffer[0]
  std::vector<char> FBuffer;
  const char* FCur = nullptr;
  const char* FEnd = nullptr;
};
