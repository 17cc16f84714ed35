// Test doubles for the dataset adapters: a DBLink that answers what a test sets, and a
// concrete table adapter over a SQL connection whose record set is a cached in-memory table
// written back with the change resolver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/table_catalogue.h"
#include "datalayer/change_resolver.h"
#include "datalayer/memory_table.h"
#include "datalayer/sql_connection.h"
#include "platform/string_list.h"

class TFakeDBLink : public TDataSetDBLink {
 public:
  bool GetUpdateRepeatedRec() const override { return UpdateRepeatedRec; }
  TImportMode GetImportMode() const override { return ImportMode; }
  TSourceDataType GetSourceDataType() const override { return SourceDataType; }
  std::string GetErrorDataFileName() const override { return ErrorDataFileName; }
  void LoadErrorDataFromFile(const std::string& FileName) override {
    LoadedErrorFiles.push_back(FileName);
  }
  const TXFBaseDataSet* GetRunSourceDataSet() const override { return RunSource; }
  void DataSetUpdateError(const TRefusedRow& Row) override { RefusedRows.push_back(Row); }

  bool UpdateRepeatedRec = false;
  TImportMode ImportMode = imAppend;
  TSourceDataType SourceDataType = sdtOrigin;
  std::string ErrorDataFileName = "/tmp/JobDBLink.err";
  std::vector<std::string> LoadedErrorFiles;
  std::vector<TRefusedRow> RefusedRows;
  const TXFBaseDataSet* RunSource = nullptr;
};

// A table of a SQL connection: InitDatabase reads it whole into a cached in-memory table,
// ApplyUpdate writes the cached changes back, found by DatasetKeys.
class TSqlTableTestDataSet : public TXFCustomDataSet {
 public:
  explicit TSqlTableTestDataSet(TSqlConnection* Connection = nullptr) : FConnection(Connection) {
    IndexDefsSlot() = std::make_unique<TXFIndexDefs>();
    SetAfterOpenHook(true);
  }
  void SetConnection(TSqlConnection* Connection) { FConnection = Connection; }

  std::string GetObjectName() const override { return "SQL Test DataSet"; }
  void InitDatabase() override {
    ++InitCalls;
    auto Table = Connection()
                     .Prepare("select * from " + Connection().QuoteTableName(GetTableName()))
                     ->OpenCached();
    std::shared_ptr<TRecordSet> Shared(std::move(Table));
    SetDataSet(Shared);
    DataSetAfterOpen(Shared);
  }
  void CloseDatabase() override {
    if (auto DataSet = GetDataset()) DataSet->Close();
  }
  void ApplyUpdate() override {
    auto* Table = dynamic_cast<TMemoryTable*>(GetDataset().get());
    if (!Table) return;
    ++ApplyCalls;
    TChangeResolver Resolver(Connection(), GetTableName(), SplitKeyFields(GetDatasetKeys()));
    Resolver.Apply(*Table);
  }
  void GetTableNames(TStringList& List) override {
    for (const std::string& Name : Connection().GetTableNames()) List.Add(Name);
  }
  bool TableIsExist() override {
    return TableListHolds(Connection().GetTableNames(), GetTableName());
  }
  std::string GetDataSetTableName() override { return GetTableName(); }

  int InitCalls = 0;
  int ApplyCalls = 0;

 private:
  TSqlConnection& Connection() const {
    if (!FConnection) throw EDatabaseError("no connection");
    return *FConnection;
  }
  TSqlConnection* FConnection;  // Not owned.
};
