// TXFFileDBDataSet: the dataset adapter over dBase III, dBase IV and FoxPro table files in a
// folder. A source reads one file, or every regular file whose name matches a pattern, in
// name order; a target can create its file before the transfer and never changes an
// existing one's structure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/table_dataset.h"

class TDbfTable;
class TStringList;

// The format a created table file takes. Stored as a byte: never renumber.
enum TDbfType : uint8_t { dtDB3 = 0, dtDB4 = 1, dtFoxpro = 2 };
constexpr uint8_t dtLast = dtFoxpro;

class TXFFileDBDataSet : public TXFCustomTableDataSet {
 public:
  TXFFileDBDataSet();
  ~TXFFileDBDataSet() override;

  // DbfType ("DbfType", written when not dtDB3), then the table dataset's properties.
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // DbfType from another file-database adapter, then the table dataset's fields.
  void Assign(const TBaseObject& Source) override;

  void CopyGeneralProperty(const TXFBaseDataSet& Other) override;
  // From another file-database adapter as they are; from any other kind through the pivot
  // vocabulary into the dBase type names.
  void AssignMetaDataFrom(const TXFBaseDataSet& Other) override;
  // Puts the table name of before the run back, then closes the table as every kind does.
  void AfterImport() override;
  // Creates the table when NewTable is set; otherwise a pattern names the first of the
  // folder's matching files, the others waiting for OpenNextTable.
  void BeforeImport() override;
  std::string GetObjectName() const override;
  // The base lines, then "Path: ", "User Name: " and "Table Name: " lines.
  TStringList& GetSummary() override;
  // The other is a file-database adapter and the table dataset's equality holds (DbfType is
  // not compared).
  bool EqualTo(const TXFBaseDataSet& Other) const override;
  bool OpenNextTable() override;

  void DataSetBeforeOpen(TRecordSet& DataSet) override;
  // The fields as the table has them: width, decimals and dBase type names.
  void DataSetAfterOpen(const std::shared_ptr<TRecordSet>& DataSet) override;
  // Posts the pending row and writes a commit point of the table.
  void ApplyUpdate() override;
  // Empties the table by an empty copy renamed over it; a failure is raised and leaves the
  // table whole.
  void EmptyData() override;
  // The table's fields as an open shows them (DataSetAfterOpen); a table that was closed is
  // closed again.
  void GetFieldDef() override;
  void InitDatabase() override;
  void CloseDatabase() override;
  void GetTableNames(TStringList& List) override;
  bool TableIsExist() override;
  std::string GetDataSetTableName() override;

  // Creates the table file from the field definitions (first letter of each type name, Size
  // as width, Scale as decimals) unless it exists; an existing file is never changed.
  void CreateTable();
  // The folder and the table name joined by "/".
  std::string GetFileName() const;
  static std::string GetDefExt() { return ".dbf"; }

  TDbfType GetDbfType() const { return static_cast<TDbfType>(FDbfType); }
  void SetDbfType(TDbfType Value) { FDbfType = Value; }
  TDbfTable& GetTable() const { return *FTable; }
  // The names still to read in the current pattern run.
  const std::vector<std::string>& GetPendingFiles() const { return FPendingFiles; }

 private:
  uint8_t FDbfType = dtDB3;
  std::shared_ptr<TDbfTable> FTable;
  std::string FSavedTableName;
  bool FInRun = false;
  std::vector<std::string> FPendingFiles;
};
