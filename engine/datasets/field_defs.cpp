// TXFFieldDef and TXFFieldDefs.
#include "engine/datasets/field_defs.h"

#include <memory>

#include "platform/ascii_text.h"

namespace {

bool IsDecimalType(int DataType) {
  return DataType == ftBCD || DataType == ftFMTBcd;
}

}  // namespace

// Base properties go first, then the definition's own; each string argument is the property's
// stored name, so changing one stops older streams from reading that value.
void TXFFieldDef::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptString>(Proc, FName, "FName");
  // Stored under its first name, "FPrecision", which job files keep.
  EnumProp<ptInteger>(Proc, FScale, "FPrecision", FScale != FieldDefNoValue);
  // Like the scale above, the field number and size are left out of the stream when they equal
  // FieldDefNoValue.
  EnumProp<ptInteger>(Proc, FFieldNo, "FFieldNo", FFieldNo != FieldDefNoValue);
  EnumProp<ptInteger>(Proc, FSize, "FSize", FSize != FieldDefNoValue);
  EnumProp<ptBoolean>(Proc, FInternalCalcField, "FInternalCalcField");
  EnumProp<ptByte>(Proc, FDataType, "FDataType");
  EnumProp<ptString>(Proc, FDataTypeName, "DataTypeName");
  EnumProp<ptSet8>(Proc, FAttributes, "FAttributes");
}

void TXFFieldDef::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFFieldDef*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  FName = Other->FName;
  FScale = Other->FScale;
  FFieldNo = Other->FFieldNo;
  FSize = Other->FSize;
  FInternalCalcField = Other->FInternalCalcField;
  FDataType = Other->FDataType == ftUnknown ? uint8_t(ftString) : Other->FDataType;
  FDataTypeName = Other->FDataTypeName;
  FAttributes = Other->FAttributes;
}

void TXFFieldDef::SetRequired(bool Value) {
  // Only the faRequired bit changes and the other bits are kept: attributes 5 (bits 0 and 2) with
  // Value false become 1.
  FAttributes = Value ? uint8_t(FAttributes | faRequired) : uint8_t(FAttributes & ~faRequired);
}

void TXFFieldDef::AssignFromFieldDef(const TFieldDef& Def, int32_t AFieldNo) {
  FName = Def.Name;
  FFieldNo = AFieldNo;
  // The data layer has no calculated fields.
  FInternalCalcField = false;
  FDataType = Def.DataType;
  // The attributes are rebuilt from Required alone, so any other bit set before is dropped;
  // FDataTypeName is not touched and keeps its earlier value.
  FAttributes = Def.Required ? faRequired : 0;
  // A BCD definition with Precision 18 and Scale 4 gives FSize 18 and FScale 4, while a string of
  // Size 40 gives FSize 40 and FScale 0.
  if (IsDecimalType(Def.DataType)) {
    FSize = Def.Precision;
    FScale = Def.Scale;
  } else {
    FSize = Def.Size;
    FScale = 0;
  }
}

TFieldDef TXFFieldDef::ToFieldDef() const {
  TFieldDef Def;
  Def.Name = FName;
  // A byte above ftLastFieldType, which a stream may hold, becomes ftUnknown rather than a value
  // outside the enumeration.
  Def.DataType = FDataType <= ftLastFieldType ? TFieldType(FDataType) : ftUnknown;
  Def.Required = GetRequired();
  if (IsDecimalType(FDataType)) {
    Def.Precision = FSize;
    Def.Scale = FScale;
  } else {
    Def.Size = FSize;
  }
  return Def;
}

TXFFieldDefs::~TXFFieldDefs() = default;

void TXFFieldDefs::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFFieldDefs*>(&Source);
  if (!Other) return TStoredStrList::Assign(Source);
  // Without this check, Clear would free the very definitions that are about to be copied.
  if (Other == this) return;
  Clear();
  for (int I = 0; I < Other->GetCount(); ++I) {
    std::unique_ptr<TXFFieldDef> Copy;
    // A null entry is copied as a null entry, so both lists keep the same line positions.
    if (const TXFFieldDef* Def = Other->GetObj(I)) {
      Copy = std::make_unique<TXFFieldDef>();
      Copy->Assign(*Def);
    }
    // AddObject runs while Copy still owns the object, so a throw frees it; ownership passes to
    // the list only after AddObject succeeds.
    TStoredStrList::AddObject(Other->GetString(I), Copy.get());
    Copy.release();
  }
}

TXFFieldDef* TXFFieldDefs::GetObj(int Index) const {
  return dynamic_cast<TXFFieldDef*>(TStoredStrList::GetObj(Index));
}

void TXFFieldDefs::SetObj(int Index, TBaseObject* Obj) {
  // The old object is fetched before it is replaced and freed only when it differs, so setting the
  // same pointer again does not free the live definition.
  TBaseObject* Old = TStoredStrList::GetObj(Index);
  TStoredStrList::SetObj(Index, Obj);
  if (Old != Obj) delete Old;
}

TXFFieldDef& TXFFieldDefs::AddFieldDef(std::unique_ptr<TXFFieldDef> Def) {
  // The reference is taken before release, because Def is empty afterwards.
  TXFFieldDef& Added = *Def;
  TStoredStrList::AddObject(Def->GetName(), Def.get());
  Def.release();
  return Added;
}

void TXFFieldDefs::Clear() {
  // Going backwards keeps the indexes of the lines still to be deleted from shifting.
  for (int I = GetCount() - 1; I >= 0; --I) Delete(I);
}

void TXFFieldDefs::Delete(int Index) {
  // The slot is set to null before the base Delete runs, so the base never sees the object, and
  // the unique_ptr frees it even if that Delete throws.
  std::unique_ptr<TObject> Old(GetList().GetObject(Index));
  GetList().SetObject(Index, nullptr);
  TStoredStrList::Delete(Index);
}

void TXFFieldDefs::AssignFromFieldDefs(const TFieldDefs& Defs) {
  Clear();
  for (int I = 0; I < Defs.Count(); ++I) {
    auto Def = std::make_unique<TXFFieldDef>();
    // FieldNo counts from 1: the third definition gets 3.
    Def->AssignFromFieldDef(Defs[I], I + 1);
    AddFieldDef(std::move(Def));
  }
}

void TXFFieldDefs::AssignToFieldDefs(TFieldDefs& Defs) const {
  Defs.Clear();
  // Null entries are skipped, so Defs can end up with fewer entries than this list has lines.
  for (int I = 0; I < GetCount(); ++I)
    if (const TXFFieldDef* Def = GetObj(I)) Defs.Add(Def->ToFieldDef());
}

TXFFieldDef* TXFFieldDefs::FindField(std::string_view Name) const {
  for (int I = 0; I < GetCount(); ++I) {
    TXFFieldDef* Def = GetObj(I);
    // Null entries are skipped; "CustID" matches "custid".
    if (Def && SameTextAscii(Def->GetName(), Name)) return Def;
  }
  return nullptr;
}
