// TSMExportStyle: the alternating colours of data rows.
#include "engine/exports/export_style.h"

#include "engine/datasets/stored_enum.h"

void TSMExportStyle::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FStyle, "Style");
  EnumProp<ptLongint>(Proc, FOddColor, "OddColor");
  EnumProp<ptLongint>(Proc, FEvenColor, "EvenColor");
  // The Style byte is checked against SMEStyleLast only after all three properties have been read.
  if (Mode == emRead) CheckStoredEnum(FStyle, SMEStyleLast, "Style");
}

void TSMExportStyle::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TSMExportStyle*>(&Source);
  // A source of another type goes to the base Assign, and none of this class's three fields
  // change.
  if (!Other) return TBaseObject::Assign(Source);
  FStyle = Other->FStyle;
  FOddColor = Other->FOddColor;
  FEvenColor = Other->FEvenColor;
}

bool TSMExportStyle::operator==(const TSMExportStyle& Other) const {
  return FStyle == Other.FStyle && FOddColor == Other.FOddColor &&
         FEvenColor == Other.FEvenColor;
}

int32_t TSMExportStyle::RowColor(int64_t Row, int32_t Fallback) const {
  if (FStyle == esNormal) return Fallback;
  // Row 1 is odd, so the first data row gets OddColor and row 2 gets EvenColor; every style other
  // than esNormal uses these same two colours.
  return Row % 2 != 0 ? FOddColor : FEvenColor;
}
