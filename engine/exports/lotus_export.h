// The Lotus 1-2-3 worksheet (TSMExportToWKS, WK1) and the Quattro Pro worksheet
// (TSMExportToQuattro, WQ1), which share their record layout and differ in the version at
// the file's start. A sheet holds 8,192 rows and 256 columns: more columns is an error when
// the export starts; more rows go on in the next file ("Name_2.wk1", ...), as under
// RowsPerFile, each file a complete sheet. A label holds at most 240 bytes; a longer text
// fails its row. Texts are written as UTF-8 bytes.
#pragma once

#include "engine/exports/cell_file.h"

class TSMExportToWKS : public TSMExportToCellFile {
 public:
  static constexpr int64_t kMaxRows = 8192;
  static constexpr int32_t kMaxColumns = 256;
  static constexpr std::size_t kMaxLabel = 240;

  TSMExportToWKS();

  void InternalBeforeProcess() override;
  void WriteExportRow(const std::vector<const TFieldValue*>& Values) override;
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteRowStart(bool IsCaption) override;
  void WriteRowEnd(bool IsCaption) override;
  void WriteData(const std::string& Text, TCellType CellType, int64_t Row, int32_t Column,
                 const TFieldValue& Value, const TBaseFontData* Font, TSMEAlignment Alignment,
                 int32_t Color) override;

 protected:
  bool WriterAvailable() const override { return true; }
  std::string OutputCodePage() const override { return {}; }
  // The version word of the file's first record.
  virtual uint16_t FileVersion() const { return 0x0406; }

 private:
  int64_t FRow = 0;
};

class TSMExportToQuattro : public TSMExportToWKS {
 public:
  TSMExportToQuattro();

 protected:
  uint16_t FileVersion() const override { return 0x5120; }
};
