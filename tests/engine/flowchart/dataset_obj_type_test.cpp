// The map between the flow chart's dataset kinds and the dataset classes: every kind's class
// is registered and classifies back to the kind, the export targets by their format number,
// the ADO kind ahead of the ODBC kind it derives from, and unknown classes as text.
#include "engine/flowchart/dataset_obj_type.h"

#include <gtest/gtest.h>

#include "engine/datasets/custom_dataset.h"
#include "engine/exports/export_targets.h"
#include "persistence/class_registry.h"

namespace {

std::unique_ptr<TXFBaseDataSet> Make(std::string_view ClassName) {
  std::unique_ptr<TBaseObject> Obj = TClassRegistry::Instance().CreateObject(ClassName);
  auto* DataSet = dynamic_cast<TXFBaseDataSet*>(Obj.get());
  if (!DataSet) return nullptr;
  Obj.release();
  return std::unique_ptr<TXFBaseDataSet>(DataSet);
}

TEST(DataSetObjType, EveryKindsClassClassifiesBackToTheKind) {
  for (uint8_t Kind = 0; Kind < DataSetObjTypeCount; ++Kind) {
    SCOPED_TRACE(DataSetObjClasses[Kind]);
    std::unique_ptr<TXFBaseDataSet> DataSet = Make(DataSetObjClasses[Kind]);
    ASSERT_NE(DataSet, nullptr);
    EXPECT_EQ(GetDataSetObjTypeFromDataset(*DataSet), Kind);
  }
}

TEST(DataSetObjType, ExportTargetsByTheirTableType) {
  const TDataSetObjType Expected[14] = {dotTXT, dotHTML, dotXLS,      dotSYLK,   dotDIF,
                                        dotWKS, dotWQ,   dotXML,      dotRTF,    dotSPSS,
                                        dotPDF, dotLDIF, dotOLEExcel, dotOLEWord};
  for (uint8_t TableType = 0; TableType < 14; ++TableType) {
    SCOPED_TRACE(SMEDataSetClasses[TableType]);
    std::unique_ptr<TXFBaseDataSet> DataSet = Make(SMEDataSetClasses[TableType]);
    auto* Export = dynamic_cast<TSMECustomBaseComponent*>(DataSet.get());
    ASSERT_NE(Export, nullptr);
    EXPECT_EQ(Export->GetTableType(), TableType);
    EXPECT_EQ(GetDataSetObjTypeFromDataset(*DataSet), Expected[TableType]);
  }
}

TEST(DataSetObjType, AdoBeforeOdbcAndXmlBySeven) {
  EXPECT_EQ(GetDataSetObjTypeFromDataset(*Make("TXFADODataSet")), dotADO);
  EXPECT_EQ(GetDataSetObjTypeFromDataset(*Make("TXFODBCDataSet")), dotODBC);
  EXPECT_EQ(GetDataSetObjTypeFromDataset(*Make("TSMExportToXML")), dotXML);
}

TEST(DataSetObjType, AnythingElseIsText) {
  EXPECT_EQ(GetDataSetObjTypeFromDataset(TXFBaseDataSet()), dotText);
  EXPECT_EQ(GetDataSetObjTypeFromDataset(TXFCustomDataSet()), dotText);
  EXPECT_EQ(GetDataSetObjTypeFromDataset(*Make("TXFCustomTableDataSet")), dotText);
}

}  // namespace
