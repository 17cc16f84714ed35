// The MariaDB driver: a MariaDB or MySQL server over its native protocol, behind the SQL
// connection interface.
#pragma once

#include <memory>

#include "datalayer/sql_connection.h"

struct TMariaSession;

// Parameters: "Host" (or "HostName"; "localhost" by default), "Port" (3306 by default),
// "UnixSocket", "User" (or "User_Name"), "Password", "Database", "ConnectTimeout" (seconds).
// The connection speaks utf8mb4, counts the rows an UPDATE finds, not only those it changes, and
// runs in strict mode for every table (STRICT_ALL_TABLES): a value too long or out of range for
// its column is refused, never cut.
//
// Batches of a plain "insert into T (a, b) values (?, ?)" inside a transaction go as LOAD DATA
// LOCAL INFILE from memory, under a savepoint; a load with any warning (LOCAL turns refusals
// into warnings) is rolled back and its rows go again as an array, where a refused row raises.
// The client library serves the server no file but those rows. A server that takes no local
// infile gets arrays from then on, told once through the notice event.
//
// Values go through server-side prepared statements: decimals as exact text both ways, dates
// as date-time structures (any year from 1 to 9999), blobs as bytes. Column types map to field
// types: TINYINT(1) Boolean, TINYINT and SMALLINT small integer, MEDIUMINT and INT integer
// (INT UNSIGNED large integer), BIGINT large integer, DECIMAL BCD, FLOAT and DOUBLE float,
// DATE, TIME, DATETIME, TIMESTAMP, CHAR fixed char, VARCHAR string, TEXT memo, BINARY bytes,
// VARBINARY var bytes, BLOB blob.
//
// A query's rows stream: they are read off the connection as the cursor moves, so reading
// takes little memory whatever the size. Other statements may still run while a cursor is
// open; the cursor's remaining rows are then first read into memory, so a long read wants a
// connection of its own. A row holding a date no field can hold (a zero date such as
// '0000-00-00', or a zero month or day) is a row error with the value in its message.
class TMariaDbConnection : public TSqlConnection {
 public:
  TMariaDbConnection();
  ~TMariaDbConnection() override;

  std::string DriverName() const override { return "MariaDB"; }
  // Backslash escapes unless the session's SQL mode has NO_BACKSLASH_ESCAPES.
  TSqlDialect Dialect() const override;
  bool Connected() const override;

  bool InTransaction() const override;
  void Savepoint(std::string_view Name) override;
  void RollbackToSavepoint(std::string_view Name) override;
  void ReleaseSavepoint(std::string_view Name) override;
  // InnoDB undoes only the failed statement.
  bool StatementErrorKeepsTransaction() const override { return true; }

  std::string QuoteIdentifier(std::string_view Name) const override;

  // Tables of the current database (not views).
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
  // Runs a statement that needs no parameters and returns no rows, outside the prepared
  // protocol (transaction control).
  void Command(const std::string& Sql);
  // After a failed COMMIT or ROLLBACK: rolls back once more, else closes the session (the
  // server rolls back what a closed session left open). Never leaves a transaction open.
  void AbandonTransaction() noexcept;
  void CheckTableExists(std::string_view Table);

  // Shared with the statements, so that they outlive a closed or destroyed connection safely.
  std::shared_ptr<TMariaSession> FSession;
};
