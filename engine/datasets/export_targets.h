// The export-format targets as the job file and the flow chart know them: the class tree of
// the writers, each class's format number (TableType) and the settings every export target
// shares so far. The writers themselves come with the export code; a target of these classes
// can be stored, read back, copied and drawn, but not yet written to.
#pragma once

#include <cstdint>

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

 protected:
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
};

class TSMExportToWord : public TSMExportToCellFile {
 public:
  TSMExportToWord() { SetTableType(teWord); }
};
