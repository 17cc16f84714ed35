// The ODBC driver: any database with an ODBC driver, through the unixODBC driver manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datalayer/sql_connection.h"

struct TOdbcSession;

// Parameters: "DSN" (a data source; "Database" names one when "DSN" is absent and no
// "Driver" is given), or "Driver" with "Database", "HostName" and "Port"; "User_Name" and
// "Password". A data source with only a user and a password gets them as arguments of their
// own (SQLConnect); anything else goes in a connection string, where no value may add
// attributes (see OdbcConnectionString). "ConnectionString" instead: a whole connection string
// of the user's own, used exactly as given; its password belongs in "Password" as well, which
// is then only kept out of messages.
//
// Values: decimals travel as exact text, dates as time stamps, blobs as bytes. Failures with
// an SQLSTATE of class 08 (connection exceptions) are of kind sekConnection.
class TOdbcConnection : public TSqlConnection {
 public:
  TOdbcConnection();
  ~TOdbcConnection() override;

  std::string DriverName() const override { return "ODBC"; }
  bool Connected() const override;
  // The database's own name as its driver reports it ("PostgreSQL", "MariaDB", ...).
  std::string DbmsName() const;
  // By DbmsName: MySQL and MariaDB, PostgreSQL, SQLite; the standard rules for others.
  TSqlDialect Dialect() const override;

  bool InTransaction() const override;
  // True for MySQL, MariaDB and SQLite, which keep a transaction usable after a failed
  // statement, and for drivers that roll the failed statement back themselves (psqlodbc
  // unless told otherwise); elsewhere (PostgreSQL) a batch needs savepoints.
  bool StatementErrorKeepsTransaction() const override;
  bool SavepointsAllowed() const override;
  // With the quote character the driver reports; none reported means double quotes.
  std::string QuoteIdentifier(std::string_view Name) const override;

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
  void EndTransaction(short Completion, const char* What);
  // Shared with the statements, so that they outlive a closed or destroyed connection safely.
  std::shared_ptr<TOdbcSession> FSession;
};

// The connection string of the parameters. A value holding ';' or a brace is braced (with '}'
// doubled) when BracesHold, that is when the driver is known to read braces as written; a
// value that cannot be written so that the driver reads it as given (such a value without
// BracesHold, blanks at its ends, which drivers trim) raises ESqlError.
std::string OdbcConnectionString(const TConnectionParams& Params, bool BracesHold);

// Whether the parameters reach a data source of odbc.ini ("DSN") whose driver is the PostgreSQL
// ODBC driver (psqlodbc).
bool IsPostgreSqlOdbcDataSource(const TConnectionParams& Params);
// Whether they reach a data source of odbc.ini whose driver is the SQLite 3 ODBC driver, and
// which loads no extensions of its own (a native connection could not load them).
bool IsSqliteOdbcDataSource(const TConnectionParams& Params);

struct TOdbcDataSource {
  std::string Name;
  std::string Description;
  bool operator==(const TOdbcDataSource&) const = default;
};
// The user and system data sources the driver manager knows, sorted by name.
std::vector<TOdbcDataSource> GetOdbcDataSources();
