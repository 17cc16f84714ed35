// Tests of the signed file stream: writing and checking the signature line, descendants with
// a header of their own, and changing a file's signature in place.
#include "persistence/sign_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/support/temp_dir.h"

namespace {

// ASSERT_TRUE in a void helper returns only from the helper, so a failed write is reported but the
// calling test goes on.
void WriteFile(const std::string& Path, const std::string& Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Data;
  ASSERT_TRUE(Out.good()) << Path;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Open descriptors of this process, to see that a failing constructor closes its file.
std::size_t OpenFileCount() {
  // Counts the entries of /proc/self/fd, which exists on Linux. The iterator holds a descriptor of
  // its own while counting, but it does so on every call, so two counts stay comparable.
  std::size_t N = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++N;
  return N;
}

std::string SignatureMismatch(const std::string& Path) {
  return "文件“" + Path + "”的签名校验失败";
}

std::string BadHeader(const std::string& Path) {
  return "读取文件“" + Path + "”的文件头失败";
}

// Several move blocks long, so that changing the signature moves the data more than once.
std::string Payload() {
  std::string Out(40000, '\0');
  for (std::size_t I = 0; I < Out.size(); ++I)
    Out[I] = static_cast<char>((I * 131 + I / 509) & 0xFF);
  return Out;
}

class SignStreamTest : public testing::Test {
 protected:
  TTempDir FDir;
  // FPath is built from FDir in its initializer, so FDir must stay declared before it to be
  // constructed first.
  std::string FPath = FDir.Path("signed.dat");
};

TEST_F(SignStreamTest, NewFileGetsTheSignatureLine) {
  {
    TSignStream S(FPath, fmCreate, "XYZ");
    // Position 6 is just past the signature line: three signature bytes, CR, LF and 0x1A.
    EXPECT_EQ(S.GetPosition(), 6);
    EXPECT_EQ(S.Sign(), "XYZ");
  }
  EXPECT_EQ(ReadFile(FPath), "\x58\x59\x5A\x0D\x0A\x1A");
}

TEST_F(SignStreamTest, ReopeningWithTheSameSignatureSucceeds) {
  WriteFile(FPath,
            "XYZ\r\n\x1A"
            "body");
  const std::vector<uint16_t> Modes = {fmOpenRead, fmOpenReadWrite | fmShareDenyWrite,
                                       fmCreateIfMissing | fmOpenReadWrite};
  for (const uint16_t Mode : Modes) {
    SCOPED_TRACE(Mode);
    TSignStream S(FPath, Mode, "XYZ");
    EXPECT_EQ(S.GetPosition(), 6);
    // LocateHeader moves to the end of the header for the given signature, 6 for "XYZ", and to 0
    // for an empty one, wherever the stream was before.
    S.SetPosition(8);
    S.LocateHeader("XYZ");
    EXPECT_EQ(S.GetPosition(), 6);
    S.LocateHeader("");
    EXPECT_EQ(S.GetPosition(), 0);
  }
  EXPECT_EQ(ReadFile(FPath),
            "XYZ\r\n\x1A"
            "body");
}

TEST_F(SignStreamTest, CreateModesWriteTheLineOnlyIntoAnEmptyFile) {
  struct TCase {
    const char* Name;
    bool Exists;
    std::string Before;
    uint16_t Mode;
  };
  // fmCreate replaces old content. fmCreateIfMissing writes the line only into a file that is
  // missing or empty.
  const std::vector<TCase> Cases = {
      {"create over an old file", true, "old content", fmCreate},
      {"create-if-missing, missing", false, "", fmCreateIfMissing | fmOpenRead},
      {"create-if-missing, empty file", true, "", fmCreateIfMissing | fmOpenReadWrite},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::filesystem::remove(FPath);
    if (C.Exists) WriteFile(FPath, C.Before);
    { TSignStream S(FPath, C.Mode, "XYZ"); }
    EXPECT_EQ(ReadFile(FPath), "XYZ\r\n\x1A");
  }
}

TEST_F(SignStreamTest, EmptySignatureHasNoLine) {
  { TSignStream S(FPath, fmCreate, ""); }
  EXPECT_EQ(ReadFile(FPath), "");
  WriteFile(FPath, "anything");
  TSignStream S(FPath, fmOpenRead, "");
  EXPECT_EQ(S.GetPosition(), 0);
}

TEST_F(SignStreamTest, WrongSignatureFailsAndClosesTheFile) {
  struct TCase {
    const char* Name;
    std::string Content;
    uint16_t Mode;
  };
  // The line is checked byte for byte, including case and the final 0x1A. An empty file is a
  // mismatch unless a create mode applies, and an existing file is checked even under
  // fmCreateIfMissing.
  const std::vector<TCase> Cases = {
      {"another signature", "ABC\r\n\x1A", fmOpenRead},
      {"other case", "xyz\r\n\x1A", fmOpenReadWrite},
      {"no end-of-file mark", "XYZ\r\n!", fmOpenRead},
      {"shorter than the line", "XYZ\r", fmOpenRead},
      {"empty file, not created", "", fmOpenReadWrite},
      {"existing file, create-if-missing",
       "ABC\r\n\x1A"
       "rest",
       fmCreateIfMissing | fmOpenReadWrite},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFile(FPath, C.Content);
    // Counted before the constructor and compared after it, so a constructor that throws must have
    // closed the file it opened.
    const std::size_t OpenBefore = OpenFileCount();
    try {
      TSignStream S(FPath, C.Mode, "XYZ");
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& E) {
      EXPECT_EQ(E.what(), SignatureMismatch(FPath));
    }
    EXPECT_EQ(OpenFileCount(), OpenBefore);
    EXPECT_EQ(ReadFile(FPath), C.Content);
  }
}

TEST_F(SignStreamTest, MissingFileIsAnOpenError) {
  EXPECT_THROW(TSignStream(FPath, fmOpenRead, "XYZ"), EFOpenError);
  EXPECT_FALSE(std::filesystem::exists(FPath));
}

// A descendant whose header is a 32-bit version number after the signature line.
class TVersionStream : public TSignStream {
 public:
  TVersionStream(const std::string& FileName, uint16_t Mode, uint32_t Version)
      : TSignStream(FileName, Mode, "VER", TDeferOpen{}), FVersion(Version) {
    // TDeferOpen keeps the base constructor from opening the file. Open runs here, after FVersion
    // is set, because virtual calls made during the base constructor would not reach this class's
    // WriteHeader and ReadHeader.
    Open();
  }
  int Writes = 0;
  int Reads = 0;

 protected:
  void WriteHeader() override {
    ++Writes;
    // The version is stored little-endian, low byte first.
    const uint8_t B[4] = {static_cast<uint8_t>(FVersion), static_cast<uint8_t>(FVersion >> 8),
                          static_cast<uint8_t>(FVersion >> 16),
                          static_cast<uint8_t>(FVersion >> 24)};
    WriteBuffer(B, sizeof B);
  }
  bool ReadHeader() override {
    ++Reads;
    uint8_t B[4];
    if (Read(B, sizeof B) != sizeof B) return false;
    // B[3] is widened to uint32_t before the shift, since an int shifted left by 24 overflows when
    // that byte is 0x80 or more.
    return (B[0] | B[1] << 8 | B[2] << 16 | uint32_t{B[3]} << 24) == FVersion;
  }

 private:
  uint32_t FVersion;
};

TEST_F(SignStreamTest, DescendantWritesAndChecksItsHeader) {
  {
    TVersionStream S(FPath, fmCreate, 7);
    EXPECT_EQ(S.Writes, 1);
    EXPECT_EQ(S.Reads, 0);
    // 10 is the six-byte signature line plus the four version bytes.
    EXPECT_EQ(S.GetPosition(), 10);
  }
  EXPECT_EQ(ReadFile(FPath), std::string("VER\r\n\x1A\x07\x00\x00\x00", 10));
  {
    TVersionStream S(FPath, fmOpenRead, 7);
    EXPECT_EQ(S.Writes, 0);
    EXPECT_EQ(S.Reads, 1);
    EXPECT_EQ(S.GetPosition(), 10);
  }

  struct TCase {
    const char* Name;
    std::string Content;
  };
  // Each signature line here is correct, so all three cases fail in ReadHeader and give the header
  // message, not the signature one.
  const std::vector<TCase> Cases = {
      {"other version", std::string("VER\r\n\x1A\x08\x00\x00\x00", 10)},
      {"header cut short", std::string("VER\r\n\x1A\x07\x00", 8)},
      {"no header", "VER\r\n\x1A"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFile(FPath, C.Content);
    const std::size_t OpenBefore = OpenFileCount();
    try {
      TVersionStream S(FPath, fmOpenRead, 7);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& E) {
      EXPECT_EQ(E.what(), BadHeader(FPath));
    }
    EXPECT_EQ(OpenFileCount(), OpenBefore);
  }
}

// ---- ModifyStreamSignature ---------------------------------------------------------------

std::string Line(const std::string& Sign) {
  return Sign.empty() ? "" : Sign + "\r\n\x1A";
}

TEST_F(SignStreamTest, ModifySignatureKeepsTheRestOfTheFile) {
  struct TCase {
    const char* Name;
    std::string Old;
    std::string New;
  };
  const std::vector<TCase> Cases = {
      {"longer", "XYZ", "A-MUCH-LONGER-SIGNATURE"},
      {"shorter", "XYZ", "AB"},
      {"same length", "XYZ", "ABC"},
      {"removed", "XYZ", ""},
      {"added", "", "NEW"},
      {"unchanged", "XYZ", "XYZ"},
  };
  const std::string Rest = Payload();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFile(FPath, Line(C.Old) + Rest);
    ModifyStreamSignature(FPath, C.Old, C.New);
    // EXPECT_TRUE keeps a failure from printing two 40000-byte strings, as EXPECT_EQ would.
    EXPECT_TRUE(ReadFile(FPath) == Line(C.New) + Rest);
    if (!C.New.empty()) {
      TSignStream S(FPath, fmOpenRead, C.New);
      // The data starts right after the new line: "AB" gives 5, and the 23-character signature
      // gives 26.
      EXPECT_EQ(S.GetPosition(), static_cast<int64_t>(C.New.size() + 3));
    }
  }
}

TEST_F(SignStreamTest, ModifySignatureOfAMissingFileDoesNothing) {
  ModifyStreamSignature(FPath, "XYZ", "ABC");
  EXPECT_FALSE(std::filesystem::exists(FPath));
}

TEST_F(SignStreamTest, ModifySignatureChecksTheOldOne) {
  const std::string Content = "QQQ\r\n\x1A" + Payload();
  WriteFile(FPath, Content);
  try {
    // The old signature does not match, so nothing is moved, even though the longer new line would
    // shift the data.
    ModifyStreamSignature(FPath, "XYZ", "LONGER");
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.what(), SignatureMismatch(FPath));
  }
  EXPECT_TRUE(ReadFile(FPath) == Content);
}

}  // namespace
