// The export targets' shared settings.
#include "engine/datasets/export_targets.h"

#include "engine/datasets/stored_enum.h"

TSMECustomBaseComponent::TSMECustomBaseComponent() {
  // Every export target starts under the name "LocalFile" until a constructor or a read renames
  // it.
  SetName("LocalFile");
}

void TSMECustomBaseComponent::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFBaseDataSet::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FTableType, "TableType");
  // The stored format number is checked against TableTypeExportLast right after it is read.
  if (Mode == emRead) CheckStoredEnum(FTableType, TableTypeExportLast, "TableType");
}

void TSMECustomBaseComponent::Assign(const TBaseObject& Source) {
  // TableType is copied only from another export target; any other source goes to the base Assign
  // alone.
  if (const auto* Export = dynamic_cast<const TSMECustomBaseComponent*>(&Source))
    FTableType = Export->FTableType;
  TXFBaseDataSet::Assign(Source);
}

std::string TSMECustomBaseComponent::GetObjectName() const {
  return "Local File DataSet";
}

bool TSMECustomBaseComponent::EqualTo(const TXFBaseDataSet& Other) const {
  const auto* Export = dynamic_cast<const TSMECustomBaseComponent*>(&Other);
  // Only the class family, TableType, Name and TableName are compared; all other base settings are
  // ignored.
  return Export && Export->FTableType == FTableType && Export->GetName() == GetName() &&
         Export->GetTableName() == GetTableName();
}

void TSMECustomBaseComponent::NotAvailable() const {
  // None of the classes shown override GetObjectName, so the message names "Local File DataSet"
  // for every format.
  throw EAbstractError("The export format " + GetObjectName() + " is not available yet");
}

void TSMECustomBaseComponent::BeginExport() {
  NotAvailable();
}

std::vector<std::string> TSMECustomBaseComponent::GetExportColumns() const {
  // NotAvailable is [[noreturn]], so no value is needed after it.
  NotAvailable();
}

void TSMECustomBaseComponent::WriteExportRow(const std::vector<std::string>&) {
  NotAvailable();
}

void TSMECustomBaseComponent::NewExportPage() {
  NotAvailable();
}

void TSMECustomBaseComponent::EndExport() {
  NotAvailable();
}

void TSMExportToExcel::BeginExport() {
  // Only BeginExport has this message; the other writer methods of this class still raise through
  // NotAvailable.
  throw EAbstractError(
      "The spreadsheet application is unavailable: exporting through it is not supported on "
      "this system");
}
