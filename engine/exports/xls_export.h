// The binary spreadsheet file (TSMExportToXLS): a BIFF8 workbook in a compound file, texts in
// the shared string table as UTF-16. A sheet holds 65,536 rows; longer exports go on in new
// sheets of the same file ("Name", "Name (2)", ...), each starting with the caption row.
// Rows stream into a scratch file; the workbook's global part (which must come first and
// holds the string table) is put before them when the file closes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/exports/cell_file.h"

class TSMExportToXLS : public TSMExportToCellFile {
 public:
  // Rows of one sheet.
  static constexpr int64_t kMaxRows = 65536;
  static constexpr int32_t kMaxColumns = 256;
  // UTF-16 units of one cell's text.
  static constexpr std::size_t kMaxText = 32767;

  TSMExportToXLS();
  ~TSMExportToXLS() override;

  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteRowStart(bool IsCaption) override;
  void WriteRowEnd(bool IsCaption) override;
  void WriteData(const std::string& Text, TCellType CellType, int64_t Row, int32_t Column,
                 const TFieldValue& Value, const TBaseFontData* Font, TSMEAlignment Alignment,
                 int32_t Color) override;
  void AbortExport() override;
  // Refuses more columns than a sheet holds.
  void InternalBeforeProcess() override;

  // Sheets of the current file so far.
  int32_t GetSheetCount() const { return static_cast<int32_t>(FSheets.size()); }

 protected:
  bool WriterAvailable() const override { return true; }
  std::string OutputCodePage() const override { return {}; }

 private:
  struct TSheet {
    std::string Name;
    uint64_t Offset = 0;  // of its BOF in the scratch file
    uint64_t DimensionsAt = 0;
    int64_t Rows = 0;
  };
  struct TScratchCloser {
    void operator()(std::FILE* F) const { std::fclose(F); }
  };

  void BeginSheet();
  void EndSheet();
  void Put(const std::string& Bytes);
  uint32_t StringIndex(const std::string& Text);
  std::string Globals() const;
  std::string SheetName(std::size_t Index) const;

  std::unique_ptr<std::FILE, TScratchCloser> FScratch;
  uint64_t FScratchSize = 0;
  std::vector<TSheet> FSheets;
  int64_t FRow = 0;
  bool FCaptionRow = false;
  std::string FRowBytes;
  std::unordered_map<std::string, uint32_t> FStringIndex;
  std::vector<std::string> FStrings;
  uint32_t FStringRefs = 0;
};
