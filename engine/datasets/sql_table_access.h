// The run-time half of a table on a SQL connection, shared by the ODBC, ADO and server kinds:
// the connection, the main query that streams a source's rows, the client cache a target's
// rows are appended to or fetched into by key, and how the cache reaches the database (the
// batch writer's arrays for appends, the change resolver for keyed changes), keyed deletes,
// emptying, and the table's existence. Rows the database refuses after the hand-over go to
// the DBLink's DataSetUpdateError once each; without a DBLink they raise.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datasets/dataset_link.h"
#include "datalayer/field_value.h"
#include "datalayer/sql_connection.h"

class TBatchWriter;
class TMemoryTable;
class TSqlQueryRecordSet;
class TXFBaseDataSet;

// The statements a table kind builds, text and parameters apart so that they can be checked.
// Table: the name as the statement uses it (quoted for the connection). Keys: the key columns.
// " where " and the key condition " K1=?" " and K2=?" follow the head when there are keys.
std::string KeyCondition(const TSqlConnection& Connection, const std::vector<std::string>& Keys);
std::string KeyedSelectSQL(const TSqlConnection& Connection, std::string_view Table,
                           const std::vector<std::string>& Keys);
std::string KeyedDeleteSQL(const TSqlConnection& Connection, std::string_view Table,
                           const std::vector<std::string>& Keys);

class TSqlTableAccess {
 public:
  // Owner: the dataset whose DBLink hears of refused rows. Not owned.
  explicit TSqlTableAccess(TXFBaseDataSet& Owner);
  ~TSqlTableAccess();
  TSqlTableAccess(const TSqlTableAccess&) = delete;
  TSqlTableAccess& operator=(const TSqlTableAccess&) = delete;

  // Takes the connection and connects it (closing what was open).
  void Connect(std::unique_ptr<TSqlConnection> Connection, const TConnectionParams& Params);
  // Writes what waits (see Finish), then closes the record sets and the connection; the
  // connection is closed even when writing fails, which is then raised.
  void Close();
  bool Connected() const;
  // EDatabaseError "... is not connected" without a connection.
  TSqlConnection& Connection() const;

  // The table as statements name it: TableName as entered, or upper-cased (Oracle), quoted.
  void SetTableName(std::string Name) { FTableName = std::move(Name); }
  const std::string& TableName() const { return FTableName; }
  std::string QuotedTable() const;

  // The main query as a record set that runs Sql (with no parameters) each time it opens.
  // AsGiven: the text reaches the server exactly as written (a user's query).
  std::shared_ptr<TSqlQueryRecordSet> SourceQuery(std::string Sql, bool AsGiven = false);

  // The client cache of a target: the table's columns, empty, open, logging changes.
  std::shared_ptr<TMemoryTable> OpenCache();
  TMemoryTable* Cache() const { return FCache.get(); }
  // Empties the cache (rows and change log).
  void EmptyCache();

  // Fetches every row whose key columns equal the values (bound as parameters, converted to
  // the columns' types) into the cache, as its base rows; the first is current. Whether any
  // was found. EDatabaseError for an unknown key column or a value that does not fit.
  bool FetchByKey(const std::vector<std::string>& Keys, const std::vector<TFieldValue>& Values);
  // Deletes by one statement with the key values bound; the rows deleted.
  int64_t DeleteByKey(const std::vector<std::string>& Keys, const std::vector<TFieldValue>& Values);
  // The keyed statements as last prepared (empty before).
  std::string SelectSQL() const;
  std::string DeleteSQL() const;

  // Sends the cache's changes and empties the cache. Appends (imAppend, imCopy) go to the
  // batch writer, kept for the whole run, which sends them in arrays of RowsPerBatch rows (or
  // in a bulk loader's larger chunks, gathered over applies, see TBatchWriter) and commits them by
  // a budget of rows and bytes over many applies (Finish commits the rest); keyed changes go
  // through the change resolver with Keys and are committed at once. Refused rows and, when a
  // commit or the connection fails, every row not committed reach the DBLink once each; the failure
  // is then raised.
  void Apply(TImportMode Mode, const std::vector<std::string>& Keys, int32_t RowsPerBatch);
  // Sends and commits the appends still waiting in the batch writer.
  void Finish();

  // "delete from <table>" (then "commit" when CommitAfter); the cache is emptied.
  void DeleteAll(bool CommitAfter);

  // Whether the table exists as statements name it: listed exactly (its table part) in
  // Names, or listed with another case and a query on the quoted name finds it.
  bool TableListedOrFound(const std::vector<std::string>& Names);
  // Whether "select * from <table> where 1=0" runs.
  bool TableAnswers();

 private:
  void Refused(TUpdateKind Kind, const std::vector<TFieldValue>& Values,
               const std::string& Message);
  void DropWriter();
  // Sends the appends waiting in the writer, uncommitted, before the table is read or changed
  // another way; on failure reports the writer's uncommitted rows, drops it and raises.
  void SendAppends();
  // The writer's rows not committed, each to the DBLink once, after the writer failed with E.
  void ReportUncommitted(const std::exception& E);
  // Runs a step of the writer's; when it fails, reports and drops the writer and raises.
  void WithWriter(const std::function<void()>& Step);
  void AppendToWriter(int32_t RowsPerBatch);

  TXFBaseDataSet& FOwner;
  std::unique_ptr<TSqlConnection> FConnection;
  std::string FTableName;
  std::vector<std::string> FColumns;  // of the cache
  std::shared_ptr<TMemoryTable> FCache;
  std::shared_ptr<TSqlQueryRecordSet> FQuery;
  std::unique_ptr<TSqlStatement> FQueryStatement;
  std::unique_ptr<TSqlStatement> FSelect;
  std::unique_ptr<TSqlStatement> FDelete;
  std::unique_ptr<TBatchWriter> FWriter;
};
