// TXFCustomDataSet: the adapter over a record set, its run sequence and its key lookups.
#include "engine/datasets/custom_dataset.h"

#include <typeinfo>

#include "engine/datasets/stored_enum.h"
#include "engine/environment/env_options.h"
#include "engine/environment/environment.h"
#include "expression/context.h"
#include "expression/db_var_list.h"
#include "expression/messages.h"
#include "datalayer/data_error.h"
#include "platform/string_list.h"

namespace {

// Rejects a lookup with no key names, and one whose number of names differs from its number of
// values; for example, 2 names with 3 values raises "2 key fields but 3 key values".
void CheckKeyCount(const std::vector<std::string>& KeyFields,
                   const std::vector<TFieldValue>& KeyValues) {
  if (KeyFields.empty()) throw EDatabaseError("No key field to locate a row by");
  if (KeyFields.size() != KeyValues.size())
    throw EDatabaseError(std::to_string(KeyFields.size()) + " key fields but " +
                         std::to_string(KeyValues.size()) + " key values");
}

// The value as its field holds it; a value that does not fit is the row's error.
TFieldValue FittedKeyValue(const TFieldDef& Field, const TFieldValue& Value) {
  // Coerce's conversion error becomes an EDatabaseError, so the caller reports the row as an error
  // instead of letting the value match no row.
  try {
    return Field.Coerce(Value);
  } catch (const EConvertError& E) {
    throw EDatabaseError("Key value does not fit its field: " + std::string(E.what()));
  }
}

}  // namespace

// Resolves each key name to its column position and converts each non-null key value to its
// field's type once, before the predicate is returned, so the per-row test only indexes the row
// and compares.
TRowPredicate MakeKeyPredicate(const TFieldDefs& Fields, const std::vector<std::string>& KeyFields,
                               const std::vector<TFieldValue>& KeyValues, TLocateOptions Options) {
  CheckKeyCount(KeyFields, KeyValues);
  std::vector<std::size_t> Positions;
  std::vector<TFieldValue> Keys;
  for (std::size_t I = 0; I < KeyFields.size(); ++I) {
    const int Position = Fields.IndexOf(KeyFields[I]);
    if (Position < 0) throw EDatabaseError("Field '" + KeyFields[I] + "' not found");
    Positions.push_back(static_cast<std::size_t>(Position));
    // A null key value is kept as null without conversion, because there is nothing to fit to the
    // field.
    Keys.push_back(KeyValues[I].IsNull() ? TFieldValue::Null()
                                         : FittedKeyValue(Fields[Position], KeyValues[I]));
  }
  // The values are compared as values, as Locate does: a real or a time of day keeps every
  // digit, and no value is ever read as part of a condition.
  return [Positions = std::move(Positions), Keys = std::move(Keys),
          Folded = Options.CaseInsensitive](std::span<const TFieldValue> Row) {
    // Every key must match; the first mismatch rejects the row.
    for (std::size_t K = 0; K < Keys.size(); ++K) {
      const TFieldValue& Value = Row[Positions[K]];
      // A null matches only a null: a null key against a row value of 5 fails here, and a value of
      // 5 against a null key fails too.
      if (Value.IsNull() != Keys[K].IsNull()) return false;
      if (!Value.IsNull() && !SameValue(Value, Keys[K], Folded)) return false;
    }
    return true;
  };
}

TXFCustomDataSet::TXFCustomDataSet()
    : FDataBaseInfo(std::make_unique<TDataBaseInfo>()),
      FFieldDefs(std::make_unique<TXFFieldDefs>()),
      FVarList(std::make_unique<TDBVarList>()) {}

TXFCustomDataSet::~TXFCustomDataSet() {
  // The variables hold handles on the record set; release them before it may go.
  FVarList.reset();
}

// Properties are read and written in this order, so the stream layout follows it.
void TXFCustomDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFBaseDataSet::EnumrateProperties(Proc, Mode);
  EnumObjectProp(Proc, FDataBaseInfo, "DataBaseInfo");
  EnumObjectProp(Proc, FFieldDefs, "FieldDefs");
  // Files of earlier versions carry the import mode; it is read and never written again.
  if (Mode == emRead) {
    EnumProp<ptByte>(Proc, FImportMode, "ImportMode");
    // The byte read from the file is checked against ImportModeLast before it is kept.
    CheckStoredEnum(FImportMode, ImportModeLast, "ImportMode");
  }
  EnumProp<ptInteger>(Proc, FPostRecords, "PostRecords");
  if (Mode == emRead) {
    // After reading, the settings and field definitions are made again when the read left them
    // empty, because other members dereference both without a test.
    if (!FDataBaseInfo) FDataBaseInfo = std::make_unique<TDataBaseInfo>();
    if (!FFieldDefs) FFieldDefs = std::make_unique<TXFFieldDefs>();
  }
}

void TXFCustomDataSet::Assign(const TBaseObject& Source) {
  // Copying onto itself skips the owned objects, but the base fields are still assigned.
  if (const auto* Other = dynamic_cast<const TXFCustomDataSet*>(&Source); Other && Other != this) {
    FFieldDefs->Assign(*Other->FFieldDefs);
    FPostRecords = Other->FPostRecords;
    FVarList->Assign(*Other->FVarList);
    FDataBaseInfo->Assign(*Other->FDataBaseInfo);
  }
  TXFBaseDataSet::Assign(Source);
}

void TXFCustomDataSet::CopyGeneralProperty(const TXFBaseDataSet& Other) {
  // Only the connection settings are copied; a source that is not a TXFCustomDataSet changes
  // nothing.
  if (const auto* Custom = dynamic_cast<const TXFCustomDataSet*>(&Other))
    FDataBaseInfo->Assign(*Custom->FDataBaseInfo);
}

void TXFCustomDataSet::AssignMetaDataFrom(const TXFBaseDataSet& Other) {
  const auto* Custom = dynamic_cast<const TXFCustomDataSet*>(&Other);
  // The same object returns before clearing, so its own definitions are not lost.
  if (Custom == this) return;
  FFieldDefs->Clear();
  if (FIndexDefs) FIndexDefs->Clear();
  // A source that is not a TXFCustomDataSet leaves this dataset with no field and no index
  // definitions.
  if (!Custom) return;
  for (int I = 0; I < Custom->FFieldDefs->GetCount(); ++I) {
    const TXFFieldDef* Def = Custom->FFieldDefs->GetObj(I);
    if (!Def) continue;
    auto Copy = std::make_unique<TXFFieldDef>();
    Copy->Assign(*Def);
    std::string Name = Copy->GetName();
    // Blanks are dropped from the copied names, so "Order Date" becomes "OrderDate".
    std::erase(Name, ' ');
    Copy->SetName(std::move(Name));
    FFieldDefs->AddFieldDef(std::move(Copy));
  }
  // Text sources have no index definitions, so "unless a text dataset" needs no test here.
  if (Custom->FIndexDefs && Custom->FIndexDefs->GetCount() > 0) SetIndexDefs(*Custom->FIndexDefs);
}

bool TXFCustomDataSet::ReadsErrorData() const {
  const TDataSetDBLink* Link = GetDBLink();
  // All three must hold: a DBLink exists, its source data type is sdtError, and its run source is
  // this object.
  return Link && Link->GetSourceDataType() == sdtError && Link->GetRunSourceDataSet() == this;
}

void TXFCustomDataSet::BeforeImport() {
  FImporting = true;
  // The error data is loaded before the test, so that a source reading it finds the record set the
  // DBLink placed.
  if (TDataSetDBLink* Link = GetDBLink()) Link->LoadErrorDataFromFile(Link->GetErrorDataFileName());
  if (ReadsErrorData()) {
    // The error data needs no connection: CheckedDataSet stores the record set in FDataSet, and
    // the after-open step then publishes its fields.
    CheckedDataSet();
    DataSetAfterOpen(FDataSet);
  } else {
    InitDatabase();
  }
}

void TXFCustomDataSet::AfterImport() {
  // A source of error data only drops its variables and field definitions; it has no connection to
  // close.
  if (ReadsErrorData()) {
    if (FDataSet) DataSetAfterClose(*FDataSet);
    return;
  }
  // Only a target whose record set is still open applies its cached changes.
  if ((GetPurpose() & dpTarget) != 0 && FDataSet && FDataSet->Active()) {
    try {
      ApplyUpdate();
    } catch (...) {
      // The connection is closed all the same; the failure to write is what is reported.
      try {
        CloseDatabase();
      } catch (...) {
      }
      throw;
    }
  }
  // Reached only when ApplyUpdate succeeded or was not needed.
  CloseDatabase();
}

void TXFCustomDataSet::GoFirst() {
  TRecordSet& DataSet = CheckedDataSet();
  // The first call of a run opens the record set through the hooks.
  if (!DataSet.Active()) OpenDataSet();
  DataSet.First();
}

void TXFCustomDataSet::GoNext() {
  std::shared_ptr<TRecordSet> DataSet = GetDataset();
  // With no record set, or with one that is closed, nothing moves and the counter is unchanged.
  if (DataSet && DataSet->Active()) {
    DataSet->Next();
    ++FRowCounter;
  }
}

bool TXFCustomDataSet::NeedMore() {
  std::shared_ptr<TRecordSet> DataSet = GetDataset();
  // False once the record set is missing, closed or past its last row; this ends the row loop.
  return DataSet && DataSet->Active() && !DataSet->Eof();
}

std::string TXFCustomDataSet::GetObjectName() const {
  return "CustomDataSet";
}

bool TXFCustomDataSet::EqualTo(const TXFBaseDataSet& Other) const {
  // Any two TXFCustomDataSet objects with the same name are equal, whatever their derived kind.
  return dynamic_cast<const TXFCustomDataSet*>(&Other) && GetName() == Other.GetName();
}

TFieldValue TXFCustomDataSet::GetFieldValue(const TFieldValue& Exp) {
  std::unique_ptr<TExpression> Root;
  // The value's text is the expression; text that does not calculate raises with the translator's
  // message.
  if (!CalculateExp(Exp.AsText(), Root)) throw Exception(SExpressionError.Format(GetExpErrorMsg()));
  // A calculation that leaves no expression yields null.
  if (!Root) return TFieldValue::Null();
  const TExpressionOption& Options = GlobalEnv().GetExpOption();
  return ExpressionResultValue(*Root, Options.GetZeroAsNull(), Options.GetNullStringAsNull());
}

TFieldValue ExpressionResultValue(const TExpression& Root, bool ZeroAsNull,
                                  bool NullStringAsNull) {
  // For example, an etInteger result of 0 with ZeroAsNull gives null, while 0 without it gives the
  // integer 0.
  if (Root.GetIsNull()) return TFieldValue::Null();
  switch (Root.GetDataType()) {
    case etInteger: {
      const int64_t V = ExpAsInteger(&Root);
      return V == 0 && ZeroAsNull ? TFieldValue::Null() : TFieldValue::FromInteger(V);
    }
    case etReal: {
      const double V = static_cast<double>(ExpAsReal(&Root));
      return V == 0 && ZeroAsNull ? TFieldValue::Null() : TFieldValue::FromReal(V);
    }
    case etBoolean:
      return TFieldValue::FromBoolean(ExpAsBoolean(&Root));
    case etChar: {
      const char C = ExpAsChar(&Root);
      // A #0 character counts as an empty text.
      return C == '\0' && NullStringAsNull ? TFieldValue::Null()
                                           : TFieldValue::FromText(std::string(1, C));
    }
    case etString: {
      std::string S = ExpAsString(&Root);
      return S.empty() && NullStringAsNull ? TFieldValue::Null()
                                           : TFieldValue::FromText(std::move(S));
    }
    case etDateTime: {
      const double V = ExpAsDateTime(&Root);
      return V == 0 && ZeroAsNull ? TFieldValue::Null() : TFieldValue::FromDateTime(V);
    }
    case etAny:
      break;
  }
  // Any result type not handled above, etAny included, is read as text; an empty text is null
  // whatever NullStringAsNull says.
  std::string S = ExpAsString(&Root);
  return S.empty() ? TFieldValue::Null() : TFieldValue::FromText(std::move(S));
}

std::shared_ptr<TRecordSet> TXFCustomDataSet::GetDataset() {
  return FDataSet;
}

TDataBaseInfo& TXFCustomDataSet::GetDatabaseInfo() {
  return *FDataBaseInfo;
}

void TXFCustomDataSet::DataSetBeforeOpen(TRecordSet&) {
  Abstract("DataSetBeforeOpen");
}

void TXFCustomDataSet::DataSetAfterOpen(const std::shared_ptr<TRecordSet>& DataSet) {
  // Variables from an earlier record set are cleared first, so fields it no longer has do not
  // linger.
  FVarList->Clear();
  if (DataSet) {
    DefineFields(FVarList.get(), DataSet, GetName());
    FFieldDefs->AssignFromFieldDefs(DataSet->FieldDefs());
  }
  // The row counter restarts even when no record set was passed.
  FRowCounter = 0;
}

void TXFCustomDataSet::DataSetAfterClose(TRecordSet&) {
  FVarList->Clear();
  FFieldDefs->Clear();
}

void TXFCustomDataSet::ApplyUpdate() {}

void TXFCustomDataSet::CommitUpdate() {}

void TXFCustomDataSet::EmptyData() {
  TRecordSet& DataSet = CheckedDataSet();
  DataSet.First();
  // A record set whose Delete does not remove the row would otherwise never end.
  const int64_t Rows = DataSet.RecordCount();
  int64_t Deleted = 0;
  while (!DataSet.Eof()) {
    if (Rows >= 0 && Deleted > Rows)
      throw EDatabaseError("Dataset " + GetName() + ": the rows could not be deleted");
    DataSet.Delete();
    ++Deleted;
  }
}

void TXFCustomDataSet::GetFieldDef() {}

void TXFCustomDataSet::InitDatabase() {
  Abstract("InitDatabase");
}

void TXFCustomDataSet::CloseDatabase() {}

std::string TXFCustomDataSet::GetCreateTableSQL() {
  return {};
}

void TXFCustomDataSet::GetTableNames(TStringList&) {
  Abstract("GetTableNames");
}

bool TXFCustomDataSet::LocateRecord(std::string_view KeyFields,
                                    const std::vector<TFieldValue>& KeyValues,
                                    TLocateOptions Options) {
  TRecordSet& DataSet = CheckedDataSet();
  const std::vector<std::string> Names = SplitKeyFields(KeyFields);
  const TDataSetDBLink* Link = GetDBLink();
  // Without a DBLink, or with UpdateRepeatedRec off, the record set's Locate makes one row
  // current.
  if (!Link || !Link->GetUpdateRepeatedRec()) {
    CheckKeyCount(Names, KeyValues);
    // The record set's own Locate lets a value of the wrong type match nothing, which would
    // append a row in place of reporting it.
    std::vector<TFieldValue> Values;
    Values.reserve(KeyValues.size());
    for (std::size_t I = 0; I < Names.size(); ++I)
      Values.push_back(FittedKeyValue(DataSet.FieldDefs().Find(Names[I]), KeyValues[I]));
    return DataSet.Locate(Names, Values, Options);
  }
  TRowPredicate Keyed = MakeKeyPredicate(DataSet.FieldDefs(), Names, KeyValues, Options);
  // Filtering is off while the text filter is cleared and the predicate is set, then back on, so
  // only the key predicate selects rows.
  DataSet.SetFiltered(false);
  DataSet.SetFilterText({});
  DataSet.SetFilterPredicate(std::move(Keyed));
  DataSet.SetFiltered(true);
  // The filter stays on; true when at least one row has these keys.
  return !DataSet.Eof();
}

bool TXFCustomDataSet::TableIsExist() {
  Abstract("TableIsExist");
}

std::string TXFCustomDataSet::GetDataSetTableName() {
  return {};
}

void TXFCustomDataSet::SetIndexDefs(const TXFIndexDefs& Defs) {
  // Created on demand, because only table kinds make index definitions.
  if (!FIndexDefs) FIndexDefs = std::make_unique<TXFIndexDefs>();
  FIndexDefs->Assign(Defs);
}

void TXFCustomDataSet::SetVarList(const TDBVarList& List) {
  FVarList->Assign(List);
}

TDBVarList& TXFCustomDataSet::GetVarList() {
  // The list is built only while it is empty. For a dataset "Orders" with a field "Order Date", it
  // holds "Orders" and "Orders.Order_Date".
  if (FVarList->GetCount() == 0) {
    FVarList->SetVarExp(GetName(), CreateStrExp("").release());
    for (int I = 0; I < FFieldDefs->GetCount(); ++I) {
      std::string Field = FFieldDefs->GetString(I);
      for (char& C : Field)
        if (C == ' ') C = '_';
      FVarList->SetVarExp(GetName() + "." + Field, CreateStrExp("").release());
    }
  }
  return *FVarList;
}

std::string TXFCustomDataSet::GetFieldsStr() const {
  // For example, fields A and B give "A,B".
  if (FFieldDefs->GetCount() == 0) return "*";
  std::string Fields;
  for (int I = 0; I < FFieldDefs->GetCount(); ++I) {
    if (I > 0) Fields += ",";
    Fields += FFieldDefs->GetString(I);
  }
  return Fields;
}

TImportMode TXFCustomDataSet::GetImportMode() const {
  const TDataSetDBLink* Link = GetDBLink();
  return Link ? Link->GetImportMode() : imAppend;
}

void TXFCustomDataSet::OpenDataSet() {
  TRecordSet& DataSet = CheckedDataSet();
  // An open record set returns at once, so the hooks never run twice for one open.
  if (DataSet.Active()) return;
  if (FBeforeOpenHook) DataSetBeforeOpen(DataSet);
  DataSet.Open();
  // FDataSet is the pointer that CheckedDataSet just stored, so the after-open step sees the
  // record set that opened.
  if (FAfterOpenHook) DataSetAfterOpen(FDataSet);
}

void TXFCustomDataSet::ReopenDataSet() {
  // Closing first makes OpenDataSet open it again and run the hooks.
  CheckedDataSet().Close();
  OpenDataSet();
}

TRecordSet& TXFCustomDataSet::CheckedDataSet() {
  // GetDataset is virtual, so a kind may create the record set here; storing the result in
  // FDataSet lets later direct uses of FDataSet see it.
  std::shared_ptr<TRecordSet> DataSet = GetDataset();
  if (!DataSet) throw EDatabaseError("Dataset " + GetName() + " has no record set");
  if (DataSet != FDataSet) FDataSet = std::move(DataSet);
  return *FDataSet;
}

void TXFCustomDataSet::Abstract(std::string_view Operation) const {
  // typeid on the TObject reference gives the dynamic class, so the message names the derived kind
  // that lacks the operation.
  const TObject& Self = *this;
  throw EAbstractError("Abstract error: " + ClassNameOf(typeid(Self)) + "." +
                       std::string(Operation) + " is not implemented");
}

TXFCustomDataSet* TXFCustomDataSets::GetObj(int Index) const {
  // Null when the item at Index is not a TXFCustomDataSet.
  return dynamic_cast<TXFCustomDataSet*>(TStoredStrList::GetObj(Index));
}
