// SYLK (TSMExportToSYLK): one record a line; numbers and dates as numbers (dates with a
// picture from the export's formats), texts quoted. A text holds at most 255 characters, as
// the spreadsheets that read SYLK keep no more; a longer one fails its row.
#pragma once

#include "engine/exports/cell_file.h"

class TSMExportToSYLK : public TSMExportToCellFile {
 public:
  static constexpr std::size_t kMaxText = 255;

  TSMExportToSYLK();

  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteRowStart(bool IsCaption) override;
  void WriteRowEnd(bool IsCaption) override;
  void WriteData(const std::string& Text, TCellType CellType, int64_t Row, int32_t Column,
                 const TFieldValue& Value, const TBaseFontData* Font, TSMEAlignment Alignment,
                 int32_t Color) override;

 protected:
  bool WriterAvailable() const override { return true; }

 private:
  int64_t FRow = 0;
};
