// TXFCustomTableDataSet: its stored settings, copying and comparing.
#include "engine/datasets/table_dataset.h"

TXFCustomTableDataSet::TXFCustomTableDataSet() {
  // Starts with an empty collection, so the index definitions exist before any load or Assign.
  IndexDefsSlot() = std::make_unique<TXFIndexDefs>();
}

TXFCustomTableDataSet::~TXFCustomTableDataSet() = default;

void TXFCustomTableDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFCustomDataSet::EnumrateProperties(Proc, Mode);
  EnumObjectProp(Proc, IndexDefsSlot(), "IndexDefs");
  EnumProp<ptBoolean>(Proc, FNewTable, "NewTable");
  EnumProp<ptByte>(Proc, FTableType, "TableType");
  // A read that left the slot empty gets an empty collection back, so later code can rely on it.
  // TableType is read as a byte with no range check here.
  if (Mode == emRead && !IndexDefsSlot()) IndexDefsSlot() = std::make_unique<TXFIndexDefs>();
}

void TXFCustomTableDataSet::Assign(const TBaseObject& Source) {
  // Only table datasets pass on their index definitions, NewTable and TableType. A source without
  // index definitions leaves an empty collection, and every source still goes through the base
  // Assign.
  if (const auto* Table = dynamic_cast<const TXFCustomTableDataSet*>(&Source)) {
    if (Table->GetIndexDefs())
      SetIndexDefs(*Table->GetIndexDefs());
    else
      IndexDefsSlot() = std::make_unique<TXFIndexDefs>();
    FNewTable = Table->FNewTable;
    FTableType = Table->FTableType;
  }
  TXFCustomDataSet::Assign(Source);
}

std::string TXFCustomTableDataSet::GetObjectName() const {
  return "CustomTableDataSet";
}

bool TXFCustomTableDataSet::EqualTo(const TXFBaseDataSet& Other) const {
  const auto* Table = dynamic_cast<const TXFCustomTableDataSet*>(&Other);
  // TableType and the index definitions do not count toward equality.
  return Table && TXFCustomDataSet::EqualTo(Other) &&
         GetDataBaseInfo().EqualTo(Table->GetDataBaseInfo()) && FNewTable == Table->FNewTable;
}
