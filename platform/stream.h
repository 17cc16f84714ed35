// Byte streams: the abstract stream, a memory stream and a file stream that can also grow,
// shrink and cut a file in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/object.h"

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// Open modes of TFileStream. The low nibble is the access, the next one the sharing.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;
// Create the file, or truncate it when it exists; read and write access.
constexpr uint16_t fmCreate = 0xFFFF;
// Flag in the high byte: open with the low bits when the file exists, create it otherwise.
constexpr uint16_t fmCreateIfMissing = 0x8000;

class TStream : public TObject {
 public:
  // Reads up to Count bytes; returns how many were read (0 at the end).
  virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
  // Writes Count bytes; returns how many were written.
  virtual std::size_t Write(const void* Buffer, std::size_t Count) = 0;
  // Returns the new position. A position beyond the end is allowed (a later write fills the
  // gap with zeros); one before the start raises EReadError and leaves the position alone.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t GetSize();
  // Truncates or extends (with zeros); a position beyond the new end moves to the end.
  virtual void SetSize(int64_t NewSize) = 0;

  int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }

  // Exactly Count bytes or EReadError ("Stream read error").
  void ReadBuffer(void* Buffer, std::size_t Count);
  // Exactly Count bytes or EWriteError ("Stream write error").
  void WriteBuffer(const void* Buffer, std::size_t Count);
  // Copies Count bytes from the current position of Source; Count 0 copies all of Source
  // from its start. Returns the bytes copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> Data) : FData(std::move(Data)) {}

  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t NewSize) override;

  void Clear();
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& Stream) const;
  void SaveToFile(const std::string& FileName) const;

  const std::vector<uint8_t>& Data() const { return FData; }

 private:
  std::vector<uint8_t> FData;
  std::size_t FPosition = 0;
};

// A file opened by name. Sharing flags are accepted for compatibility; Linux has no
// mandatory sharing, so they do not restrict other openers.
class TFileStream : public TStream {
 public:
  // Raises EFCreateError (fmCreate) or EFOpenError naming the file and the system's reason.
  // With fmCreateIfMissing a file that has to be created is opened read and write, whatever
  // the access bits say. A folder is refused.
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;

  // Return short only at the end of the file; a failing system call raises EReadError or
  // EWriteError with the system's reason.
  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t NewSize) override;

  // Inserts Count bytes (of unspecified content) at Pos, moving the rest of the file up;
  // at or beyond the end the file just grows to Pos + Count.
  virtual void Expand(int64_t Pos, int64_t Count);
  // Removes Count bytes at Pos (at most up to the end), moving the rest of the file down.
  // Both keep the current position while it lies inside the file, else move it to the end;
  // a negative Pos or Count raises EWriteError.
  virtual void Digout(int64_t Pos, int64_t Count);
  // Cuts the file at the current position.
  virtual void Truncate();

  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

 private:
  std::string FFileName;
  int FHandle = -1;
};

// Copies the whole stream, from its start, into a new file and restores the stream's
// position. Returns false instead of raising when anything fails.
bool StreamToFile(TStream& Stream, const std::string& FileName);

// Name strings: a length (one byte below 255, else 0xFF and a 32-bit signed length) and the
// bytes, straight on the stream.
void StreamWriteStr(TStream& Stream, std::string_view Text);
std::string StreamReadStr(TStream& Stream);

// A text as a 16-bit count of UTF-16 code units followed by the UTF-16LE units; in memory the
// text is UTF-8. Raises EWriteError for a text of more than 65535 units.
void StreamWriteAsWideStr(TStream& Stream, std::string_view Text);
std::string StreamReadAsAnsiStr(TStream& Stream);
