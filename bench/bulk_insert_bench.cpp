// Appends the same rows (integer, text of about 18 characters, decimal(12,2), date, integer)
// through the data layer's batch writer and through each database's own fastest path, in the
// same run: a plain sqlite3 prepared-insert loop in one transaction, LOAD DATA LOCAL INFILE,
// and PostgreSQL COPY. Prints the seconds of each and the ratio reference / layer (1.0: as
// fast as the reference). Needs the test servers (`make bench-db` starts them).
//
// PostgreSQL is written through the native driver; "--only postgresql-odbc" measures the same
// through the PostgreSQL ODBC driver.
//
//   bulk_insert_bench [--rows N] [--batch ROWS_PER_COMMIT] [--array ROWS_PER_SEND]
//                     [--only sqlite|mariadb|postgresql|postgresql-odbc] [--repeat N]
//
// --repeat N runs each reference and layer pair N times, one after the other, and keeps the
// fastest of each: on a busy machine the fastest run is the one least disturbed by others.
#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libutil/date_time.h"
#include "datalayer/batch_writer.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/postgres_connection.h"
#include "datalayer/record_set.h"
#include "datalayer/sqlite_connection.h"

namespace {

namespace fs = std::filesystem;

struct TRows {
  std::vector<std::vector<TFieldValue>> Values;   // what the layer is given
  std::vector<std::string> Names, Amounts, Days;  // the same as text, for the references
};

// Deterministic rows: names of 16 to 20 characters, amounts below 10^10 with two decimals,
// days from 1990 on.
TRows MakeRows(int64_t N) {
  TRows R;
  R.Values.reserve(static_cast<std::size_t>(N));
  uint64_t Seed = 42;
  auto Next = [&] {
    Seed = Seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return Seed >> 33;
  };
  static const char* const kWords[] = {"north",  "river", "stone", "maple",  "cedar",
                                       "harbor", "field", "amber", "quartz", "willow"};
  const double Base = EncodeDate(1990, 1, 1);
  for (int64_t I = 0; I < N; ++I) {
    std::string Name = std::string(kWords[Next() % 10]) + " " + kWords[Next() % 10];
    while (Name.size() < 16 + Next() % 5) Name += static_cast<char>('a' + Next() % 26);
    const uint64_t Cents = Next() % 1000000000000ULL;
    std::string Amount = std::to_string(Cents / 100) + "." + (Cents % 100 < 10 ? "0" : "") +
                         std::to_string(Cents % 100);
    const double Day = Base + static_cast<double>(Next() % 12000);
    int Y = 0, M = 0, D = 0;
    DecodeDate(Day, Y, M, D);
    char DayText[16];
    std::snprintf(DayText, sizeof DayText, "%04d-%02d-%02d", Y, M, D);
    R.Values.push_back({TFieldValue::FromInteger(I + 1), TFieldValue::FromText(Name),
                        TFieldValue::FromDecimal(TDecimal::Parse(Amount)),
                        TFieldValue::FromDateTime(Day),
                        TFieldValue::FromInteger(static_cast<int64_t>(Next() % 1000))});
    R.Names.push_back(std::move(Name));
    R.Amounts.push_back(std::move(Amount));
    R.Days.push_back(DayText);
  }
  return R;
}

// The process's CPU time (user and system) so far, in seconds.
double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// The layer's way: one batch writer, rows handed over one by one as a transfer would (it
// builds each row and moves it in; the copies are made before the clock starts).
int ArrayRows = 1000;  // rows the batch writer sends at a time
double LayerCpu = 0;   // the client's CPU seconds in the last layer run

const char* kColumns =
    "(id INTEGER, name VARCHAR(40), amount DECIMAL(12,2), day DATE, qty INTEGER)";

double LayerRun(TSqlConnection& C, const std::string& Table, const TRows& Rows, int Batch) {
  // A new table, as the reference had: the rows the reference left, deleted, would have the
  // server purging or vacuuming them while the layer's run is timed.
  C.ExecuteDirect("DROP TABLE " + Table);
  C.ExecuteDirect("CREATE TABLE " + Table + " " + kColumns);
  std::vector<std::vector<TFieldValue>> Given = Rows.Values;
  const double Cpu = CpuSeconds();
  const double T = Seconds([&] {
    TBatchWriter W(C, "INSERT INTO " + Table + " (id, name, amount, day, qty) VALUES (?,?,?,?,?)",
                   Batch, ArrayRows);
    W.SetOnError([](int64_t No, const std::vector<TFieldValue>&, const std::string& Message) {
      throw std::runtime_error("row " + std::to_string(No) + " refused: " + Message);
    });
    for (auto& Row : Given) W.Add(std::move(Row));
    W.Flush();
  });
  LayerCpu = CpuSeconds() - Cpu;
  const int64_t Count = C.Prepare("SELECT COUNT(*) FROM " + Table)->Open()->AsInteger(0);
  if (Count != static_cast<int64_t>(Rows.Values.size()))
    throw std::runtime_error(Table + " holds " + std::to_string(Count) + " rows after the run");
  return T;
}

struct TResult {
  const char* Target;
  const char* Reference;
  double ReferenceSeconds, LayerSeconds;
  double LayerCpuSeconds;  // how much of the layer's time the client itself took
};

TResult BenchSqlite(const TRows& Rows, int Batch, const fs::path& Dir) {
  const fs::path RefFile = Dir / "reference.db", LayerFile = Dir / "layer.db";
  fs::remove(RefFile);
  fs::remove(LayerFile);
  sqlite3* Db = nullptr;
  if (sqlite3_open(RefFile.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
  auto Exec = [&](const std::string& Sql) {
    if (sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(Db));
  };
  Exec(std::string("CREATE TABLE t ") + kColumns);
  const double Ref = Seconds([&] {
    sqlite3_stmt* S = nullptr;
    Exec("BEGIN");
    sqlite3_prepare_v2(Db, "INSERT INTO t (id, name, amount, day, qty) VALUES (?,?,?,?,?)", -1, &S,
                       nullptr);
    for (std::size_t I = 0; I < Rows.Values.size(); ++I) {
      sqlite3_bind_int64(S, 1, Rows.Values[I][0].AsInteger());
      sqlite3_bind_text(S, 2, Rows.Names[I].data(), static_cast<int>(Rows.Names[I].size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(S, 3, Rows.Amounts[I].data(), static_cast<int>(Rows.Amounts[I].size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(S, 4, Rows.Days[I].data(), static_cast<int>(Rows.Days[I].size()),
                        SQLITE_STATIC);
      sqlite3_bind_int64(S, 5, Rows.Values[I][4].AsInteger());
      if (sqlite3_step(S) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
      sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    Exec("COMMIT");
  });
  sqlite3_close(Db);

  TSqliteConnection C;
  C.Connect({{"Database", LayerFile.string()}});
  C.ExecuteDirect(std::string("CREATE TABLE t ") + kColumns);
  const double Layer = LayerRun(C, "t", Rows, Batch);
  return {"SQLite (native)", "sqlite3 prepared loop, one transaction", Ref, Layer, LayerCpu};
}

TResult BenchMariaDb(const TRows& Rows, int Batch, const fs::path& Dir) {
  const TConnectionParams Params{{"Host", ServerEnv("PELMORA_TEST_MARIADB_HOST")},
                                 {"Port", ServerEnv("PELMORA_TEST_MARIADB_PORT")},
                                 {"User", ServerEnv("PELMORA_TEST_MARIADB_USER")},
                                 {"Password", ReadWholeFile(ServerEnv("PELMORA_TEST_MARIADB_PASSWORD_FILE"))},
                                 {"Database", ServerEnv("PELMORA_TEST_MARIADB_DATABASE")}};
  TMariaDbConnection C;
  C.Connect(Params);
  C.ExecuteDirect("DROP TABLE IF EXISTS bench_bulk");
  C.ExecuteDirect(std::string("CREATE TABLE bench_bulk ") + kColumns + " ENGINE=InnoDB");

  const fs::path Data = Dir / "rows.tsv";
  {
    std::ofstream Out(Data, std::ios::binary);
    for (std::size_t I = 0; I < Rows.Values.size(); ++I)
      Out << Rows.Values[I][0].AsInteger() << '\t' << Rows.Names[I] << '\t' << Rows.Amounts[I]
          << '\t' << Rows.Days[I] << '\t' << Rows.Values[I][4].AsInteger() << '\n';
  }
  MYSQL* Db = mysql_init(nullptr);
  const unsigned int LocalInfile = 1;
  mysql_options(Db, MYSQL_OPT_LOCAL_INFILE, &LocalInfile);
  if (!mysql_real_connect(Db, Params.Get("Host").c_str(), Params.Get("User").c_str(),
                          Params.Password().c_str(), Params.Get("Database").c_str(),
                          static_cast<unsigned>(std::stoi(Params.Get("Port"))), nullptr, 0))
    throw std::runtime_error(mysql_error(Db));
  const std::string Load = "LOAD DATA LOCAL INFILE '" + Data.string() +
                           "' INTO TABLE bench_bulk (id, name, amount, day, qty)";
  const double Ref = Seconds([&] {
    if (mysql_real_query(Db, Load.data(), Load.size()) != 0)
      throw std::runtime_error(mysql_error(Db));
  });
  if (mysql_affected_rows(Db) != Rows.Values.size())
    throw std::runtime_error("LOAD DATA loaded " + std::to_string(mysql_affected_rows(Db)));
  mysql_close(Db);

  const double Layer = LayerRun(C, "bench_bulk", Rows, Batch);
  C.ExecuteDirect("DROP TABLE bench_bulk");
  return {"MariaDB (native)", "LOAD DATA LOCAL INFILE", Ref, Layer, LayerCpu};
}

TResult BenchPostgreSql(const TRows& Rows, int Batch, bool Odbc) {
  const std::string Password = ReadWholeFile(ServerEnv("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE"));
  std::unique_ptr<TSqlConnection> Layer;
  if (Odbc)
    Layer = std::make_unique<TOdbcConnection>();
  else
    Layer = std::make_unique<TPostgresConnection>();
  TSqlConnection& C = *Layer;
  C.Connect({{"DSN", ServerEnv("PELMORA_TEST_POSTGRESQL_DSN")}, {"Password", Password}});
  C.ExecuteDirect("DROP TABLE IF EXISTS bench_bulk");
  C.ExecuteDirect(std::string("CREATE TABLE bench_bulk ") + kColumns);

  std::string Copy;
  for (std::size_t I = 0; I < Rows.Values.size(); ++I)
    Copy += std::to_string(Rows.Values[I][0].AsInteger()) + '\t' + Rows.Names[I] + '\t' +
            Rows.Amounts[I] + '\t' + Rows.Days[I] + '\t' +
            std::to_string(Rows.Values[I][4].AsInteger()) + '\n';
  const char* Keys[] = {"host", "port", "user", "password", "dbname", nullptr};
  const std::string Host = ServerEnv("PELMORA_TEST_POSTGRESQL_HOST"),
                    Port = ServerEnv("PELMORA_TEST_POSTGRESQL_PORT"),
                    User = ServerEnv("PELMORA_TEST_POSTGRESQL_USER"),
                    Name = ServerEnv("PELMORA_TEST_POSTGRESQL_DATABASE");
  const char* Values[] = {Host.c_str(),     Port.c_str(), User.c_str(),
                          Password.c_str(), Name.c_str(), nullptr};
  PGconn* Pg = PQconnectdbParams(Keys, Values, 0);
  if (PQstatus(Pg) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(Pg));
  const double Ref = Seconds([&] {
    PGresult* R = PQexec(Pg, "COPY bench_bulk (id, name, amount, day, qty) FROM STDIN");
    if (PQresultStatus(R) != PGRES_COPY_IN) throw std::runtime_error(PQerrorMessage(Pg));
    PQclear(R);
    constexpr std::size_t kChunk = 1 << 16;
    for (std::size_t At = 0; At < Copy.size(); At += kChunk)
      if (PQputCopyData(Pg, Copy.data() + At,
                        static_cast<int>(std::min(kChunk, Copy.size() - At))) != 1)
        throw std::runtime_error(PQerrorMessage(Pg));
    if (PQputCopyEnd(Pg, nullptr) != 1) throw std::runtime_error(PQerrorMessage(Pg));
    R = PQgetResult(Pg);
    if (PQresultStatus(R) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(Pg));
    PQclear(R);
  });
  PQfinish(Pg);

  const double Seconds = LayerRun(C, "bench_bulk", Rows, Batch);
  C.ExecuteDirect("DROP TABLE bench_bulk");
  return {Odbc ? "PostgreSQL (ODBC)" : "PostgreSQL (native)", "COPY FROM STDIN", Ref, Seconds,
          LayerCpu};
}

}  // namespace

int main(int Argc, char** Argv) {
  int64_t N = 1000000;
  int Batch = 0;  // rows per transaction; 0: all in one, as the references do
  std::string Only;
  int Repeat = 1;
  for (int I = 1; I + 1 < Argc; I += 2) {
    const std::string Option = Argv[I];
    if (Option == "--rows")
      N = std::atoll(Argv[I + 1]);
    else if (Option == "--batch")
      Batch = std::atoi(Argv[I + 1]);
    else if (Option == "--only")
      Only = Argv[I + 1];
    else if (Option == "--array")
      ArrayRows = std::atoi(Argv[I + 1]);
    else if (Option == "--repeat")
      Repeat = std::max(1, std::atoi(Argv[I + 1]));
    else {
      std::fprintf(stderr, "unknown option %s\n", Argv[I]);
      return 2;
    }
  }
  const fs::path Dir = fs::temp_directory_path() / ("pelmora-bulk-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  int Status = 0;
  try {
    if (Batch <= 0) Batch = static_cast<int>(N);
    std::printf(
        "%lld rows of five columns, a commit every %d rows, sent %d at a time, best of %d\n",
        static_cast<long long>(N), Batch, ArrayRows, Repeat);
    const TRows Rows = MakeRows(N);
    std::vector<TResult> Results;
    // The fastest reference and the fastest layer run of Repeat pairs.
    auto Best = [&](const std::function<TResult()>& Pair) {
      TResult R = Pair();
      for (int K = 1; K < Repeat; ++K) {
        const TResult Next = Pair();
        R.ReferenceSeconds = std::min(R.ReferenceSeconds, Next.ReferenceSeconds);
        if (Next.LayerSeconds < R.LayerSeconds) {
          R.LayerSeconds = Next.LayerSeconds;
          R.LayerCpuSeconds = Next.LayerCpuSeconds;
        }
      }
      Results.push_back(R);
    };
    if (Only.empty() || Only == "sqlite") Best([&] { return BenchSqlite(Rows, Batch, Dir); });
    if (Only.empty() || Only == "mariadb") Best([&] { return BenchMariaDb(Rows, Batch, Dir); });
    if (Only.empty() || Only == "postgresql")
      Best([&] { return BenchPostgreSql(Rows, Batch, false); });
    if (Only == "postgresql-odbc") Best([&] { return BenchPostgreSql(Rows, Batch, true); });
    std::printf("%-20s %-40s %10s %10s %12s %8s\n", "target", "reference", "ref s", "layer s",
                "layer cpu s", "ratio");
    for (const auto& R : Results)
      std::printf("%-20s %-40s %10.2f %10.2f %12.2f %8.2f\n", R.Target, R.Reference,
                  R.ReferenceSeconds, R.LayerSeconds, R.LayerCpuSeconds,
                  R.ReferenceSeconds / R.LayerSeconds);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bulk_insert_bench: %s\n", E.what());
    Status = 1;
  }
  fs::remove_all(Dir);
  return Status;
}
