/*
 * Picks the connection class for ODBC-style parameters. A PostgreSQL ODBC data source, or a
 * libpq-style ConnectionString, gets the PostgreSQL connection; anything else gets the generic
 * ODBC connection.
 */
#include "platform/data/connection_routing.h"

#include "platform/data/odbc_connection.h"
#include "platform/data/postgres_connection.h"

std::unique_ptr<TSqlConnection> CreateOdbcRoutedConnection(const TConnectionParams& Params) {
  if (IsPostgreSqlOdbcDataSource(Params) ||
      (Params.Has("ConnectionString") && IsLibpqConnectionString(Params.Get("ConnectionString"))))
    return std::make_unique<TPostgresConnection>();
  return std::make_unique<TOdbcConnection>();
}
