// The writers that lay their output out in rows and columns of cells (TSMExportToCellFile):
// the file protocol every such writer shares. One file goes: its beginning, the header
// lines, the data section with the caption row, the rows, then the footer lines and its
// end; under RowsPerFile every part is a complete file of its own, put in place as it
// closes. Formats fill in the Write... operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exports/export_base.h"
#include "engine/exports/export_file.h"

class TBaseFontData;

class TSMExportToCellFile : public TSMExportBaseComponent {
 public:
  TSMExportToCellFile();
  ~TSMExportToCellFile() override;

  // ---- cell-writer operations, in slot order ----
  virtual bool MergeIsSupported() const { return false; }
  // Creates the output (a temporary file put in place when it closes).
  virtual void InternalFileCreate(const std::string& FileName);
  virtual bool TitleIsSupported() const { return true; }
  // The header lines, each as a row of one cell outside the data section.
  virtual void WriteHeader();
  virtual void WriteFooter();
  // Text into the current output unit.
  virtual void WriteString(std::string_view Text);
  virtual void WriteFileBegin() {}
  virtual void WriteFileEnd() {}
  virtual void WriteDimensions(int32_t /*Rows*/, int32_t /*Columns*/) {}
  virtual void WriteColWidth(int32_t /*Column*/, int32_t /*Width*/) {}
  virtual void WriteDataBegin() {}
  virtual void WriteDataEnd() {}
  virtual void WriteRowStart(bool /*IsCaption*/) {}
  virtual void WriteRowEnd(bool /*IsCaption*/) {}
  // One cell. Row: the data row in this file counted from 1 (0 for the caption row), or for
  // a header or footer line its line number; Column: the visible column counted from 0, -1
  // for header and footer lines. Font may be null.
  virtual void WriteData(const std::string& /*Text*/, TCellType /*CellType*/, int64_t /*Row*/,
                         int32_t /*Column*/, const TFieldValue& /*Value*/,
                         const TBaseFontData* /*Font*/, TSMEAlignment /*Alignment*/,
                         int32_t /*Color*/) {}
  // Opens file FileIndex (0 for the first) and writes its beginning.
  virtual void CreateFileStream(const std::string& FileName, int32_t FileIndex);
  // Writes the end of the current file and puts it in place.
  virtual void CloseFileStream();

  // ---- the DBLink's protocol ----
  void BeginExport(const std::vector<std::string>& MappedNames) override;
  void WriteExportRow(const std::vector<const TFieldValue*>& Values) override;
  void NewExportPage() override;
  void EndExport() override;
  void AbortExport() override;
  bool GetWritesIntoExistingDocument() const override;

  // The name of file FileIndex: the file name itself, then "Unit_2.csv", "Unit_3.csv", ...
  std::string PartFileName(int32_t FileIndex) const;
  // Data rows written in the current file.
  int64_t GetFileRows() const { return FFileRows; }

 protected:
  // Whether this format has a writer; the base has none.
  virtual bool WriterAvailable() const { return false; }
  // The code page the output is converted to; binary formats answer an empty text (none).
  virtual std::string OutputCodePage() const { return GetCodePage(); }
  // The file's beginning up to the first data row, and its end after the last.
  virtual void WriteFileOpening();
  virtual void WriteFileClosing();
  // The caption row (when AddTitle is on and the format has titles) and the blank row after
  // it (soBlankRowAfterCaptions).
  virtual void WriteCaptions();
  virtual void WriteBlankRow();
  // Whether the writer is between WriteDataBegin and WriteDataEnd.
  bool GetInData() const { return FInData; }
  void SetInData(bool Value) { FInData = Value; }
  // The current file, counted from 0.
  int32_t GetFileIndex() const { return FFileIndex; }
  TExportFile& File() const { return *FFile; }
  // The caption of a column: its field name with soUseFieldNameAsCaption or no title.
  std::string CaptionOf(const TSMEColumn& Column) const;
  // Writes each line of Lines as a row of one cell (header and footer).
  void WriteLines(const TStringList& Lines);

 private:
  std::unique_ptr<TExportFile> FFile;
  int32_t FFileIndex = 0;
  int64_t FFileRows = 0;
  int64_t FTotalRows = 0;
  bool FInData = false;
};
