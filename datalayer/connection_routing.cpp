#include "datalayer/connection_routing.h"

#include "datalayer/odbc_connection.h"
#include "datalayer/postgres_connection.h"
#include "datalayer/sqlite_connection.h"

std::unique_ptr<TSqlConnection> CreateOdbcRoutedConnection(const TConnectionParams& Params) {
  if (IsPostgreSqlOdbcDataSource(Params) ||
      (Params.Has("ConnectionString") && IsLibpqConnectionString(Params.Get("ConnectionString"))))
    return std::make_unique<TPostgresConnection>();
  // The SQLite ODBC driver prepares each statement anew on every run: a batch of rows costs
  // a parse per row there, none natively.
  if (IsSqliteOdbcDataSource(Params)) return std::make_unique<TSqliteConnection>();
  return std::make_unique<TOdbcConnection>();
}
