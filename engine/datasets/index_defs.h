// The persistent index definitions of a dataset (TXFIndexDef, TXFIndexDefs). Only the key
// columns of the first definition are used: they are the table's primary key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "persistence/stored_str_list.h"
#include "datalayer/sql_connection.h"

// Bits of TXFIndexDef's options.
inline constexpr uint8_t ioPrimary = 1;
inline constexpr uint8_t ioUnique = 2;
inline constexpr uint8_t ioDescending = 4;
inline constexpr uint8_t ioCaseInsensitive = 8;

class TXFIndexDef : public TBaseObject {
 public:
  TXFIndexDef() = default;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  const std::string& GetName() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  const std::string& GetSource() const { return FSource; }
  void SetSource(std::string Value) { FSource = std::move(Value); }
  // The key columns separated by ";".
  const std::string& GetFieldExpression() const { return FFieldExpression; }
  void SetFieldExpression(std::string Value) { FFieldExpression = std::move(Value); }
  const std::string& GetDescFields() const { return FDescFields; }
  void SetDescFields(std::string Value) { FDescFields = std::move(Value); }
  const std::string& GetCaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(std::string Value) { FCaseInsFields = std::move(Value); }
  uint8_t GetOptions() const { return FOptions; }
  void SetOptions(uint8_t Value) { FOptions = Value; }
  int32_t GetGroupingLevel() const { return FGroupingLevel; }
  void SetGroupingLevel(int32_t Value) { FGroupingLevel = Value; }

  // The key columns, split at ";" (blanks around a name dropped, empty names skipped).
  std::vector<std::string> KeyColumns() const;

 private:
  std::string FName;
  std::string FSource;
  std::string FFieldExpression;
  std::string FDescFields;
  std::string FCaseInsFields;
  uint8_t FOptions = 0;
  int32_t FGroupingLevel = 0;
};

// Each line carries a TXFIndexDef, which the list owns.
class TXFIndexDefs : public TStoredStrList {
 public:
  TXFIndexDefs() = default;
  ~TXFIndexDefs() override;

  // Copies only the definitions that name key columns; assigning the list to itself does
  // nothing.
  void Assign(const TBaseObject& Source) override;

  TXFIndexDef* GetObj(int Index) const override;
  // Replaces the definition at Index (the list takes Obj and frees the one it replaces).
  void SetObj(int Index, TBaseObject* Obj) override;
  // Appends a new empty definition and returns it.
  TXFIndexDef& AddIndexDef();

  // Frees every definition (hides the inherited Clear, which would leave them unfreed).
  void Clear();
  void Delete(int Index);

  // Nothing when Indexes is null; otherwise clears and copies every index of the data layer,
  // the primary key first (its first definition is what the system takes as the key).
  void AssignFromIndexDefs(const std::vector<TSqlIndexInfo>* Indexes);
  // One primary index per definition, named after the definition followed by "Indx", with
  // its key columns.
  std::vector<TSqlIndexInfo> AssignToIndexDefs() const;

  // The key columns of the first definition; empty when there is none.
  std::vector<std::string> PrimaryKeyColumns() const;
};
