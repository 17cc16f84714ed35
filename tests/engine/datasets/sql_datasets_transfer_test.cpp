// The SQL dataset kinds driven by a DBLink run: a table of one database into a table of
// another that the run creates, with a row the target refuses in the middle of a batch; a
// text file into a table the run creates; update and append-update by a two-column key;
// delete by key; copy. The counts the DBLink reports are checked against the rows counted
// through a second connection. The servers skip outside `make test`.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/datasets/text_dataset.h"
#include "engine/environment/environment.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_run.h"
#include "persistence/object_stream.h"
#include "datalayer/memory_table.h"
#include "tests/engine/datasets/sql_backends.h"
#include "tests/engine/jobs/jobs_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using V = TFieldValue;

struct TRoute {
  const char* Name;
  TBackend From;
  TBackend To;
};

class SqlTransfer : public testing::TestWithParam<TRoute> {
 protected:
  void SetUp() override {
    if (Env("PELMORA_TEST_SERVERS_ENV").empty()) GTEST_SKIP() << kSkipMessage;
    // The DBLink keeps its error data in the default folder: the test's own.
    OldDefaultFolder = GlobalEnv().GetDefaultFolder();
    GlobalEnv().SetDefaultFolder(Folder.Root());
    From = ConnectBackend(GetParam().From);
    To = ConnectBackend(GetParam().To);
    Drop();
    From->ExecuteDirect(
        "create table s21_src (k1 varchar(20) not null, k2 varchar(20) not null, qty integer)");
  }
  void TearDown() override {
    if (From) Drop();
    if (OldDefaultFolder) GlobalEnv().SetDefaultFolder(*OldDefaultFolder);
  }
  void Drop() {
    From->ExecuteDirect("drop table if exists s21_src");
    To->ExecuteDirect("drop table if exists " + To->QuoteTableName("S21_Dst"));
  }
  void SourceRows(const std::vector<std::vector<V>>& Rows) {
    for (const auto& Row : Rows)
      From->ExecuteDirect("insert into s21_src (k1, k2, qty) values (?, ?, ?)", Row);
  }
  // The target's columns as a dialog would design them in its database's vocabulary.
  static void DesignTarget(TXFSqlTableDataSet& Target, TBackend Backend) {
    auto* Odbc = dynamic_cast<TXFODBCDataSet*>(&Target);
    const std::string System = Odbc ? Odbc->GetDatabaseType() : std::string(SystemMySQL);
    auto Add = [&](const char* Name, const char* OdbcType, int32_t Size) {
      auto Def = std::make_unique<TXFFieldDef>();
      Def->SetName(Name);
      Def->SetDataTypeName(Backend == bkMySQL ? std::string(Size ? "VARCHAR" : "INT")
                                              : ODBCToDBDataType(System, OdbcType, Size, 0));
      Def->SetSize(Size);
      Def->SetRequired(Size > 0);
      Target.GetFieldDefs().AddFieldDef(std::move(Def));
    };
    Add("k1", "SQL_VARCHAR", 20);
    Add("k2", "SQL_VARCHAR", 20);
    Add("qty", "SQL_INTEGER", 0);
    Target.GetIndexDefs()->AddIndexDef().SetFieldExpression("k1;k2");
  }
  // Source is the table s21_src of the route's first database unless given.
  std::shared_ptr<TDBLink> NewLink(TImportMode Mode, bool NewTable,
                                   std::shared_ptr<TXFCustomDataSet> Source = nullptr) {
    auto Link = std::make_shared<TDBLink>();
    Link->SetName("L21");
    if (!Source) {
      std::shared_ptr<TXFSqlTableDataSet> Table = MakeTable(GetParam().From);
      Table->SetTableName("s21_src");
      Source = std::move(Table);
    }
    Source->SetName("Src");
    Link->SetSourceDataSet(Source);
    std::shared_ptr<TXFSqlTableDataSet> Target = MakeTable(GetParam().To);
    Target->SetName("Dst");
    Target->SetTableName("S21_Dst");
    Target->SetDatasetKeys("k1;k2");
    Target->SetNewTable(NewTable);
    Target->SetPostRecords(3);
    DesignTarget(*Target, GetParam().To);
    Link->SetDestDataSet(Target);
    Link->SetImportMode(Mode);
    Link->GetMappings().Add("k1=Src.k1");
    Link->GetMappings().Add("k2=Src.k2");
    Link->GetMappings().Add("qty=Src.qty");
    return Link;
  }
  // A DBLink made by NewLink, run to its end.
  std::shared_ptr<TDBLink> RunLink(TImportMode Mode, bool NewTable,
                                   std::shared_ptr<TXFCustomDataSet> Source = nullptr) {
    auto Link = NewLink(Mode, NewTable, std::move(Source));
    TDBLinkRun Run(*Link);
    Run.Execute();
    return Link;
  }
  // Keys with a quote and a multi-byte character, in a target the run creates.
  void TwoKeyedRowsIntoANewTarget() {
    SourceRows({{Quote, Wide, V::FromInteger(10)}, {Wide, Quote, V::FromInteger(20)}});
    ASSERT_EQ(RunLink(imAppend, true)->GetStatistic().Get().Added, 2);
  }
  int64_t TargetInteger(const std::string& Select) {
    return To->Prepare(Select + " from " + To->QuoteTableName("S21_Dst"))
        ->Open()
        ->GetValue(0)
        .AsInteger();
  }
  int64_t TargetCount() { return TargetInteger("select count(*)"); }
  int64_t TargetSum() { return TargetInteger("select sum(qty)"); }
  // The target's qty of the row with the key, through the second connection.
  std::optional<int64_t> TargetQty(const V& K1, const V& K2) {
    auto Select = To->Prepare("select qty from " + To->QuoteTableName("S21_Dst") +
                              " where k1 = ? and k2 = ?");
    Select->SetParams({K1, K2});
    auto Rows = Select->Open();
    if (Rows->Eof()) return std::nullopt;
    return Rows->GetValue(0).AsInteger();
  }

  const V Quote = V::FromText("O'Brien");
  const V Wide = V::FromText("Müller 数量");
  THomeScope Home;
  TTempDir Folder;
  std::optional<std::string> OldDefaultFolder;
  std::unique_ptr<TSqlConnection> From;
  std::unique_ptr<TSqlConnection> To;
};

TEST_P(SqlTransfer, ATableIntoANewTableWithARefusedRowMidBatch) {
  // The fourth row repeats the key of the second: the target's key refuses it.
  SourceRows({{Quote, Wide, V::FromInteger(1)},
              {Quote, V::FromText("b"), V::FromInteger(2)},
              {Wide, Quote, V::FromInteger(3)},
              {Quote, V::FromText("b"), V::FromInteger(4)},
              {V::FromText("c"), V::FromText("c"), V::FromInteger(5)},
              {V::FromText("d"), V::FromText("d"), V::FromInteger(6)},
              {V::FromText("e"), V::FromText("e"), V::FromInteger(7)}});
  auto Link = NewLink(imAppend, true);
  TDBLinkRun Run(*Link);
  Run.Execute();
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  EXPECT_EQ(Stat.Browsed, 7);
  EXPECT_EQ(Stat.Errors, 1);
  EXPECT_EQ(Stat.Added, 6);
  // What the DBLink counts as added is what the target holds.
  EXPECT_EQ(TargetCount(), Stat.Added);
}

TEST_P(SqlTransfer, AppendUpdateDeleteAndCopyByATwoColumnKey) {
  ASSERT_NO_FATAL_FAILURE(TwoKeyedRowsIntoANewTarget());
  From->ExecuteDirect("update s21_src set qty = qty + 1");
  From->ExecuteDirect("insert into s21_src (k1, k2, qty) values (?, ?, 30)",
                      {Wide, V::FromText("new")});
  {
    const TDBLinkStatisticValues Stat = RunLink(imAppendUpdate, false)->GetStatistic().Get();
    EXPECT_EQ(Stat.Updated, 2);
    EXPECT_EQ(Stat.Added, 1);
    EXPECT_EQ(Stat.Errors, 0);
  }
  EXPECT_EQ(TargetCount(), 3);
  EXPECT_EQ(TargetSum(), 11 + 21 + 30);
  From->ExecuteDirect("delete from s21_src where qty = 30");
  EXPECT_EQ(RunLink(imDelete, false)->GetStatistic().Get().Deleted, 2);
  EXPECT_EQ(TargetCount(), 1);
  EXPECT_EQ(RunLink(imCopy, false)->GetStatistic().Get().Added, 2);
  EXPECT_EQ(TargetCount(), 2);
  EXPECT_EQ(TargetSum(), 11 + 21);
}

// The route's target only: every backend is the target of one route.
TEST_P(SqlTransfer, ATextFileIntoANewTable) {
  const std::string Path = Folder.Root() + "/s21 rows.txt";
  std::ofstream(Path, std::ios::binary) << "k1,k2,qty\r\n"
                                           "O'Brien,Müller 数量,1\r\n"
                                           "\"Smith, Jr.\",b,2\r\n"
                                           "Müller 数量,O'Brien,3\r\n"
                                           "c,c,4\r\n"
                                           "d,d,5\r\n";
  auto Text = std::make_shared<TXFTextDataSet>();
  Text->GetTextFile().SetTableName(Path);
  Text->GetTextFile().SetExtractColumnNamesFromFirstLine(true);
  auto Link = RunLink(imAppend, true, Text);
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  EXPECT_EQ(Stat.Browsed, 5);
  EXPECT_EQ(Stat.Added, 5);
  EXPECT_EQ(Stat.Errors, 0);
  EXPECT_EQ(Link->GetStatus(), jsOk);
  EXPECT_EQ(TargetCount(), 5);
  EXPECT_EQ(TargetSum(), 1 + 2 + 3 + 4 + 5);
  EXPECT_EQ(TargetQty(Quote, Wide), 1);
  EXPECT_EQ(TargetQty(V::FromText("Smith, Jr."), V::FromText("b")), 2);
}

TEST_P(SqlTransfer, UpdateByATwoColumnKeyPassesOverKeysTheTargetLacks) {
  ASSERT_NO_FATAL_FAILURE(TwoKeyedRowsIntoANewTarget());
  From->ExecuteDirect("delete from s21_src");
  // Between the two keys the target holds: one that shares only its first column with a
  // target row, and one the target lacks altogether.
  SourceRows({{Quote, Wide, V::FromInteger(11)},
              {Quote, Quote, V::FromInteger(30)},
              {Wide, V::FromText("new"), V::FromInteger(40)},
              {Wide, Quote, V::FromInteger(21)}});
  auto Link = RunLink(imUpdate, false);
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  EXPECT_EQ(Stat.Browsed, 4);
  EXPECT_EQ(Stat.Updated, 2);
  EXPECT_EQ(Stat.Added, 0);
  EXPECT_EQ(Stat.Deleted, 0);
  EXPECT_EQ(Stat.Errors, 0);
  EXPECT_EQ(Link->GetStatus(), jsOk);
  EXPECT_EQ(TargetCount(), 2);
  EXPECT_EQ(TargetQty(Quote, Wide), 11);
  EXPECT_EQ(TargetQty(Wide, Quote), 21);
  EXPECT_EQ(TargetQty(Quote, Quote), std::nullopt);
}

// A target dataset saved as job files always held it (an ODBC data source of PostgreSQL's
// driver, a user and the sealed password), read back and run: its rows go through the native
// driver (a trigger records the writing session's application name) with the data
// source's settings and the stored password.
using SqlTransferJobFile = SqlTransfer;
TEST_P(SqlTransferJobFile, AStoredOdbcTargetRunsUnchangedOnTheNativePath) {
  To->ExecuteDirect(
      "create table \"S21_Dst\" (k1 varchar(20) not null, k2 varchar(20) not null, qty integer, "
      "app text)");
  // Whatever the run writes into app, the writing session's name replaces it.
  To->ExecuteDirect(
      "create or replace function s21_app() returns trigger language plpgsql as $$ begin "
      "new.app := current_setting('application_name'); return new; end $$");
  To->ExecuteDirect(
      "create trigger s21_app before insert on \"S21_Dst\" for each row execute function "
      "s21_app()");
  SourceRows({{Quote, Wide, V::FromInteger(10)},
              {Wide, Quote, V::FromInteger(20)},
              {Wide, Wide, V::FromInteger(30)},
              {Quote, Quote, V::FromInteger(40)}});
  auto Link = NewLink(imAppend, false);
  const std::string File = Folder.Path("target.bin");
  WriteObjectToFile(File, Link->GetDestDataSet().get());
  std::unique_ptr<TBaseObject> Read = ReadObjectFromFile(File);
  auto* Stored = dynamic_cast<TXFODBCDataSet*>(Read.get());
  ASSERT_NE(Stored, nullptr);
  Read.release();
  Link->SetDestDataSet(std::shared_ptr<TXFODBCDataSet>(Stored));
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatistic().Get().Added, 4) << Link->GetErrorMessage();
  EXPECT_EQ(TargetCount(), 4);
  EXPECT_EQ(TargetSum(), 100);
  auto Apps = To->Prepare("select distinct app from \"S21_Dst\"")->Open();
  EXPECT_EQ(Apps->AsText(0), "Pelmora");
  Apps->Next();
  EXPECT_TRUE(Apps->Eof());
}
INSTANTIATE_TEST_SUITE_P(
    Routes, SqlTransferJobFile,
    testing::Values(TRoute{"SQLiteOdbcToPostgreSQLOdbc", bkSqliteOdbc, bkPostgreSqlOdbc}),
    [](const testing::TestParamInfo<TRoute>& Info) { return std::string(Info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Routes, SqlTransfer,
    testing::Values(TRoute{"MySQLToPostgreSQLOdbc", bkMySQL, bkPostgreSqlOdbc},
                    TRoute{"PostgreSQLOdbcToMariaDBOdbc", bkPostgreSqlOdbc, bkMariaDbOdbc},
                    TRoute{"SQLiteOdbcToMySQL", bkSqliteOdbc, bkMySQL},
                    TRoute{"MariaDBOdbcToSQLiteOdbc", bkMariaDbOdbc, bkSqliteOdbc},
                    TRoute{"SQLiteOdbcToPostgreSQLAdo", bkSqliteOdbc, bkPostgreSqlAdo},
                    TRoute{"PostgreSQLAdoToMySQL", bkPostgreSqlAdo, bkMySQL}),
    [](const testing::TestParamInfo<TRoute>& Info) { return std::string(Info.param.Name); });

}  // namespace
