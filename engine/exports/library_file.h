// The cell writers whose bytes a library lays out (XLSX, SPSS, PDF): the library writes the
// temporary file of the export by name, so a row reaches the library only once all of its
// cells are known, and a failed row leaves nothing of itself behind. The finished file is
// synced and renamed into place as every other export file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/exports/cell_file.h"

class TSMExportToLibraryFile : public TSMExportToCellFile {
 public:
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteDataBegin() override;
  void WriteDataEnd() override;
  void WriteRowStart(bool IsCaption) override;
  void WriteRowEnd(bool IsCaption) override;
  void WriteData(const std::string& Text, TCellType CellType, int64_t Row, int32_t Column,
                 const TFieldValue& Value, const TBaseFontData* Font, TSMEAlignment Alignment,
                 int32_t Color) override;
  void InternalFileCreate(const std::string& FileName) override;
  void AbortExport() override;

 protected:
  enum TRowKind : uint8_t { rkHeader, rkCaption, rkBlank, rkData, rkFooter };
  struct TCell {
    std::string Text;  // the value as the target's formats write it
    TCellType CellType = ctString;
    int32_t Column = -1;
    TFieldValue Value;
    const TBaseFontData* Font = nullptr;  // Not owned.
    TSMEAlignment Alignment = taLeftJustify;
    int32_t Color = 0;
  };

  bool WriterAvailable() const override { return true; }
  // Starts the library's output in the file TempName.
  virtual void OpenOutput(const std::string& TempName) = 0;
  // One row of cells. Row: the data row in this file counted from 1, else as WriteData says.
  // Should check every cell before it hands one to the library.
  virtual void WriteRow(TRowKind Kind, int64_t Row, const std::vector<TCell>& Cells) = 0;
  // Finishes the library's output: the file is complete when it returns.
  virtual void CloseOutput() = 0;
  // Drops the library's output unfinished (the temporary file goes with the export file).
  virtual void DiscardOutput() = 0;

 private:
  TRowKind FPhase = rkHeader;
  int64_t FRow = 0;
  std::vector<TCell> FCells;
};
