// Tests of the byte streams: the contract shared by the memory and file streams, opening
// modes and in-place growing and shrinking of files, and the string encodings on a stream.
#include "platform/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/support/temp_dir.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Bytes that differ from their neighbours and from the bytes a block further on, so that a
// misplaced block shows.
TBytes Pattern(std::size_t Size, uint32_t Seed = 1) {
  // Each byte comes from a linear congruential step on a 32-bit state. It takes bits 16 to 23 of
  // the state, because the low bits of such a step repeat with short periods. The same Size and
  // Seed always give the same bytes.
  TBytes Out(Size);
  uint32_t X = Seed;
  for (auto& B : Out) {
    X = X * 1103515245u + 12345u;
    B = static_cast<uint8_t>(X >> 16);
  }
  return Out;
}

TBytes Bytes(std::string_view Text) {
  return TBytes(Text.begin(), Text.end());
}

void WriteFileBytes(const std::string& Path, const TBytes& Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
  ASSERT_TRUE(Out.good()) << Path;
}

TBytes ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Rewinds first, so this returns the whole content whatever the position was. ReadBuffer raises if
// fewer than GetSize() bytes can be read. The position is left at the end.
TBytes ReadAll(TStream& Stream) {
  Stream.SetPosition(0);
  TBytes Out(static_cast<std::size_t>(Stream.GetSize()));
  Stream.ReadBuffer(Out.data(), Out.size());
  return Out;
}

// Compares large buffers without printing them; names the first difference.
testing::AssertionResult SameBytes(const TBytes& Expected, const TBytes& Actual) {
  // Checking the sizes first means the byte loop below never indexes past either buffer.
  if (Expected.size() != Actual.size())
    return testing::AssertionFailure()
           << "size " << Actual.size() << ", expected " << Expected.size();
  for (std::size_t I = 0; I < Expected.size(); ++I)
    if (Expected[I] != Actual[I])
      return testing::AssertionFailure()
             << "byte " << I << " is " << int{Actual[I]} << ", expected " << int{Expected[I]};
  return testing::AssertionSuccess();
}

// ---- The contract of every stream, run on a memory stream and on a file stream -----------

struct TStreamKind {
  std::string Name;
  // Builds the stream under test. The file kind puts its file inside the fixture's temporary
  // folder.
  std::function<std::unique_ptr<TStream>(const TTempDir&)> Make;
};

class StreamContractTest : public testing::TestWithParam<TStreamKind> {
 protected:
  // FDir is declared before FStream, so it is constructed first and already exists when Make puts
  // the file stream's file inside it.
  void SetUp() override { FStream = GetParam().Make(FDir); }
  TTempDir FDir;
  std::unique_ptr<TStream> FStream;
};

INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamContractTest,
    testing::Values(TStreamKind{"Memory",
                                [](const TTempDir&) { return std::make_unique<TMemoryStream>(); }},
                    TStreamKind{"File",
                                [](const TTempDir& Dir) {
                                  return std::make_unique<TFileStream>(Dir.Path("s.bin"), fmCreate);
                                }}),
    [](const testing::TestParamInfo<TStreamKind>& Info) { return Info.param.Name; });

// Seek returns the new position. From the end, -5 on 11 bytes gives 6, and from the current
// position 11, -3 gives 8. Read returns the number of bytes it got: 5 here, and 0 once at the end,
// without raising.
TEST_P(StreamContractTest, WritesReadsAndStopsAtTheEnd) {
  TStream& S = *FStream;
  S.WriteBuffer("hello world", 11);
  EXPECT_EQ(S.GetSize(), 11);
  EXPECT_EQ(S.GetPosition(), 11);
  EXPECT_EQ(S.Seek(-5, soEnd), 6);
  char Buf[8] = {};
  EXPECT_EQ(S.Read(Buf, sizeof Buf), 5u);
  EXPECT_EQ(std::string(Buf, 5), "world");
  EXPECT_EQ(S.Read(Buf, sizeof Buf), 0u);
  EXPECT_EQ(S.Seek(-3, soCurrent), 8);
  EXPECT_EQ(S.GetSize(), 11);  // asking for the size leaves the position alone
  EXPECT_EQ(S.GetPosition(), 8);
}

// Unlike Read, ReadBuffer treats getting fewer bytes than asked for as an error. Asking for 4 of 3
// bytes raises EReadError with this fixed message.
TEST_P(StreamContractTest, ReadBufferPastTheEndRaises) {
  TStream& S = *FStream;
  S.WriteBuffer("abc", 3);
  S.SetPosition(0);
  char Buf[4];
  try {
    S.ReadBuffer(Buf, 4);
    FAIL() << "no error";
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "Stream read error");
  }
}

// Each seek that would land before byte 0 raises EReadError and leaves the position at 2. From the
// end, -11 on 10 bytes lands on -1. INT64_MIN from position 2 overflows the sum and must be
// refused too.
TEST_P(StreamContractTest, SeekBeforeTheStartRaisesAndKeepsThePosition) {
  struct TCase {
    const char* Name;
    int64_t Offset;
    TSeekOrigin Origin;
  };
  const std::vector<TCase> Cases = {
      {"from the beginning", -1, soBeginning},
      {"from the current position", -3, soCurrent},
      {"from the end", -11, soEnd},
      {"overflowing offset", INT64_MIN, soCurrent},
  };
  TStream& S = *FStream;
  S.WriteBuffer("0123456789", 10);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    S.SetPosition(2);
    EXPECT_THROW(S.Seek(C.Offset, C.Origin), EReadError);
    EXPECT_EQ(S.GetPosition(), 2);
  }
  // Landing exactly on 0 is allowed: -10 from the end of 10 bytes.
  EXPECT_EQ(S.Seek(-10, soEnd), 0);
}

// Seeking past the end does not grow the stream; the size stays 2 and a read there returns 0. Only
// the write at 5 extends it, and bytes 2 to 4 read as zeros.
TEST_P(StreamContractTest, WritingBeyondTheEndFillsTheGapWithZeros) {
  TStream& S = *FStream;
  S.WriteBuffer("ab", 2);
  EXPECT_EQ(S.Seek(5, soBeginning), 5);
  EXPECT_EQ(S.GetSize(), 2);
  char Buf[1];
  EXPECT_EQ(S.Read(Buf, 1), 0u);
  S.WriteBuffer("c", 1);
  EXPECT_EQ(ReadAll(S), (TBytes{'a', 'b', 0, 0, 0, 'c'}));
}

// Truncating below the position clamps the position to the new size (10 to 4). Extending leaves
// the position alone, and so does truncating to a size above it (2 with size 3).
TEST_P(StreamContractTest, SetSizeTruncatesExtendsAndClampsThePosition) {
  TStream& S = *FStream;
  S.WriteBuffer("0123456789", 10);
  S.SetSize(4);
  EXPECT_EQ(S.GetSize(), 4);
  EXPECT_EQ(S.GetPosition(), 4);
  S.SetSize(7);
  EXPECT_EQ(S.GetPosition(), 4);
  S.SetPosition(2);
  S.SetSize(3);
  EXPECT_EQ(S.GetPosition(), 2);
  EXPECT_EQ(ReadAll(S), (TBytes{'0', '1', '2'}));
  // The bytes added by extending read as zeros, even where old data (3 to 6) once stood.
  S.SetSize(6);
  EXPECT_EQ(ReadAll(S), (TBytes{'0', '1', '2', 0, 0, 0}));
  // A negative size raises EWriteError and changes nothing: the size is still 6.
  EXPECT_THROW(S.SetSize(-1), EWriteError);
  EXPECT_EQ(S.GetSize(), 6);
}

// Count 0 means copy the whole source from its start: the source position 777 is ignored and all
// 200000 bytes arrive. A positive count copies from the source's current position and advances it,
// so 100 plus 3 gives 103.
TEST_P(StreamContractTest, CopyFromCopiesAllOrCountBytes) {
  TStream& S = *FStream;
  // Larger than one copy block, so that the loop is exercised.
  const TBytes Data = Pattern(200000);
  TMemoryStream Source(Data);
  Source.SetPosition(777);
  EXPECT_EQ(S.CopyFrom(Source, 0), 200000);  // 0: all of it, from its start
  EXPECT_TRUE(SameBytes(Data, ReadAll(S)));

  S.SetSize(0);
  Source.SetPosition(100);
  EXPECT_EQ(S.CopyFrom(Source, 3), 3);
  EXPECT_EQ(ReadAll(S), (TBytes{Data[100], Data[101], Data[102]}));
  EXPECT_EQ(Source.GetPosition(), 103);

  // Only 1 byte is left after 199999, so asking for 2 raises. A negative count raises as well.
  Source.SetPosition(199999);
  EXPECT_THROW(S.CopyFrom(Source, 2), EReadError);
  EXPECT_THROW(S.CopyFrom(Source, -1), EReadError);
}

// ---- Buffer loops over streams that transfer little per call ----------------------------

// Hands out at most one byte per Read and accepts at most Capacity bytes in all.
class TTrickleStream : public TMemoryStream {
 public:
  // FCapacity is the largest size writes may reach. Writes are cut to the room left, and reads
  // hand over at most one byte, so any caller has to loop over short transfers.
  explicit TTrickleStream(std::size_t Capacity) : FCapacity(Capacity) {}
  std::size_t Read(void* Buffer, std::size_t Count) override {
    return TMemoryStream::Read(Buffer, std::min<std::size_t>(Count, 1));
  }
  std::size_t Write(const void* Buffer, std::size_t Count) override {
    const auto Room = FCapacity - static_cast<std::size_t>(GetSize());
    return TMemoryStream::Write(Buffer, std::min(Count, Room));
  }

 private:
  std::size_t FCapacity;
};

// ReadBuffer has to call Read six times here, one byte each, and join the results.
TEST(StreamBufferTest, ReadBufferCollectsPartialReads) {
  TTrickleStream S(100);
  S.WriteBuffer("abcdef", 6);
  S.SetPosition(0);
  char Buf[6];
  S.ReadBuffer(Buf, 6);
  EXPECT_EQ(std::string(Buf, 6), "abcdef");
}

// Only 4 bytes fit, so a write returns short. WriteBuffer raises EWriteError instead of looping
// forever, and the 4 bytes already written stay in place.
TEST(StreamBufferTest, WriteBufferThatCannotFinishRaises) {
  TTrickleStream S(4);
  try {
    S.WriteBuffer("abcdef", 6);
    FAIL() << "no error";
  } catch (const EWriteError& E) {
    EXPECT_STREQ(E.what(), "Stream write error");
  }
  EXPECT_EQ(S.GetSize(), 4);
}

// ---- TMemoryStream -----------------------------------------------------------------------

TEST(MemoryStreamTest, GrowsWithWritesAndClearEmpties) {
  // Writes in 777-byte pieces, so the stream grows many times. There are 128 full pieces and a
  // last one of 544 bytes, which ends exactly at 100000.
  const TBytes Data = Pattern(100000);
  TMemoryStream S;
  for (std::size_t At = 0; At < Data.size(); At += 777)
    S.WriteBuffer(Data.data() + At, std::min<std::size_t>(777, Data.size() - At));
  EXPECT_TRUE(SameBytes(Data, S.Data()));
  EXPECT_EQ(S.GetPosition(), 100000);
  // Clear resets both the size and the position to 0.
  S.Clear();
  EXPECT_EQ(S.GetSize(), 0);
  EXPECT_EQ(S.GetPosition(), 0);
}

// A stream built from bytes holds them with the position at 0, so the first write overwrites "x"
// instead of appending.
TEST(MemoryStreamTest, StartsAtTheBeginningOfGivenData) {
  TMemoryStream S(Bytes("xyz"));
  EXPECT_EQ(S.GetPosition(), 0);
  EXPECT_EQ(S.GetSize(), 3);
  S.WriteBuffer("A", 1);
  EXPECT_EQ(S.Data(), Bytes("Ayz"));
}

TEST(MemoryStreamTest, SavesAndLoadsStreamsAndFiles) {
  TTempDir Dir;
  const TBytes Data = Pattern(70000);
  TMemoryStream Out(Data);
  Out.SetPosition(5);
  Out.SaveToFile(Dir.Path("m.bin"));  // whole content, whatever the position
  EXPECT_TRUE(SameBytes(Data, ReadFileBytes(Dir.Path("m.bin"))));

  // LoadFromFile replaces the old content entirely and rewinds to 0, whatever the size and
  // position were before.
  TMemoryStream In(Bytes("old content"));
  In.SetPosition(4);
  In.LoadFromFile(Dir.Path("m.bin"));
  EXPECT_TRUE(SameBytes(Data, In.Data()));
  EXPECT_EQ(In.GetPosition(), 0);

  TMemoryStream Copy;
  // LoadFromStream copies the whole source even though its position is 9.
  In.SetPosition(9);
  Copy.LoadFromStream(In);
  EXPECT_TRUE(SameBytes(Data, Copy.Data()));

  // A failed load raises EFOpenError and keeps the content already held.
  EXPECT_THROW(In.LoadFromFile(Dir.Path("missing.bin")), EFOpenError);
  EXPECT_TRUE(SameBytes(Data, In.Data()));
}

// ---- TFileStream: opening ----------------------------------------------------------------

TEST(FileStreamOpenTest, ModesCreateTruncateOrKeepTheFile) {
  // For each mode the table gives the file's content right after opening and whether a write of
  // "X" at position 0 succeeds. That write replaces the first byte, or makes the file "X" when it
  // was empty.
  struct TCase {
    const char* Name;
    bool Exists;  // the file holds "old content" before
    uint16_t Mode;
    const char* ContentAfterOpen;
    bool Writable;
  };
  const std::vector<TCase> Cases = {
      {"create a missing file", false, fmCreate, "", true},
      {"create truncates", true, fmCreate, "", true},
      {"create-if-missing, missing, read access", false, fmCreateIfMissing | fmOpenRead, "", true},
      {"create-if-missing, existing, read-write", true, fmCreateIfMissing | fmOpenReadWrite,
       "old content", true},
      {"create-if-missing, existing, read access", true,
       fmCreateIfMissing | fmOpenRead | fmShareDenyWrite, "old content", false},
      {"open for reading", true, fmOpenRead | fmShareDenyNone, "old content", false},
      {"open for writing", true, fmOpenWrite | fmShareExclusive, "old content", true},
      {"open for reading and writing", true, fmOpenReadWrite, "old content", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new folder per case, so a file left by one case never affects the next.
    TTempDir Dir;
    const std::string Path = Dir.Path("f.bin");
    if (C.Exists) WriteFileBytes(Path, Bytes("old content"));
    {
      TFileStream S(Path, C.Mode);
      EXPECT_EQ(S.FileName(), Path);
      // Every handle opened here must carry the close-on-exec flag, whatever the mode.
      EXPECT_NE(::fcntl(S.Handle(), F_GETFD) & FD_CLOEXEC, 0);
      EXPECT_EQ(S.GetPosition(), 0);
      EXPECT_EQ(ReadFileBytes(Path), Bytes(C.ContentAfterOpen));
      if (C.Writable) {
        S.WriteBuffer("X", 1);
      } else {
        EXPECT_THROW(S.WriteBuffer("X", 1), EWriteError);
      }
    }
    std::string Expected = C.ContentAfterOpen;
    if (C.Writable) Expected = Expected.empty() ? "X" : "X" + Expected.substr(1);
    EXPECT_EQ(ReadFileBytes(Path), Bytes(Expected));
  }
}

// The message is "Cannot open file" or "Cannot create file", then the quoted path, then the
// reason. Which of EFOpenError and EFCreateError is raised must agree with Kind. Bad mode bits are
// reported as an open failure with the mode in four hex digits.
TEST(FileStreamOpenTest, FailuresNameTheFileAndTheReason) {
  enum TKind { kOpen, kCreate };
  struct TCase {
    const char* Name;
    std::string File;  // inside the temporary folder; "" is the folder itself
    uint16_t Mode;
    TKind Kind;
    std::string Reason;
  };
  const std::vector<TCase> Cases = {
      {"missing file", "missing.bin", fmOpenRead, kOpen, "No such file or directory"},
      {"missing file, read-write", "missing.bin", fmOpenReadWrite, kOpen,
       "No such file or directory"},
      {"folder opened for reading", "", fmOpenRead, kOpen, "Is a directory"},
      {"create in a missing folder", "no/such.bin", fmCreate, kCreate, "No such file or directory"},
      {"create-if-missing in a missing folder", "no/such.bin", fmCreateIfMissing | fmOpenRead,
       kCreate, "No such file or directory"},
      {"create over a folder", "", fmCreate, kCreate, "Is a directory"},
      {"access bits 3", "f.bin", 0x0003, kOpen, "Invalid open mode 0x0003."},
      {"unknown high bits", "f.bin", 0x0100, kOpen, "Invalid open mode 0x0100."},
  };
  TTempDir Dir;
  WriteFileBytes(Dir.Path("f.bin"), Bytes("x"));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // An empty File stands for the folder itself, used to open or create over a directory.
    const std::string Path = C.File.empty() ? Dir.Root() : Dir.Path(C.File);
    const std::string Expected =
        std::string(C.Kind == kOpen ? "Cannot open file \"" : "Cannot create file \"") + Path +
        "\". " + C.Reason;
    try {
      TFileStream S(Path, C.Mode);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& E) {
      EXPECT_EQ(C.Kind, kOpen);
      EXPECT_EQ(E.what(), Expected);
    } catch (const EFCreateError& E) {
      EXPECT_EQ(C.Kind, kCreate);
      EXPECT_EQ(E.what(), Expected);
    }
  }
  // Failed opens, including those with invalid modes, must leave the existing file as it was.
  EXPECT_EQ(ReadFileBytes(Dir.Path("f.bin")), Bytes("x"));
}

// ---- TFileStream: Expand, Digout, Truncate -------------------------------------------------

constexpr int64_t kFileSize = 50000;  // a little over three move blocks

// Each test rewrites edit.bin with the same 50000 pattern bytes. FPath and FData are initialised
// in declaration order after FDir, so the path lies inside the temporary folder.
class FileStreamEditTest : public testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(FPath, FData); }
  TTempDir FDir;
  std::string FPath = FDir.Path("edit.bin");
  TBytes FData = Pattern(kFileSize);
};

// Pos and Count give the range inserted or removed. StartPos is the position set before the edit,
// and ExpectedPos is the position expected after it.
struct TEditCase {
  const char* Name;
  int64_t Pos;
  int64_t Count;
  int64_t StartPos;
  int64_t ExpectedPos;
};

// The new size is max(50000, Pos) + Count. The position is not moved to follow the insertion, only
// clamped to the new size: 70000 becomes 50010. Pos beyond the end (60000) grows the file to
// 60010.
TEST_F(FileStreamEditTest, ExpandMovesTheRestUp) {
  const std::vector<TEditCase> Cases = {
      {"at the start", 0, 10, 30000, 30000},
      {"in the middle", 25000, 100, 0, 0},
      {"before the last byte", 49999, 3, 49999, 49999},
      {"one whole block", 100, 16384, 50000, 50000},
      {"across several blocks", 1, 40000, 12345, 12345},
      {"at a block boundary", 16384 * 2, 5, 16384, 16384},
      {"at the end", 50000, 5, 100, 100},
      {"beyond the end", 60000, 10, 50000, 50000},
      {"nothing", 100, 0, 7, 7},
      {"position beyond the new end", 0, 10, 70000, 50010},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Rewriting the file for each case keeps the cases independent of one another.
    WriteFileBytes(FPath, FData);
    {
      TFileStream S(FPath, fmOpenReadWrite);
      S.SetPosition(C.StartPos);
      S.Expand(C.Pos, C.Count);
      EXPECT_EQ(S.GetSize(), std::max(kFileSize, C.Pos) + C.Count);
      EXPECT_EQ(S.GetPosition(), C.ExpectedPos);
    }
    TBytes Expected = FData;
    TBytes Actual = ReadFileBytes(FPath);
    // Below the old end, bytes after Pos move up by Count. At or past the end, the file is
    // extended with zeros up to Pos + Count.
    if (C.Pos < kFileSize) {
      // The inserted bytes are unspecified: compare around them.
      Expected.insert(Expected.begin() + C.Pos, C.Count, 0);
      // Zeroing the inserted range only when the sizes agree leaves a size mismatch for SameBytes
      // to report, and avoids writing past the end of Actual.
      if (Actual.size() == Expected.size())
        std::fill(Actual.begin() + C.Pos, Actual.begin() + C.Pos + C.Count, 0);
    } else {
      Expected.resize(static_cast<std::size_t>(C.Pos + C.Count), 0);
    }
    EXPECT_TRUE(SameBytes(Expected, Actual));
  }
}

// Removes Count bytes at Pos, cut off at the end of the file, and moves the rest down. A position
// still inside the new size is kept as is; one past it is clamped. For example 49950 becomes 49900
// after removing 100 bytes. Pos beyond the end changes nothing.
TEST_F(FileStreamEditTest, DigoutMovesTheRestDown) {
  const std::vector<TEditCase> Cases = {
      {"at the start", 0, 10, 100, 100},
      {"in the middle", 25000, 100, 49950, 49900},
      {"up to the end", 49990, 10, 100, 100},
      {"count past the end", 49990, 100, 49995, 49990},
      {"beyond the end", 60000, 10, 123, 123},
      {"one whole block", 16384, 16384, 0, 0},
      {"across several blocks", 10, 40000, 5, 5},
      {"all but one byte", 0, 49999, 20000, 1},
      {"nothing", 100, 0, 7, 7},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFileBytes(FPath, FData);
    {
      TFileStream S(FPath, fmOpenReadWrite);
      S.SetPosition(C.StartPos);
      S.Digout(C.Pos, C.Count);
      EXPECT_EQ(S.GetPosition(), C.ExpectedPos);
    }
    TBytes Expected = FData;
    if (C.Pos < kFileSize)
      Expected.erase(Expected.begin() + C.Pos,
                     Expected.begin() + std::min(C.Pos + C.Count, kFileSize));
    EXPECT_TRUE(SameBytes(Expected, ReadFileBytes(FPath)));
  }
}

// Each negative argument raises EWriteError naming both the problem and the file. The file's bytes
// stay untouched.
TEST_F(FileStreamEditTest, NegativePositionOrCountIsRefused) {
  const std::vector<std::pair<const char*, std::function<void(TFileStream&)>>> Cases = {
      {"expand at -1", [](TFileStream& S) { S.Expand(-1, 1); }},
      {"expand by -1", [](TFileStream& S) { S.Expand(0, -1); }},
      {"digout at -1", [](TFileStream& S) { S.Digout(-1, 1); }},
      {"digout of -1", [](TFileStream& S) { S.Digout(0, -1); }},
  };
  TFileStream S(FPath, fmOpenReadWrite);
  for (const auto& [Name, Edit] : Cases) {
    SCOPED_TRACE(Name);
    try {
      Edit(S);
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& E) {
      EXPECT_NE(std::string(E.what()).find("negative position or count"), std::string::npos)
          << E.what();
      EXPECT_NE(std::string(E.what()).find(FPath), std::string::npos) << E.what();
    }
  }
  EXPECT_TRUE(SameBytes(FData, ReadFileBytes(FPath)));
}

// Truncate cuts the file at the current position, leaving the position there. A freshly opened
// stream is at 0, so the second Truncate empties the file.
TEST_F(FileStreamEditTest, TruncateCutsAtThePosition) {
  {
    TFileStream S(FPath, fmOpenReadWrite);
    S.SetPosition(1234);
    S.Truncate();
    EXPECT_EQ(S.GetSize(), 1234);
    EXPECT_EQ(S.GetPosition(), 1234);
  }
  EXPECT_TRUE(SameBytes(TBytes(FData.begin(), FData.begin() + 1234), ReadFileBytes(FPath)));
  {
    TFileStream S(FPath, fmOpenReadWrite);
    S.Truncate();
  }
  EXPECT_TRUE(ReadFileBytes(FPath).empty());
}

// ---- StreamToFile --------------------------------------------------------------------------

TEST(StreamToFileTest, CopiesTheWholeStreamAndRestoresThePosition) {
  TTempDir Dir;
  const std::string Path = Dir.Path("out.bin");
  WriteFileBytes(Path, Pattern(200000, 7));  // longer than the stream: must be truncated
  const TBytes Data = Pattern(100000);
  TMemoryStream S(Data);
  S.SetPosition(1234);
  EXPECT_TRUE(StreamToFile(S, Path));
  EXPECT_EQ(S.GetPosition(), 1234);
  EXPECT_TRUE(SameBytes(Data, ReadFileBytes(Path)));
}

// Failure, whether from a missing folder or a path that is a directory, gives false instead of an
// exception. The position is still restored.
TEST(StreamToFileTest, ReturnsFalseAndRestoresThePositionOnFailure) {
  TTempDir Dir;
  TMemoryStream S(Pattern(1000));
  for (const std::string& Path : {Dir.Path("no/such/folder/out.bin"), Dir.Root()}) {
    SCOPED_TRACE(Path);
    S.SetPosition(321);
    EXPECT_FALSE(StreamToFile(S, Path));
    EXPECT_EQ(S.GetPosition(), 321);
  }
}

// ---- Name strings --------------------------------------------------------------------------

TEST(NameStringTest, LengthFormSwitchesAt255AndRoundTrips) {
  // Lengths up to 254 take one byte. From 255 on, a 0xFF marker is followed by a four-byte
  // little-endian length, so 256 is stored as 00 01 00 00.
  struct TCase {
    std::size_t Length;
    TBytes Head;
  };
  const std::vector<TCase> Cases = {
      {0, {0x00}},
      {1, {0x01}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00, 0x00, 0x00}},
      {256, {0xFF, 0x00, 0x01, 0x00, 0x00}},
      {70000, {0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Length);
    std::string Text;
    for (std::size_t I = 0; I < C.Length; ++I) Text += static_cast<char>('a' + I % 26);
    TMemoryStream S;
    StreamWriteStr(S, Text);
    // The trailing "!" checks that the reader consumes exactly the head and the text and nothing
    // after them.
    S.WriteBuffer("!", 1);  // what follows must be left for the next reader
    const TBytes& Data = S.Data();
    ASSERT_EQ(Data.size(), C.Head.size() + C.Length + 1);
    EXPECT_EQ(TBytes(Data.begin(), Data.begin() + C.Head.size()), C.Head);
    S.SetPosition(0);
    EXPECT_EQ(StreamReadStr(S), Text);
    EXPECT_EQ(S.GetPosition(), static_cast<int64_t>(C.Head.size() + C.Length));
  }
}

// The length is checked before any buffer is made. Negative values are refused, and so are lengths
// larger than the bytes left after the length field (huge: 3 left). A stream too short to hold the
// length field at all gives the generic read error.
TEST(NameStringTest, BadLengthsRaiseWithoutAllocating) {
  struct TCase {
    const char* Name;
    TBytes Data;
    std::string Message;
  };
  const std::vector<TCase> Cases = {
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "Invalid name string length -1 in stream"},
      {"most negative",
       {0xFF, 0x00, 0x00, 0x00, 0x80},
       "Invalid name string length -2147483648 in stream"},
      {"huge",
       {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'},
       "Name string length 2147483647 exceeds the 3 bytes left in the stream"},
      {"one byte past the end",
       {0x03, 'a', 'b'},
       "Name string length 3 exceeds the 2 bytes left in the stream"},
      {"empty stream", {}, "Stream read error"},
      {"cut length", {0xFF, 0x01, 0x00}, "Stream read error"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream S(C.Data);
    try {
      StreamReadStr(S);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.what(), C.Message);
    }
  }
}

// ---- Wide strings --------------------------------------------------------------------------

const std::string kFFFD = "\xEF\xBF\xBD";

// The stored form is a two-byte little-endian count of UTF-16 code units followed by the units.
// Reading converts back to UTF-8 and must end exactly at the end of the stream.
TEST(WideStringTest, WritesUtf16AndReadsBackUtf8) {
  struct TCase {
    const char* Name;
    std::string Text;
    TBytes Stored;
    std::string ReadBack;
  };
  // Bad UTF-8 becomes the replacement character before counting, and the count includes it. A cut
  // sequence gives one replacement for its whole prefix. Overlong forms, encoded surrogates and
  // values above the highest code point give one replacement per byte.
  const std::vector<TCase> Cases = {
      {"empty", "", {0x00, 0x00}, ""},
      {"ASCII", "AB", {0x02, 0x00, 'A', 0x00, 'B', 0x00}, "AB"},
      {"two-byte form", "\xC3\xA9", {0x01, 0x00, 0xE9, 0x00}, "\xC3\xA9"},
      {"Chinese", "中文", {0x02, 0x00, 0x2D, 0x4E, 0x87, 0x65}, "中文"},
      {"emoji as a surrogate pair",
       "\xF0\x9F\x98\x80",
       {0x02, 0x00, 0x3D, 0xD8, 0x00, 0xDE},
       "\xF0\x9F\x98\x80"},
      {"highest code point",
       "\xF4\x8F\xBF\xBF",
       {0x02, 0x00, 0xFF, 0xDB, 0xFF, 0xDF},
       "\xF4\x8F\xBF\xBF"},
      {"mixed",
       "a中\xF0\x9F\x98\x80",
       {0x04, 0x00, 'a', 0x00, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE},
       "a中\xF0\x9F\x98\x80"},
      {"invalid byte",
       "a\xFF"
       "b",
       {0x03, 0x00, 'a', 0x00, 0xFD, 0xFF, 'b', 0x00},
       "a" + kFFFD + "b"},
      {"lone continuation byte", "\x80", {0x01, 0x00, 0xFD, 0xFF}, kFFFD},
      {"cut sequence before a letter",
       "\xE4\xB8x",
       {0x02, 0x00, 0xFD, 0xFF, 'x', 0x00},
       kFFFD + "x"},
      {"cut sequence at the end", "x\xE4", {0x02, 0x00, 'x', 0x00, 0xFD, 0xFF}, "x" + kFFFD},
      {"overlong form", "\xC0\xAF", {0x02, 0x00, 0xFD, 0xFF, 0xFD, 0xFF}, kFFFD + kFFFD},
      {"overlong three-byte form",
       "\xE0\x80\xAF",
       {0x03, 0x00, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF},
       kFFFD + kFFFD + kFFFD},
      {"overlong four-byte form",
       "\xF0\x8F\xBF\xBF",
       {0x04, 0x00, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF},
       kFFFD + kFFFD + kFFFD + kFFFD},
      {"encoded surrogate",
       "\xED\xA0\x80",
       {0x03, 0x00, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF},
       kFFFD + kFFFD + kFFFD},
      {"above U+10FFFF",
       "\xF4\x90\x80\x80",
       {0x04, 0x00, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF},
       kFFFD + kFFFD + kFFFD + kFFFD},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream S;
    StreamWriteAsWideStr(S, C.Text);
    EXPECT_EQ(S.Data(), C.Stored);
    S.SetPosition(0);
    EXPECT_EQ(StreamReadAsAnsiStr(S), C.ReadBack);
    EXPECT_EQ(S.GetPosition(), S.GetSize());
  }
}

// A surrogate with no partner reads as one replacement. In "two highs then a low" only the second
// high pairs with the low, so the first is replaced.
TEST(WideStringTest, UnpairedSurrogatesReadAsReplacement) {
  struct TCase {
    const char* Name;
    TBytes Stored;
    std::string Text;
  };
  const std::vector<TCase> Cases = {
      {"high surrogate before a letter", {0x02, 0x00, 0x00, 0xD8, 'A', 0x00}, kFFFD + "A"},
      {"lone low surrogate", {0x01, 0x00, 0x00, 0xDC}, kFFFD},
      {"high surrogate at the end", {0x01, 0x00, 0x3D, 0xD8}, kFFFD},
      {"pair in the wrong order", {0x02, 0x00, 0x00, 0xDE, 0x3D, 0xD8}, kFFFD + kFFFD},
      {"two highs then a low",
       {0x03, 0x00, 0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE},
       kFFFD + "\xF0\x9F\x98\x80"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream S(C.Stored);
    EXPECT_EQ(StreamReadAsAnsiStr(S), C.Text);
  }
}

TEST(WideStringTest, ShortStreamRaises) {
  // An empty stream has no count at all. A single byte is half a count. A count of 5 with only one
  // unit stored is short.
  for (const TBytes& Data : {TBytes{}, TBytes{0x05}, TBytes{0x05, 0x00, 'A', 0x00}}) {
    TMemoryStream S(Data);
    EXPECT_THROW(StreamReadAsAnsiStr(S), EReadError);
  }
}

// The count field holds at most 65535 units. A character outside the basic plane takes two units,
// so 32767 of them plus one letter fill it exactly, while 32768 of them need 65536.
TEST(WideStringTest, AtMost65535CodeUnits) {
  const std::string Emoji = "\xF0\x9F\x98\x80";
  std::string Emojis;
  for (int I = 0; I < 32767; ++I) Emojis += Emoji;
  struct TCase {
    const char* Name;
    std::string Text;
    bool Fits;
  };
  const std::vector<TCase> Cases = {
      {"65535 ASCII characters", std::string(65535, 'x'), true},
      {"65536 ASCII characters", std::string(65536, 'x'), false},
      {"32767 pairs and one letter", Emojis + "x", true},
      {"32768 pairs", Emojis + Emoji, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream S;
    if (C.Fits) {
      StreamWriteAsWideStr(S, C.Text);
      // A full string is 2 count bytes plus 65535 units of 2 bytes each, with the count stored as
      // FF FF.
      EXPECT_EQ(S.GetSize(), 2 + 2 * 65535);
      EXPECT_EQ(S.Data()[0], 0xFF);
      EXPECT_EQ(S.Data()[1], 0xFF);
      S.SetPosition(0);
      EXPECT_EQ(StreamReadAsAnsiStr(S), C.Text);
    } else {
      // The length is checked before anything is written, so a string that is too long leaves the
      // stream empty.
      try {
        StreamWriteAsWideStr(S, C.Text);
        ADD_FAILURE() << "no error";
      } catch (const EWriteError& E) {
        EXPECT_STREQ(E.what(),
                     "Text of 65536 UTF-16 code units is too long for a wide string (at most "
                     "65535)");
      }
      EXPECT_EQ(S.GetSize(), 0);  // nothing half written
    }
  }
}

}  // namespace
