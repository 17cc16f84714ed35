// The page settings of the document formats (TSMEPageSetup): unit, margins, table width and
// orientation. Margins start at 0; the dialog proposes its own values.
#pragma once

#include <cstdint>

#include "engine/exports/export_types.h"
#include "persistence/base_object.h"

// Page settings kept as plain fields. The PDF target reads them through the getters and converts
// the margins to points with the unit from GetMeasure.
class TSMEPageSetup : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  // The enum is kept in one byte, so the setter narrows it and the getter casts it back to
  // TSMEMeasure.
  TSMEMeasure GetMeasure() const { return static_cast<TSMEMeasure>(FMeasure); }
  void SetMeasure(TSMEMeasure Value) { FMeasure = Value; }
  bool GetUseDefault() const { return FUseDefault; }
  void SetUseDefault(bool Value) { FUseDefault = Value; }
  float GetTopMargin() const { return FTopMargin; }
  void SetTopMargin(float Value) { FTopMargin = Value; }
  float GetBottomMargin() const { return FBottomMargin; }
  void SetBottomMargin(float Value) { FBottomMargin = Value; }
  float GetLeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(float Value) { FLeftMargin = Value; }
  float GetRightMargin() const { return FRightMargin; }
  void SetRightMargin(float Value) { FRightMargin = Value; }
  float GetTableWidth() const { return FTableWidth; }
  void SetTableWidth(float Value) { FTableWidth = Value; }
  TSMEOrientation GetOrientation() const { return static_cast<TSMEOrientation>(FOrientation); }
  void SetOrientation(TSMEOrientation Value) { FOrientation = Value; }

 private:
  uint8_t FMeasure = emPoint;
  // Starts true, so the PDF target uses its own half-inch margins and ignores the margin fields
  // until this is cleared.
  bool FUseDefault = true;
  // Margins are in the unit of FMeasure. If all four are 0, the PDF target also falls back to its
  // default margins, even when FUseDefault is false.
  float FTopMargin = 0;
  float FBottomMargin = 0;
  float FLeftMargin = 0;
  float FRightMargin = 0;
  float FTableWidth = 0;
  // Kept as a byte like FMeasure. The PDF target turns the page to landscape only for emLandscape;
  // every other value gives portrait.
  uint8_t FOrientation = emDefault;
};
