// Field types, definitions and the definition list.
#include "datalayer/field_def.h"

#include <cstdint>

#include "platform/ascii_text.h"
#include "datalayer/data_error.h"

namespace {

// Indexed by the TFieldType number, so the order here must follow the enumeration entry for entry.
const char* const kFieldTypeNames[] = {
    "unknown",       "string",         "small integer", "integer",      "word",
    "Boolean",       "float",          "currency",      "BCD",          "date",
    "time",          "date-time",      "bytes",         "variable bytes", "auto-increment",
    "blob",          "memo",           "graphic",       "formatted memo", "Paradox OLE",
    "dBase OLE",     "typed binary",   "cursor",        "fixed char",   "wide string",
    "large integer", "ADT",            "array",         "reference",    "dataset",
    "Oracle BLOB",   "Oracle CLOB",    "variant",       "interface",    "dispatch interface",
    "GUID",          "time stamp",     "formatted BCD"};
// Adding a type to the enumeration without adding a name here stops the build instead of letting
// lookups read past the table.
static_assert(sizeof kFieldTypeNames / sizeof kFieldTypeNames[0] == ftLastFieldType + 1);

}  // namespace

std::string FieldTypeName(int FieldType) {
  // Negative numbers and numbers past ftFMTBcd get a generic text; for instance, 99 gives "field
  // type 99".
  if (FieldType < 0 || FieldType > ftLastFieldType)
    return "field type " + std::to_string(FieldType);
  return kFieldTypeNames[FieldType];
}

std::optional<TValueKind> ValueKindOfFieldType(TFieldType FieldType) {
  switch (FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return vkInteger;
    case ftBoolean: return vkBoolean;
    case ftFloat:
    case ftCurrency: return vkReal;
    case ftBCD:
    case ftFMTBcd: return vkDecimal;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return vkDateTime;
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftOraClob:
    case ftGuid: return vkText;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return vkBlob;
    default: return std::nullopt;
  }
}

bool IsStorableFieldType(TFieldType FieldType) {
  // ftUnknown and ftVariant have no value kind but are storable; every other type is storable
  // exactly when it has a kind.
  return FieldType == ftUnknown || FieldType == ftVariant ||
         ValueKindOfFieldType(FieldType).has_value();
}

TFieldValue TFieldDef::Coerce(const TFieldValue& Value) const {
  const auto Kind = ValueKindOfFieldType(DataType);
  // Nulls, and definitions whose type has no kind, pass through untouched, so they are neither
  // converted nor range-checked.
  if (!Kind || Value.IsNull()) return Value;
  TFieldValue Result;
  try {
    Result = Value.ConvertTo(*Kind);
  } catch (const EConvertError& E) {
    // The converter's message is kept and prefixed with the field name.
    throw EConvertError("Field '" + Name + "': " + E.what());
  }
  int64_t Low = 0, High = 0;
  // Only the three narrow integer types are range-checked; ftLargeint and ftAutoInc return
  // whatever the conversion gave. For example, 40000 is refused by ftSmallint but accepted by
  // ftWord.
  switch (DataType) {
    case ftSmallint: Low = -32768; High = 32767; break;
    case ftWord: Low = 0; High = 65535; break;
    case ftInteger: Low = INT32_MIN; High = INT32_MAX; break;
    default: return Result;
  }
  const int64_t V = Result.AsInteger();
  if (V < Low || V > High)
    throw EConvertError("Field '" + Name + "': value " + std::to_string(V) +
                        " is out of the range of a " + FieldTypeName(DataType) + " field");
  return Result;
}

TFieldDef& TFieldDefs::Add(std::string Name, TFieldType DataType, int32_t Size, bool Required) {
  TFieldDef Def;
  Def.Name = std::move(Name);
  Def.DataType = DataType;
  Def.Size = Size;
  Def.Required = Required;
  return Add(Def);
}

TFieldDef& TFieldDefs::Add(const TFieldDef& Def) {
  if (Def.Name.empty()) throw EDatabaseError("A field needs a name");
  // DataType is unsigned, so only the upper bound needs checking.
  if (static_cast<int>(Def.DataType) > ftLastFieldType)
    throw EDatabaseError("Field '" + Def.Name + "': unknown " + FieldTypeName(Def.DataType));
  // The name is claimed in the index first, at the position the new item will take, so a duplicate
  // is refused before FItems changes. If the push then throws, the claim is withdrawn and the two
  // containers stay in step.
  const auto [Slot, Added] = FPositions.try_emplace(Def.Name, Count());
  if (!Added) throw EDatabaseError("Duplicate field name '" + Def.Name + "'");
  try {
    FItems.push_back(Def);
  } catch (...) {
    FPositions.erase(Slot);
    throw;
  }
  // The reference points into FItems, so a later Add that grows the vector can move the item it
  // refers to.
  return FItems.back();
}

void TFieldDefs::Clear() {
  FItems.clear();
  // Both containers are emptied together so that no stored position points past FItems.
  FPositions.clear();
}

int TFieldDefs::IndexOf(std::string_view Name) const {
  const auto It = FPositions.find(Name);
  return It == FPositions.end() ? -1 : It->second;
}

const TFieldDef& TFieldDefs::Find(std::string_view Name) const {
  const int I = IndexOf(Name);
  if (I < 0) throw EDatabaseError("Field '" + std::string(Name) + "' not found");
  return FItems[static_cast<std::size_t>(I)];
}
