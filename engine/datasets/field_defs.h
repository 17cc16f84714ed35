// The persistent field definitions of a dataset (TXFFieldDef, TXFFieldDefs): the columns of its
// table as they are saved with a job, edited in the dialogs, copied between datasets and used to
// generate CREATE TABLE, with their conversion to and from the data layer's definitions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "persistence/stored_str_list.h"
#include "datalayer/field_def.h"

// Bit 2 of TXFFieldDef's attributes: a value is required (NOT NULL).
inline constexpr uint8_t faRequired = 4;
// A size, scale or field number equal to this is not stored.
inline constexpr int32_t FieldDefNoValue = 9999999;

class TXFFieldDef : public TBaseObject {
 public:
  TXFFieldDef() = default;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // Copies every field; an unknown data type (0) becomes a string (1).
  void Assign(const TBaseObject& Source) override;

  // Name, number, calculated flag, data type and attributes of Def; for the decimal types
  // (BCD, formatted BCD) Size takes its digits and Scale its decimals, otherwise Size its
  // size and Scale 0. FieldNo is the definition's ordinal, counted from 1.
  void AssignFromFieldDef(const TFieldDef& Def, int32_t AFieldNo);
  // The data layer's definition: name, type, the required flag, and for the decimal types
  // digits (Size) and decimals (Scale), otherwise the size.
  TFieldDef ToFieldDef() const;

  const std::string& GetName() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  // Number of decimals (the scale; stored as "FPrecision").
  int32_t GetScale() const { return FScale; }
  void SetScale(int32_t Value) { FScale = Value; }
  int32_t GetFieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t Value) { FFieldNo = Value; }
  // Length of strings, number of digits of numbers.
  int32_t GetSize() const { return FSize; }
  void SetSize(int32_t Value) { FSize = Value; }
  bool GetInternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool Value) { FInternalCalcField = Value; }
  // A TFieldType number; a byte, since a stream may hold a number outside the enumeration.
  uint8_t GetDataType() const { return FDataType; }
  void SetDataType(uint8_t Value) { FDataType = Value; }
  // The type in the vocabulary of the dataset's database system.
  const std::string& GetDataTypeName() const { return FDataTypeName; }
  void SetDataTypeName(std::string Value) { FDataTypeName = std::move(Value); }
  uint8_t GetAttributes() const { return FAttributes; }
  void SetAttributes(uint8_t Value) { FAttributes = Value; }
  bool GetRequired() const { return (FAttributes & faRequired) != 0; }
  void SetRequired(bool Value);

 private:
  std::string FName;
  int32_t FScale = 0;
  int32_t FFieldNo = 0;
  int32_t FSize = 0;
  bool FInternalCalcField = false;
  uint8_t FDataType = 0;
  std::string FDataTypeName;
  uint8_t FAttributes = 0;
};

// Lines are the field names; each carries its TXFFieldDef, which the list owns.
class TXFFieldDefs : public TStoredStrList {
 public:
  TXFFieldDefs() = default;
  ~TXFFieldDefs() override;

  // Deep copy of another field definition list; assigning the list to itself does nothing.
  void Assign(const TBaseObject& Source) override;

  TXFFieldDef* GetObj(int Index) const override;
  // Replaces the definition at Index (the list takes Obj and frees the one it replaces).
  void SetObj(int Index, TBaseObject* Obj) override;
  // Appends Def under its own name; the list takes it.
  TXFFieldDef& AddFieldDef(std::unique_ptr<TXFFieldDef> Def);

  // Frees every definition (hides the inherited Clear, which would leave them unfreed).
  void Clear();
  // Removes and frees one definition.
  void Delete(int Index);

  // One definition per data-layer definition, in order, after clearing.
  void AssignFromFieldDefs(const TFieldDefs& Defs);
  // The data layer's list cleared and refilled with one definition per entry. Raises
  // EDatabaseError for a name the data layer refuses (empty or twice).
  void AssignToFieldDefs(TFieldDefs& Defs) const;

  // The first definition whose name equals Name with ASCII case ignored; null when none.
  TXFFieldDef* FindField(std::string_view Name) const;
};
