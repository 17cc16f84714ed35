// The output columns of an export target (TSMEColumns of TSMEColumn, each with its title,
// TSMEColumnTitle): which target field goes into which column, its width, alignment, colour
// and font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/environment/font_data.h"
#include "engine/exports/export_types.h"
#include "persistence/stored_str_list.h"

class TSMEColumnTitle : public TBaseObject {
 public:
  TSMEColumnTitle();
  ~TSMEColumnTitle() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(std::string Value) { FCaption = std::move(Value); }
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t Value) { FColor = Value; }
  TSMEAlignment GetAlignment() const { return static_cast<TSMEAlignment>(FAlignment); }
  void SetAlignment(TSMEAlignment Value) { FAlignment = Value; }
  TBaseFontData& GetFont() const { return *FBaseFont; }

 private:
  std::string FCaption;
  int32_t FColor = SMEColorSilver;
  uint8_t FAlignment = taLeftJustify;
  std::unique_ptr<TBaseFontData> FBaseFont;
};

class TSMEColumn : public TBaseObject {
 public:
  TSMEColumn();
  ~TSMEColumn() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  // The target column, matched with the mapping's target field names.
  const std::string& GetFieldName() const { return FFieldName; }
  void SetFieldName(std::string Value) { FFieldName = std::move(Value); }
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t Value) { FColor = Value; }
  // In characters.
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value) { FWidth = Value; }
  int32_t GetPrecision() const { return FPrecision; }
  void SetPrecision(int32_t Value) { FPrecision = Value; }
  TBaseFontData& GetFont() const { return *FBaseFont; }
  TSMEAlignment GetAlignment() const { return static_cast<TSMEAlignment>(FAlignment); }
  void SetAlignment(TSMEAlignment Value) { FAlignment = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  TSMEColumnTitle& GetTitle() const { return *FTitle; }
  TCellType GetDataType() const { return static_cast<TCellType>(FDataType); }
  void SetDataType(TCellType Value) { FDataType = Value; }
  TSMEColumnKind GetColumnKind() const { return static_cast<TSMEColumnKind>(FColumnKind); }
  void SetColumnKind(TSMEColumnKind Value) { FColumnKind = Value; }

 private:
  std::string FFieldName;
  int32_t FColor = 0;
  int32_t FWidth = 0;
  int32_t FPrecision = 0;
  std::unique_ptr<TBaseFontData> FBaseFont;
  uint8_t FAlignment = taLeftJustify;
  bool FVisible = true;
  std::unique_ptr<TSMEColumnTitle> FTitle;
  uint8_t FDataType = ctString;
  uint8_t FColumnKind = ckField;
};

// Lines are the field names; each carries its TSMEColumn, which the list owns.
class TSMEColumns : public TStoredStrList {
 public:
  TSMEColumns() = default;
  ~TSMEColumns() override;

  // Deep copy of another column list.
  void Assign(const TBaseObject& Source) override;

  TSMEColumn* GetObj(int Index) const override;
  // Replaces the column at Index (the list takes Obj and frees the one it replaces).
  void SetObj(int Index, TBaseObject* Obj) override;
  // Appends a column for FieldName with its title caption set to it; the list owns it.
  TSMEColumn& AddColumn(std::string_view FieldName);
  // Frees every column (hides the inherited Clear, which would leave them unfreed).
  void Clear();
  void Delete(int Index);
  // Same field names, widths, visibility and titles, in the same order.
  bool SameColumns(const TSMEColumns& Other) const;
};
