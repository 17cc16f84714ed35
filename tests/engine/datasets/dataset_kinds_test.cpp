// The dataset kinds and export targets as stored objects: each is made by its registered name
// with its initial name and display name, and the table settings survive a stream and a copy.
#include "engine/datasets/dataset_kinds.h"

#include <gtest/gtest.h>

#include "engine/exports/export_targets.h"
#include "persistence/class_registry.h"

namespace {

// One registry case: the name a class is registered under, the object name it reports, and the
// name a new object starts with. That last name is empty for the two kinds that set none.
struct TKindCase {
  const char* ClassName;
  const char* ObjectName;
  const char* InitialName;
};

TEST(DatasetKinds, EachKindIsMadeByItsNameWithItsNames) {
  const TKindCase Cases[] = {
      {"TXFQueryDataSet", "Query DataSet", "Query"},
      {"TXFCustomTableDataSet", "CustomTableDataSet", ""},
      {"TXFODBCDataSet", "ODBC DataSet", "ODBC"},
      {"TXFADODataSet", "ADO DataSet", "ADO"},
      {"TXFFileDBDataSet", "FileDB DataSet", "FileDB"},
      {"TDBExpressDataSet", "ExpressDataSet", ""},
      {"TXFOracleDataSet", "Oracle DataSet", "ORA"},
      {"TXFDB2DataSet", "DB2 DataSet", "DB2"},
      {"TXFMSSQLDataSet", "MSSQL DataSet", "MSSQL"},
      {"TXFMySQLDataSet", "MySQL DataSet", "MySQL"},
      {"TSMExportToText", "Local File DataSet", "LocalFile"},
      {"TSMExportToExcel", "Local File DataSet", "LocalFile"},
  };
  // Each class is built from its string name alone through the registry. A class that fails to
  // build as a TXFBaseDataSet stops its case at the ASSERT, and SCOPED_TRACE tags any failure with
  // the class name.
  for (const TKindCase& Case : Cases) {
    SCOPED_TRACE(Case.ClassName);
    std::unique_ptr<TBaseObject> Obj = TClassRegistry::Instance().CreateObject(Case.ClassName);
    auto* DataSet = dynamic_cast<TXFBaseDataSet*>(Obj.get());
    ASSERT_NE(DataSet, nullptr);
    EXPECT_EQ(DataSet->GetObjectName(), Case.ObjectName);
    EXPECT_EQ(DataSet->GetName(), Case.InitialName);
    // The class name must round-trip: the name used to create the object is the name it reports
    // back.
    EXPECT_EQ(DataSet->ClassName(), Case.ClassName);
  }
}

// ADO must derive from the ODBC table kind. The Excel target, reached through its base dataset
// type, must not cast to a cell-file export. Each export class reports its own fixed table type.
TEST(DatasetKinds, AdoIsAnOdbcTableAndExcelIsNoCellFile) {
  TXFADODataSet Ado;
  EXPECT_NE(dynamic_cast<TXFODBCDataSet*>(&Ado), nullptr);
  TSMExportToExcel Excel;
  const TXFBaseDataSet& AsDataSet = Excel;
  EXPECT_EQ(dynamic_cast<const TSMExportToCellFile*>(&AsDataSet), nullptr);
  EXPECT_EQ(Excel.GetTableType(), teExcel);
  EXPECT_EQ(TSMExportToXML().GetTableType(), teXML);
  EXPECT_EQ(TSMExportToWord().GetTableType(), 13);
}

// The object that DuplicateSelf returns must be of the same class. It must keep the new-table
// flag, the table type and each index definition's name, and compare equal to the original.
TEST(DatasetKinds, TableSettingsSurviveAStreamAndACopy) {
  TXFODBCDataSet Table;
  Table.SetNewTable(true);
  Table.SetTableType(3);
  Table.GetIndexDefs()->AddIndexDef().SetName("PK_ORDERS");
  std::unique_ptr<TBaseObject> Read = Table.DuplicateSelf();
  auto* Back = dynamic_cast<TXFODBCDataSet*>(Read.get());
  ASSERT_NE(Back, nullptr);
  EXPECT_TRUE(Back->GetNewTable());
  EXPECT_EQ(Back->GetTableType(), 3);
  ASSERT_EQ(Back->GetIndexDefs()->GetCount(), 1);
  EXPECT_EQ(Back->GetIndexDefs()->GetObj(0)->GetName(), "PK_ORDERS");
  EXPECT_TRUE(Back->EqualTo(Table));

  TXFODBCDataSet Copy;
  Copy.Assign(Table);
  EXPECT_TRUE(Copy.GetNewTable());
  EXPECT_EQ(Copy.GetTableType(), 3);
  EXPECT_TRUE(Copy.EqualTo(Table));
  // Changing one flag after Assign must break equality, so EqualTo is shown to compare the
  // new-table flag instead of passing for any two objects of the class.
  Copy.SetNewTable(false);
  EXPECT_FALSE(Copy.EqualTo(Table));
}

// The table type of an export target comes from its class, not from a stored setting, so the
// duplicate still reports PDF.
TEST(DatasetKinds, AnExportTargetKeepsItsFormatThroughAStream) {
  TSMExportToPDF Target;
  Target.SetTableName("Orders");
  std::unique_ptr<TBaseObject> Read = Target.DuplicateSelf();
  auto* Back = dynamic_cast<TSMExportToPDF*>(Read.get());
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->GetTableType(), tePDF);
  EXPECT_TRUE(Back->EqualTo(Target));
}

}  // namespace
