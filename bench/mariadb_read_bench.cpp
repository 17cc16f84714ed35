// Reads a large MariaDB table (5,000,000 rows by default: integer, text, decimal(12,2), date,
// date-time, integer) through the data layer's native driver, and the same rows through a
// plain client-library loop (mysql_use_result, text protocol) as the reference. Prints the
// seconds and the peak resident size of each, and the ratio reference / layer (1.0: as fast
// as the reference). Exits 1 when the layer's peak resident size reaches the limit (100 MB
// by default): reading must stream. Needs the test servers (`make bench-db` starts them).
//
//   mariadb_read_bench [--rows N] [--limit-mb MB] [--drop]
//
// The table (pelmora_read_bench) is filled on the server from a sequence and kept for the
// next run while it holds N rows; --drop removes it at the end.
#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "bench/peak_resident.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/record_set.h"

namespace {

constexpr const char* kTable = "pelmora_read_bench";

// Fills the table on the server unless it already holds Rows rows.
void PrepareTable(TSqlConnection& C, int64_t Rows) {
  auto Exists = C.Prepare(
      "SELECT COUNT(*) FROM information_schema.TABLES WHERE "
      "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?");
  Exists->SetParams({TFieldValue::FromText(kTable)});
  if (Exists->Open()->AsInteger(0) > 0 &&
      C.Prepare(std::string("SELECT COUNT(*) FROM ") + kTable)->Open()->AsInteger(0) == Rows)
    return;
  std::printf("filling %s with %lld rows on the server ...\n", kTable,
              static_cast<long long>(Rows));
  std::fflush(stdout);
  C.ExecuteDirect(std::string("DROP TABLE IF EXISTS ") + kTable);
  C.ExecuteDirect(std::string("CREATE TABLE ") + kTable +
                  " (ID bigint primary key, NAME varchar(40), AMOUNT decimal(12,2), DAY date, "
                  "STAMP datetime, QTY integer) engine=InnoDB");
  const double Took = Seconds([&] {
    C.ExecuteDirect(std::string("INSERT INTO ") + kTable +
                    " SELECT seq, concat('customer name ', seq), seq * 1.25, "
                    "'1990-01-01' + interval (seq % 12000) day, "
                    "'2020-01-01 00:00:00' + interval seq second, seq % 1000 FROM seq_1_to_" +
                    std::to_string(Rows));
  });
  std::printf("filled in %.1f s\n", Took);
}

}  // namespace

int main(int argc, char** argv) {
  TReadBenchArgs Args;
  if (!ParseReadBenchArgs(argc, argv, "mariadb_read_bench", Args)) return 2;
  const int64_t Rows = Args.Rows;
  try {
    const TConnectionParams Params{
        {"Host", ServerEnv("PELMORA_TEST_MARIADB_HOST")},
        {"Port", ServerEnv("PELMORA_TEST_MARIADB_PORT")},
        {"User", ServerEnv("PELMORA_TEST_MARIADB_USER")},
        {"Password", ReadWholeFile(ServerEnv("PELMORA_TEST_MARIADB_PASSWORD_FILE"))},
        {"Database", ServerEnv("PELMORA_TEST_MARIADB_DATABASE")}};
    const std::string Query = std::string("SELECT * FROM ") + kTable;
    {
      TMariaDbConnection C;
      C.Connect(Params);
      PrepareTable(C, Rows);
    }

    // The data layer: every value converted to its field value, as a transfer reads them.
    int64_t LayerRows = 0, LayerSum = 0;
    const TMeasured Layer = Measure([&] {
      TMariaDbConnection C;
      C.Connect(Params);
      auto Set = C.Prepare(Query)->Open();
      for (; !Set->Eof(); Set->Next()) {
        ++LayerRows;
        LayerSum += Set->AsInteger(0) + Set->AsInteger(5);
      }
    });

    // The reference: the client library's own unbuffered text rows, nothing converted.
    int64_t RefRows = 0, RefSum = 0;
    const TMeasured Ref = Measure([&] {
      MYSQL* Db = mysql_init(nullptr);
      const std::string Password = Params.Password();
      if (!mysql_real_connect(Db, Params.Get("Host").c_str(), Params.Get("User").c_str(),
                              Password.c_str(), Params.Get("Database").c_str(),
                              static_cast<unsigned>(std::stoi(Params.Get("Port"))), nullptr, 0) ||
          mysql_real_query(Db, Query.c_str(), Query.size()) != 0)
        throw std::runtime_error(std::string("reference: ") + mysql_error(Db));
      MYSQL_RES* Result = mysql_use_result(Db);
      while (MYSQL_ROW Row = mysql_fetch_row(Result)) {
        ++RefRows;
        RefSum += std::atoll(Row[0]) + std::atoll(Row[5]);
      }
      mysql_free_result(Result);
      mysql_close(Db);
    });

    if (LayerRows != Rows || RefRows != Rows || LayerSum != RefSum)
      throw std::runtime_error("the two reads disagree: " + std::to_string(LayerRows) + " and " +
                               std::to_string(RefRows) + " rows");
    std::printf("reading %lld rows\n%-28s %10s %14s\n", static_cast<long long>(Rows), "", "seconds",
                "peak RSS (MB)");
    std::printf("%-28s %10.2f %14.1f\n", "data layer (MariaDB native)", Layer.Seconds,
                Layer.PeakMb);
    std::printf("%-28s %10.2f %14.1f\n", "mysql_use_result, text", Ref.Seconds, Ref.PeakMb);
    std::printf("ratio reference / layer: %.2f\n", Ref.Seconds / Layer.Seconds);

    if (Args.Drop) {
      TMariaDbConnection C;
      C.Connect(Params);
      C.ExecuteDirect(std::string("DROP TABLE ") + kTable);
    }
    if (Layer.PeakMb >= Args.LimitMb) {
      std::fprintf(stderr,
                   "the data layer's peak resident size %.1f MB reaches the limit %.0f MB\n",
                   Layer.PeakMb, Args.LimitMb);
      return 1;
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "mariadb_read_bench: %s\n", E.what());
    return 1;
  }
  return 0;
}
