// DIF (TSMExportToDIF): the header, then a tuple per row of numeric (0,n V) and string
// (1,0 "text") values. DIF has no date type: dates are strings in the export's date format.
// A string holds at most 255 characters and no line break (DIF is line-based); a value that
// breaks either rule fails its row. The tuple count in the header is 0 ("not given"), since
// rows stream out before their number is known.
#pragma once

#include "engine/exports/cell_file.h"

class TSMExportToDIF : public TSMExportToCellFile {
 public:
  static constexpr std::size_t kMaxText = 255;

  TSMExportToDIF();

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
  // Cells written in the current row; short rows are filled with empty strings so every
  // tuple has the table's width.
  int32_t FCells = 0;
};
