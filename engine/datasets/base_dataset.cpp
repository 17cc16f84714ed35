// TXFBaseDataSet and its list: the common output settings, the default behaviour of the
// adapter operations, and run copies.
#include "engine/datasets/base_dataset.h"

#include "engine/datasets/stored_enum.h"
#include "engine/environment/messages.h"
#include "persistence/class_registry.h"
#include "platform/string_list.h"

// Decides whether an apply is due after the current row. The update modes always say yes and
// delete says no. Append and copy say yes on every row when EveryRow is set or the source has no
// more rows; otherwise they say yes every PostRecords rows. For example, with PostRecords 100,
// rows 100 and 200 qualify and row 150 does not, and a PostRecords of 0 never qualifies before the
// end.
bool ApplyDueAfterRow(TImportMode Mode, int64_t RowsHandled, int32_t PostRecords,
                      bool SourceHasMore, bool EveryRow) {
  switch (Mode) {
    case imUpdate:
    case imAppendUpdate:
      return true;
    case imDelete:
      return false;
    case imAppend:
    case imCopy:
      break;
  }
  if (EveryRow || !SourceHasMore) return true;
  // No batch size: everything waits for the last row (or for the end of the run).
  return PostRecords > 0 && RowsHandled > 0 && RowsHandled % PostRecords == 0;
}

// The data formats object exists from construction, and Assign and GetDataFormats dereference it
// without a check.
TXFBaseDataSet::TXFBaseDataSet()
    : FTitleStatus(SImporting.Text()), FDataFormats(std::make_unique<TXFDataFormats>()) {}

TXFBaseDataSet::~TXFBaseDataSet() = default;

// Each property goes to Proc under the name written here. FIndexInChart and FTextQualifier are not
// among them, so after a read the named text qualifier keeps its default while TextQualifierCustom
// is restored.
void TXFBaseDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptBoolean>(Proc, FAnimatedStatus, "AnimatedStatus");
  EnumProp<ptString>(Proc, FDatasetKeys, "DatasetKeys");
  EnumProp<ptString>(Proc, FTitleStatus, "TitleStatus");
  EnumProp<ptChar>(Proc, FFieldDelimiterCustom, "FieldDelimiterCustom");
  EnumProp<ptChar>(Proc, FTextQualifierCustom, "TextQualifierCustom");
  EnumProp<ptString>(Proc, FRecordSeparatorCustom, "RecordSeparatorCustom");
  EnumProp<ptBoolean>(Proc, FFixed, "FFixed");
  EnumProp<ptString>(Proc, FTableName, "TableName");
  EnumProp<ptInteger>(Proc, FRowFirst, "RowFirst");
  EnumProp<ptInteger>(Proc, FRowLast, "RowLast");
  EnumProp<ptString>(Proc, FDescription, "Description");
  EnumProp<ptString>(Proc, FName, "Name");
  EnumProp<ptSet8>(Proc, FOptions, "Options");
  EnumProp<ptByte>(Proc, FFieldDelimiter, "FieldDelimiter");
  EnumProp<ptByte>(Proc, FRecordSeparator, "RecordSeparator");
  EnumObjectProp(Proc, FDataFormats, "FDataFormats");
  EnumProp<ptByte>(Proc, FPurpose, "Purpose");
  // The stored delimiter and separator bytes are checked against fdSpace and rsLF, the last member
  // of each enumeration.
  if (Mode == emRead) {
    CheckStoredEnum(FFieldDelimiter, fdSpace, "FieldDelimiter");
    CheckStoredEnum(FRecordSeparator, rsLF, "RecordSeparator");
    // A stream may name the object without its properties; the formats must still exist.
    if (!FDataFormats) FDataFormats = std::make_unique<TXFDataFormats>();
  }
}

// A source that is not a dataset adapter goes to the base Assign, and assigning to itself does
// nothing. FPurpose is copied too, while DBLink, summary and events stay as they are. The formats
// are copied into this object's existing TXFDataFormats rather than replaced.
void TXFBaseDataSet::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFBaseDataSet*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  FAnimatedStatus = Other->FAnimatedStatus;
  FDatasetKeys = Other->FDatasetKeys;
  FIndexInChart = Other->FIndexInChart;
  FTitleStatus = Other->FTitleStatus;
  FFieldDelimiterCustom = Other->FFieldDelimiterCustom;
  FTextQualifierCustom = Other->FTextQualifierCustom;
  FRecordSeparatorCustom = Other->FRecordSeparatorCustom;
  FFixed = Other->FFixed;
  FPurpose = Other->FPurpose;
  FTableName = Other->FTableName;
  FRowFirst = Other->FRowFirst;
  FRowLast = Other->FRowLast;
  FDescription = Other->FDescription;
  FName = Other->FName;
  FOptions = Other->FOptions;
  FFieldDelimiter = Other->FFieldDelimiter;
  FTextQualifier = Other->FTextQualifier;
  FRecordSeparator = Other->FRecordSeparator;
  FDataFormats->Assign(*Other->FDataFormats);
}

std::string TXFBaseDataSet::FillFileFilters() const {
  return SAllFiles.Text();
}

// These base operations do nothing, so a kind overrides only the steps it uses.
void TXFBaseDataSet::CopyGeneralProperty(const TXFBaseDataSet&) {}

void TXFBaseDataSet::AssignMetaDataFrom(const TXFBaseDataSet&) {}

void TXFBaseDataSet::AfterImport() {}

void TXFBaseDataSet::BeforeImport() {}

void TXFBaseDataSet::GoFirst() {}

void TXFBaseDataSet::GoNext() {}

// The base never has a current row, so a source kind without its own override reports none at
// once.
bool TXFBaseDataSet::NeedMore() {
  return false;
}

// Returns a null value for every name.
TFieldValue TXFBaseDataSet::GetValues(std::string_view) {
  return TFieldValue::Null();
}

std::string TXFBaseDataSet::GetObjectName() const {
  return "TBaseDataSet";
}

// Created on first request and emptied on every call, so a reference kept from an earlier call
// sees its lines vanish.
TStringList& TXFBaseDataSet::GetSummary() {
  if (!FSummary) FSummary = std::make_unique<TStringList>();
  FSummary->Clear();
  return *FSummary;
}

// Adapters compare equal by exact, case-sensitive name alone, whatever their kind or settings.
bool TXFBaseDataSet::EqualTo(const TXFBaseDataSet& Other) const {
  return FName == Other.FName;
}

TFieldValue TXFBaseDataSet::GetFieldValue(const TFieldValue& Exp) {
  return Exp;
}

bool TXFBaseDataSet::FieldIsTruncated() {
  return false;
}

bool TXFBaseDataSet::OpenNextTable() {
  return false;
}

// Lines are dropped until GetSummary has created the list.
void TXFBaseDataSet::AddInfoToSummary(std::string_view Line) {
  if (FSummary) FSummary->Add(Line);
}

// Stores the character and derives the named choice. For example, ';' gives fdSemicolon, '|' gives
// fdCustom and '\0' gives fdNone.
void TXFBaseDataSet::SetFieldDelimiterCustom(char Value) {
  FFieldDelimiterCustom = Value;
  switch (Value) {
    case '\0':
      FFieldDelimiter = fdNone;
      break;
    case '\t':
      FFieldDelimiter = fdTab;
      break;
    case ' ':
      FFieldDelimiter = fdSpace;
      break;
    case ',':
      FFieldDelimiter = fdComma;
      break;
    case ';':
      FFieldDelimiter = fdSemicolon;
      break;
    default:
      FFieldDelimiter = fdCustom;
      break;
  }
}

// The reverse direction: a named choice fixes the character, while fdCustom keeps whatever
// character is already set.
void TXFBaseDataSet::SetFieldDelimiter(TXFFieldDelimiter Value) {
  FFieldDelimiter = Value;
  switch (Value) {
    case fdNone:
      FFieldDelimiterCustom = '\0';
      break;
    case fdTab:
      FFieldDelimiterCustom = '\t';
      break;
    case fdSemicolon:
      FFieldDelimiterCustom = ';';
      break;
    case fdComma:
      FFieldDelimiterCustom = ',';
      break;
    case fdSpace:
      FFieldDelimiterCustom = ' ';
      break;
    case fdCustom:
      break;
  }
}

// As for field delimiters: '"' gives tqQuot, '\'' gives tqApos, '\0' gives tqNone, and any other
// character gives tqCustom.
void TXFBaseDataSet::SetTextQualifierCustom(char Value) {
  FTextQualifierCustom = Value;
  switch (Value) {
    case '\0':
      FTextQualifier = tqNone;
      break;
    case '"':
      FTextQualifier = tqQuot;
      break;
    case '\'':
      FTextQualifier = tqApos;
      break;
    default:
      FTextQualifier = tqCustom;
      break;
  }
}

void TXFBaseDataSet::SetTextQualifier(TXFTextQualifier Value) {
  FTextQualifier = Value;
  switch (Value) {
    case tqNone:
      FTextQualifierCustom = '\0';
      break;
    case tqQuot:
      FTextQualifierCustom = '"';
      break;
    case tqApos:
      FTextQualifierCustom = '\'';
      break;
    case tqCustom:
      break;
  }
}

void TXFBaseDataSet::SetRecordSeparatorCustom(std::string Value) {
  // Only the exact whole string matches, so "\n\r" or " \n" count as rsCustom; the text itself is
  // kept as given.
  if (Value == "\r\n")
    FRecordSeparator = rsCRLF;
  else if (Value == "\r")
    FRecordSeparator = rsCR;
  else if (Value == "\n")
    FRecordSeparator = rsLF;
  else
    FRecordSeparator = rsCustom;
  FRecordSeparatorCustom = std::move(Value);
}

void TXFBaseDataSet::SetRecordSeparator(TXFRecordSeparator Value) {
  FRecordSeparator = Value;
  switch (Value) {
    case rsCRLF:
      FRecordSeparatorCustom = "\r\n";
      break;
    case rsCR:
      FRecordSeparatorCustom = "\r";
      break;
    case rsLF:
      FRecordSeparatorCustom = "\n";
      break;
    // rsCustom leaves the stored separator text unchanged.
    case rsCustom:
      break;
  }
}

// ---- TXFBaseDataSets -----------------------------------------------------------------------

TXFBaseDataSets::~TXFBaseDataSets() = default;

// Null when the slot holds nothing or an object that is not a dataset adapter.
TXFBaseDataSet* TXFBaseDataSets::GetObj(int Index) const {
  return dynamic_cast<TXFBaseDataSet*>(TStoredStrList::GetObj(Index));
}

// The old object is freed only after the new one is stored, and only when it differs, so storing
// the same object again does not free it.
void TXFBaseDataSets::SetObj(int Index, TBaseObject* Obj) {
  TBaseObject* Old = TStoredStrList::GetObj(Index);
  TStoredStrList::SetObj(Index, Obj);
  if (Old != Obj) delete Old;
}

TXFBaseDataSet& TXFBaseDataSets::AddDataSet(std::string_view Name,
                                            std::unique_ptr<TXFBaseDataSet> DataSet) {
  // The reference is taken before release. DataSet gives up ownership only after AddObject
  // returns, so if AddObject throws, the unique_ptr still frees the adapter.
  TXFBaseDataSet& Added = *DataSet;
  TStoredStrList::AddObject(Name, DataSet.get());
  DataSet.release();
  return Added;
}

void TXFBaseDataSets::Clear() {
  // Works back to front, so each Delete removes the last line and no remaining index shifts.
  for (int I = GetCount() - 1; I >= 0; --I) Delete(I);
}

void TXFBaseDataSets::Delete(int Index) {
  // The slot is cleared before the line goes, so the base Delete never touches the adapter and Old
  // frees it when the scope ends.
  std::unique_ptr<TObject> Old(GetList().GetObject(Index));
  GetList().SetObject(Index, nullptr);
  TStoredStrList::Delete(Index);
}

// Linear search of List for each dataset, skipping empty slots. For example, kinds A, B, A with
// List already holding B append only A.
void GetAllDataSetTypes(const TXFBaseDataSets& DataSets, TStringList& List) {
  for (int I = 0; I < DataSets.GetCount(); ++I) {
    const TXFBaseDataSet* DataSet = DataSets.GetObj(I);
    if (!DataSet) continue;
    const std::string Name = DataSet->GetObjectName();
    bool Held = false;
    for (int J = 0; J < List.GetCount() && !Held; ++J) Held = List.GetString(J) == Name;
    if (!Held) List.Add(Name);
  }
}

std::vector<std::string> SplitKeyFields(std::string_view KeyFields) {
  std::vector<std::string> Names;
  std::size_t Start = 0;
  // Start may equal the size, so a trailing empty piece is visited too. For example, " a ; ;b\t"
  // gives a and b, and an empty text gives an empty vector.
  while (Start <= KeyFields.size()) {
    std::size_t End = KeyFields.find(';', Start);
    if (End == std::string_view::npos) End = KeyFields.size();
    std::string_view Name = KeyFields.substr(Start, End - Start);
    while (!Name.empty() && (Name.front() == ' ' || Name.front() == '\t')) Name.remove_prefix(1);
    while (!Name.empty() && (Name.back() == ' ' || Name.back() == '\t')) Name.remove_suffix(1);
    if (!Name.empty()) Names.emplace_back(Name);
    Start = End + 1;
  }
  return Names;
}

void CheckTargetKeys(TImportMode Mode, const TXFBaseDataSet& Target) {
  // Append and copy need no keys. Keys made only of blanks and semicolons count as none, since
  // SplitKeyFields drops empty names.
  if ((Mode == imUpdate || Mode == imAppendUpdate || Mode == imDelete) &&
      SplitKeyFields(Target.GetDatasetKeys()).empty())
    throw Exception(SHaveNoKey.Format(Target.GetName()));
}

std::unique_ptr<TXFBaseDataSet> MakeRunCopy(const TXFBaseDataSet& Design, uint8_t Purpose,
                                            TDataSetDBLink* DBLink) {
  const std::string ClassName = Design.ClassName();
  std::unique_ptr<TBaseObject> Made = TClassRegistry::Instance().CreateObject(ClassName);
  // If the registry makes an object that is not a dataset adapter, Made still owns it and frees it
  // as the exception leaves; Copy takes it only after the cast succeeds.
  auto* Typed = dynamic_cast<TXFBaseDataSet*>(Made.get());
  if (!Typed) throw EConvertError("Class " + ClassName + " is not a dataset class");
  Made.release();
  std::unique_ptr<TXFBaseDataSet> Copy(Typed);
  Copy->Assign(Design);
  // Purpose is set after Assign, which would otherwise leave Design's purpose in the copy; the
  // DBLink is never copied by Assign.
  Copy->SetPurpose(Purpose);
  Copy->SetDBLink(DBLink);
  return Copy;
}
