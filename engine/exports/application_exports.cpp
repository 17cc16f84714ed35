// The two application-driven targets: their settings, and the spreadsheet target's refusal
// to run where no spreadsheet application can be driven.
#include "engine/datasets/stored_enum.h"
#include "engine/exports/export_targets.h"

TSMExportToExcel::TSMExportToExcel() : FPageSetup(std::make_unique<TSMEPageSetup>()) {
  SetTableType(teExcel);
}

TSMExportToExcel::~TSMExportToExcel() = default;

void TSMExportToExcel::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TSMExportBaseComponent::EnumrateProperties(Proc, Mode);
  EnumProp<ptBoolean>(Proc, FAutoFitColumns, "AutoFitColumns");
  EnumProp<ptBoolean>(Proc, FUseCurrentInstance, "UseCurrentInstance");
  EnumProp<ptByte>(Proc, FExcelVersion, "ExcelVersion");
  EnumProp<ptString>(Proc, FTemplateFile, "TemplateFile");
  EnumObjectProp(Proc, FPageSetup, "PageSetup");
  if (Mode == emRead) {
    CheckStoredEnum(FExcelVersion, MSExcelVersionLast, "ExcelVersion");
    if (!FPageSetup) FPageSetup = std::make_unique<TSMEPageSetup>();
  }
}

void TSMExportToExcel::Assign(const TBaseObject& Source) {
  if (const auto* Other = dynamic_cast<const TSMExportToExcel*>(&Source); Other && Other != this) {
    FAutoFitColumns = Other->FAutoFitColumns;
    FUseCurrentInstance = Other->FUseCurrentInstance;
    FExcelVersion = Other->FExcelVersion;
    FTemplateFile = Other->FTemplateFile;
    FPageSetup->Assign(*Other->FPageSetup);
  }
  TSMExportBaseComponent::Assign(Source);
}

void TSMExportToExcel::BeginExport(const std::vector<std::string>&) {
  throw EAbstractError(
      "The spreadsheet application is unavailable: exporting through it is not supported on "
      "this system");
}

std::string TSMExportToExcel::GetFormat(TCellType FieldType) const {
  switch (FieldType) {
    case ctInteger:
      return "0";
    case ctDouble:
      return "0.00";
    case ctCurrency:
      return GetSMEDataFormats().GetCurrencyString() + "#,##0.00";
    case ctDate:
      return GetSMEDataFormats().DateFormat();
    case ctTime:
      return GetSMEDataFormats().TimeFormat();
    case ctDateTime:
      return GetSMEDataFormats().DateTimeFormat();
    default:
      return "@";
  }
}

TSMExportToWord::TSMExportToWord() : FPageSetup(std::make_unique<TSMEPageSetup>()) {
  SetTableType(teWord);
}

TSMExportToWord::~TSMExportToWord() = default;

void TSMExportToWord::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TSMExportToCellFile::EnumrateProperties(Proc, Mode);
  EnumProp<ptBoolean>(Proc, FAutoFitColumns, "AutoFitColumns");
  EnumProp<ptBoolean>(Proc, FUseCurrentInstance, "UseCurrentInstance");
  EnumProp<ptString>(Proc, FTemplateFile, "TemplateFile");
  EnumObjectProp(Proc, FPageSetup, "PageSetup");
  if (Mode == emRead && !FPageSetup) FPageSetup = std::make_unique<TSMEPageSetup>();
}

void TSMExportToWord::Assign(const TBaseObject& Source) {
  if (const auto* Other = dynamic_cast<const TSMExportToWord*>(&Source); Other && Other != this) {
    FAutoFitColumns = Other->FAutoFitColumns;
    FUseCurrentInstance = Other->FUseCurrentInstance;
    FTemplateFile = Other->FTemplateFile;
    FPageSetup->Assign(*Other->FPageSetup);
  }
  TSMExportToCellFile::Assign(Source);
}
