// WriteCompoundFile: header, the stream's sectors, one directory sector, the allocation
// table and, for large streams, its extension sectors; every chain runs forward.
#include "engine/exports/compound_file.h"

#include <algorithm>
#include <vector>

#include "engine/exports/export_file.h"
#include "engine/exports/little_endian.h"
#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

constexpr uint32_t kSector = 512;
// 128 four-byte table entries fit in one 512-byte sector.
constexpr uint32_t kEntriesPerSector = kSector / 4;
// The number of table-sector places the header itself holds; any further table sectors are listed
// in extension sectors.
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// A shorter stream would belong in the mini stream, and this writer builds no mini stream.
constexpr uint64_t kMiniCutoff = 4096;

// Rounds up, so 4097 bytes take 9 sectors.
uint32_t SectorsFor(uint64_t Bytes) {
  return static_cast<uint32_t>((Bytes + kSector - 1) / kSector);
}

// Each entry is 128 bytes: a 64-byte name area, the name's byte length including its terminator
// (22 for "Root Entry"), type, color, two empty sibling links, the child, 36 zero bytes, the start
// sector and a 64-bit size. Four entries fill one sector.
void PutDirectoryEntry(std::string& Out, const std::u16string& Name, uint8_t Type, uint32_t Child,
                       uint32_t Start, uint64_t Size) {
  const std::size_t Begin = Out.size();
  for (const char16_t C : Name) PutU16(Out, C);
  Out.resize(Begin + 64, '\0');
  PutU16(Out, Name.empty() ? 0 : static_cast<uint16_t>((Name.size() + 1) * 2));
  PutU8(Out, Type);
  PutU8(Out, 1);  // black
  PutU32(Out, kNoStream);
  PutU32(Out, kNoStream);
  PutU32(Out, Child);
  Out.append(16 + 4 + 8 + 8, '\0');  // class id, state bits, creation and change times
  PutU32(Out, Start);
  PutU32(Out, static_cast<uint32_t>(Size & 0xFFFFFFFF));
  PutU32(Out, static_cast<uint32_t>(Size >> 32));
}

}  // namespace

void WriteCompoundFile(TExportFile& File, const std::string& StreamName, const std::string& Head,
                       std::FILE* Tail, uint64_t TailSize) {
  // A 100-byte stream is still given 4096 bytes, which is 8 sectors, and the directory records
  // this padded size.
  const uint64_t StreamSize = std::max<uint64_t>(Head.size() + TailSize, kMiniCutoff);
  const uint32_t StreamSectors = SectorsFor(StreamSize);
  // The table covers every sector, its own and its extension's included.
  uint32_t FatSectors = 0;
  uint32_t DifatSectors = 0;
  // Table and extension sectors need table entries of their own, so both counts are recomputed
  // until they stop changing. For 8 stream sectors, the 9 sectors (with the directory) need 1
  // table sector, 10 sectors still need 1, and FatSectors settles at 1. Each extension sector
  // lists 127 table places plus a link to the next.
  for (;;) {
    const uint32_t Total = StreamSectors + 1 + FatSectors + DifatSectors;
    const uint32_t NeedFat = (Total + kEntriesPerSector - 1) / kEntriesPerSector;
    const uint32_t NeedDifat =
        NeedFat > kHeaderDifat
            ? (NeedFat - kHeaderDifat + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
            : 0;
    if (NeedFat == FatSectors && NeedDifat == DifatSectors) break;
    FatSectors = NeedFat;
    DifatSectors = NeedDifat;
  }
  // The layout is the stream sectors from sector 0, then the directory, then the table sectors,
  // then the extension sectors.
  const uint32_t DirSector = StreamSectors;
  const uint32_t FirstFat = DirSector + 1;
  const uint32_t FirstDifat = FirstFat + FatSectors;

  std::string& Out = File.Pending();
  // Header.
  Out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  Out.append(16, '\0');
  PutU16(Out, 0x003E);
  PutU16(Out, 0x0003);
  PutU16(Out, 0xFFFE);
  PutU16(Out, 9);
  PutU16(Out, 6);
  Out.append(6, '\0');
  PutU32(Out, 0);  // directory sectors (version 3: none counted)
  PutU32(Out, FatSectors);
  PutU32(Out, DirSector);
  PutU32(Out, 0);
  PutU32(Out, static_cast<uint32_t>(kMiniCutoff));
  PutU32(Out, kEndOfChain);
  PutU32(Out, 0);
  PutU32(Out, DifatSectors ? FirstDifat : kEndOfChain);
  PutU32(Out, DifatSectors);
  // The first 109 table places are stored in the header. The 76 bytes of fields plus these 436
  // bytes make the header exactly 512 bytes.
  for (uint32_t I = 0; I < kHeaderDifat; ++I)
    PutU32(Out, I < FatSectors ? FirstFat + I : kFreeSect);
  File.EndUnit();

  // The stream.
  Out += Head;
  File.EndUnit();
  // The tail is read from its start in 64 KiB pieces, each written as its own unit. A short read
  // throws EWriteError.
  if (Tail) {
    std::rewind(Tail);
    std::vector<char> Buffer(1 << 16);
    uint64_t Left = TailSize;
    while (Left > 0) {
      const std::size_t Want = static_cast<std::size_t>(std::min<uint64_t>(Left, Buffer.size()));
      const std::size_t Got = std::fread(Buffer.data(), 1, Want, Tail);
      if (Got != Want) throw EWriteError("Cannot read the export's scratch file");
      File.Write(std::string_view(Buffer.data(), Got));
      File.EndUnit();
      Left -= Got;
    }
  }
  // Zero padding up to the end of the last stream sector: with a 1000-byte head and no tail, this
  // adds 3096 bytes.
  Out.append(static_cast<std::size_t>(uint64_t{StreamSectors} * kSector - Head.size() - TailSize),
             '\0');
  File.EndUnit();

  // The directory: the root, the stream, two unused entries.
  PutDirectoryEntry(Out, u"Root Entry", 5, 1, kEndOfChain, 0);
  // The root, entry 0, names entry 1 as its child and has no mini-stream start. This entry 1
  // starts at sector 0 and records the padded size.
  PutDirectoryEntry(Out, Utf8ToUtf16(StreamName), 2, kNoStream, 0, StreamSize);
  PutDirectoryEntry(Out, u"", 0, kNoStream, 0, 0);
  PutDirectoryEntry(Out, u"", 0, kNoStream, 0, 0);
  File.EndUnit();

  // The allocation table.
  uint32_t Entries = 0;
  // Ends a unit at every 128th entry, so each table sector is handed on as soon as it is full.
  auto Entry = [&](uint32_t Value) {
    PutU32(Out, Value);
    if (++Entries % kEntriesPerSector == 0) File.EndUnit();
  };
  for (uint32_t I = 0; I < StreamSectors; ++I) Entry(I + 1 < StreamSectors ? I + 1 : kEndOfChain);
  Entry(kEndOfChain);  // the directory
  // Table and extension sectors are marked with their own kind rather than chained. The rest of
  // the last table sector is then filled with free entries.
  for (uint32_t I = 0; I < FatSectors; ++I) Entry(kFatSect);
  for (uint32_t I = 0; I < DifatSectors; ++I) Entry(kDifSect);
  while (Entries % kEntriesPerSector != 0) Entry(kFreeSect);

  // The table's extension: the places of the table sectors after the first 109, each sector
  // ending with the next one's number.
  uint32_t Fat = kHeaderDifat;
  // Fat starts at 109 because the header already holds the first 109 places. Unused places in the
  // last extension sector are marked free.
  for (uint32_t D = 0; D < DifatSectors; ++D) {
    for (uint32_t I = 0; I < kEntriesPerSector - 1; ++I, ++Fat)
      PutU32(Out, Fat < FatSectors ? FirstFat + Fat : kFreeSect);
    PutU32(Out, D + 1 < DifatSectors ? FirstDifat + D + 1 : kEndOfChain);
    File.EndUnit();
  }
}
