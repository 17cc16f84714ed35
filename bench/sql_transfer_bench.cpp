// DBLink runs into SQL tables on the test servers: rows, seconds, rows per second and the
// process's peak resident size (VmHWM, reset before the run) of one run.
//
//   sql_transfer_bench query --target mysql|pg [--rows N]
//       A query over a join of an N-row table (5,000,000 by default; filled from a sequence and
//       kept while it holds N rows) read through the query dataset, natively from MariaDB or
//       from PostgreSQL through its streaming ODBC data source, appended by a DBLink into
//       another table of the same server (emptied first).
//   sql_transfer_bench csv --target sqlite|mysql|pg --file F
//       A delimited file (LF line ends, a header line ID,NAME,AMOUNT,DAY,N) read through the text
//       file dataset and appended by a DBLink with four field references and a rounded product
//       (--amount EXPR; Round(StrToFloat(Src.AMOUNT) * 1.1 * 100) / 100.0 by default) into
//       the table pelmora_csv_dst, which the caller creates (bench/csv_load_bench.sh does).
//
// Options: --post-records N (the target's PostRecords; 500 by default, as a new dataset's),
// --limit-mb MB (exit 1 when the peak reaches it; 100 by default). Prints one line
// "RESULT <what> rows=<n> seconds=<s> rows_per_s=<r> peak_mb=<m>" for scripts to read.
// Needs the test servers (`scripts/test-servers.sh start && eval "$(scripts/test-servers.sh
// env)"`).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/fixed_text.h"
#include "bench/peak_resident.h"
#include "engine/datasets/text_dataset.h"
#include "engine/environment/environment.h"
#include "engine/environment/log.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/dblink_run.h"
#include "tests/engine/datasets/sql_backends.h"

namespace {

std::string Need(const char* Name) {
  std::string Value = Env(Name);
  if (Value.empty())
    throw std::runtime_error(std::string(Name) + " is not set: start the test servers");
  return Value;
}

bool TableHoldsRows(TSqlConnection& C, TBackend Backend, const std::string& Table, int64_t Rows) {
  const std::string Exists =
      Backend == bkMySQL ? "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                           "DATABASE() AND TABLE_NAME = '" +
                               Table + "'"
                         : "SELECT COUNT(*) FROM pg_tables WHERE tablename = '" + Table + "'";
  return C.Prepare(Exists)->Open()->AsInteger(0) > 0 &&
         C.Prepare("SELECT COUNT(*) FROM " + Table)->Open()->AsInteger(0) == Rows;
}

// pelmora_qsrc_a (Rows rows) and pelmora_qsrc_b (1000 groups), the same tables as
// query_source_memory_bench's; and an empty pelmora_qdst of the query's columns.
void PrepareQueryTables(TSqlConnection& C, TBackend Backend, int64_t Rows) {
  const bool My = Backend == bkMySQL;
  if (!TableHoldsRows(C, Backend, "pelmora_qsrc_a", Rows)) {
    std::printf("filling pelmora_qsrc_a with %lld rows ...\n", static_cast<long long>(Rows));
    std::fflush(stdout);
    C.ExecuteDirect("DROP TABLE IF EXISTS pelmora_qsrc_a");
    C.ExecuteDirect("DROP TABLE IF EXISTS pelmora_qsrc_b");
    C.ExecuteDirect(
        "CREATE TABLE pelmora_qsrc_a (ID bigint primary key, NAME varchar(40), AMOUNT "
        "decimal(12,2), DAY date, GRP integer)");
    C.ExecuteDirect("CREATE TABLE pelmora_qsrc_b (ID integer primary key, LABEL varchar(40))");
    const std::string N = std::to_string(Rows);
    if (My) {
      C.ExecuteDirect(
          "INSERT INTO pelmora_qsrc_b SELECT seq, concat('group ', seq) FROM seq_0_to_999");
      C.ExecuteDirect(
          "INSERT INTO pelmora_qsrc_a SELECT seq, concat('customer name ', seq), seq * 1.25, "
          "'1990-01-01' + interval (seq % 12000) day, seq % 1000 FROM seq_1_to_" +
          N);
    } else {
      C.ExecuteDirect(
          "INSERT INTO pelmora_qsrc_b SELECT g, 'group ' || g FROM generate_series(0, 999) g");
      C.ExecuteDirect(
          "INSERT INTO pelmora_qsrc_a SELECT g, 'customer name ' || g, g * 1.25, date "
          "'1990-01-01' + (g % 12000)::int, g % 1000 FROM generate_series(1, " +
          N + ") g");
    }
  }
  C.ExecuteDirect("DROP TABLE IF EXISTS pelmora_qdst");
  C.ExecuteDirect(
      "CREATE TABLE pelmora_qdst (ID bigint, NAME varchar(40), AMOUNT decimal(12,2), DAY date, "
      "LABEL varchar(40))");
}

// Keeps failed rows as a front end does, and shows the run's log entries.
class TPrintingKeeper : public TDBLinkErrorKeeper {
 public:
  void OnLogOccur(TDBLink& /*Link*/, const TXFLog& Log) override {
    std::fprintf(stderr, "  log: %s\n", Log.Event.c_str());
  }
};

struct TRun {
  int64_t Rows = 0;
  int64_t Browsed = 0;
  double Seconds = 0;
  double PeakMb = 0;
};

TRun Run(TDBLink& Link, int64_t ExpectedRows) {
  TPrintingKeeper Keeper;
  Link.SetNotify(&Keeper);
  ResetPeakResident();
  const auto Start = std::chrono::steady_clock::now();
  TDBLinkRun(Link).Execute();
  TRun R;
  R.Browsed = Link.GetStatistic().Get().Browsed;
  R.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  R.PeakMb = PeakResidentMb();
  const TDBLinkStatisticValues Stat = Link.GetStatistic().Get();
  R.Rows = Stat.Added;
  if (Link.GetStatus() != jsOk || Stat.Errors != 0 || R.Rows == 0 ||
      (ExpectedRows >= 0 && R.Rows != ExpectedRows))
    throw std::runtime_error(
        "the run ended with status " + std::to_string(static_cast<int>(Link.GetStatus())) + ", " +
        std::to_string(Stat.Added) + " rows added, " + std::to_string(Stat.Errors) + " errors, " +
        std::to_string(Stat.Browsed) + " read");
  return R;
}

std::shared_ptr<TXFSqlTableDataSet> Target(TBackend Backend, const char* Table,
                                           int32_t PostRecords) {
  std::shared_ptr<TXFSqlTableDataSet> T = MakeTable(Backend);
  T->SetName("Dst");
  T->SetTableName(Table);
  T->SetPostRecords(PostRecords);
  return T;
}

TBackend BackendOf(const std::string& Name, bool AllowSqlite) {
  if (Name == "mysql") return bkMySQL;
  if (Name == "pg") return bkPostgreSqlOdbc;
  if (Name == "sqlite" && AllowSqlite) return bkSqliteOdbc;
  throw std::runtime_error("unknown target " + Name);
}

TRun QueryPass(TBackend Backend, int64_t Rows, int32_t PostRecords) {
  {
    auto C = ConnectBackend(Backend);
    PrepareQueryTables(*C, Backend, Rows);
  }
  auto Query = std::make_shared<TXFQueryDataSet>();
  Query->SetName("Src");
  TDataBaseInfo& Info = Query->GetDatabaseInfo();
  if (Backend == bkMySQL) {
    Info.SetConnectType(ctMySQL);
    Info.SetHostName(Need("PELMORA_TEST_MARIADB_HOST") + ":" + Need("PELMORA_TEST_MARIADB_PORT"));
    Info.SetDataBaseName(Need("PELMORA_TEST_MARIADB_DATABASE"));
    Info.SetUserName(Need("PELMORA_TEST_MARIADB_USER"));
    Info.SetPassWord(Password("PELMORA_TEST_MARIADB_PASSWORD_FILE"));
  } else {
    // A data source whose driver streams (UseDeclareFetch); the plain one caches whole results.
    Info.SetConnectType(ctAlias);
    Info.SetAliasName(Need("PELMORA_TEST_POSTGRESQL_STREAM_DSN"));
    Info.SetPassWord(Password("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE"));
  }
  Query->GetSQL().Add(
      "SELECT a.ID, a.NAME, a.AMOUNT, a.DAY, b.LABEL FROM pelmora_qsrc_a a JOIN pelmora_qsrc_b b "
      "ON a.GRP = b.ID");
  TDBLink Link;
  Link.SetName("QueryBench");
  Link.SetSourceDataSet(Query);
  Link.SetDestDataSet(Target(Backend, "pelmora_qdst", PostRecords));
  Link.SetImportMode(imAppend);
  for (const char* Line :
       {"ID=Src.ID", "NAME=Src.NAME", "AMOUNT=Src.AMOUNT", "DAY=Src.DAY", "LABEL=Src.LABEL"})
    Link.GetMappings().Add(Line);
  TRun R = Run(Link, Rows);
  auto C = ConnectBackend(Backend);
  const int64_t Landed = C->Prepare("SELECT COUNT(*) FROM pelmora_qdst")->Open()->AsInteger(0);
  if (Landed != Rows)
    throw std::runtime_error("pelmora_qdst holds " + std::to_string(Landed) + " rows");
  C->ExecuteDirect("DROP TABLE pelmora_qdst");
  return R;
}

TRun CsvPass(TBackend Backend, const std::string& File, int32_t PostRecords,
             const std::string& Amount) {
  auto Text = std::make_shared<TXFTextDataSet>();
  Text->SetName("Src");
  Text->GetTextFile().SetTableName(File);
  Text->GetTextFile().SetExtractColumnNamesFromFirstLine(true);
  Text->GetTextFile().SetRowSeperator("<lf>");
  TDBLink Link;
  Link.SetName("CsvBench");
  Link.SetSourceDataSet(Text);
  Link.SetDestDataSet(Target(Backend, "pelmora_csv_dst", PostRecords));
  Link.SetImportMode(imAppend);
  for (const char* Line : {"ID=Src.ID", "NAME=Src.NAME", "DAY=Src.DAY", "N=Src.N"})
    Link.GetMappings().Add(Line);
  Link.GetMappings().Add("AMOUNT=" + Amount);
  return Run(Link, -1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: sql_transfer_bench query|csv --target T [--rows N] [--file F] "
                 "[--post-records N] [--limit-mb MB]\n");
    return 2;
  }
  const std::string Mode = argv[1];
  std::string TargetName = "mysql", File;
  int64_t Rows = 5000000;
  int32_t PostRecords = 500;
  double LimitMb = 100;
  // A text file's fields are text: the product needs the number; and Round gives an integer,
  // which "/" would divide as an integer.
  std::string Amount = "Round(StrToFloat(Src.AMOUNT) * 1.1 * 100) / 100.0";
  for (int I = 2; I + 1 < argc; I += 2) {
    const std::string Arg = argv[I];
    if (Arg == "--target")
      TargetName = argv[I + 1];
    else if (Arg == "--rows")
      Rows = std::stoll(argv[I + 1]);
    else if (Arg == "--file")
      File = argv[I + 1];
    else if (Arg == "--post-records")
      PostRecords = std::stoi(argv[I + 1]);
    else if (Arg == "--amount")
      Amount = argv[I + 1];
    else if (Arg == "--limit-mb")
      LimitMb = std::stod(argv[I + 1]);
  }
  try {
    KeepOdbcDriversLoaded();
    // The run's .err file goes beside the other temporary files.
    GlobalEnv().SetDefaultFolder(std::filesystem::temp_directory_path().string() + "/");
    TRun R;
    std::string What;
    if (Mode == "query") {
      const TBackend Backend = BackendOf(TargetName, false);
      What = "query-" + TargetName;
      R = QueryPass(Backend, Rows, PostRecords);
    } else if (Mode == "csv") {
      if (File.empty()) throw std::runtime_error("csv needs --file");
      What = "csv-" + TargetName;
      R = CsvPass(BackendOf(TargetName, true), File, PostRecords, Amount);
    } else {
      throw std::runtime_error("unknown mode " + Mode);
    }
    std::printf("RESULT %s rows=%lld seconds=%s rows_per_s=%s peak_mb=%s\n", What.c_str(),
                static_cast<long long>(R.Rows), Fixed(R.Seconds, 2).c_str(),
                Fixed(R.Rows / R.Seconds, 0).c_str(), Fixed(R.PeakMb, 1).c_str());
    if (R.PeakMb >= LimitMb) {
      std::printf("  peak resident size reaches the limit of %s MB\n", Fixed(LimitMb, 0).c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "sql_transfer_bench: %s\n", E.what());
    return 1;
  }
}
