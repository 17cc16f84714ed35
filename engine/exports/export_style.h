// The colour style of an export's data rows (TSMExportStyle): with a style other than
// esNormal, odd data rows take OddColor and even ones EvenColor.
#pragma once

#include <cstdint>

#include "engine/exports/export_types.h"
#include "persistence/base_object.h"

class TSMExportStyle : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  bool operator==(const TSMExportStyle& Other) const;

  TSMEStyle GetStyle() const { return static_cast<TSMEStyle>(FStyle); }
  void SetStyle(TSMEStyle Value) { FStyle = Value; }
  int32_t GetOddColor() const { return FOddColor; }
  void SetOddColor(int32_t Value) { FOddColor = Value; }
  int32_t GetEvenColor() const { return FEvenColor; }
  void SetEvenColor(int32_t Value) { FEvenColor = Value; }

  // The colour of data row Row (counted from 1), or Fallback under esNormal.
  int32_t RowColor(int64_t Row, int32_t Fallback) const;

 private:
  uint8_t FStyle = esNormal;
  int32_t FOddColor = SMEColorWhite;
  int32_t FEvenColor = SMEColorSilver;
};
