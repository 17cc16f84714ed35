// TSMEPageSetup: the page settings of the document formats.
#include "engine/exports/page_setup.h"

#include "engine/datasets/stored_enum.h"

void TSMEPageSetup::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  // The base class's properties come first, then these eight in a fixed order.
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FMeasure, "Measure");
  EnumProp<ptBoolean>(Proc, FUseDefault, "UseDefault");
  EnumProp<ptSingle>(Proc, FTopMargin, "TopMargin");
  EnumProp<ptSingle>(Proc, FBottomMargin, "BottomMargin");
  EnumProp<ptSingle>(Proc, FLeftMargin, "LeftMargin");
  EnumProp<ptSingle>(Proc, FRightMargin, "RightMargin");
  EnumProp<ptSingle>(Proc, FTableWidth, "TableWidth");
  EnumProp<ptByte>(Proc, FOrientation, "Orientation");
  // On reading, the two enum bytes are checked against SMEMeasureLast and SMEOrientationLast once
  // all fields are read.
  if (Mode == emRead) {
    CheckStoredEnum(FMeasure, SMEMeasureLast, "Measure");
    CheckStoredEnum(FOrientation, SMEOrientationLast, "Orientation");
  }
}

void TSMEPageSetup::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TSMEPageSetup*>(&Source);
  // A source of another type is left to the base class's Assign.
  if (!Other) return TBaseObject::Assign(Source);
  // All eight fields are copied.
  FMeasure = Other->FMeasure;
  FUseDefault = Other->FUseDefault;
  FTopMargin = Other->FTopMargin;
  FBottomMargin = Other->FBottomMargin;
  FLeftMargin = Other->FLeftMargin;
  FRightMargin = Other->FRightMargin;
  FTableWidth = Other->FTableWidth;
  FOrientation = Other->FOrientation;
}
