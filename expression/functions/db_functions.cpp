// The record-set functions (RecordNum ... FieldNextValue) and the registration of all 22
// database functions.
#include "expression/functions/db_functions.h"

#include <utility>

#include "expression/context.h"
#include "expression/messages.h"
#include "expression/record_set_handles.h"
#include "expression/translator.h"
#include "persistence/class_registry.h"
#include "datalayer/data_error.h"
#include "datalayer/record_set.h"
#include "platform/exceptions.h"

// ---- TExp_DBFunction -------------------------------------------------------------------------

bool TExp_DBFunction::SetSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  // A null operand is refused outright. Only operand 0, the record-set reference, is type-checked:
  // it must be an integer or still etAny. Any other index is accepted whatever its type.
  if (!Exp) return false;
  if (Index == 0 && Exp->GetDataType() != etInteger && Exp->GetDataType() != etAny) return false;
  PutSubExp(Index, std::move(Exp));
  return true;
}

// Maps a field type to the expression type its values are read as. For example, ftWord and
// ftLargeint give etInteger and ftFMTBcd gives etReal. Every type not listed, ftString among them,
// falls to etString.
TExpDataType TExp_DBFunction::GetDateTypeFromField(TFieldType FieldType) {
  switch (FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      return etInteger;
    case ftBoolean:
      return etBoolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      return etReal;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      return etDateTime;
    default:
      return etString;
  }
}

// Field variables ask once per row, so the last lookup is cached. For example, handle 7 is found
// while the handle version is 3. Later calls with handle 7 and version 3 reuse the cached set
// while the weak pointer still locks. A new version, or a set that has been destroyed, makes the
// code call Find again.
std::shared_ptr<TRecordSet> TExp_DBFunction::GetDataSet() {
  const TExpression* Reference = GetSubExp(0);
  // A missing operand 0 counts as reference 0, which yields null rather than an error.
  const int64_t Handle = Reference ? Reference->GetInteger() : 0;
  if (Handle == 0) return nullptr;
  // Per row a field variable asks again: while no handle was released, what it found stands.
  const uint64_t Version = TRecordSetHandles::Version();
  if (Handle == FFoundHandle && Version == FFoundVersion)
    if (std::shared_ptr<TRecordSet> Found = FFound.lock()) return Found;
  std::shared_ptr<TRecordSet> Found = TRecordSetHandles::Find(Handle);
  // The cache is cleared before throwing, so a stale entry cannot satisfy a later call that
  // carries the same handle.
  if (!Found) {
    FFound.reset();
    FFoundHandle = 0;
    throw EDatabaseError(SDBRecordSetNotFound.Format(Handle));
  }
  FFound = Found;
  FFoundHandle = Handle;
  FFoundVersion = Version;
  return Found;
}

// ---- one-argument functions ------------------------------------------------------------------

bool TExp_DBTableFunc::TransOverOK() {
  // The type is fixed before any evaluation. Translation succeeds only when the reference operand
  // exists.
  FDataType = etInteger;
  return GetSubExp(0) != nullptr;
}

void TExp_RecNo::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  PutInteger(DataSet ? DataSet->RecNo() : 0);
}

void TExp_RecCount::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  PutInteger(DataSet ? DataSet->RecordCount() : 0);
}

void TExp_FieldCount::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  PutInteger(DataSet ? DataSet->FieldCount() : 0);
}

bool TExp_EOF::TransOverOK() {
  FDataType = etBoolean;
  return GetSubExp(0) != nullptr;
}

void TExp_EOF::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  PutBoolean(DataSet ? DataSet->Eof() : true);
}

// Inherits TExp_EOF::TransOverOK, so this node is typed etBoolean as well.
void TExp_BOF::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  PutBoolean(DataSet ? DataSet->Bof() : false);
}

// ---- field functions -------------------------------------------------------------------------

int TExp_DBFieldFunc::GetField(const TRecordSet* DataSet) const {
  const TExpression* Field = GetSubExp(1);
  if (!DataSet || !Field) return -1;
  // An integer operand is a 0-based position, checked against FieldCount. For example, with 5
  // fields, position 4 gives 4 and position 5 gives -1. Any other type is read as text and looked
  // up by name.
  if (Field->GetDataType() == etInteger) {
    const int64_t Position = Field->GetInteger();
    return Position >= 0 && Position < DataSet->FieldCount() ? static_cast<int>(Position) : -1;
  }
  return DataSet->FindField(Field->GetString());
}

bool TExp_DBField::TransOverOK() {
  // Stays etAny so that Evaluate can settle the type from the actual field. Subclasses that
  // override this with a fixed type skip that settling.
  FDataType = etAny;
  return GetSubExp(0) && GetSubExp(1);
}

void TExp_DBField::Evaluate(int32_t Flag) {
  // The flag marks one evaluation pass: a node reached twice in the same pass computes only once.
  if (Flag == FSyncFlag) return;
  FSyncFlag = Flag;
  // The operands are evaluated first, so the reference and the field are current before GetDataSet
  // reads them.
  for (const auto& Sub : FSubExp)
    if (Sub) Sub->Evaluate(Flag);
  // Not the base's settling from operand 0, which is the reference.
  if (FDataType == etAny) {
    // The type is settled only once. If no set or no field is found, it stays etAny and a later
    // evaluation tries again. FieldValue, FieldPriorValue and FieldNextValue reach this step;
    // FieldName and its descendants do not, since they fix their type in TransOverOK.
    if (const std::shared_ptr<TRecordSet> DataSet = GetDataSet()) {
      const int Index = GetField(DataSet.get());
      if (Index >= 0) FDataType = GetDateTypeFromField(DataSet->FieldDefs()[Index].DataType);
    }
  }
  Calculate();
}

// Clears every part of the value and marks it null, so no value from an earlier row or type
// survives.
void TExp_DBField::LoadNeutral() {
  FValue.Text.clear();
  FValue.Ordinal = 0;
  FValue.ClearNumeric();
  SetIsNull(true);
}

void TExp_DBField::LoadField(const TRecordSet* DataSet, int Index) {
  if (!DataSet || Index < 0) {
    LoadNeutral();
    return;
  }
  const TFieldValue& Value = DataSet->GetValue(Index);
  // The value is read by the node's settled type, not by the field's type. For example, an
  // ftCurrency field settles etReal and is read with AsReal.
  switch (FDataType) {
    case etInteger:
      PutInteger(Value.AsInteger());
      break;
    case etReal:
      PutReal(Value.AsReal());
      break;
    case etBoolean:
      PutBoolean(Value.AsBoolean());
      break;
    case etString:
      PutString(Value.AsText());
      break;
    case etDateTime:
      PutDateTime(Value.AsDateTime());
      break;
    case etChar: {
      const std::string Text = Value.AsText();
      PutChar(Text.empty() ? '\0' : Text[0]);
      break;
    }
    case etAny:
      break;  // no field was found when the type was settled: no value to take
  }
  // The null flag comes from the field itself, even in the etAny case where no value was stored.
  SetIsNull(Value.IsNull());
}

void TExp_DBField::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  LoadField(DataSet.get(), GetField(DataSet.get()));
}

bool TExp_FieldName::TransOverOK() {
  FDataType = etString;
  return GetSubExp(0) && GetSubExp(1);
}

void TExp_FieldName::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  const int Index = GetField(DataSet.get());
  // An unresolved field gives the empty text, not an error.
  PutString(Index < 0 ? std::string() : DataSet->FieldDefs()[Index].Name);
}

bool TExp_FieldNo::TransOverOK() {
  FDataType = etInteger;
  return GetSubExp(0) && GetSubExp(1);
}

void TExp_FieldNo::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  const int Index = GetField(DataSet.get());
  // The position is reported 1-based: position 0 gives 1. An unresolved field gives -1.
  PutInteger(Index < 0 ? -1 : Index + 1);
}

namespace {

// The width a field takes when shown.
int64_t DisplayLength(const TFieldDef& Def) {
  // Text fields report their declared Size; every other type reports a fixed width. For example,
  // ftInteger gives 12, while ftLargeint, which is not listed, gives 10.
  switch (Def.DataType) {
    case ftString:
      return Def.Size;
    case ftSmallint:
      return 6;
    case ftInteger:
      return 12;
    case ftWord:
      return 5;
    case ftBoolean:
      return 2;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return 16;
    case ftDate:
    case ftTime:
      return 10;
    case ftDateTime:
      return 20;
    default:
      return 10;
  }
}

}  // namespace

void TExp_FieldLen::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  const int Index = GetField(DataSet.get());
  PutInteger(Index < 0 ? -1 : DisplayLength(DataSet->FieldDefs()[Index]));
}

void TExp_FieldDec::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  const int Index = GetField(DataSet.get());
  if (Index < 0) {
    PutInteger(-1);
    return;
  }
  const TFieldDefs& Defs = DataSet->FieldDefs();
  // The precision is taken from the definition found by the field's name.
  PutInteger(Defs.Find(Defs[Index].Name).Precision);
}

// ---- neighbouring rows -----------------------------------------------------------------------

namespace {

// Moving to read a neighbour would post a pending row or, on a forward-only set, lose rows.
void CheckCanMoveBack(const TRecordSet& DataSet, const char* Function) {
  // The error message names the function that made the call. Any state other than rsBrowse is
  // refused, not just editing.
  if (DataSet.ForwardOnly()) throw EDatabaseError(SDBForwardOnly.Format(Function));
  if (DataSet.State() != rsBrowse)
    throw EDatabaseError(std::string(Function) + ": the record set is being edited");
}

}  // namespace

void TExp_PriorValue::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  if (!DataSet) {
    LoadNeutral();
    return;
  }
  // The check runs before the row test, so a forward-only or edited set raises even when the
  // cursor sits on the first row.
  CheckCanMoveBack(*DataSet, "FieldPriorValue");
  // The first row by its number, not by the beginning flag: a set that raises that flag on
  // arriving at the first row would otherwise hide row 1 from row 2.
  const int64_t Row = DataSet->RecNo();
  // For example, at RecNo 1 the result is neutral and the cursor never moves. At RecNo 5 the code
  // steps back to row 4, reads the field, and returns to row 5.
  if (DataSet->Bof() || Row <= 1) {
    LoadNeutral();
    return;
  }
  DataSet->Prior();
  // An unchanged row number means Prior could not move, so there is nothing to read and nothing to
  // undo.
  if (DataSet->RecNo() == Row) {
    LoadNeutral();  // did not move
    return;
  }
  try {
    LoadField(DataSet.get(), GetField(DataSet.get()));
  } catch (...) {
    // The cursor is put back on its original row before the read error propagates.
    DataSet->Next();
    throw;
  }
  DataSet->Next();
}

void TExp_NextValue::Calculate() {
  const std::shared_ptr<TRecordSet> DataSet = GetDataSet();
  if (!DataSet) {
    LoadNeutral();
    return;
  }
  CheckCanMoveBack(*DataSet, "FieldNextValue");
  // The last row by its number where the count is known: a failed Next would leave the end
  // flag set, and the caller's loop would stop one row early.
  const int64_t Row = DataSet->RecNo();
  const int64_t Count = DataSet->RecordCount();
  // A Count below 0 means the count is unknown, so only the Eof check after Next can detect the
  // end. For example, with Count 10, Row 10 gives a neutral value without moving. Row 0 means no
  // current row.
  if (DataSet->Eof() || Row == 0 || (Count >= 0 && Row >= Count)) {
    LoadNeutral();
    return;
  }
  DataSet->Next();
  // The Prior step back is skipped on this path; only a successful move is undone.
  if (DataSet->Eof() || DataSet->RecNo() == Row) {
    LoadNeutral();
    return;
  }
  try {
    LoadField(DataSet.get(), GetField(DataSet.get()));
  } catch (...) {
    DataSet->Prior();
    throw;
  }
  DataSet->Prior();
}

std::unique_ptr<TExpression> CreateDBFieldNode(int64_t Handle, int Position) {
  // The operands are stored with PutSubExp, so SetSubExp's type check on operand 0 is not applied.
  auto Node = std::make_unique<TExp_DBField>();
  Node->PutSubExp(0, CreateIntExp(Handle));
  Node->PutSubExp(1, CreateIntExp(Position));
  // Sets the type to etAny so that the first evaluation settles it from the field. The boolean
  // result is not used here.
  Node->TransOverOK();
  return Node;
}

// ---- registration ----------------------------------------------------------------------------

namespace {

// Pairs each function name with its node factory. The list order is the order in which the names
// are added to the registry.
const TFunctionList::TEntry RecordSetFunctions[] = {
    {"RecordNum", MakeExpNode<TExp_RecNo>},
    {"RecordCount", MakeExpNode<TExp_RecCount>},
    {"DBEOF", MakeExpNode<TExp_EOF>},
    {"DBBOF", MakeExpNode<TExp_BOF>},
    {"FieldValue", MakeExpNode<TExp_DBField>},
    {"FieldCount", MakeExpNode<TExp_FieldCount>},
    {"FieldName", MakeExpNode<TExp_FieldName>},
    {"FieldNo", MakeExpNode<TExp_FieldNo>},
    {"FieldLen", MakeExpNode<TExp_FieldLen>},
    {"FieldDec", MakeExpNode<TExp_FieldDec>},
    {"FieldPriorValue", MakeExpNode<TExp_PriorValue>},
    {"FieldNextValue", MakeExpNode<TExp_NextValue>},
};
// Pins the table at the twelve record-set functions. Adding or removing an entry must update this
// assertion.
static_assert(std::size(RecordSetFunctions) == 12);

void RegisterRecordSetClasses() {
  // These names are the class names that streams store. The same list must appear in
  // UnregisterRecordSetClasses.
  RegisterPersistentClass<TExp_RecNo>("TExp_RecNo");
  RegisterPersistentClass<TExp_RecCount>("TExp_RecCount");
  RegisterPersistentClass<TExp_EOF>("TExp_EOF");
  RegisterPersistentClass<TExp_BOF>("TExp_BOF");
  RegisterPersistentClass<TExp_DBField>("TExp_DBField");
  RegisterPersistentClass<TExp_FieldCount>("TExp_FieldCount");
  RegisterPersistentClass<TExp_FieldName>("TExp_FieldName");
  RegisterPersistentClass<TExp_FieldNo>("TExp_FieldNo");
  RegisterPersistentClass<TExp_FieldLen>("TExp_FieldLen");
  RegisterPersistentClass<TExp_FieldDec>("TExp_FieldDec");
  RegisterPersistentClass<TExp_PriorValue>("TExp_PriorValue");
  RegisterPersistentClass<TExp_NextValue>("TExp_NextValue");
}

void UnregisterRecordSetClasses() {
  TClassRegistry& Registry = TClassRegistry::Instance();
  for (const char* Name : {"TExp_RecNo", "TExp_RecCount", "TExp_EOF", "TExp_BOF", "TExp_DBField",
                           "TExp_FieldCount", "TExp_FieldName", "TExp_FieldNo", "TExp_FieldLen",
                           "TExp_FieldDec", "TExp_PriorValue", "TExp_NextValue"})
    Registry.Unregister(Name);
}

// Pairs the register and unregister functions in one static object.
const TLibraryClasses RecordSetClasses(RegisterRecordSetClasses, UnregisterRecordSetClasses);

}  // namespace

void RegisterDBFunctions(TFunctionList& Functions) {
  // The twelve record-set functions come first and the ten query functions follow, giving 22 in
  // all.
  Functions.AddFunctions(RecordSetFunctions);
  RegisterDBStatementFunctions(Functions);
  // Translator messages repeat the text, passwords of query functions included.
  SetExpSecretFinder(FindDBPasswords);
}

void RegisterDBFunctions() {
  TExpTranslator* Translator = GetTranslator();
  // The registry belongs to the calling thread's translator, so with no translator there is
  // nowhere to register.
  if (Translator == nullptr)
    throw Exception("No expression translator on this thread (CreatePubVarList or SetTranslator)");
  RegisterDBFunctions(Translator->GetFunctions());
}
