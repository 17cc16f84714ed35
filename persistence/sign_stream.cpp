// The signed file stream and the in-place change of a file's signature.
#include "persistence/sign_stream.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace {

std::string SignatureLine(std::string_view Sign) {
  if (Sign.empty()) return {};
  std::string Line(Sign);
  Line += "\r\n\x1A";
  return Line;
}

}  // namespace

TSignStream::TSignStream(const std::string& FileName, uint16_t Mode, std::string_view Sign)
    : TSignStream(FileName, Mode, Sign, TDeferOpen{}) {
  Open();
}

TSignStream::TSignStream(const std::string& FileName, uint16_t Mode, std::string_view Sign,
                         TDeferOpen)
    : TFileStream(FileName, Mode), FSign(Sign), FMode(Mode) {}

void TSignStream::Open() {
  // fmCreate carries the create-if-missing bit as well.
  if ((FMode & fmCreateIfMissing) != 0 && GetSize() == 0) {
    const std::string Line = SignatureLine(FSign);
    WriteBuffer(Line.data(), Line.size());
    WriteHeader();
    return;
  }
  SetPosition(0);
  if (!FSign.empty()) {
    const std::string Line = SignatureLine(FSign);
    std::string Found(Line.size(), '\0');
    // A file shorter than the line fails the check like one with other bytes.
    const std::size_t Got = Read(Found.data(), Found.size());
    if (Got != Line.size() || Found != Line)
      throw EFOpenError("文件“" + FileName() + "”的签名校验失败");
  }
  if (!ReadHeader()) throw EFOpenError("读取文件“" + FileName() + "”的文件头失败");
}

void TSignStream::LocateHeader(std::string_view Sign) {
  SetPosition(static_cast<int64_t>(SignatureLine(Sign).size()));
}

void ModifyStreamSignature(const std::string& FileName, std::string_view OldSign,
                           std::string_view NewSign) {
  if (OldSign == NewSign) return;
  struct stat St {};
  // Any other reason a file cannot be looked at is reported by opening it.
  if (::stat(FileName.c_str(), &St) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;

  TSignStream Stream(FileName, fmOpenReadWrite | fmShareDenyWrite, OldSign);
  const std::string OldLine = SignatureLine(OldSign);
  const std::string NewLine = SignatureLine(NewSign);
  const auto OldLen = static_cast<int64_t>(OldLine.size());
  const auto NewLen = static_cast<int64_t>(NewLine.size());
  if (NewLen > OldLen)
    Stream.Expand(0, NewLen - OldLen);
  else if (NewLen < OldLen)
    Stream.Digout(0, OldLen - NewLen);
  Stream.SetPosition(0);
  Stream.WriteBuffer(NewLine.data(), NewLine.size());
}
