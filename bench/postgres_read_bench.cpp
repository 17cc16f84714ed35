// Reads a large PostgreSQL table (10,000,000 rows by default: bigint, varchar, numeric(12,2),
// date, timestamp, integer) through one way per process, so that each peak resident size is
// its own: the data layer's native driver (a server-side cursor), the data layer's ODBC driver
// on the PostgreSQL ODBC driver (which caches whole results unless told to fetch through a
// cursor), or the reference, a bare libpq loop in single-row mode. Every value is converted
// to its field value, as a transfer reads them. Prints one line
//   RESULT <way> rows=<n> seconds=<s> peak_mb=<m>
// and exits 1 when the peak reaches the limit (100 MB by default): reading must stream.
// Needs the test servers (`make bench-db` starts them).
//
//   postgres_read_bench --way native|odbc|libpq [--rows N] [--limit-mb MB] [--drop]
//
// The table (pelmora_pg_read_bench) is filled on the server from a sequence and kept for the
// next run while it holds N rows; --drop removes it at the end.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "bench/fixed_text.h"
#include "bench/peak_resident.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/postgres_connection.h"
#include "datalayer/record_set.h"

namespace {

constexpr const char* kTable = "pelmora_pg_read_bench";
const std::string kQuery = std::string("SELECT ID, NAME, AMOUNT, DAY, STAMP, QTY FROM ") + kTable;

void PrepareTable(TSqlConnection& C, int64_t Rows) {
  auto Exists = C.Prepare("SELECT COUNT(*) FROM pg_tables WHERE tablename = ?");
  Exists->SetParams({TFieldValue::FromText(kTable)});
  if (Exists->Open()->AsInteger(0) > 0 &&
      C.Prepare(std::string("SELECT COUNT(*) FROM ") + kTable)->Open()->AsInteger(0) == Rows)
    return;
  std::printf("filling %s with %lld rows on the server ...\n", kTable,
              static_cast<long long>(Rows));
  std::fflush(stdout);
  C.ExecuteDirect(std::string("DROP TABLE IF EXISTS ") + kTable);
  C.ExecuteDirect(std::string("CREATE TABLE ") + kTable +
                  " (ID bigint primary key, NAME varchar(40), AMOUNT numeric(12,2), DAY date, "
                  "STAMP timestamp, QTY integer)");
  C.ExecuteDirect(std::string("INSERT INTO ") + kTable +
                  " SELECT g, 'customer name ' || g, g * 1.25, date '1990-01-01' + "
                  "(g % 12000)::int, timestamp '2020-01-01' + g * interval '1 second', g % 1000 "
                  "FROM generate_series(1, " +
                  std::to_string(Rows) + ") g");
}

// Every value of every row read as a field value; answers the rows and a sum to compare.
std::pair<int64_t, int64_t> ReadThroughLayer(TSqlConnection& C) {
  auto Set = C.Prepare(kQuery)->Open();
  int64_t Rows = 0, Sum = 0;
  for (; !Set->Eof(); Set->Next()) {
    ++Rows;
    for (int I = 0; I < 6; ++I) {
      const TFieldValue V = Set->GetValue(I);
      if (I == 0 || I == 5) Sum += V.AsInteger();
    }
  }
  return {Rows, Sum};
}

std::pair<int64_t, int64_t> ReadBare(const std::string& Password) {
  const std::string Host = ServerEnv("PELMORA_TEST_POSTGRESQL_HOST"),
                    Port = ServerEnv("PELMORA_TEST_POSTGRESQL_PORT"),
                    User = ServerEnv("PELMORA_TEST_POSTGRESQL_USER"),
                    Name = ServerEnv("PELMORA_TEST_POSTGRESQL_DATABASE");
  const char* Keys[] = {"host", "port", "user", "password", "dbname", nullptr};
  const char* Values[] = {Host.c_str(),     Port.c_str(), User.c_str(),
                          Password.c_str(), Name.c_str(), nullptr};
  std::unique_ptr<PGconn, decltype(&PQfinish)> Pg(PQconnectdbParams(Keys, Values, 0), PQfinish);
  if (PQstatus(Pg.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(Pg.get()));
  if (!PQsendQuery(Pg.get(), kQuery.c_str()) || !PQsetSingleRowMode(Pg.get()))
    throw std::runtime_error(PQerrorMessage(Pg.get()));
  int64_t Rows = 0, Sum = 0;
  while (PGresult* R = PQgetResult(Pg.get())) {
    const ExecStatusType Status = PQresultStatus(R);
    if (Status == PGRES_SINGLE_TUPLE) {
      ++Rows;
      Sum += std::atoll(PQgetvalue(R, 0, 0)) + std::atoll(PQgetvalue(R, 0, 5));
    } else if (Status != PGRES_TUPLES_OK) {
      const std::string Message = PQresultErrorMessage(R);
      PQclear(R);
      throw std::runtime_error(Message);
    }
    PQclear(R);
  }
  return {Rows, Sum};
}

}  // namespace

int main(int argc, char** argv) {
  int64_t Rows = 10000000;
  double LimitMb = 100;
  bool Drop = false;
  std::string Way;
  bool Usage = false;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--rows" && I + 1 < argc)
      Rows = std::stoll(argv[++I]);
    else if (Arg == "--limit-mb" && I + 1 < argc)
      LimitMb = std::stod(argv[++I]);
    else if (Arg == "--way" && I + 1 < argc)
      Way = argv[++I];
    else if (Arg == "--drop")
      Drop = true;
    else
      Usage = true;
  }
  if (Usage || (Way != "native" && Way != "odbc" && Way != "libpq")) {
    std::fprintf(stderr,
                 "usage: postgres_read_bench --way native|odbc|libpq [--rows N] [--limit-mb MB] "
                 "[--drop]\n");
    return 2;
  }
  try {
    const std::string Password = ReadWholeFile(ServerEnv("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE"));
    // The plain data source: the ODBC driver is left to ask for cursor fetches itself.
    const TConnectionParams Params{{"DSN", ServerEnv("PELMORA_TEST_POSTGRESQL_DSN")},
                                   {"Password", Password}};
    {
      TPostgresConnection C;
      C.Connect(Params);
      PrepareTable(C, Rows);
    }
    std::pair<int64_t, int64_t> Read;
    ResetPeakResident();
    const double Took = Seconds([&] {
      if (Way == "libpq") {
        Read = ReadBare(Password);
        return;
      }
      std::unique_ptr<TSqlConnection> C;
      if (Way == "native")
        C = std::make_unique<TPostgresConnection>();
      else
        C = std::make_unique<TOdbcConnection>();
      C->Connect(Params);
      Read = ReadThroughLayer(*C);
    });
    const double Peak = PeakResidentMb();
    const int64_t Expected = Rows * (Rows + 1) / 2 + [&] {
      int64_t S = 0;  // the sum of g % 1000 over 1..Rows
      const int64_t Full = Rows / 1000;
      S += Full * (999 * 1000 / 2);
      for (int64_t G = Full * 1000 + 1; G <= Rows; ++G) S += G % 1000;
      return S;
    }();
    if (Read.first != Rows || Read.second != Expected)
      throw std::runtime_error("read " + std::to_string(Read.first) + " rows, not " +
                               std::to_string(Rows) + ", or their values differ");
    std::printf("RESULT %s rows=%lld seconds=%s peak_mb=%s\n", Way.c_str(),
                static_cast<long long>(Read.first), Fixed(Took, 2).c_str(),
                Fixed(Peak, 1).c_str());
    if (Drop) {
      TPostgresConnection C;
      C.Connect(Params);
      C.ExecuteDirect(std::string("DROP TABLE ") + kTable);
    }
    if (Peak >= LimitMb) {
      std::fprintf(stderr, "the peak resident size %.1f MB reaches the limit %.0f MB\n", Peak,
                   LimitMb);
      return 1;
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "postgres_read_bench: %s\n", E.what());
    return 1;
  }
  return 0;
}
