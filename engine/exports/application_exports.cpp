// The two application-driven targets: their settings, and their documents written through
// LibreOffice headless.
#include "engine/datasets/stored_enum.h"
#include "engine/exports/export_targets.h"

#include <filesystem>

#include "engine/exports/office_document.h"

// SetTableType also replaces the extension of a non-empty file name with this type's default, so a
// new Excel target's file name follows the format.
TSMExportToExcel::TSMExportToExcel() : FPageSetup(std::make_unique<TSMEPageSetup>()) {
  SetTableType(teExcel);
}

TSMExportToExcel::~TSMExportToExcel() = default;

// The base class's properties are streamed first and these after them in a fixed order, so reading
// and writing see the same sequence. On read, ExcelVersion is checked against MSExcelVersionLast.
// A stream that named no PageSetup still leaves one, because Assign dereferences it.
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

// The Excel settings are copied only from another TSMExportToExcel that is not this object. The
// base part of any source, of whatever type, still goes through the base class's Assign.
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

namespace {

// Passed to every TOfficeDocument that these two targets create.
constexpr const char* kOfficePackages = "libreoffice-calc-nogui and libreoffice-writer-nogui";

// Templates and writing into an existing document need the office program's scripting
// interface, which the conversion does not use: refused rather than ignored.
void CheckPlainDocument(const TSMECustomBaseComponent& Target, const std::string& TemplateFile) {
  if (!TemplateFile.empty())
    throw EAbstractError("A template file is not supported when the document is written through "
                         "LibreOffice: clear the template file \"" + TemplateFile + "\"");
  // Merging is refused only when the target file already exists. With soMergeData set and no such
  // file, a new document is written as usual.
  if (Target.HasOption(soMergeData) && std::filesystem::exists(Target.GetFileName()))
    throw EAbstractError("Writing into the existing document \"" + Target.GetFileName() +
                         "\" is not supported when the document is written through "
                         "LibreOffice: switch off merging or choose a new file");
}

}  // namespace

// CheckPlainDocument runs before any document is made, so a refused template or merge leaves
// FDocument as it was. The rows go to an inner TSMExportToXLSX with the .xlsx extension, and
// OfficeFilterFor picks the filter from the target's file name.
void TSMExportToExcel::BeginExport(const std::vector<std::string>& MappedNames) {
  CheckPlainDocument(*this, FTemplateFile);
  FDocument = std::make_unique<TOfficeDocument>(
      *this, std::make_unique<TSMExportToXLSX>(), ".xlsx", OfficeFilterFor(GetFileName(), true),
      "", kOfficePackages);
  FDocument->Begin(MappedNames);
}

// While an export runs, the columns come from the document. Before BeginExport or after EndExport
// they are the base class's visible-column names.
std::vector<std::string> TSMExportToExcel::GetExportColumns() const {
  return FDocument ? FDocument->GetExportColumns() : TSMExportBaseComponent::GetExportColumns();
}

void TSMExportToExcel::WriteExportRow(const std::vector<const TFieldValue*>& Values) {
  // A row written before BeginExport, or after EndExport or AbortExport, fails here.
  if (!FDocument) throw EWriteError("The export has not begun");
  FDocument->WriteRow(Values);
}

void TSMExportToExcel::EndExport() {
  if (!FDocument) return;
  // FDocument is emptied before End runs, so even when End throws the target no longer counts as
  // exporting. A second EndExport then returns at once, and WriteExportRow reports that the export
  // has not begun.
  std::unique_ptr<TOfficeDocument> Document = std::move(FDocument);
  Document->End();
}

void TSMExportToExcel::AbortExport() {
  // Destroys the document without calling End.
  FDocument.reset();
}

// Gives the number-format picture for each cell type. A currency string of "$" gives "$#,##0.00".
// Types without a case, strings among them, get "@", the text format.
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

// Same stream layout as the Excel target without ExcelVersion, following TSMExportToCellFile's
// properties. On read, a missing PageSetup is remade for Assign's sake.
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

// The Word document is built from an inner TSMExportToHTML writer's .html output. The filter comes
// from the file name, and "HTML (StarWriter)" is handed to TOfficeDocument along with it.
void TSMExportToWord::BeginExport(const std::vector<std::string>& MappedNames) {
  CheckPlainDocument(*this, FTemplateFile);
  FDocument = std::make_unique<TOfficeDocument>(
      *this, std::make_unique<TSMExportToHTML>(), ".html", OfficeFilterFor(GetFileName(), false),
      "HTML (StarWriter)", kOfficePackages);
  FDocument->Begin(MappedNames);
}

std::vector<std::string> TSMExportToWord::GetExportColumns() const {
  return FDocument ? FDocument->GetExportColumns() : TSMExportToCellFile::GetExportColumns();
}

void TSMExportToWord::WriteExportRow(const std::vector<const TFieldValue*>& Values) {
  if (!FDocument) throw EWriteError("The export has not begun");
  FDocument->WriteRow(Values);
}

// Same order as the Excel target: FDocument is moved out before End, so a throwing End still ends
// the export.
void TSMExportToWord::EndExport() {
  if (!FDocument) return;
  std::unique_ptr<TOfficeDocument> Document = std::move(FDocument);
  Document->End();
}

void TSMExportToWord::AbortExport() {
  FDocument.reset();
}
