// The fourteen export-format targets: the class tree as the job file and the flow chart know
// it. Text, HTML and XML have writers (their own headers); the others are stored, read back,
// copied and drawn, and refuse to run until their writers exist.
#pragma once

#include "engine/exports/cell_file.h"
#include "engine/exports/export_base.h"
#include "engine/exports/html_export.h"
#include "engine/exports/page_setup.h"
#include "engine/exports/pdf_export.h"
#include "engine/exports/spss_export.h"
#include "engine/exports/text_export.h"
#include "engine/exports/xlsx_export.h"
#include "engine/exports/xml_export.h"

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

class TSMExportToRTF : public TSMExportToCellFile {
 public:
  TSMExportToRTF() { SetTableType(teRTF); }
};

class TSMExportToLDIF : public TSMExportToCellFile {
 public:
  TSMExportToLDIF() { SetTableType(teLDIF); }
};

// A workbook written through the spreadsheet application.
class TSMExportToExcel : public TSMExportBaseComponent {
 public:
  TSMExportToExcel();
  ~TSMExportToExcel() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  // No spreadsheet application is reachable from here: a clear "unavailable" error.
  void BeginExport(const std::vector<std::string>& MappedNames) override;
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
};

// A document written through the word-processing application.
class TSMExportToWord : public TSMExportToCellFile {
 public:
  TSMExportToWord();
  ~TSMExportToWord() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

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
};
