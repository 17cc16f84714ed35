// TSMECustomBaseComponent: the settings and adapter operations every export target shares,
// and the text of a value as the target's formats write it.
#include "engine/exports/export_base.h"

#include <cmath>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/stored_enum.h"
#include "engine/environment/home_folder.h"
#include "engine/exports/export_file.h"
#include "libutil/code_page.h"
#include "libutil/date_format.h"
#include "libutil/text.h"
#include "platform/string_list.h"

namespace {

struct TFormatInfo {
  const char* Extension;
  const char* FileTypeName;
};

// Indexed by TTableTypeExport, so each entry's position is its type's value. The static_assert
// keeps the entry count in step with TableTypeExportLast.
constexpr TFormatInfo kFormats[] = {
    {".TXT", "Text file (*.txt)"},
    {".HTM", "HTML file (*.htm)"},
    {".XLS", "Excel spreadsheet (*.xls)"},
    {".SLK", "SYLK (Symbolic Link) (*.slk)"},
    {".DIF", "DIF (Data Interchange Format) (*.dif)"},
    {".WK1", "Lotus 1-2-3 file (*.wk1)"},
    {".WQ1", "QuattroPro file (*.wq1)"},
    {".XML", "XML file (*.xml)"},
    {".RTF", "Rich Text format (*.rtf)"},
    {".SAV", "SPSS format (*.sav)"},
    {".PDF", "Adobe Acrobat Document (*.pdf)"},
    {".LDIF", "LDAP/Lightweight Data Interchange Format (*.ldif)"},
    {".XLS", "Excel"},
    {".DOC", "Word"},
    {".XLSX", "Excel workbook (*.xlsx)"},
};
static_assert(std::size(kFormats) == TableTypeExportLast + 1);

constexpr TSMOptions kInitialOptions = SMOptionBit(soShowMessage) | SMOptionBit(soWaitCursor) |
                                       SMOptionBit(soDisableControls) | SMOptionBit(soColLines) |
                                       SMOptionBit(soRowLines);

// FileName with its extension (the part from the last "." of the last path element)
// replaced by Extension.
std::string ReplaceExtension(const std::string& FileName, const std::string& Extension) {
  // "/home/u/Unit.txt" with ".XLSX" gives "/home/u/Unit.XLSX". "a.b/Unit", whose only dot is in a
  // directory, gives "a.b/Unit.XLSX".
  const std::size_t Slash = FileName.rfind('/');
  const std::size_t Dot = FileName.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
    return FileName + Extension;
  return FileName.substr(0, Dot) + Extension;
}

// Without a writable home folder the name stays relative, as "Unit". Otherwise a slash is added
// when the home path lacks one.
std::string InitialFileName() {
  std::string Home;
  if (!TryWritableHome(Home)) return "Unit";
  if (!Home.empty() && Home.back() != '/') Home += '/';
  return Home + "Unit";
}

}  // namespace

// Types past TableTypeExportLast give an empty text instead of reading past the table.
std::string ExportDefaultExtension(TTableTypeExport Type) {
  return Type <= TableTypeExportLast ? kFormats[Type].Extension : "";
}

std::string ExportFileTypeName(TTableTypeExport Type) {
  return Type <= TableTypeExportLast ? kFormats[Type].FileTypeName : "";
}

// Every owned object is made here, and EnumrateProperties remakes any that a stream leaves null.
// The other methods therefore dereference them without checks.
TSMECustomBaseComponent::TSMECustomBaseComponent()
    : FSMEOptions(kInitialOptions),
      FHeader(std::make_unique<TStringList>()),
      FExportStyle(std::make_unique<TSMExportStyle>()),
      FFooter(std::make_unique<TStringList>()),
      FSMEDataFormats(std::make_unique<TSMEDataFormats>()),
      FFileName(InitialFileName() + ExportDefaultExtension(teText)),
      FColumns(std::make_unique<TSMEColumns>()) {
  SetName("LocalFile");
}

TSMECustomBaseComponent::~TSMECustomBaseComponent() = default;

// Reading and writing walk this same call sequence, so the order of these calls is the stored
// layout. The enum checks, object re-creation and write-back of Fixed and TableName happen only on
// read.
void TSMECustomBaseComponent::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFBaseDataSet::EnumrateProperties(Proc, Mode);
  EnumProp<ptSet16>(Proc, FSMEOptions, "SMEOptions");
  EnumProp<ptByte>(Proc, FCharacterSet, "CharacterSet");
  EnumProp<ptLongint>(Proc, FRowsPerFile, "RowsPerFile");
  EnumProp<ptBoolean>(Proc, FSelectedRecord, "SelectedRecord");
  EnumProp<ptBoolean>(Proc, FAddTitle, "AddTitle");
  EnumProp<ptString>(Proc, FKeyGenerator, "KeyGenerator");
  EnumStringsProp(Proc, FHeader, "Header");
  EnumObjectProp(Proc, FExportStyle, "ExportStyle");
  EnumStringsProp(Proc, FFooter, "Footer");
  EnumObjectProp(Proc, FSMEDataFormats, "DataFormats");
  EnumProp<ptBoolean>(Proc, FExportIfEmpty, "ExportIfEmpty");
  EnumProp<ptChar>(Proc, FSeparator, "Separator");
  EnumProp<ptChar>(Proc, FSMETextQualifier, "TextQualifier");
  EnumProp<ptString>(Proc, FSMERecordSeparator, "SMERecordSeparator");
  // Fixed and TableName are the dataset's own settings, saved again under the names the
  // export targets know them by.
  bool Fixed = GetFixed();
  EnumProp<ptBoolean>(Proc, Fixed, "Fixed");
  std::string Table = GetTableName();
  EnumProp<ptString>(Proc, Table, "TableName");
  EnumProp<ptByte>(Proc, FTableType, "TableType");
  EnumProp<ptString>(Proc, FFileName, "FFileName");
  EnumProp<ptString>(Proc, FSpecificationDir, "FSpecificationDir");
  EnumObjectProp(Proc, FColumns, "FColumns");
  EnumProp<ptByte>(Proc, FLayout, "FLayout");
  EnumProp<ptInteger>(Proc, FLastExportColumnIndex, "FLastExportColumnIndex");
  EnumProp<ptBoolean>(Proc, FIsCustomColumns, "IsCustomColumns");
  // Added on this system: stored last so that older job files read as before.
  EnumProp<ptString>(Proc, FCodePage, "CodePage");
  if (Mode == emRead) {
    // The locals were filled from the stream by the calls above. Passing them back through the
    // setters hands them to the dataset.
    SetFixed(Fixed);
    SetTableName(Table);
    CheckStoredEnum(FCharacterSet, CharacterSetLast, "CharacterSet");
    CheckStoredEnum(FTableType, TableTypeExportLast, "TableType");
    CheckStoredEnum(FLayout, SMELayoutLast, "FLayout");
    // A stream may name an object without its properties; the objects must still exist.
    if (!FHeader) FHeader = std::make_unique<TStringList>();
    if (!FFooter) FFooter = std::make_unique<TStringList>();
    if (!FExportStyle) FExportStyle = std::make_unique<TSMExportStyle>();
    if (!FSMEDataFormats) FSMEDataFormats = std::make_unique<TSMEDataFormats>();
    if (!FColumns) FColumns = std::make_unique<TSMEColumns>();
  }
}

// Only another TSMECustomBaseComponent that is not this object is copied. The dataset's own Assign
// runs for any source, and the table name and Fixed go through the dataset's setters.
void TSMECustomBaseComponent::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TSMECustomBaseComponent*>(&Source);
  if (Other && Other != this) {
    FFileName = Other->FFileName;
    FColumns->Assign(*Other->FColumns);
    FLayout = Other->FLayout;
    FExportIfEmpty = Other->FExportIfEmpty;
    FHeader->Assign(*Other->FHeader);
    FFooter->Assign(*Other->FFooter);
    FRowsPerFile = Other->FRowsPerFile;
    FTableType = Other->FTableType;
    FSMEDataFormats->Assign(*Other->FSMEDataFormats);
    FKeyGenerator = Other->FKeyGenerator;
    FSelectedRecord = Other->FSelectedRecord;
    FBlankIfZero = Other->FBlankIfZero;
    FSMEOptions = Other->FSMEOptions;
    FRightToLeft = Other->FRightToLeft;
    FAddTitle = Other->FAddTitle;
    FCharacterSet = Other->FCharacterSet;
    FExportStyle->Assign(*Other->FExportStyle);
    SetTableName(Other->GetTableName());
    FSMETextQualifier = Other->FSMETextQualifier;
    FSeparator = Other->FSeparator;
    FSMERecordSeparator = Other->FSMERecordSeparator;
    SetFixed(Other->GetFixed());
    // Not in the original list, but saved with the target: a copy must keep them.
    FSpecificationDir = Other->FSpecificationDir;
    FLastExportColumnIndex = Other->FLastExportColumnIndex;
    FIsCustomColumns = Other->FIsCustomColumns;
    FCodePage = Other->FCodePage;
  }
  TXFBaseDataSet::Assign(Source);
}

std::string TSMECustomBaseComponent::GetObjectName() const {
  return "Local File DataSet";
}

// Two targets are equal when they share type, name, table name, file name and columns. Options,
// formats, header and footer are not compared.
bool TSMECustomBaseComponent::EqualTo(const TXFBaseDataSet& Other) const {
  const auto* Export = dynamic_cast<const TSMECustomBaseComponent*>(&Other);
  return Export && Export->FTableType == FTableType && Export->GetName() == GetName() &&
         Export->GetTableName() == GetTableName() && Export->FFileName == FFileName &&
         Export->FColumns->SameColumns(*FColumns);
}

// Adds the file type and file name to the dataset's summary and returns the base's own list.
TStringList& TSMECustomBaseComponent::GetSummary() {
  TStringList& Summary = TXFBaseDataSet::GetSummary();
  AddInfoToSummary("File type:" + ExportFileTypeName(GetTableType()));
  AddInfoToSummary("File Name:" + FFileName);
  return Summary;
}

void TSMECustomBaseComponent::CopyGeneralProperty(const TXFBaseDataSet& Other) {
  Assign(Other);
}

// The columns are cleared even when the source is neither an export target nor a dataset, which
// leaves none. From a dataset, each field definition becomes a column with its name and a width of
// its size, or 20 when the size is 0 or less. Null definitions are skipped.
void TSMECustomBaseComponent::AssignMetaDataFrom(const TXFBaseDataSet& Other) {
  if (&Other == this) return;
  FColumns->Clear();
  if (const auto* Export = dynamic_cast<const TSMECustomBaseComponent*>(&Other)) {
    FColumns->Assign(*Export->FColumns);
  } else if (const auto* DataSet = dynamic_cast<const TXFCustomDataSet*>(&Other)) {
    const TXFFieldDefs& Defs = DataSet->GetFieldDefs();
    for (int I = 0; I < Defs.GetCount(); ++I) {
      const TXFFieldDef* Def = Defs.GetObj(I);
      if (!Def) continue;
      TSMEColumn& Column = FColumns->AddColumn(Def->GetName());
      Column.SetWidth(Def->GetSize() > 0 ? Def->GetSize() : 20);
    }
  }
}

// An empty file name stays empty rather than becoming a bare extension.
void TSMECustomBaseComponent::SetTableType(TTableTypeExport Value) {
  FTableType = Value;
  if (!FFileName.empty()) FFileName = ReplaceExtension(FFileName, ExportDefaultExtension(Value));
}

std::string TSMECustomBaseComponent::Extension() const {
  return ExportDefaultExtension(GetTableType());
}

// Takes a snapshot for the run: the visible columns in order, their count in
// FLastExportColumnIndex, and the format settings and pictures that GetFieldStr uses. An
// unavailable code page stops the export here, before the cell writers open any file.
void TSMECustomBaseComponent::InternalBeforeProcess() {
  FVisibleColumns.clear();
  for (int I = 0; I < FColumns->GetCount(); ++I) {
    const TSMEColumn* Column = FColumns->GetObj(I);
    if (Column && Column->GetVisible()) FVisibleColumns.push_back(Column);
  }
  FLastExportColumnIndex = static_cast<int32_t>(FVisibleColumns.size());
  FExportSettings = FSMEDataFormats->MakeFormatSettings();
  FDateFormat = FSMEDataFormats->DateFormat();
  FTimeFormat = FSMEDataFormats->TimeFormat();
  FDateTimeFormat = FSMEDataFormats->DateTimeFormat();
  if (!FCodePage.empty() && !IsCodePageSupported(FCodePage))
    throw EConvertError("The code page '" + FCodePage + "' is not available on this system");
}

// Non-custom columns are dropped, so columns made from the mapped names at the start of a run do
// not carry over to the next run.
void TSMECustomBaseComponent::InternalAfterProcess() {
  FVisibleColumns.clear();
  if (!FIsCustomColumns) FColumns->Clear();
}

// Null counts as zero, and a date-time of exactly 0 is blanked like a number. Booleans and other
// kinds are never blanked.
bool TSMECustomBaseComponent::IsBlankIfZero(const TFieldValue& Value) const {
  switch (Value.Kind()) {
    case vkNull:
      return true;
    case vkInteger:
      return Value.AsInteger() == 0;
    case vkReal:
    case vkDateTime:
      return Value.AsReal() == 0;
    case vkDecimal:
      return Value.AsDecimal().IsZero();
    default:
      return false;
  }
}

// With FBlankIfZero set, a null or zero value gives empty text before any formatting.
std::string TSMECustomBaseComponent::GetFieldStr(const TFieldValue& Value) const {
  if (FBlankIfZero && IsBlankIfZero(Value)) return {};
  const TFormatSettings& S = FExportSettings;
  switch (Value.Kind()) {
    case vkNull:
      return {};
    case vkReal:
    case vkDecimal: {
      // The exact text of the number, with this export's decimal separator.
      std::string Text = Value.AsText();
      // Only the first '.' is replaced, so with a ',' separator "3.25" gives "3,25".
      const std::size_t Point = Text.find('.');
      if (Point != std::string::npos) Text.replace(Point, 1, S.DecimalSeparator);
      return Text;
    }
    case vkBoolean:
      // Under soFieldMask, booleans use the data formats' true and false texts; otherwise they use
      // the value's own text.
      if (HasOption(soFieldMask))
        return Value.AsBoolean() ? FSMEDataFormats->GetBooleanTrue()
                                 : FSMEDataFormats->GetBooleanFalse();
      return Value.AsText();
    case vkDateTime: {
      // The whole-day test comes first, so 0.0 is a date and only values strictly between 0 and 1
      // are times. For example, 45000.0 is a date, 0.5 a time, and 45000.5 and -0.5 are dates with
      // times. An empty snapshot picture, as outside a run, falls back to the data formats'
      // current one.
      const double V = Value.AsDateTime();
      // A value without a time part is a date; one on day 0 with a time part is a time.
      // The pictures of the running export; made afresh before InternalBeforeProcess.
      if (V == std::floor(V))
        return FormatDateTime(FDateFormat.empty() ? FSMEDataFormats->DateFormat() : FDateFormat, V, S);
      if (V > 0 && V < 1)
        return FormatDateTime(FTimeFormat.empty() ? FSMEDataFormats->TimeFormat() : FTimeFormat, V, S);
      return FormatDateTime(
          FDateTimeFormat.empty() ? FSMEDataFormats->DateTimeFormat() : FDateTimeFormat, V, S);
    }
    default:
      return Value.AsText();
  }
}

// A code page that IsUtf8CodePage accepts is named "UTF-8"; any other is named by CodePageName.
std::string TSMECustomBaseComponent::EncodingName() const {
  if (IsUtf8CodePage(FCodePage)) return "UTF-8";
  return CodePageName(FCodePage);
}

// The base BeginExport, WriteExportRow, NewExportPage and EndExport all end here. A target that
// overrides none of them refuses each of these steps with the format's file type name.
void TSMECustomBaseComponent::NotAvailable() const {
  throw EAbstractError("The export format " + ExportFileTypeName(GetTableType()) +
                       " is not available yet");
}

void TSMECustomBaseComponent::BeginExport(const std::vector<std::string>&) {
  NotAvailable();
}

// Built from the snapshot, so it is empty before InternalBeforeProcess and after
// InternalAfterProcess.
std::vector<std::string> TSMECustomBaseComponent::GetExportColumns() const {
  std::vector<std::string> Names;
  for (const TSMEColumn* Column : FVisibleColumns) Names.push_back(Column->GetFieldName());
  return Names;
}

void TSMECustomBaseComponent::WriteExportRow(const std::vector<const TFieldValue*>&) {
  NotAvailable();
}

void TSMECustomBaseComponent::NewExportPage() {
  NotAvailable();
}

void TSMECustomBaseComponent::EndExport() {
  NotAvailable();
}
