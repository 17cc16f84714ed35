// Field definitions: name, field type (numbered as saved jobs and the expression types know
// them), size, precision and scale, and whether a value is required.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ascii_text.h"
#include "datalayer/field_value.h"

// The numbers are stored in job files and files of the in-memory table: never renumber.
enum TFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
};
constexpr int ftLastFieldType = ftFMTBcd;

// "string", "large integer", ...; "field type 99" for a number outside the enumeration.
std::string FieldTypeName(int FieldType);

// The kind of value a field of the type holds; nullopt for types whose values a row cannot
// hold (cursor, ADT, array, reference, dataset, interface, dispatch interface) and for
// ftUnknown and ftVariant, which take whatever they are given.
std::optional<TValueKind> ValueKindOfFieldType(TFieldType FieldType);
// Whether a row can hold values of the type at all (ftUnknown and ftVariant can).
bool IsStorableFieldType(TFieldType FieldType);

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;       // characters of a string type, bytes of a bytes type; 0 = no limit
  int32_t Precision = 0;  // total digits of a decimal type
  int32_t Scale = 0;      // digits after the point
  bool Required = false;

  bool operator==(const TFieldDef&) const = default;

  // Value converted to what a field of this definition holds: the kind of its type, and for
  // the small integer types their range. Raises EConvertError naming the field.
  TFieldValue Coerce(const TFieldValue& Value) const;
};

// The definitions in order, indexed by name, so that finding a field costs the same in a list
// of a hundred thousand as in one of ten. A definition's name does not change once it is in
// the list (the references handed out are for its other properties).
class TFieldDefs {
 public:
  // Raises EDatabaseError for an empty name, a name already there (ASCII case ignored), or
  // a type outside the enumeration.
  TFieldDef& Add(std::string Name, TFieldType DataType, int32_t Size = 0, bool Required = false);
  TFieldDef& Add(const TFieldDef& Def);
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  const TFieldDef& operator[](int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  TFieldDef& operator[](int Index) { return FItems.at(static_cast<std::size_t>(Index)); }
  // Position of the field, ASCII case ignored; -1 when absent.
  int IndexOf(std::string_view Name) const;
  // Raises EDatabaseError "Field 'X' not found".
  const TFieldDef& Find(std::string_view Name) const;

  bool operator==(const TFieldDefs& Other) const { return FItems == Other.FItems; }

 private:
  std::vector<TFieldDef> FItems;
  std::unordered_map<std::string, int, TAsciiCaseHash, TAsciiCaseEqual> FPositions;  // by name
};
