// The export-format targets as the job file and the flow chart know them: the class tree of
// the writers, each class's format number (TableType) and the settings every export target
// shares so far. The writers themselves come with the export code; a target of these classes
// can be stored, read back, copied and drawn, but not yet written to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/datasets/base_dataset.h"

// The export formats, by TableType.
enum TTableTypeExport : uint8_t {
  teText,
  teHTML,
  teXLS,
  teSYLK,
  teDIF,
  teWKS,
  teQuattro,
  teXML,
  teRTF,
  teSPSS,
  tePDF,
  teLDIF,
  teExcel,
  teWord
};
inline constexpr uint8_t TableTypeExportLast = teWord;

class TSMECustomBaseComponent : public TXFBaseDataSet {
 public:
  TSMECustomBaseComponent();

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  std::string GetObjectName() const override;
  bool EqualTo(const TXFBaseDataSet& Other) const override;

  TTableTypeExport GetTableType() const { return static_cast<TTableTypeExport>(FTableType); }

  // ---- The writer a DBLink's row loop drives ----
  // Each raises "This export format is not available yet" until its format's writer exists.
  // Begins the output (header lines, captions, as the target is set up).
  virtual void BeginExport();
  // The field names of the visible columns, in column order.
  virtual std::vector<std::string> GetExportColumns() const;
  // One row: a text per visible column (a null as an empty text).
  virtual void WriteExportRow(const std::vector<std::string>& Texts);
  // Begins a new page.
  virtual void NewExportPage();
  // Ends the output (footer lines) and closes the file.
  virtual void EndExport();
  // Rows per page; 0 or less: one page.
  virtual int32_t GetRowsPerPage() const { return 0; }
  // Whether the rows go into an existing document (then no pages are begun).
  virtual bool GetWritesIntoExistingDocument() const { return false; }

 protected:
  [[noreturn]] void NotAvailable() const;

  void SetTableType(TTableTypeExport Value) { FTableType = Value; }

 private:
  uint8_t FTableType = teText;
};

class TSMExportBaseComponent : public TSMECustomBaseComponent {};

// The writers that lay their output out in rows and columns of cells.
class TSMExportToCellFile : public TSMExportBaseComponent {};

class TSMExportToText : public TSMExportToCellFile {
 public:
  TSMExportToText() { SetTableType(teText); }
};

class TSMExportToHTML : public TSMExportToCellFile {
 public:
  TSMExportToHTML() { SetTableType(teHTML); }
};

class TSMExportToXLS : public TSMExportToCellFile {
 public:
  TSMExportToXLS() { SetTableType(teXLS); }
};

class TSMExportToSYLK : public TSMExportToCellFile {
 public:
  TSMExportToSYLK() { SetTableType(teSYLK); }
};

class TSMExportToDIF : public TSMExportToCellFile {
 public:
  TSMExportToDIF() { SetTableType(teDIF); }
};

class TSMExportToWKS : public TSMExportToCellFile {
 public:
  TSMExportToWKS() { SetTableType(teWKS); }
};

class TSMExportToQuattro : public TSMExportToCellFile {
 public:
  TSMExportToQuattro() { SetTableType(teQuattro); }
};

class TSMExportToXML : public TSMExportToCellFile {
 public:
  TSMExportToXML() { SetTableType(teXML); }
};

class TSMExportToRTF : public TSMExportToCellFile {
 public:
  TSMExportToRTF() { SetTableType(teRTF); }
};

class TSMExportToSPSS : public TSMExportToCellFile {
 public:
  TSMExportToSPSS() { SetTableType(teSPSS); }
};

class TSMExportToPDF : public TSMExportToCellFile {
 public:
  TSMExportToPDF() { SetTableType(tePDF); }
};

class TSMExportToLDIF : public TSMExportToCellFile {
 public:
  TSMExportToLDIF() { SetTableType(teLDIF); }
};

class TSMExportToExcel : public TSMExportBaseComponent {
 public:
  TSMExportToExcel() { SetTableType(teExcel); }
  // No spreadsheet application is reachable from here: a clear "unavailable" error.
  void BeginExport() override;
};

class TSMExportToWord : public TSMExportToCellFile {
 public:
  TSMExportToWord() { SetTableType(teWord); }
};
