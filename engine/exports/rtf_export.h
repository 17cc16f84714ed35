// A Rich Text document holding the rows as a table (TSMExportToRTF). Header and footer lines
// are paragraphs around it; the caption row is bold. With soColorsFonts the cells take their
// column's font (name, size, bold, italic, underline, colour) and background colour (row
// styles included); soColLines and soRowLines draw the cell borders. The text is plain ASCII:
// other characters are Unicode escapes, so no code page is involved.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/exports/cell_file.h"

class TSMExportToRTF : public TSMExportToCellFile {
 public:
  TSMExportToRTF();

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

 private:
  int FontIndex(const std::string& Name) const;
  int ColorIndex(int32_t Color) const;

  std::vector<std::string> FFonts;
  std::map<int32_t, int> FColors;
  std::string FCellDefs;
  std::string FCells;
  std::string FParagraph;
  int32_t FRight = 0;
  bool FCaption = false;
};
