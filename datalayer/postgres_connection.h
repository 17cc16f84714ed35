// The PostgreSQL driver: a PostgreSQL server through libpq, behind the SQL connection
// interface, with the server's own fast paths for bulk work.
#pragma once

#include <memory>
#include <string>

#include "datalayer/sql_connection.h"

struct TPgSession;

// Parameters: "ConnectionString" (a libpq connection string, "host=... dbname=..." or
// "postgresql://..."), or "Host" (or "HostName"; a folder is a Unix socket), "Port",
// "Database", "User" (or "User_Name"), "ConnectTimeout" (seconds), "SslMode"; or "DSN", an ODBC
// data source of the PostgreSQL ODBC driver, whose server, port, database, user and SSL mode
// are read from odbc.ini. A non-empty "User_Name" wins over what a connection string or data
// source holds, and so does "Password" over a data source's; a connection string's own password
// counts, "Password" then only being kept out of messages. The password never shows in a
// message.
//
// Statements are prepared on the server; parameters go typed as the server infers them (blobs
// as bytes, Booleans as t/f or 1/0 by the parameter's type, dates in ISO form). Column types map
// to field types: boolean Boolean, smallint small integer, integer integer, bigint large
// integer, real and double float, numeric BCD, varchar string, char fixed char, text memo,
// bytea blob, date, time, timestamp date-time, timestamptz time stamp (as the session's time
// zone shows it), uuid GUID; other types read as their text (memo).
//
// Fast paths:
// - ExecuteBatch of "insert into T (a, b) values (?, ?)" whose columns all have types that
//   binary COPY takes here (Boolean, the integers, real, double, numeric, the character
//   types, bytea, date, time, timestamp) sends the rows as one binary COPY; any other batch
//   goes as one pipeline of prepared executions (one round trip per few hundred rows).
// - A query's rows come through a server-side cursor a batch at a time, so reading takes
//   little memory whatever the size. Outside a transaction of the caller's, the cursor lives
//   in a read-only transaction of its own, ended with the cursor. Any other statement on the
//   connection first reads the open cursor's remaining rows into memory and closes it, so a
//   long read wants a connection of its own.
class TPostgresConnection : public TSqlConnection {
 public:
  TPostgresConnection();
  ~TPostgresConnection() override;

  std::string DriverName() const override { return "PostgreSQL"; }
  TSqlDialect Dialect() const override { return sdPostgreSQL; }
  bool Connected() const override;
  // The server process of the session (for ending it from another session).
  int BackendPid() const;

  bool InTransaction() const override;
  // Setting and releasing a savepoint wait for the next command, to go to the server with it
  // (a failure shows there); rolling back to one goes at once.
  void Savepoint(std::string_view Name) override;
  void RollbackToSavepoint(std::string_view Name) override;
  void ReleaseSavepoint(std::string_view Name) override;
  // A failed statement aborts the whole transaction: batches need savepoints.
  bool StatementErrorKeepsTransaction() const override { return false; }
  // A refused COPY is sent again in halves under savepoints before single rows are tried.
  bool SplitRefusedBatches() const override { return true; }

  // Tables and partitioned tables visible on the search path, sorted by name (bytewise).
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
  // Shared with statements and cursors, so that they outlive a closed connection safely.
  std::shared_ptr<TPgSession> FSession;
};

// Whether Text is a libpq connection string rather than an ODBC one: a "postgresql://" or
// "postgres://" URI, or blank-separated key=value pairs naming a host or a database, without
// the ";" that separates ODBC attributes.
bool IsLibpqConnectionString(std::string_view Text);
