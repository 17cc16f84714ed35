#include "datalayer/connection_routing.h"

#include "datalayer/odbc_connection.h"
#include "datalayer/postgres_connection.h"

std::unique_ptr<TSqlConnection> CreateOdbcRoutedConnection(const TConnectionParams& Params) {
  if (IsPostgreSqlOdbcDataSource(Params) ||
      (Params.Has("ConnectionString") && IsLibpqConnectionString(Params.Get("ConnectionString"))))
    return std::make_unique<TPostgresConnection>();
  return std::make_unique<TOdbcConnection>();
}
