// A table's memo file: .dbt of dBase III (blocks of 512 bytes ending in 0x1A), .dbt of
// dBase IV (blocks with a length header) and .fpt of FoxPro (big-endian, any block size).
// Every block pointer and length is checked against the file before it is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datalayer/dbase/dbf_header.h"

class TDbfMemoFile {
 public:
  // Opens an existing memo file; EDatabaseError naming it when it is missing, unreadable or
  // has a damaged header.
  TDbfMemoFile(std::string FileName, TDbfMemoKind Kind, bool ReadOnly);
  ~TDbfMemoFile();
  TDbfMemoFile(const TDbfMemoFile&) = delete;
  TDbfMemoFile& operator=(const TDbfMemoFile&) = delete;

  // Writes an empty memo file of the kind (raises EDatabaseError when it cannot).
  // An existing file is replaced: a memo file without its table belongs to nothing.
  static void Create(const std::string& FileName, TDbfMemoKind Kind);

  // The memo starting at Block (0 is none: empty result). Binary tells whether FoxPro marked
  // it as a picture or object rather than text. EDatabaseError for a pointer or length that
  // leaves the file.
  std::string Read(uint32_t Block, bool* Binary = nullptr) const;
  // Appends the memo in new blocks and answers the first; EDatabaseError when the memo
  // cannot be stored (a dBase III memo holding its end mark, a file grown past 4G blocks).
  uint32_t Write(std::string_view Data);
  // Records the next free block in the header (after the blocks themselves are written).
  void Flush();
  void Sync();

  const std::string& FileName() const { return FFileName; }

 private:
  [[noreturn]] void MemoDamaged(const std::string& What) const;

  std::string FFileName;
  TDbfMemoKind FKind;
  int FFd = -1;
  uint32_t FBlockSize = 512;
  uint32_t FNextBlock = 1;
  uint64_t FSize = 0;
  bool FDirty = false;     // the header's next free block is behind
  bool FUnsynced = false;  // blocks written since the last sync
};
