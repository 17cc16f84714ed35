// The Lotus 1-2-3 worksheet (TSMExportToWKS, WK1) and the Quattro Pro worksheet
// (TSMExportToQuattro, WQ1), which share their record layout and differ in the version at
// the file's start. A sheet holds 8,192 rows and 256 columns: more columns is an error when
// the export starts; more rows go on in the next file ("Name_2.wk1", ...), as under
// RowsPerFile, each file a complete sheet. A label holds at most 240 bytes; a longer text
// fails its row, and so does a text holding a control character (a line break, a tab),
// which labels cannot show. Labels are in the target's code page, or in code page 437 (what
// the readers of these files assume) when none is set; a character the code page lacks
// fails its row.
#pragma once

#include <memory>

#include "engine/exports/cell_file.h"

class TCodePageConverter;

class TSMExportToWKS : public TSMExportToCellFile {
 public:
  static constexpr int64_t kMaxRows = 8192;
  static constexpr int32_t kMaxColumns = 256;
  static constexpr std::size_t kMaxLabel = 240;

  TSMExportToWKS();
  ~TSMExportToWKS() override;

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
  std::string LabelBytes(const std::string& Text, int32_t Column);

  int64_t FRow = 0;
  std::unique_ptr<TCodePageConverter> FLabels;
};

class TSMExportToQuattro : public TSMExportToWKS {
 public:
  TSMExportToQuattro();

 protected:
  uint16_t FileVersion() const override { return 0x5120; }
};
