// Which driver serves the settings of the ODBC and ADO kinds: the native PostgreSQL driver
// wherever they lead to PostgreSQL in a way it understands, the ODBC driver otherwise.
#pragma once

#include <memory>

#include "datalayer/sql_connection.h"

// A connection, not yet connected, for ODBC-style parameters (see TOdbcConnection): a
// TPostgresConnection when they name a data source of the PostgreSQL ODBC driver or hold a
// "ConnectionString" in libpq form, which that driver takes as they are; a TSqliteConnection
// for a data source of the SQLite ODBC driver (it reads the data source's settings); else a
// TOdbcConnection.
std::unique_ptr<TSqlConnection> CreateOdbcRoutedConnection(const TConnectionParams& Params);
