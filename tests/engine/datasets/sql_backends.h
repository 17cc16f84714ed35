// The test databases of the SQL dataset tests: a dataset of the kind each is reached by, and
// a second connection to count rows through. The servers come from scripts/test-servers.sh.
#pragma once

#include <memory>
#include <string>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/dataset_kinds.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/postgres_connection.h"
#include "tests/support/odbc_drivers.h"
#include "tests/support/test_env.h"

// PostgreSQL's data source and a libpq connection string both reach the native driver.
enum TBackend : uint8_t { bkSqliteOdbc, bkMySQL, bkMariaDbOdbc, bkPostgreSqlOdbc, bkPostgreSqlAdo };

struct TBackendInfo {
  const char* Name;
  TBackend Backend;
  bool CaseSensitiveNames;  // a quoted name in another case is another table
};

inline const char* const kSkipMessage =
    "the test database servers are not running (`make test` starts them; by hand: "
    "scripts/test-servers.sh start && eval \"$(scripts/test-servers.sh env)\")";

inline std::string Password(const char* Kind) {
  return ReadFile(Env(Kind));
}

// The dataset of the backend's kind on the test database (not yet connected).
inline std::unique_ptr<TXFSqlTableDataSet> MakeTable(TBackend Backend) {
  if (Backend == bkMySQL) {
    auto MySQL = std::make_unique<TXFMySQLDataSet>();
    TDataBaseInfo& Info = MySQL->GetDatabaseInfo();
    Info.SetHostName(Env("PELMORA_TEST_MARIADB_HOST") + ":" + Env("PELMORA_TEST_MARIADB_PORT"));
    Info.SetDataBaseName(Env("PELMORA_TEST_MARIADB_DATABASE"));
    Info.SetUserName(Env("PELMORA_TEST_MARIADB_USER"));
    Info.SetPassWord(Password("PELMORA_TEST_MARIADB_PASSWORD_FILE"));
    return MySQL;
  }
  if (Backend == bkPostgreSqlAdo) {
    auto Ado = std::make_unique<TXFADODataSet>();
    Ado->GetDatabaseInfo().SetAliasName("host=" + Env("PELMORA_TEST_POSTGRESQL_HOST") +
                                        " port=" + Env("PELMORA_TEST_POSTGRESQL_PORT") +
                                        " dbname=" + Env("PELMORA_TEST_POSTGRESQL_DATABASE") +
                                        " user=" + Env("PELMORA_TEST_POSTGRESQL_USER") +
                                        " password='" +
                                        Password("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE") + "'");
    Ado->SetDatabaseType("PostgreSQL 7");
    return Ado;
  }
  auto Odbc = std::make_unique<TXFODBCDataSet>();
  TDataBaseInfo& Info = Odbc->GetDatabaseInfo();
  switch (Backend) {
    case bkSqliteOdbc:
      Info.SetAliasName(Env("PELMORA_TEST_SQLITE_DSN"));
      Odbc->SetDatabaseType(std::string(SystemSQLite));
      break;
    case bkMariaDbOdbc:
      Info.SetAliasName(Env("PELMORA_TEST_MARIADB_DSN"));
      Info.SetPassWord(Password("PELMORA_TEST_MARIADB_PASSWORD_FILE"));
      Odbc->SetDatabaseType(std::string(SystemMySQL));
      break;
    default:
      Info.SetAliasName(Env("PELMORA_TEST_POSTGRESQL_DSN"));
      Info.SetPassWord(Password("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE"));
      Odbc->SetDatabaseType("PostgreSQL 7");
      break;
  }
  return Odbc;
}

// A connection of its own to the backend's database (PostgreSQL's data source through ODBC,
// so that what the native driver wrote is counted by another).
inline std::unique_ptr<TSqlConnection> ConnectBackend(TBackend Backend) {
  KeepOdbcDriversLoaded();
  std::unique_ptr<TSqlConnection> C;
  if (Backend == bkMySQL)
    C = std::make_unique<TMariaDbConnection>();
  else if (Backend == bkPostgreSqlAdo)
    C = std::make_unique<TPostgresConnection>();
  else
    C = std::make_unique<TOdbcConnection>();
  C->Connect(MakeTable(Backend)->GetConnectionParams());
  return C;
}
