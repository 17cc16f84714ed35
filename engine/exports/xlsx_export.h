// The Office Open XML workbook (TSMExportToXLSX), written by libxlsxwriter in its
// constant-memory mode: each row goes to the sheet's file as it comes, so memory stays flat
// however many rows an export writes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/exports/library_file.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class TSMExportToXLSX : public TSMExportToLibraryFile {
 public:
  // Rows a sheet holds; the rows after them go on to a new sheet.
  static constexpr int64_t MaxSheetRows = 1048576;
  // Characters a cell holds.
  static constexpr std::size_t MaxCellText = 32767;

  TSMExportToXLSX();
  ~TSMExportToXLSX() override;

  // The sheet name the workbook gives sheet Number (0 for the first): TableName (or
  // "Sheet1") without the characters sheet names may not hold, at most 31 characters, then
  // " (2)", " (3)", ... for the sheets a long export goes on to.
  std::string SheetName(int32_t Number) const;

 protected:
  void OpenOutput(const std::string& TempName) override;
  void WriteRow(TRowKind Kind, int64_t Row, const std::vector<TCell>& Cells) override;
  void CloseOutput() override;
  void DiscardOutput() override;

 private:
  enum TNumberKind : uint8_t { nkGeneral, nkText, nkDate, nkTime, nkDateTime, nkDecimal };
  struct TPlannedCell {
    const TCell* Cell;  // Not owned.
    enum { pcBlank, pcNumber, pcText, pcBoolean } Kind;
    double Number = 0;
    std::string Text;
    TNumberKind Format = nkGeneral;
    int Scale = 0;
  };
  struct TWorkbookDeleter {
    void operator()(lxw_workbook* Workbook) const;
  };

  void AddSheet();
  TPlannedCell Plan(const TCell& Cell) const;
  lxw_format* FormatOf(const TCell& Cell, bool Caption, TNumberKind Kind, int Scale);
  void Check(int Error, const char* What) const;

  std::unique_ptr<lxw_workbook, TWorkbookDeleter> FWorkbook;
  lxw_worksheet* FSheet = nullptr;  // Not owned: a sheet of FWorkbook.
  int32_t FSheetCount = 0;
  int64_t FSheetRow = 0;
  std::vector<TCell> FCaptions;
  // Formats by column, caption, colour and number format. Not owned: FWorkbook's.
  std::map<std::tuple<int32_t, bool, int32_t, uint8_t, int>, lxw_format*> FFormats;
  std::string FDateFormat, FTimeFormat, FDateTimeFormat;
};
