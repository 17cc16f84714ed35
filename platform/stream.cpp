// Byte streams over memory and POSIX files, and the name-string and wide-string encodings
// written straight onto a stream.
#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/file_replace.h"
#include "platform/unicode.h"

// Positions travel as int64_t into lseek, pread, pwrite and ftruncate, so off_t must hold them
// whole or offsets above 2 GiB would be cut.
static_assert(sizeof(off_t) == 8, "64-bit file offsets are required");

namespace {

// CopyFrom allocates a buffer of at most this size, so copying 10 bytes allocates 10 bytes, not 64
// KiB.
constexpr std::size_t kCopyBlockSize = 65536;
// Expand and Digout move the data in blocks of this size.
constexpr std::size_t kMoveBlockSize = 16384;
// One system call never asks for more than this, well below SSIZE_MAX.
constexpr std::size_t kMaxIoChunk = std::size_t{1} << 30;

std::string SystemMessage(int Error) {
  return std::system_category().message(Error);
}

// Adds Offset to Base for a seek; a result before the start of the stream is refused rather
// than clamped, so that a bad offset read from a file cannot go unnoticed.
int64_t SeekTarget(int64_t Base, int64_t Offset) {
  // Base and Offset come from Seek callers, where Base is 0, the current position or the size. For
  // example, Base 10 and Offset -20 give -10 and are refused, and Base INT64_MAX with Offset 1
  // overflows and is refused too.
  int64_t Target = 0;
  if (__builtin_add_overflow(Base, Offset, &Target))
    throw EReadError("Stream seek out of range (" + std::to_string(Base) + " + " +
                     std::to_string(Offset) + ")");
  // A target beyond the end is allowed, so only a negative one is checked here.
  if (Target < 0)
    throw EReadError("Cannot seek to a negative stream position (" + std::to_string(Target) + ")");
  return Target;
}

}  // namespace

// ---- TStream -------------------------------------------------------------------------

int64_t TStream::GetSize() {
  // The default size comes from three seeks: the position is remembered, the end is found, and the
  // position is put back, so the caller sees no move.
  const int64_t Pos = Seek(0, soCurrent);
  const int64_t Size = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Size;
}

// Loops because a stream may hand out fewer bytes per call than are still available.
void TStream::ReadBuffer(void* Buffer, std::size_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  std::size_t Done = 0;
  // The result is all or an exception. A Read that returns 0 before Count bytes arrived means the
  // end of the stream, and the bytes already taken stay consumed.
  while (Done < Count) {
    const std::size_t N = Read(P + Done, Count - Done);
    if (N == 0) throw EReadError("Stream read error");
    Done += N;
  }
}

void TStream::WriteBuffer(const void* Buffer, std::size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Buffer);
  std::size_t Done = 0;
  // TFileStream::Write returns a short count when the system accepts nothing. The next call then
  // returns 0, and that becomes the exception here.
  while (Done < Count) {
    const std::size_t N = Write(P + Done, Count - Done);
    if (N == 0) throw EWriteError("Stream write error");
    Done += N;
  }
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // A Count of 0 means the whole source. The source is rewound to its start, whatever its position
  // was, and GetSize bytes are copied. For example, 100000 bytes go in two passes, 65536 then
  // 34464.
  if (Count < 0)
    throw EReadError("Cannot copy a negative byte count (" + std::to_string(Count) + ")");
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  std::vector<uint8_t> Buffer(static_cast<std::size_t>(std::min<int64_t>(Count, kCopyBlockSize)));
  int64_t Left = Count;
  while (Left > 0) {
    const auto N = static_cast<std::size_t>(std::min<int64_t>(Left, kCopyBlockSize));
    Source.ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Left -= static_cast<int64_t>(N);
  }
  return Count;
}

// ---- TMemoryStream ---------------------------------------------------------------------

namespace {

// Every failure to resize becomes EWriteError. The max_size test runs before the cast to size_t,
// so a huge int64_t cannot wrap into a small size where size_t is narrower.
void ResizeBytes(std::vector<uint8_t>& Data, int64_t NewSize) {
  if (NewSize < 0)
    throw EWriteError("Cannot set a negative stream size (" + std::to_string(NewSize) + ")");
  if (static_cast<uint64_t>(NewSize) > Data.max_size())
    throw EWriteError("Memory stream cannot hold " + std::to_string(NewSize) + " bytes");
  try {
    Data.resize(static_cast<std::size_t>(NewSize));
  } catch (const std::bad_alloc&) {
    throw EWriteError("Out of memory growing a memory stream to " + std::to_string(NewSize) +
                      " bytes");
  } catch (const std::length_error&) {
    throw EWriteError("Memory stream cannot hold " + std::to_string(NewSize) + " bytes");
  }
}

}  // namespace

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
  // The position may lie past the end after a seek; reading there yields 0 bytes rather than an
  // error.
  if (Count == 0 || FPosition >= FData.size()) return 0;
  const std::size_t N = std::min(Count, FData.size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, N);
  FPosition += N;
  return N;
}

std::size_t TMemoryStream::Write(const void* Buffer, std::size_t Count) {
  if (Count == 0) return 0;
  std::size_t End = 0;
  // End must fit in int64_t as well as size_t, because Seek and GetSize report positions as
  // int64_t.
  if (__builtin_add_overflow(FPosition, Count, &End) ||
      End > static_cast<std::size_t>(std::numeric_limits<int64_t>::max()))
    throw EWriteError("Memory stream cannot grow beyond its address range");
  // resize zero-fills the gap left by a seek beyond the end.
  if (End > FData.size()) ResizeBytes(FData, static_cast<int64_t>(End));
  // The copy happens only after the resize, so a failed resize leaves the data and the position
  // untouched.
  std::memcpy(FData.data() + FPosition, Buffer, Count);
  FPosition = End;
  return Count;
}

// The position is not clamped to the size. With a size of 10, Seek(5, soEnd) sets the position to
// 15, and a 1-byte Write then grows the data to 16 bytes, with bytes 10 to 14 zero.
int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  if (Origin == soCurrent) Base = static_cast<int64_t>(FPosition);
  if (Origin == soEnd) Base = static_cast<int64_t>(FData.size());
  FPosition = static_cast<std::size_t>(SeekTarget(Base, Offset));
  return static_cast<int64_t>(FPosition);
}

void TMemoryStream::SetSize(int64_t NewSize) {
  ResizeBytes(FData, NewSize);
  // Shrinking pulls the position back: with a size of 100 and a position of 80, SetSize(50) leaves
  // the position at 50. Growing leaves the position where it was.
  FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Clear() {
  FData.clear();
  // clear keeps the capacity; shrink_to_fit asks for it to be given back.
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  // The whole source is read from its start, whatever its position. Afterwards this stream's
  // position is 0, and the source sits at its end.
  Stream.SetPosition(0);
  const int64_t Count = Stream.GetSize();
  ResizeBytes(FData, Count);
  FPosition = 0;
  // An empty source needs no read, and ReadBuffer is not handed the buffer of an empty vector.
  if (Count > 0) Stream.ReadBuffer(FData.data(), FData.size());
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(File);
}

void TMemoryStream::SaveToStream(TStream& Stream) const {
  // An empty stream writes nothing.
  if (!FData.empty()) Stream.WriteBuffer(FData.data(), FData.size());
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  // Going through ReplaceFile means the file holds either its old contents or all of FData, never
  // part of it. The position of this stream is not changed.
  ReplaceFile(FileName,
              std::string_view(reinterpret_cast<const char*>(FData.data()), FData.size()));
}

// ---- TFileStream -----------------------------------------------------------------------

namespace {

// The low two bits index kAccessFlags: 0 is read, 1 is write and 2 is read and write. The value 3
// is refused by the constructor.
constexpr uint16_t kAccessMask = 0x0003;
// Bits in this mask and fmCreateIfMissing pass the validity check along with the access bits. Any
// other set bit makes the mode invalid.
constexpr uint16_t kShareMask = 0x00F0;

std::string OpenFailure(const std::string& FileName, const std::string& Reason) {
  return "Cannot open file \"" + FileName + "\". " + Reason;
}

std::string CreateFailure(const std::string& FileName, int Error) {
  return "Cannot create file \"" + FileName + "\". " + SystemMessage(Error);
}

// An open interrupted by a signal is retried. O_CLOEXEC keeps the descriptor out of programs
// started by exec. On failure, errno is left for the caller to report.
int OpenRetrying(const std::string& FileName, int Flags, mode_t Perm = 0) {
  int Fd;
  do {
    Fd = ::open(FileName.c_str(), Flags | O_CLOEXEC, Perm);
  } while (Fd < 0 && errno == EINTR);
  return Fd;
}

// Unlike TFileStream::Read, an end of file before Count bytes is an error here, because the caller
// has already measured the range. The file offset is not moved.
void PreadAll(int Fd, const std::string& FileName, uint8_t* Buffer, std::size_t Count,
              int64_t Offset) {
  while (Count > 0) {
    const ssize_t N = ::pread(Fd, Buffer, std::min(Count, kMaxIoChunk), Offset);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) throw EReadError("Cannot read file \"" + FileName + "\". " + SystemMessage(errno));
    if (N == 0) throw EReadError("Unexpected end of file \"" + FileName + "\"");
    Buffer += N;
    Count -= static_cast<std::size_t>(N);
    Offset += N;
  }
}

// A write that stores nothing would otherwise loop forever, so it is reported as EIO.
void PwriteAll(int Fd, const std::string& FileName, const uint8_t* Buffer, std::size_t Count,
               int64_t Offset) {
  while (Count > 0) {
    const ssize_t N = ::pwrite(Fd, Buffer, std::min(Count, kMaxIoChunk), Offset);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0)
      throw EWriteError("Cannot write file \"" + FileName + "\". " +
                        SystemMessage(N < 0 ? errno : EIO));
    Buffer += N;
    Count -= static_cast<std::size_t>(N);
    Offset += N;
  }
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  static constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  // Only the exact value fmCreate takes this path; it creates the file or truncates an existing
  // one to zero length.
  if (Mode == fmCreate) {
    FHandle = OpenRetrying(FileName, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (FHandle < 0) throw EFCreateError(CreateFailure(FileName, errno));
  } else {
    const uint16_t Access = Mode & kAccessMask;
    // For example, a Mode of 3 is refused with "Invalid open mode 0x0003.". Hex holds "0x", four
    // digits and the terminator, since a uint16_t never needs more than four hex digits.
    if ((Mode & ~(fmCreateIfMissing | kShareMask | kAccessMask)) != 0 || Access == 3) {
      char Hex[8];
      std::snprintf(Hex, sizeof Hex, "0x%04X", static_cast<unsigned>(Mode));
      throw EFOpenError(OpenFailure(FileName, std::string("Invalid open mode ") + Hex + "."));
    }
    FHandle = OpenRetrying(FileName, kAccessFlags[Access]);
    // Creation is tried only when the file is missing. Any other open error, such as EACCES, is
    // reported as it is.
    if (FHandle < 0 && errno == ENOENT && (Mode & fmCreateIfMissing) != 0) {
      // A new file is always opened read and write, so that its owner can write a header.
      // O_EXCL keeps a file created meanwhile by someone else from being taken over.
      FHandle = OpenRetrying(FileName, O_RDWR | O_CREAT | O_EXCL, 0666);
      // EEXIST here means another process created the file between the two opens, so it is opened
      // again with the requested access.
      if (FHandle < 0 && errno == EEXIST) FHandle = OpenRetrying(FileName, kAccessFlags[Access]);
      if (FHandle < 0) throw EFCreateError(CreateFailure(FileName, errno));
    }
    if (FHandle < 0) throw EFOpenError(OpenFailure(FileName, SystemMessage(errno)));
  }
  // open() accepts a folder for reading; a stream over it would only fail later.
  struct stat St {};
  // The constructor throws here, so the destructor will not run; the handle must be closed on this
  // path or it leaks.
  if (::fstat(FHandle, &St) != 0 || S_ISDIR(St.st_mode)) {
    // A folder opens without error, so EISDIR is supplied for the message. When fstat itself
    // failed, its errno is used instead.
    const int Error = S_ISDIR(St.st_mode) ? EISDIR : errno;
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError(OpenFailure(FileName, SystemMessage(Error)));
  }
}

TFileStream::~TFileStream() {
  // Errors from close are ignored, since a destructor cannot report them.
  if (FHandle >= 0) ::close(FHandle);
}

std::size_t TFileStream::Read(void* Buffer, std::size_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  std::size_t Done = 0;
  // The loop stops short only at end of file, so a returned count below Count means the file
  // ended.
  while (Done < Count) {
    const ssize_t N = ::read(FHandle, P + Done, std::min(Count - Done, kMaxIoChunk));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) throw EReadError("Cannot read file \"" + FFileName + "\". " + SystemMessage(errno));
    if (N == 0) break;
    Done += static_cast<std::size_t>(N);
  }
  return Done;
}

std::size_t TFileStream::Write(const void* Buffer, std::size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::write(FHandle, P + Done, std::min(Count - Done, kMaxIoChunk));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0)
      throw EWriteError("Cannot write file \"" + FFileName + "\". " + SystemMessage(errno));
    // A write that stores nothing ends the loop with a short count, which WriteBuffer turns into
    // EWriteError.
    if (N == 0) break;
    Done += static_cast<std::size_t>(N);
  }
  return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  if (Origin == soCurrent) {
    Base = ::lseek(FHandle, 0, SEEK_CUR);
  } else if (Origin == soEnd) {
    // The size comes from fstat, so the end is measured without moving the position.
    Base = GetSize();
  }
  if (Base < 0)
    throw EReadError("Cannot seek in file \"" + FFileName + "\". " + SystemMessage(errno));
  // An offset of 0 from soCurrent only reports the position, so a second lseek is skipped.
  if (Origin == soCurrent && Offset == 0) return Base;
  const int64_t Target = SeekTarget(Base, Offset);
  const off_t Result = ::lseek(FHandle, Target, SEEK_SET);
  if (Result < 0)
    throw EReadError("Cannot seek in file \"" + FFileName + "\". " + SystemMessage(errno));
  return Result;
}

int64_t TFileStream::GetSize() {
  struct stat St {};
  if (::fstat(FHandle, &St) != 0)
    throw EReadError("Cannot get the size of file \"" + FFileName + "\". " + SystemMessage(errno));
  return St.st_size;
}

void TFileStream::SetSize(int64_t NewSize) {
  if (NewSize < 0)
    throw EWriteError("Cannot set a negative stream size (" + std::to_string(NewSize) + ")");
  int Result;
  do {
    // Extending through ftruncate makes the new bytes read as zeros.
    Result = ::ftruncate(FHandle, NewSize);
  } while (Result != 0 && errno == EINTR);
  if (Result != 0)
    throw EWriteError("Cannot set the size of file \"" + FFileName + "\". " + SystemMessage(errno));
  // This keeps the position at or before the new end, as TMemoryStream::SetSize does.
  if (GetPosition() > NewSize) SetPosition(NewSize);
}

void TFileStream::Expand(int64_t Pos, int64_t Count) {
  if (Pos < 0 || Count < 0)
    throw EWriteError("Cannot expand file \"" + FFileName + "\" by " + std::to_string(Count) +
                      " bytes at " + std::to_string(Pos) + ": negative position or count");
  int64_t NewEnd = 0;
  // This check covers Pos plus Count, which is the new end when Pos lies at or beyond the old
  // size.
  if (__builtin_add_overflow(Pos, Count, &NewEnd))
    throw EWriteError("Cannot expand file \"" + FFileName + "\": size out of range");
  if (Count == 0) return;
  const int64_t Size = GetSize();
  // Nothing needs to move here; the file just grows to Pos plus Count, and the new bytes are zero.
  if (Pos >= Size) {
    SetSize(NewEnd);
    return;
  }
  // With Pos inside the file, the new size is Size plus Count, which may overflow even when Pos
  // plus Count did not.
  if (Size > std::numeric_limits<int64_t>::max() - Count)
    throw EWriteError("Cannot expand file \"" + FFileName + "\": size out of range");
  // From the end backwards, so that no block overwrites data that is still to be moved.
  // The positioned calls leave the current position where it was; the file only grows.
  std::vector<uint8_t> Block(kMoveBlockSize);
  // The inserted range is not cleared; it keeps the bytes that lay there before. For example, with
  // a size of 10, Pos 4 and Count 3, one block reads bytes 4 to 9 and writes them to 7 to 12, and
  // the file grows to 13 bytes.
  int64_t Left = Size - Pos;
  while (Left > 0) {
    const int64_t N = std::min<int64_t>(Left, kMoveBlockSize);
    const int64_t From = Pos + Left - N;
    PreadAll(FHandle, FFileName, Block.data(), static_cast<std::size_t>(N), From);
    PwriteAll(FHandle, FFileName, Block.data(), static_cast<std::size_t>(N), From + Count);
    Left -= N;
  }
  // A position that lay beyond the old end may still lie beyond the new one.
  if (GetPosition() > Size + Count) Seek(0, soEnd);
}

void TFileStream::Digout(int64_t Pos, int64_t Count) {
  if (Pos < 0 || Count < 0)
    throw EWriteError("Cannot remove " + std::to_string(Count) + " bytes at " +
                      std::to_string(Pos) + " from file \"" + FFileName +
                      "\": negative position or count");
  const int64_t Size = GetSize();
  if (Count == 0 || Pos >= Size) return;
  // For example, a size of 10 with Pos 4 and Count 20 clamps Count to 6. The loop then starts at
  // 10 and does not run, and SetSize cuts the file to 4 bytes.
  Count = std::min(Count, Size - Pos);
  std::vector<uint8_t> Block(kMoveBlockSize);
  // Blocks move front to back, because each destination lies before its source.
  for (int64_t From = Pos + Count; From < Size;) {
    const int64_t N = std::min<int64_t>(Size - From, kMoveBlockSize);
    PreadAll(FHandle, FFileName, Block.data(), static_cast<std::size_t>(N), From);
    PwriteAll(FHandle, FFileName, Block.data(), static_cast<std::size_t>(N), From - Count);
    From += N;
  }
  // SetSize moves a position that now lies beyond the end to the end.
  SetSize(Size - Count);
}

void TFileStream::Truncate() {
  // Everything from the current position onward is dropped.
  SetSize(GetPosition());
}

// ---- Helpers on any stream -------------------------------------------------------------

bool StreamToFile(TStream& Stream, const std::string& FileName) {
  // A value of -1 means the position could not be read, so no restore is tried.
  int64_t Saved = -1;
  bool Ok = false;
  try {
    Saved = Stream.GetPosition();
    // CopyFrom with a Count of 0 rewinds Stream and reads it to its end, so the position saved
    // above is put back afterwards.
    ReplaceFile(FileName, [&Stream](TStream& File) { File.CopyFrom(Stream, 0); });
    Ok = true;
  } catch (...) {
    // Every exception becomes a false result; the caller gets no message.
    Ok = false;
  }
  try {
    if (Saved >= 0) Stream.SetPosition(Saved);
  } catch (...) {
    Ok = false;
  }
  return Ok;
}

void StreamWriteStr(TStream& Stream, std::string_view Text) {
  // Lengths up to 254 take one byte. The byte 0xFF marks the long form, so a length of exactly 255
  // already needs it. For example, 300 bytes are written as FF 2C 01 00 00, then the text.
  if (Text.size() < 255) {
    const auto Len = static_cast<uint8_t>(Text.size());
    Stream.WriteBuffer(&Len, 1);
  } else {
    // StreamReadStr reads the long length as signed, so anything above INT32_MAX could not be read
    // back.
    if (Text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      throw EWriteError("Name string of " + std::to_string(Text.size()) +
                        " bytes is too long to be written");
    const auto Len = static_cast<uint32_t>(Text.size());
    const uint8_t Head[5] = {0xFF, static_cast<uint8_t>(Len), static_cast<uint8_t>(Len >> 8),
                             static_cast<uint8_t>(Len >> 16), static_cast<uint8_t>(Len >> 24)};
    Stream.WriteBuffer(Head, sizeof Head);
  }
  Stream.WriteBuffer(Text.data(), Text.size());
}

std::string StreamReadStr(TStream& Stream) {
  uint8_t Len8 = 0;
  Stream.ReadBuffer(&Len8, 1);
  int64_t Len = Len8;
  if (Len8 == 0xFF) {
    uint8_t B[4];
    Stream.ReadBuffer(B, sizeof B);
    // The bytes are read little-endian and taken as signed, so a value with the top bit set comes
    // out negative and is refused.
    Len = static_cast<int32_t>(uint32_t{B[0]} | uint32_t{B[1]} << 8 | uint32_t{B[2]} << 16 |
                               uint32_t{B[3]} << 24);
    if (Len < 0)
      throw EReadError("Invalid name string length " + std::to_string(Len) + " in stream");
  }
  // A corrupt length must not make us allocate more than the stream can deliver.
  const int64_t Remaining = Stream.GetSize() - Stream.GetPosition();
  // For example, a length of 1000 with 4 bytes left is refused before any buffer is allocated.
  if (Len > Remaining)
    throw EReadError("Name string length " + std::to_string(Len) + " exceeds the " +
                     std::to_string(std::max<int64_t>(Remaining, 0)) + " bytes left in the stream");
  std::string Text(static_cast<std::size_t>(Len), '\0');
  Stream.ReadBuffer(Text.data(), Text.size());
  return Text;
}

void StreamWriteAsWideStr(TStream& Stream, std::string_view Text) {
  // The output is a 16-bit little-endian count of UTF-16 units, then each unit little-endian. For
  // example, "é" is one unit, U+00E9, written as 01 00 E9 00.
  const std::u16string Units = Utf8ToUtf16(Text);
  if (Units.size() > 0xFFFF)
    throw EWriteError("Text of " + std::to_string(Units.size()) +
                      " UTF-16 code units is too long for a wide string (at most 65535)");
  std::vector<uint8_t> Bytes;
  Bytes.reserve(2 + 2 * Units.size());
  const auto Count = static_cast<uint16_t>(Units.size());
  Bytes.push_back(static_cast<uint8_t>(Count));
  Bytes.push_back(static_cast<uint8_t>(Count >> 8));
  for (char16_t U : Units) {
    Bytes.push_back(static_cast<uint8_t>(U));
    Bytes.push_back(static_cast<uint8_t>(U >> 8));
  }
  Stream.WriteBuffer(Bytes.data(), Bytes.size());
}

std::string StreamReadAsAnsiStr(TStream& Stream) {
  uint8_t Head[2];
  Stream.ReadBuffer(Head, sizeof Head);
  // The count is the inverse of StreamWriteAsWideStr: two bytes, low byte first.
  const std::size_t Count = Head[0] | std::size_t{Head[1]} << 8;
  // At most 128 KiB, so the buffer may be allocated before the read checks the length.
  std::vector<uint8_t> Bytes(2 * Count);
  Stream.ReadBuffer(Bytes.data(), Bytes.size());
  std::u16string Units(Count, u'\0');
  for (std::size_t I = 0; I < Count; ++I)
    Units[I] = static_cast<char16_t>(Bytes[2 * I] | Bytes[2 * I + 1] << 8);
  // The units are turned back into UTF-8 by Utf16ToUtf8.
  return Utf16ToUtf8(Units);
}
