// Reads a query over a join of a 5,000,000-row MariaDB table (by default) through the query
// dataset, as a DBLink reads its source (BeforeImport, reopen, GoFirst, NeedMore/GoNext, every
// value of the row read), once from MariaDB through the native MySQL connection and once from
// PostgreSQL through its streaming ODBC data source (UseDeclareFetch; a data source whose driver
// caches whole results, as MariaDB's does unless told NO_CACHE, holds them all). Prints the rows,
// seconds and peak resident size of each, and exits 1 when a peak reaches the limit (100 MB by
// default): a query source must stream. Needs the test servers (`scripts/test-servers.sh start &&
// eval "$(scripts/test-servers.sh env)"`).
//
//   query_source_memory_bench [--rows N] [--limit-mb MB] [--drop]
//
// The tables (pelmora_qsrc_a with N rows, pelmora_qsrc_b with 1000) are filled on each server
// from a sequence and kept for the next run while they hold N rows; --drop removes them.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "bench/fixed_text.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/odbc_connection.h"
#include "engine/datasets/dataset_kinds.h"
#include "platform/string_list.h"
#include "tests/engine/datasets/dataset_doubles.h"

namespace {

void PreparePgTables(TSqlConnection& C, int64_t Rows) {
  if (C.Prepare("SELECT COUNT(*) FROM pg_tables WHERE tablename = 'pelmora_qsrc_a'")
              ->Open()
              ->AsInteger(0) > 0 &&
      C.Prepare("SELECT COUNT(*) FROM pelmora_qsrc_a")->Open()->AsInteger(0) == Rows)
    return;
  std::printf("filling pelmora_qsrc_a on PostgreSQL ...\n");
  std::fflush(stdout);
  C.ExecuteDirect("DROP TABLE IF EXISTS pelmora_qsrc_a");
  C.ExecuteDirect("DROP TABLE IF EXISTS pelmora_qsrc_b");
  C.ExecuteDirect(
      "CREATE TABLE pelmora_qsrc_a (ID bigint primary key, NAME varchar(40), AMOUNT "
      "numeric(12,2), DAY date, GRP integer)");
  C.ExecuteDirect("CREATE TABLE pelmora_qsrc_b (ID integer primary key, LABEL varchar(40))");
  C.ExecuteDirect(
      "INSERT INTO pelmora_qsrc_b SELECT g, 'group ' || g FROM generate_series(0, 999) g");
  C.ExecuteDirect(
      "INSERT INTO pelmora_qsrc_a SELECT g, 'customer name ' || g, g * 1.25, date '1990-01-01' "
      "+ (g % 12000)::int, g % 1000 FROM generate_series(1, " +
      std::to_string(Rows) + ") g");
}

void PrepareTables(TSqlConnection& C, int64_t Rows) {
  auto Exists = C.Prepare(
      "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
      "TABLE_NAME = 'pelmora_qsrc_a'");
  if (Exists->Open()->AsInteger(0) > 0 &&
      C.Prepare("SELECT COUNT(*) FROM pelmora_qsrc_a")->Open()->AsInteger(0) == Rows)
    return;
  std::printf("filling pelmora_qsrc_a with %lld rows ...\n", static_cast<long long>(Rows));
  std::fflush(stdout);
  C.ExecuteDirect("DROP TABLE IF EXISTS pelmora_qsrc_a");
  C.ExecuteDirect("DROP TABLE IF EXISTS pelmora_qsrc_b");
  C.ExecuteDirect(
      "CREATE TABLE pelmora_qsrc_a (ID bigint primary key, NAME varchar(40), AMOUNT "
      "decimal(12,2), DAY date, GRP integer)");
  C.ExecuteDirect("CREATE TABLE pelmora_qsrc_b (ID integer primary key, LABEL varchar(40))");
  C.ExecuteDirect("INSERT INTO pelmora_qsrc_b SELECT seq, concat('group ', seq) FROM seq_0_to_999");
  C.ExecuteDirect(
      "INSERT INTO pelmora_qsrc_a SELECT seq, concat('customer name ', seq), seq * 1.25, "
      "'1990-01-01' + interval (seq % 12000) day, seq % 1000 FROM seq_1_to_" +
      std::to_string(Rows));
}

struct TResult {
  int64_t Rows = 0;
  TMeasured Took;
};

TResult ReadQuery(TXFQueryDataSet& Query) {
  TFakeDBLink Link;
  Link.RunSource = &Query;
  Query.SetDBLink(&Link);
  Query.SetPurpose(dpSource);
  Query.GetSQL().Add(
      "SELECT a.ID, a.NAME, a.AMOUNT, a.DAY, b.LABEL FROM pelmora_qsrc_a a JOIN pelmora_qsrc_b b "
      "ON a.GRP = b.ID");
  TResult R;
  std::size_t Bytes = 0;
  R.Took = Measure([&] {
    Query.BeforeImport();
    Query.ReopenDataSet();
    const auto DataSet = Query.GetDataset();
    for (Query.GoFirst(); Query.NeedMore(); Query.GoNext()) {
      ++R.Rows;
      for (int I = 0; I < DataSet->FieldCount(); ++I) Bytes += DataSet->AsText(I).size();
    }
    Query.AfterImport();
  });
  if (Bytes == 0) throw std::runtime_error("no values read");
  return R;
}

}  // namespace

int main(int argc, char** argv) {
  TReadBenchArgs Args;
  if (!ParseReadBenchArgs(argc, argv, "query_source_memory_bench", Args)) return 2;
  const int64_t Rows = Args.Rows;
  const double LimitMb = Args.LimitMb;
  try {
    const std::string Password = ReadWholeFile(ServerEnv("PELMORA_TEST_MARIADB_PASSWORD_FILE"));
    TMariaDbConnection C;
    C.Connect({{"Host", ServerEnv("PELMORA_TEST_MARIADB_HOST")},
               {"Port", ServerEnv("PELMORA_TEST_MARIADB_PORT")},
               {"User", ServerEnv("PELMORA_TEST_MARIADB_USER")},
               {"Password", Password},
               {"Database", ServerEnv("PELMORA_TEST_MARIADB_DATABASE")}});
    PrepareTables(C, Rows);

    bool Ok = true;
    auto Report = [&](const char* What, const TResult& R) {
      std::printf("%-22s %lld rows in %s s, peak resident %s MB\n", What,
                  static_cast<long long>(R.Rows), Fixed(R.Took.Seconds, 1).c_str(),
                  Fixed(R.Took.PeakMb, 1).c_str());
      if (R.Rows != Rows) {
        std::printf("  expected %lld rows\n", static_cast<long long>(Rows));
        Ok = false;
      }
      if (R.Took.PeakMb >= LimitMb) {
        std::printf("  peak resident size reaches the limit of %s MB\n", Fixed(LimitMb, 0).c_str());
        Ok = false;
      }
    };
    {
      TXFQueryDataSet Native;
      TDataBaseInfo& Info = Native.GetDatabaseInfo();
      Info.SetConnectType(ctMySQL);
      Info.SetHostName(ServerEnv("PELMORA_TEST_MARIADB_HOST") + ":" +
                       ServerEnv("PELMORA_TEST_MARIADB_PORT"));
      Info.SetDataBaseName(ServerEnv("PELMORA_TEST_MARIADB_DATABASE"));
      Info.SetUserName(ServerEnv("PELMORA_TEST_MARIADB_USER"));
      Info.SetPassWord(Password);
      Report("native MySQL query", ReadQuery(Native));
    }
    const std::string PgPassword =
        ReadWholeFile(ServerEnv("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE"));
    TOdbcConnection Pg;
    Pg.Connect({{"DSN", ServerEnv("PELMORA_TEST_POSTGRESQL_DSN")}, {"Password", PgPassword}});
    PreparePgTables(Pg, Rows);
    {
      TXFQueryDataSet Odbc;
      TDataBaseInfo& Info = Odbc.GetDatabaseInfo();
      Info.SetConnectType(ctAlias);
      Info.SetAliasName(ServerEnv("PELMORA_TEST_POSTGRESQL_STREAM_DSN"));
      Info.SetPassWord(PgPassword);
      Report("PostgreSQL ODBC query", ReadQuery(Odbc));
    }
    if (Args.Drop) {
      for (TSqlConnection* Db :
           {static_cast<TSqlConnection*>(&C), static_cast<TSqlConnection*>(&Pg)}) {
        Db->ExecuteDirect("DROP TABLE pelmora_qsrc_a");
        Db->ExecuteDirect("DROP TABLE pelmora_qsrc_b");
      }
    }
    return Ok ? 0 : 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "query_source_memory_bench: %s\n", E.what());
    return 1;
  }
}
