// TXFSqlTableDataSet: what the ODBC, ADO and server table kinds share. As a run source it
// streams its table through a forward-only main query; as a target it keeps a client cache
// (an in-memory table) that the DBLink appends to or that a keyed locate fills, and sends
// the cache to the database after the row (appends in the batch writer's arrays, keyed
// changes through the change resolver). Deletions and emptying are statements with bound
// key values. Kinds give the connection, the statements' table name, CREATE TABLE and the
// catalogue.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/datasets/sql_table_access.h"
#include "engine/datasets/table_dataset.h"

class TStringList;

class TXFSqlTableDataSet : public TXFCustomTableDataSet {
 public:
  TXFSqlTableDataSet();
  ~TXFSqlTableDataSet() override;

  // ---- the run ----
  // After the common part: a run source gets the main query as its record set; a target
  // creates its table when NewTable says so and gets the client cache.
  void BeforeImport() override;
  // Designed field definitions stay; the record set's fields become the variables.
  void DataSetAfterOpen(const std::shared_ptr<TRecordSet>& DataSet) override;
  void DataSetAfterClose(TRecordSet& DataSet) override;
  // Sends the client cache's changes by the DBLink's import mode; the cache is empty after.
  void ApplyUpdate() override;
  void CommitUpdate() override;
  // "delete from" the table (and "commit" where the kind wants it).
  void EmptyData() override;
  void InitDatabase() override;
  // Writes the appends still waiting, then closes the connection.
  void CloseDatabase() override;
  // Fetches the rows with the key values into the client cache (a keyed SELECT with bound
  // parameters); whether there was one. False while the table is not open.
  bool LocateRecord(std::string_view KeyFields, const std::vector<TFieldValue>& KeyValues,
                    TLocateOptions Options = {}) override;
  std::string GetDataSetTableName() override;

  // Deletes every row with the key values (KeyFields: names separated by ";") by one
  // statement with the values bound; the number of rows deleted.
  virtual int64_t DeleteRecord(std::string_view KeyFields,
                               const std::vector<TFieldValue>& KeyValues);
  // Creates the table from the field and index definitions unless it exists. Failures raise
  // SCreateTableError.
  virtual void CreateTable();

  // The connection settings as the data layer takes them. The password is among them: never
  // log them.
  virtual TConnectionParams GetConnectionParams() const = 0;
  // The table as statements name it (TableName as entered; Oracle upper-cases it).
  virtual std::string StatementTableName() const;

  // The main query of a target: "select * from <table> " and the key condition on the
  // DatasetKeys (" where ", " K=?", " and K=?"); of a source without a condition. The
  // auxiliary DELETE the same with "delete from". Need the connection.
  std::string GetSelectSQL();
  std::string GetDeleteSQL();

  // Whether this run copy is the one its DBLink reads from (without a DBLink: whether its
  // Purpose lacks the target bit).
  bool IsRunSource() const;
  // The run's connection; connects first when the dialogs ask without a run.
  TSqlConnection& GetConnection();
  TSqlTableAccess& GetAccess() { return FAccess; }

 protected:
  // A new, unconnected connection of the kind's driver.
  virtual std::unique_ptr<TSqlConnection> CreateConnection() const = 0;
  // Whether "delete from" is followed by "commit" (DB2, Oracle).
  virtual bool CommitAfterDelete() const { return false; }
  // Whether CREATE TABLE is followed by "commit" (DB2).
  virtual bool CommitAfterCreate() const { return false; }
  // Whether the DBLink's mode writes through the cache.
  std::vector<std::string> Keys() const;

 private:
  TSqlTableAccess FAccess;
};

// An ODBC connection string's attributes, as drivers split it: pairs at ";" outside braces,
// a braced value read with "}}" as "}". Keys keep their spelling.
std::vector<std::pair<std::string, std::string>> SplitConnectionString(std::string_view Text);
// The value of the first attribute whose key is one of Keys (ASCII case ignored); empty when
// none.
std::string ConnectionStringValue(std::string_view Text,
                                  std::initializer_list<std::string_view> Keys);
