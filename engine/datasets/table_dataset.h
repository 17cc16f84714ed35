// TXFCustomTableDataSet: the root of the adapters over one table that can be created before a
// transfer (ODBC and ADO tables, dBase-style files, server tables). It adds the table's index
// definitions, whether to create it, and a stored table-type byte that no kind acts on.
#pragma once

#include <cstdint>

#include "engine/datasets/custom_dataset.h"

class TXFCustomTableDataSet : public TXFCustomDataSet {
 public:
  TXFCustomTableDataSet();
  ~TXFCustomTableDataSet() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // IndexDefs, NewTable and TableType, then the TXFCustomDataSet fields.
  void Assign(const TBaseObject& Source) override;
  std::string GetObjectName() const override;
  // The names, the connection settings and NewTable.
  bool EqualTo(const TXFBaseDataSet& Other) const override;

  // Create the table before the transfer when it does not exist.
  bool GetNewTable() const { return FNewTable; }
  void SetNewTable(bool Value) { FNewTable = Value; }
  // Only saved, read back and copied.
  uint8_t GetTableType() const { return FTableType; }
  void SetTableType(uint8_t Value) { FTableType = Value; }

 private:
  bool FNewTable = false;
  uint8_t FTableType = 0;
};
