// The SQLite driver: an embedded database file behind the SQL connection interface.
#pragma once

#include <memory>

#include "datalayer/sql_connection.h"

struct TSqliteSession;

// Parameters: "Database" (the file; created when missing unless "ReadOnly" is "True"),
// "ReadOnly", "BusyTimeout" (milliseconds to wait for a lock, 5000 by default). Or "DSN", a
// data source of the SQLite ODBC driver in odbc.ini, whose settings are read as that driver
// reads them: "Database", "Timeout", "NoCreat", "FKSupport", "JournalMode", "SyncPragma".
//
// Values: decimals are written as exact text and dates as 'YYYY-MM-DD HH:MM:SS.zzz' text
// (without the fraction when it is zero, only the date at midnight);
// Booleans as 0/1. Column types map to field types by their first word (INTEGER and BIGINT
// large integer, INT4 and MEDIUMINT integer, SMALLINT small integer, DECIMAL(p,s) and
// NUMERIC BCD, VARCHAR(n) string, CHAR(n) fixed char, TEXT memo, REAL and DOUBLE float,
// DATE, TIME, DATETIME, TIMESTAMP, BOOLEAN, BLOB); a column without a type takes values as
// they are stored. A decimal column needs text affinity to keep more than 15 digits: declare
// it as "DECIMAL TEXT(18,2)", which reads as BCD(18,2) here and is stored as text by SQLite.
class TSqliteConnection : public TSqlConnection {
 public:
  TSqliteConnection();
  ~TSqliteConnection() override;

  std::string DriverName() const override { return "SQLite"; }
  TSqlDialect Dialect() const override { return sdSQLite; }
  bool Connected() const override;

  bool InTransaction() const override;
  bool StatementErrorKeepsTransaction() const override { return true; }

  std::vector<std::string> GetTableNames() override;
  TFieldDefs GetColumns(std::string_view Table) override;
  std::vector<std::string> GetPrimaryKey(std::string_view Table) override;
  std::vector<TSqlIndexInfo> GetIndexes(std::string_view Table) override;

 protected:
  void DoConnect(const TConnectionParams& Params) override;
  void DoDisconnect() override;
  std::unique_ptr<TSqlStatement> DoPrepare(std::string Sql, TParsedSql Parsed) override;
  void DoStartTransaction() override;
  void DoCommit() override;
  void DoRollback() override;

 private:
  // Shared with the statements, so that they outlive a closed or destroyed connection safely.
  std::shared_ptr<TSqliteSession> FSession;
};

// The field type of a declared SQLite column type, with size, precision and scale set.
TFieldDef SqliteFieldDef(std::string Name, std::string_view DeclaredType);
