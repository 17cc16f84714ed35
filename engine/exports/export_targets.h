// The export-format targets: the class tree as the job file and the flow chart know it, each
// writer in its own header; the workbook and document targets written through LibreOffice.
#pragma once

#include "engine/exports/cell_file.h"
#include "engine/exports/dif_export.h"
#include "engine/exports/export_base.h"
#include "engine/exports/html_export.h"
#include "engine/exports/ldif_export.h"
#include "engine/exports/lotus_export.h"
#include "engine/exports/office_document.h"
#include "engine/exports/page_setup.h"
#include "engine/exports/pdf_export.h"
#include "engine/exports/rtf_export.h"
#include "engine/exports/spss_export.h"
#include "engine/exports/sylk_export.h"
#include "engine/exports/text_export.h"
#include "engine/exports/xls_export.h"
#include "engine/exports/xlsx_export.h"
#include "engine/exports/xml_export.h"

// A workbook written through the spreadsheet application.
class TSMExportToExcel : public TSMExportBaseComponent {
 public:
  TSMExportToExcel();
  ~TSMExportToExcel() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  // The workbook is written by the XLSX writer and converted by LibreOffice headless into
  // the format the file name's extension names (.xls, .xlsx, .ods); without LibreOffice a
  // clear error says what to install.
  void BeginExport(const std::vector<std::string>& MappedNames) override;
  std::vector<std::string> GetExportColumns() const override;
  void WriteExportRow(const std::vector<const TFieldValue*>& Values) override;
  void NewExportPage() override {}
  void EndExport() override;
  void AbortExport() override;
  // One workbook: no pages.
  int32_t GetRowsPerPage() const override { return 0; }
  // The spreadsheet's number format of a cell type.
  virtual std::string GetFormat(TCellType FieldType) const;

  bool GetAutoFitColumns() const { return FAutoFitColumns; }
  void SetAutoFitColumns(bool Value) { FAutoFitColumns = Value; }
  bool GetUseCurrentInstance() const { return FUseCurrentInstance; }
  void SetUseCurrentInstance(bool Value) { FUseCurrentInstance = Value; }
  TMSExcelVersion GetExcelVersion() const { return static_cast<TMSExcelVersion>(FExcelVersion); }
  void SetExcelVersion(TMSExcelVersion Value) { FExcelVersion = Value; }
  const std::string& GetTemplateFile() const { return FTemplateFile; }
  void SetTemplateFile(std::string Value) { FTemplateFile = std::move(Value); }
  TSMEPageSetup& GetPageSetup() const { return *FPageSetup; }

 private:
  bool FAutoFitColumns = false;
  bool FUseCurrentInstance = false;
  uint8_t FExcelVersion = evExcelAuto;
  std::string FTemplateFile;
  std::unique_ptr<TSMEPageSetup> FPageSetup;
  std::unique_ptr<TOfficeDocument> FDocument;
};

// A document written through the word-processing application.
class TSMExportToWord : public TSMExportToCellFile {
 public:
  TSMExportToWord();
  ~TSMExportToWord() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  // The document is written by the HTML writer and converted by LibreOffice headless into
  // the format the file name's extension names (.doc, .docx, .odt, .rtf).
  void BeginExport(const std::vector<std::string>& MappedNames) override;
  std::vector<std::string> GetExportColumns() const override;
  void WriteExportRow(const std::vector<const TFieldValue*>& Values) override;
  void NewExportPage() override {}
  void EndExport() override;
  void AbortExport() override;
  int32_t GetRowsPerPage() const override { return 0; }
  bool GetWritesIntoExistingDocument() const override { return false; }

  bool GetAutoFitColumns() const { return FAutoFitColumns; }
  void SetAutoFitColumns(bool Value) { FAutoFitColumns = Value; }
  bool GetUseCurrentInstance() const { return FUseCurrentInstance; }
  void SetUseCurrentInstance(bool Value) { FUseCurrentInstance = Value; }
  const std::string& GetTemplateFile() const { return FTemplateFile; }
  void SetTemplateFile(std::string Value) { FTemplateFile = std::move(Value); }
  TSMEPageSetup& GetPageSetup() const { return *FPageSetup; }

 private:
  bool FAutoFitColumns = false;
  bool FUseCurrentInstance = false;
  std::string FTemplateFile;
  std::unique_ptr<TSMEPageSetup> FPageSetup;
  std::unique_ptr<TOfficeDocument> FDocument;
};
