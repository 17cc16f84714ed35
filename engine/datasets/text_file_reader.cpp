// Buffered, seekable reading of a text file's bytes, converted to UTF-8 where needed.
#include "engine/datasets/text_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/environment/messages.h"
#include "libutil/code_page.h"
#include "datalayer/data_error.h"
#include "platform/unicode.h"

namespace {

bool IsUtf8Name(std::string_view CodePage) {
  std::string Name;
  for (char C : CodePage)
    if (C != '-' && C != '_') Name.push_back(C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C);
  return Name.empty() || Name == "UTF8" || Name == "65001";
}

ssize_t ReadSome(int Handle, char* Into, std::size_t Size, int64_t At) {
  for (;;) {
    const ssize_t Got = ::pread(Handle, Into, Size, static_cast<off_t>(At));
    if (Got >= 0 || errno != EINTR) return Got;
  }
}

void WriteAll(int Handle, const std::string& Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t Put = ::write(Handle, Bytes.data() + Done, Bytes.size() - Done);
    if (Put < 0 && errno == EINTR) continue;
    if (Put <= 0)
      throw EDatabaseError(std::string("Cannot write the converted text file: ") +
                           std::strerror(errno));
    Done += static_cast<std::size_t>(Put);
  }
}

// Bytes that are not valid in a file's code page stand in its converted copy as a mark that
// no UTF-8 text holds and that holds no separator: a lead byte, then the offset of the bytes
// in the file in 3-bit digits, each a byte from F8 on.
constexpr char kInvalidMark = '\xFF';
constexpr int kInvalidMarkDigits = 21;  // 63 bits

void AppendInvalidMark(int64_t Offset, std::string& Out) {
  Out.push_back(kInvalidMark);
  for (int K = kInvalidMarkDigits - 1; K >= 0; --K)
    Out.push_back(static_cast<char>(0xF8 | ((static_cast<uint64_t>(Offset) >> (3 * K)) & 7)));
}

// The file converted to UTF-8 in an unnamed temporary file, so that record positions stay
// plain byte offsets whatever the code page (stateful ones included).
int ConvertedCopy(int Source, std::string_view CodePage) {
  std::FILE* Temp = std::tmpfile();
  if (!Temp)
    throw EDatabaseError(std::string("Cannot create a temporary file: ") + std::strerror(errno));
  const int Handle = ::dup(::fileno(Temp));
  std::fclose(Temp);
  if (Handle < 0)
    throw EDatabaseError(std::string("Cannot create a temporary file: ") + std::strerror(errno));
  try {
    TCodePageConverter Converter(CodePage, cdToUtf8);
    // Invalid bytes make their records bad when the records are found.
    Converter.SetInvalidHandler(AppendInvalidMark);
    std::vector<char> Chunk(TTextFileReader::BufferSize);
    std::string Out;
    int64_t At = 0;
    for (;;) {
      const ssize_t Got = ReadSome(Source, Chunk.data(), Chunk.size(), At);
      if (Got < 0) throw EDatabaseError(std::string("Cannot read: ") + std::strerror(errno));
      if (Got == 0) break;
      At += Got;
      Out.clear();
      Converter.Convert(std::string_view(Chunk.data(), static_cast<std::size_t>(Got)), Out);
      WriteAll(Handle, Out);
    }
    Out.clear();
    Converter.Finish(Out);
    WriteAll(Handle, Out);
  } catch (...) {
    ::close(Handle);
    throw;
  }
  return Handle;
}

// What FileName is when it is no regular file.
std::string NotAFileMessage(const std::string& FileName, mode_t Mode) {
  if (S_ISDIR(Mode)) return STextFileIsFolder.Format(FileName);
  if (S_ISFIFO(Mode)) return STextFileIsFifo.Format(FileName);
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return STextFileIsDevice.Format(FileName);
  if (S_ISSOCK(Mode)) return STextFileIsSocket.Format(FileName);
  return STextFileNotRegular.Format(FileName);
}

}  // namespace

TTextFileReader::~TTextFileReader() {
  Close();
}

void TTextFileReader::Open(const std::string& FileName, std::string_view CodePage) {
  Close();
  // Only a regular file is read: checked before opening, as opening a FIFO waits for a
  // writer and a device may never end, and again on the handle, opened without waiting, in
  // case the path changed in between.
  struct stat Info {};
  if (::stat(FileName.c_str(), &Info) != 0) throw EDatabaseError(STextFileNotExist.Text());
  if (!S_ISREG(Info.st_mode)) throw EDatabaseError(NotAFileMessage(FileName, Info.st_mode));
  const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Handle < 0) throw EDatabaseError(STextFileNotExist.Text());
  if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    ::close(Handle);
    throw EDatabaseError(NotAFileMessage(FileName, Info.st_mode));
  }
  FHandle = Handle;
  if (!IsUtf8Name(CodePage)) {
    try {
      FHandle = ConvertedCopy(Handle, CodePage);
    } catch (...) {
      ::close(Handle);
      FHandle = -1;
      throw;
    }
    ::close(Handle);
    FConvertedFrom = CodePage;
  }
  ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
  FBuffer.resize(BufferSize);
  FDataStart = 0;
  Seek(0);
  // A byte-order mark says how the file is encoded; it is not data.
  if (Fill() && FEnd - FCur >= 3 && std::memcmp(FCur, "\xEF\xBB\xBF", 3) == 0) {
    FDataStart = 3;
    FBufferStart = 0;
    FCur = FEnd = FBuffer.data();
  }
}

void TTextFileReader::Close() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FConvertedFrom.clear();
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FCur = FEnd = nullptr;
  FBufferStart = 0;
}

void TTextFileReader::Seek(int64_t Position) {
  if (FCur && Position >= FBufferStart && Position <= FBufferStart + (FEnd - FBuffer.data())) {
    FCur = FBuffer.data() + (Position - FBufferStart);
    return;
  }
  FBufferStart = Position;
  FCur = FEnd = FBuffer.data();
}

bool TTextFileReader::Fill() {
  if (FHandle < 0) return false;
  if (FCur != FEnd) return true;
  FBufferStart = Position();
  const ssize_t Got = ReadSome(FHandle, FBuffer.data(), FBuffer.size(), FDataStart + FBufferStart);
  if (Got < 0)
    throw EDatabaseError(std::string("Cannot read the text file: ") + std::strerror(errno));
  FCur = FBuffer.data();
  FEnd = FCur + Got;
  return Got > 0;
}

bool TTextFileReader::ReadLine(std::string& Line, std::size_t MaxBytes) {
  Line.clear();
  if (AtEnd()) return false;
  for (;;) {
    if (FCur == FEnd && !Fill()) break;
    const auto* Stop =
        static_cast<const char*>(std::memchr(FCur, '\n', static_cast<std::size_t>(FEnd - FCur)));
    const char* RunEnd = Stop ? Stop : FEnd;
    const std::size_t Room = MaxBytes - Line.size();
    Line.append(FCur, std::min(Room, static_cast<std::size_t>(RunEnd - FCur)));
    FCur = RunEnd;
    if (Stop) {
      ++FCur;
      break;
    }
  }
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  return true;
}

int64_t TTextFileReader::FindInvalid(int64_t From, int64_t To) {
  Seek(From);
  // A character cut by the buffer's end is completed from the next buffer in Cut.
  char Cut[4];
  std::size_t CutBytes = 0;
  int64_t CutAt = 0;
  int64_t Found = -1;
  while (Found < 0 && Position() < To && (FCur != FEnd || Fill())) {
    const int64_t PieceAt = Position();
    const std::string_view Piece(
        FCur, static_cast<std::size_t>(std::min<int64_t>(FEnd - FCur, To - PieceAt)));
    FCur += Piece.size();
    std::size_t I = 0;
    while (CutBytes > 0 && I < Piece.size()) {
      Cut[CutBytes++] = Piece[I++];
      const TUtf8Status Status = DecodeUtf8(std::string_view(Cut, CutBytes), 0).Status;
      if (Status == usInvalid) Found = CutAt;
      if (Status != usIncomplete) CutBytes = 0;
    }
    if (Found >= 0 || CutBytes > 0) continue;
    const std::size_t Bad = FindInvalidUtf8(Piece.substr(I));
    if (Bad == std::string_view::npos) continue;
    const std::size_t At = I + Bad;
    if (Position() < To && DecodeUtf8(Piece, At).Status == usIncomplete) {
      CutBytes = Piece.size() - At;
      std::memcpy(Cut, Piece.data() + At, CutBytes);
      CutAt = PieceAt + static_cast<int64_t>(At);
      continue;
    }
    Found = PieceAt + static_cast<int64_t>(At);
  }
  if (Found < 0 && CutBytes > 0) Found = CutAt;
  Seek(To);
  return Found;
}

int64_t TTextFileReader::InvalidFileOffset(int64_t Position) {
  if (FConvertedFrom.empty()) return FDataStart + Position;
  const int64_t Back = this->Position();
  Seek(Position);
  uint64_t Offset = 0;
  for (int K = 0; K <= kInvalidMarkDigits && !AtEnd(); ++K) {
    const auto Byte = static_cast<unsigned char>(*FCur++);
    if (K > 0) Offset = (Offset << 3) | (Byte & 7);
  }
  Seek(Back);
  return static_cast<int64_t>(Offset);
}
