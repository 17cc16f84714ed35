// Memo files of the three formats.
#include "datalayer/dbase/dbf_memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "datalayer/data_error.h"
#include "datalayer/dbase/dbf_io.h"

namespace {

// Every kind has a 512-byte header, and memo blocks may start only after it.
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kFoxProBlockSize = 64;

// Reads four bytes, most significant first. The cast to unsigned char keeps bytes above 0x7F from
// sign-extending.
uint32_t Be32(const char* P) {
  const auto* U = reinterpret_cast<const unsigned char*>(P);
  return uint32_t{U[0]} << 24 | uint32_t{U[1]} << 16 | uint32_t{U[2]} << 8 | U[3];
}

uint32_t Le32(const char* P) {
  const auto* U = reinterpret_cast<const unsigned char*>(P);
  return uint32_t{U[3]} << 24 | uint32_t{U[2]} << 16 | uint32_t{U[1]} << 8 | U[0];
}

// Fills from the last byte back, shifting V right by 8 each step, so the most significant byte
// lands first.
void PutBe32(char* P, uint32_t V) {
  for (int I = 3; I >= 0; --I, V >>= 8) P[I] = static_cast<char>(V & 0xFF);
}

void PutLe32(char* P, uint32_t V) {
  for (int I = 0; I < 4; ++I, V >>= 8) P[I] = static_cast<char>(V & 0xFF);
}

// Builds a zeroed 512-byte header. FoxPro stores the next free block big-endian at byte 0 and the
// block size big-endian at bytes 6-7. The dBase kinds store the next free block little-endian at
// byte 0, and dBase IV also stores the block size, 512, little-endian at bytes 20-21.
std::string HeaderFor(TDbfMemoKind Kind, uint32_t NextBlock) {
  std::string H(kHeaderSize, '\0');
  if (Kind == mkFoxPro) {
    PutBe32(H.data(), NextBlock);
    H[6] = static_cast<char>(kFoxProBlockSize >> 8);
    H[7] = static_cast<char>(kFoxProBlockSize & 0xFF);
  } else {
    PutLe32(H.data(), NextBlock);
    if (Kind == mkDBase4) {
      H[20] = static_cast<char>(kHeaderSize & 0xFF);
      H[21] = static_cast<char>(kHeaderSize >> 8);
    }
  }
  return H;
}

}  // namespace

TDbfMemoFile::TDbfMemoFile(std::string FileName, TDbfMemoKind Kind, bool ReadOnly)
    : FFileName(std::move(FileName)), FKind(Kind) {
  FFd = OpenFileOrRaise(FFileName, ReadOnly ? O_RDONLY : O_RDWR, "memo file");
  try {
    FSize = FileSizeOf(FFd, FFileName);
    char H[kHeaderSize] = {};
    // A file shorter than 512 bytes is read only as far as it goes, and the rest of H stays zero.
    if (FSize < 8) MemoDamaged("the file is shorter than a memo header");
    const std::size_t Got = ReadAt(FFd, H, std::min<uint64_t>(FSize, kHeaderSize), 0, FFileName);
    if (Kind == mkFoxPro) {
      FNextBlock = Be32(H);
      FBlockSize = static_cast<uint32_t>(static_cast<unsigned char>(H[6]) << 8 |
                                         static_cast<unsigned char>(H[7]));
      if (FBlockSize == 0) MemoDamaged("block size 0");
    } else {
      FNextBlock = Le32(H);
      FBlockSize = 512;
      // The dBase IV block size is taken only when bytes 20-21 were actually read. A stored 0
      // keeps 512, and anything below 8 could not hold a block's 8-byte head.
      if (Kind == mkDBase4 && Got >= 22) {
        const uint32_t Size = static_cast<unsigned char>(H[20]) |
                              static_cast<uint32_t>(static_cast<unsigned char>(H[21])) << 8;
        if (Size != 0) FBlockSize = Size;
        if (FBlockSize < 8) MemoDamaged("block size " + std::to_string(FBlockSize));
      }
    }
    // New memos go after the file's last block whatever the header says: a next-free block
    // inside the file would overwrite memos, one past its end would grow the file by as much.
    const uint64_t FirstFree = (FSize + FBlockSize - 1) / FBlockSize;
    // FirstData is the first block that lies wholly after the header. With 64-byte blocks it is
    // (512+63)/64 = 8. With 100-byte blocks it is 6, which starts at byte 600. A 1000-byte file
    // with 512-byte blocks gives FirstFree = 2.
    const uint64_t FirstData = (kHeaderSize + FBlockSize - 1) / FBlockSize;
    FNextBlock =
        static_cast<uint32_t>(std::min<uint64_t>(std::max(FirstFree, FirstData), UINT32_MAX));
  } catch (...) {
    ::close(FFd);
    throw;
  }
}

TDbfMemoFile::~TDbfMemoFile() {
  if (FFd >= 0) ::close(FFd);
}

void TDbfMemoFile::MemoDamaged(const std::string& What) const {
  throw EDatabaseError("'" + FFileName + "' is not a valid memo file: " + What);
}

void TDbfMemoFile::Create(const std::string& FileName, TDbfMemoKind Kind) {
  // FoxPro's first free block is 512/64 = 8, right after the header. The dBase kinds use 512-byte
  // blocks, so block 1 already starts at byte 512.
  const uint32_t Next = Kind == mkFoxPro ? kHeaderSize / kFoxProBlockSize : 1;
  WriteWholeFile(FileName, HeaderFor(Kind, Next), true);
}

std::string TDbfMemoFile::Read(uint32_t Block, bool* Binary) const {
  if (Binary) *Binary = false;
  if (Block == 0) return {};
  // The offset is computed in 64 bits, so Block times the block size cannot wrap.
  const uint64_t At = uint64_t{Block} * FBlockSize;
  auto PastEnd = [&](const std::string& What) {
    throw EDatabaseError("'" + FFileName + "': memo block " + std::to_string(Block) + " " + What);
  };
  if (At < kHeaderSize) PastEnd("lies in the memo header");
  if (At >= FSize) PastEnd("lies past the end of the file");
  char Head[8];
  // The 8-byte head is read only when it fits in the file. A dBase IV block whose first four bytes
  // are not the length marker is read the dBase III way, up to its end mark.
  const bool HasHead = At + 8 <= FSize;
  if (HasHead) ReadAt(FFd, Head, 8, At, FFileName);
  if (FKind == mkFoxPro || (FKind == mkDBase4 && HasHead && Le32(Head) == 0x0008FFFF)) {
    if (!HasHead) PastEnd("lies past the end of the file");
    uint64_t Length;
    if (FKind == mkFoxPro) {
      // A type word of 1 is text, and any other value is reported as binary.
      if (Binary) *Binary = Be32(Head) != 1;
      Length = Be32(Head + 4);
    } else {
      const uint32_t Stored = Le32(Head + 4);
      // The stored dBase IV length includes the 8-byte head. A stored 20 gives 12 bytes of memo,
      // and a value below 8 cannot be valid.
      if (Stored < 8) PastEnd("has length " + std::to_string(Stored));
      Length = Stored - 8;
    }
    if (At + 8 + Length > FSize)
      PastEnd("has length " + std::to_string(Length) + " beyond the end of the file");
    std::string Data(Length, '\0');
    ReadAt(FFd, Data.data(), Length, At + 8, FFileName);
    return Data;
  }
  // dBase III: the memo runs to its end mark.
  std::string Data;
  // The memo is read in 4096-byte chunks until the first 0x1A. A memo with no end mark runs to the
  // end of the file.
  char Chunk[4096];
  for (uint64_t Pos = At; Pos < FSize;) {
    const std::size_t N =
        ReadAt(FFd, Chunk, std::min<uint64_t>(sizeof Chunk, FSize - Pos), Pos, FFileName);
    const void* End = std::memchr(Chunk, 0x1A, N);
    if (End) {
      Data.append(Chunk, static_cast<const char*>(End) - Chunk);
      return Data;
    }
    Data.append(Chunk, N);
    Pos += N;
  }
  return Data;
}

// The memo is placed at FNextBlock, padded to whole blocks with zeros, and FNextBlock moves past
// it. The header keeps the old next free block until Flush, which FDirty records.
uint32_t TDbfMemoFile::Write(std::string_view Data) {
  std::string Block;
  if (FKind == mkFoxPro) {
    // The 8-byte head is counted, so the stored length still fits in 32 bits.
    if (Data.size() > UINT32_MAX - 8) throw EDatabaseError("A memo is larger than 4 GB");
    Block.resize(8);
    PutBe32(Block.data(), 1);
    PutBe32(Block.data() + 4, static_cast<uint32_t>(Data.size()));
    Block.append(Data);
  } else if (FKind == mkDBase4) {
    if (Data.size() > UINT32_MAX - 8) throw EDatabaseError("A memo is larger than 4 GB");
    Block.resize(8);
    PutLe32(Block.data(), 0x0008FFFF);
    PutLe32(Block.data() + 4, static_cast<uint32_t>(Data.size() + 8));
    Block.append(Data);
    // Readers that take the length as the text's own stop at this mark.
    Block.push_back('\x1F');
  } else {
    if (Data.find('\x1A') != std::string_view::npos)
      throw EConvertError("A dBase III memo cannot hold the character 0x1A");
    Block.append(Data);
    Block.append("\x1A\x1A");
  }
  // The block count rounds up. A 100-byte FoxPro memo is 108 bytes with its head, which needs 2
  // blocks of 64 and is padded to 128 bytes.
  const uint64_t Blocks = (Block.size() + FBlockSize - 1) / FBlockSize;
  if (uint64_t{FNextBlock} + Blocks > UINT32_MAX)
    throw EDatabaseError("'" + FFileName + "' is full");
  Block.resize(Blocks * FBlockSize, '\0');
  const uint32_t First = FNextBlock;
  WriteAt(FFd, Block.data(), Block.size(), uint64_t{First} * FBlockSize, FFileName);
  FNextBlock = static_cast<uint32_t>(First + Blocks);
  // FSize follows the blocks just written, so Read accepts pointers to them at once.
  FSize = std::max<uint64_t>(FSize, uint64_t{FNextBlock} * FBlockSize);
  FDirty = true;
  FUnsynced = true;
  return First;
}

// Only the 4-byte next free block is rewritten, in the kind's byte order. The rest of the header
// stays as the file has it.
void TDbfMemoFile::Flush() {
  if (!FDirty) return;
  char Next[4];
  if (FKind == mkFoxPro)
    PutBe32(Next, FNextBlock);
  else
    PutLe32(Next, FNextBlock);
  WriteAt(FFd, Next, 4, 0, FFileName);
  FDirty = false;
}

void TDbfMemoFile::Sync() {
  Flush();
  // Reading alone never costs a sync.
  if (FUnsynced) SyncFile(FFd, FFileName);
  FUnsynced = false;
}
