// Buffered, seekable reading of a text file's bytes, converted to UTF-8 where needed.
#include "engine/datasets/text_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/environment/messages.h"
#include "libutil/code_page.h"
#include "platform/data/data_error.h"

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

}  // namespace

TTextFileReader::~TTextFileReader() {
  Close();
}

void TTextFileReader::Open(const std::string& FileName, std::string_view CodePage) {
  Close();
  const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat Info {};
  if (Handle < 0 || ::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    if (Handle >= 0) ::close(Handle);
    throw EDatabaseError(STextFileNotExist.Text());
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
