// Nothing lost, nothing twice, into SQL tables: an in-memory source into a table of SQLite,
// MariaDB (native and ODBC) and PostgreSQL (ODBC), for every ending, counted through a second
// connection; and a target connection killed from a second session in the middle of a run.
// The servers skip outside `make test`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/environment/environment.h"
#include "engine/environment/log.h"
#include "engine/environment/log_list.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/dblink_run.h"
#include "persistence/kl_string_list.h"
#include "tests/engine/datasets/sql_backends.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/engine/jobs/transfer_test_support.h"
#include "tests/support/odbc_drivers.h"

namespace {

using V = TFieldValue;

enum TEnding {
  enEndOfData,
  enStopCondition,
  enStopRequest,
  enMaxErrors,
  enRefusedRow,
  enRefusedLate,
  enKilled
};

struct TSqlCase {
  const char* Name;
  TBackend Backend;
  TEnding Ending;
};

constexpr int Rows = 120;
constexpr int FilteredRow = 13;
constexpr int StopRow = 60;
constexpr int StopRequestRow = 70;
constexpr int DuplicateRow = 45;  // repeats the key of row 44: the database refuses it
// In the third apply: where the driver gathers applies into one bulk chunk, the chunk holds
// rows of three applies and the refused row is found in it.
constexpr int LateDuplicateRow = 105;
constexpr int KillRow = 75;  // after the apply of rows 1..50, inside the second batch

class SqlTransferInvariant : public testing::TestWithParam<TSqlCase> {
 protected:
  void SetUp() override {
    if (Env("PELMORA_TEST_SERVERS_ENV").empty()) GTEST_SKIP() << kSkipMessage;
    KeepOdbcDriversLoaded();
    RegisterTransferTestClasses();
    TestTables().clear();
    std::filesystem::create_directories(Home.Home());
    GlobalEnv().SetDefaultFolder(Home.Home() + "/");
    Counter = ConnectBackend(GetParam().Backend);
    Counter->ExecuteDirect("drop table if exists inv_dst");
    Counter->ExecuteDirect(
        "create table inv_dst (id integer not null primary key, name varchar(20), code integer)");
  }
  void TearDown() override {
    TTestMemDataSet::Hook() = nullptr;
    GlobalEnv().SetDefaultFolder("");
    if (Counter) {
      Counter = ConnectBackend(GetParam().Backend);
      Counter->ExecuteDirect("drop table if exists inv_dst");
    }
  }
  int64_t TargetCount() {
    return Counter->Prepare("select count(*) from inv_dst")->Open()->GetValue(0).AsInteger();
  }
  // Ends the run target's session from this one. Only that one: other test programs use the
  // same servers at the same time.
  void KillTargetSession(TSqlConnection& Target) {
    const bool Postgres = GetParam().Backend == bkPostgreSqlOdbc;
    const int64_t Id =
        Target.Prepare(Postgres ? "select pg_backend_pid()" : "select connection_id()")
            ->Open()
            ->GetValue(0)
            .AsInteger();
    Counter->ExecuteDirect(Postgres ? "select pg_terminate_backend(" + std::to_string(Id) + ")"
                                    : "kill " + std::to_string(Id));
  }

  THomeScope Home;
  std::unique_ptr<TSqlConnection> Counter;
};

TEST_P(SqlTransferInvariant, RowsReadAreWrittenOrKeptOrSkipped) {
  const TSqlCase& Case = GetParam();
  std::vector<std::vector<V>> SourceRows;
  for (int Id = 1; Id <= Rows; ++Id) {
    const bool Duplicate = (Case.Ending == enRefusedRow && Id == DuplicateRow) ||
                           (Case.Ending == enRefusedLate && Id == LateDuplicateRow);
    const int Key = Duplicate ? Id - 1 : Id;
    const bool Fails = Case.Ending == enMaxErrors && Id % 7 == 0;
    SourceRows.push_back({V::FromInteger(Key), V::FromText("s" + std::to_string(Id)),
                          V::FromInteger(Fails ? 0 : 1)});
  }
  TestTables()["src"] =
      MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"K", ftInteger}}, SourceRows);

  auto Link = NewLinkFromSrc("SqlInv");
  std::shared_ptr<TXFSqlTableDataSet> Target = MakeTable(Case.Backend);
  Target->SetName("Dst");
  Target->SetTableName("inv_dst");
  Target->SetDatasetKeys("id");
  Target->SetPostRecords(50);
  Link->SetDestDataSet(Target);
  Link->SetImportMode(imAppend);
  Link->SetFilterExp("Src.ID <> 13");
  if (Case.Ending == enStopCondition) Link->SetStopExp("Src.ID = 60");
  Link->SetMaxErrors(Case.Ending == enMaxErrors ? 3 : 0);
  Link->GetMappings().Add("id=Src.ID");
  Link->GetMappings().Add("name=Src.NAME");
  Link->GetMappings().Add("code=Div(100, Src.K)");
  TDBLinkErrorKeeper Keeper;
  Link->SetNotify(&Keeper);
  std::filesystem::remove(Link->GetErrorDataFileName());

  TDBLinkRun Run(*Link);
  TTestMemDataSet::Hook() = [&](int64_t Moved) {
    if (Case.Ending == enStopRequest && Moved == StopRequestRow) Run.RequestStop();
    if (Case.Ending == enKilled && Moved == KillRow)
      KillTargetSession(
          dynamic_cast<TXFSqlTableDataSet&>(*Run.GetRunDestDataSet()).GetConnection());
  };
  Run.Execute();
  TTestMemDataSet::Hook() = nullptr;
  if (Case.Ending == enKilled) Counter = ConnectBackend(Case.Backend);

  const int Read = Case.Ending == enStopCondition ? StopRow
                   : Case.Ending == enStopRequest ? StopRequestRow
                   : Case.Ending == enMaxErrors   ? 21
                                                  : Rows;
  const int Skipped = (Read >= FilteredRow ? 1 : 0) + (Case.Ending == enStopCondition ? 1 : 0);
  TMemoryTable Errors;
  Errors.LoadFromFile(Link->GetErrorDataFileName());
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  const int64_t Written = TargetCount();

  EXPECT_EQ(Stat.Browsed, Read);
  EXPECT_EQ(Stat.Added, Written) << [&] {
    std::string Text;
    auto Lock = Link->GetLogs().Lock();
    for (int K = 0; K < Link->GetLogs().GetCount(); ++K)
      Text += Link->GetLogs().GetObj(K)->Event + "\n";
    return Text;
  }();
  EXPECT_EQ(Stat.Errors, Errors.RecordCount());
  EXPECT_EQ(Stat.Browsed, Written + Errors.RecordCount() + Skipped);
  switch (Case.Ending) {
    case enEndOfData:
      EXPECT_EQ(Link->GetStatus(), jsOk);
      EXPECT_EQ(Stat.Errors, 0);
      break;
    case enStopCondition:
    case enStopRequest:
      EXPECT_EQ(Link->GetStatus(), jsStop);
      EXPECT_EQ(Stat.Errors, 0);
      break;
    case enMaxErrors:
      EXPECT_EQ(Stat.Errors, 3);
      EXPECT_EQ(Link->GetStatus(), jsError);
      break;
    case enRefusedRow:
    case enRefusedLate:
      EXPECT_EQ(Stat.Errors, 1);
      EXPECT_EQ(Link->GetStatus(), jsError);
      break;
    case enKilled:
      // The rows handed over after the last commit did not reach the table: they are kept.
      EXPECT_GE(Stat.Errors, 1);
      EXPECT_LT(Written, Rows);
      EXPECT_EQ(Link->GetStatus(), jsError);
      break;
  }
}

std::vector<TSqlCase> Cases() {
  struct TB {
    const char* Name;
    TBackend Backend;
  };
  const TB Backends[] = {{"SQLite", bkSqliteOdbc},
                         {"MariaDB", bkMySQL},
                         {"MariaDBOdbc", bkMariaDbOdbc},
                         {"PostgreSQLOdbc", bkPostgreSqlOdbc}};
  const std::pair<const char*, TEnding> Endings[] = {
      {"EndOfData", enEndOfData},        {"StopCondition", enStopCondition},
      {"StopRequest", enStopRequest},    {"MaxErrors", enMaxErrors},
      {"RefusedMidBatch", enRefusedRow}, {"RefusedInALateApply", enRefusedLate},
      {"KilledConnection", enKilled}};
  static std::vector<std::string> Names;
  std::vector<TSqlCase> Result;
  Names.reserve(32);
  for (const TB& B : Backends) {
    for (const auto& [EndingName, Ending] : Endings) {
      // SQLite has no server session to end.
      if (Ending == enKilled && B.Backend == bkSqliteOdbc) continue;
      Names.push_back(std::string(B.Name) + "_" + EndingName);
      Result.push_back({Names.back().c_str(), B.Backend, Ending});
    }
  }
  return Result;
}

INSTANTIATE_TEST_SUITE_P(Targets, SqlTransferInvariant, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TSqlCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// Appends are applied batch by batch inside one transaction and committed at the end: a
// commit that then fails (a deferred foreign key the database checks only at commit) leaves
// none of the transaction's rows written, and every one of them is an error row, once.
// MariaDB defers no constraint; its killed-connection case above fails a transaction instead.
class SqlTransferCommit : public SqlTransferInvariant {};

TEST_P(SqlTransferCommit, ACommitFailingAfterSeveralAppliesKeepsEveryRowOfItsTransaction) {
  constexpr int OrphanRow = 65;  // in the fourth apply of twenty rows
  const bool Sqlite = GetParam().Backend == bkSqliteOdbc;
  Counter->ExecuteDirect("drop table if exists inv_dst");
  Counter->ExecuteDirect("drop table if exists inv_parent");
  Counter->ExecuteDirect("create table inv_parent (id integer not null primary key)");
  Counter->ExecuteDirect("insert into inv_parent (id) values (1)");
  Counter->ExecuteDirect(
      "create table inv_dst (id integer not null primary key, name varchar(20), code integer "
      "references inv_parent (id) deferrable initially deferred)");
  std::vector<std::vector<V>> SourceRows;
  for (int Id = 1; Id <= Rows; ++Id)
    SourceRows.push_back({V::FromInteger(Id), V::FromText("s" + std::to_string(Id)),
                          V::FromInteger(Id == OrphanRow ? 99 : 1)});
  TestTables()["src"] =
      MakeTable({{"ID", ftInteger}, {"NAME", ftString}, {"K", ftInteger}}, SourceRows);

  auto Link = NewLinkFromSrc("SqlCommit");
  std::shared_ptr<TXFSqlTableDataSet> Target = MakeTable(GetParam().Backend);
  Target->SetName("Dst");
  Target->SetTableName("inv_dst");
  Target->SetPostRecords(20);
  Link->SetDestDataSet(Target);
  Link->SetImportMode(imAppend);
  Link->GetMappings().Add("id=Src.ID");
  Link->GetMappings().Add("name=Src.NAME");
  Link->GetMappings().Add("code=Src.K");
  TDBLinkErrorKeeper Keeper;
  Link->SetNotify(&Keeper);
  std::filesystem::remove(Link->GetErrorDataFileName());
  TDBLinkRun Run(*Link);
  TTestMemDataSet::Hook() = [&](int64_t Moved) {
    // SQLite checks foreign keys only when the connection asks, outside a transaction.
    if (Sqlite && Moved == 1)
      dynamic_cast<TXFSqlTableDataSet&>(*Run.GetRunDestDataSet())
          .GetConnection()
          .ExecuteDirect("pragma foreign_keys = on");
  };
  Run.Execute();
  TTestMemDataSet::Hook() = nullptr;

  TMemoryTable Errors;
  Errors.LoadFromFile(Link->GetErrorDataFileName());
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  EXPECT_EQ(TargetCount(), 0);
  EXPECT_EQ(Stat.Browsed, Rows);
  EXPECT_EQ(Stat.Added, 0);
  EXPECT_EQ(Stat.Errors, Rows);
  EXPECT_EQ(Errors.RecordCount(), Rows);
  // Each source row once in the error data.
  std::vector<int64_t> Ids;
  for (Errors.First(); !Errors.Eof(); Errors.Next()) Ids.push_back(Errors.GetValue(0).AsInteger());
  std::sort(Ids.begin(), Ids.end());
  ASSERT_EQ(Ids.size(), static_cast<std::size_t>(Rows));
  for (int Id = 1; Id <= Rows; ++Id) EXPECT_EQ(Ids[static_cast<std::size_t>(Id - 1)], Id);
  EXPECT_EQ(Link->GetStatus(), jsError);
  Counter->ExecuteDirect("drop table if exists inv_dst");
  Counter->ExecuteDirect("drop table if exists inv_parent");
}

INSTANTIATE_TEST_SUITE_P(Targets, SqlTransferCommit,
                         testing::Values(TSqlCase{"SQLite", bkSqliteOdbc, enEndOfData},
                                         TSqlCase{"PostgreSQLOdbc", bkPostgreSqlOdbc, enEndOfData}),
                         [](const testing::TestParamInfo<TSqlCase>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace

// Weak, as in the other ODBC tests: the drivers keep allocations of their own (configuration
// caches, and what the PostgreSQL driver holds for a connection the server killed) until the
// process ends.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libsqlite3odbc.so\nleak:psqlodbcw.so\nleak:libmaodbc.so\nleak:libtdsodbc.so\n";
}
