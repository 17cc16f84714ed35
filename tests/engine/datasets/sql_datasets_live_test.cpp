// The SQL dataset kinds against real databases: SQLite through ODBC, MariaDB through the
// native MySQL kind and through ODBC, PostgreSQL through an ODBC data source and a libpq
// connection string in the ADO kind (both reach the native driver). Each kind reads a table and a
// query over a join, appends through the batch writer with a row the database refuses in the
// middle of a batch, updates and appends-or-updates by a two-column key holding a quote and
// multi-byte characters, deletes by key, empties then fills, and creates a table with a
// mixed-case name that it then writes. Rows are counted through a second connection. The
// servers skip outside `make test`.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/dataset_kinds.h"
#include "expression/db_var_list.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/odbc_connection.h"
#include "platform/string_list.h"
#include "tests/engine/datasets/dataset_doubles.h"
#include "tests/engine/datasets/sql_backends.h"
#include "tests/support/odbc_drivers.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

// Each backend runs the same tests. Check is a connection of the fixture's own, so every row count
// is read independently of the dataset kind being tested. Link is one fake DBLink shared by every
// dataset a test builds, so its mode and refused rows belong to the whole test.
class SqlDataSetsLive : public testing::TestWithParam<TBackendInfo> {
 protected:
  void SetUp() override {
    // Without the server environment the test is skipped before Check is set, which is why
    // TearDown returns early on a null Check.
    if (Env("PELMORA_TEST_SERVERS_ENV").empty()) GTEST_SKIP() << kSkipMessage;
    KeepOdbcDriversLoaded();
    Check = ConnectBackend(GetParam().Backend);
    // Every table any test creates is dropped first, so leftovers from an aborted earlier run
    // cannot change a count. Both spellings of the mixed-case name are listed: where names ignore
    // case they are one table, and "if exists" makes the second drop a no-op.
    for (const char* Table : {"s21_a", "s21_b", "s21_t", "s21_k", "MixedCase_T", "mixedcase_t"})
      Drop(Table);
  }
  void TearDown() override {
    // Check is null only when SetUp skipped, and then there is no server to drop tables on.
    if (!Check) return;
    for (const char* Table : {"s21_a", "s21_b", "s21_t", "s21_k", "MixedCase_T", "mixedcase_t"})
      Drop(Table);
  }
  void Drop(const std::string& Table) {
    // The name is quoted so a mixed-case name reaches exactly that table on servers where case
    // matters.
    Check->ExecuteDirect("drop table if exists " + Check->QuoteTableName(Table));
  }
  // Where is appended directly after the quoted table name, so it must start with a space, as in "
  // where name = 'kept'".
  int64_t Count(const std::string& Table, const std::string& Where = "") {
    auto Rows =
        Check->Prepare("select count(*) from " + Check->QuoteTableName(Table) + Where)->Open();
    // count(*) yields one row, and its only column is read as the count.
    return Rows->GetValue(0).AsInteger();
  }

  // A run target of the backend's kind on Table, with its fake DBLink.
  std::unique_ptr<TXFSqlTableDataSet> Target(const std::string& Table, TImportMode Mode,
                                             const std::string& Keys = "") {
    // MakeTable returns an unconnected dataset; connecting happens later, in BeforeImport.
    auto DataSet = MakeTable(GetParam().Backend);
    DataSet->SetTableName(Table);
    DataSet->SetDatasetKeys(Keys);
    DataSet->SetPurpose(dpTarget);
    // The mode is written into the shared Link, so the most recent Target call sets the mode for
    // every dataset using that Link.
    Link.ImportMode = Mode;
    DataSet->SetDBLink(&Link);
    return DataSet;
  }
  // What the DBLink does with a row: append it, post, apply when due.
  void AppendRow(TXFSqlTableDataSet& DataSet, const std::vector<std::pair<const char*, V>>& Row,
                 int64_t& Handled, bool More) {
    auto Cache = DataSet.GetDataset();
    Cache->Append();
    for (const auto& [Field, Value] : Row) Cache->SetValue(Field, Value);
    Cache->Post();
    ++Handled;
    // ApplyDueAfterRow decides from the mode, the rows handled so far, the dataset's PostRecords
    // batch size and whether more rows follow. Only when it says yes are the cached rows sent to
    // the server.
    if (ApplyDueAfterRow(Link.ImportMode, Handled, DataSet.GetPostRecords(), More))
      DataSet.ApplyUpdate();
  }

  TFakeDBLink Link;
  std::unique_ptr<TSqlConnection> Check;
};

TEST_P(SqlDataSetsLive, ReadsATableAndAQueryOverAJoin) {
  Check->ExecuteDirect("create table s21_a (id integer primary key, name varchar(40))");
  Check->ExecuteDirect("create table s21_b (id integer, qty integer)");
  // One plain name, one with an apostrophe and one with multi-byte characters, so reading shows
  // that neither is mangled on the way through.
  const std::vector<std::string> Names = {"Ann", "O'Brien", "Müller 数量"};
  for (int I = 0; I < 3; ++I) {
    // Values are bound as parameters, so the apostrophe needs no escaping in the setup inserts.
    Check->ExecuteDirect("insert into s21_a (id, name) values (?, ?)",
                         {V::FromInteger(I + 1), V::FromText(Names[I])});
    // s21_b pairs ids 1, 2 and 3 with qty 10, 20 and 30, matching the rows of s21_a by id.
    Check->ExecuteDirect("insert into s21_b (id, qty) values (?, ?)",
                         {V::FromInteger(I + 1), V::FromInteger(10 * (I + 1))});
  }
  // The table as a run source.
  auto Source = MakeTable(GetParam().Backend);
  Source->SetTableName("s21_a");
  Source->SetPurpose(dpSource);
  Link.RunSource = Source.get();
  Source->SetDBLink(&Link);
  Source->BeforeImport();
  Source->ReopenDataSet();
  // A table source is read forward-only.
  EXPECT_TRUE(Source->GetDataset()->ForwardOnly());
  std::vector<std::string> Read;
  for (Source->GoFirst(); Source->NeedMore(); Source->GoNext())
    Read.push_back(Source->GetDataset()->GetValue("name").AsText());
  // A table read has no order by, so the names read and the names expected are both sorted before
  // comparing.
  std::sort(Read.begin(), Read.end());
  std::vector<std::string> Sorted = Names;
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(Read, Sorted);
  // The record set's fields are the source's variables.
  EXPECT_GE(Source->GetVarList().GetCount(), 2);
  // The source is closed before Link.RunSource is pointed at the query.
  Source->AfterImport();

  // A query over a join on the same database.
  TXFQueryDataSet Query;
  // The query kind reaches databases by data source (or natively): PostgreSQL by its own.
  const TBackend QueryBackend =
      GetParam().Backend == bkPostgreSqlAdo ? bkPostgreSqlOdbc : GetParam().Backend;
  Query.SetDataBaseInfo(MakeTable(QueryBackend)->GetDataBaseInfo());
  // Only the native MySQL backend connects by driver; every other backend goes through its alias.
  Query.GetDatabaseInfo().SetConnectType(GetParam().Backend == bkMySQL ? ctMySQL : ctAlias);
  Query.GetSQL().Add("select a.name, b.qty from s21_a a join s21_b b on a.id = b.id");
  // "order by a.id" fixes the row order, so unlike the table read the join result is compared
  // unsorted.
  Query.GetSQL().Add("order by a.id");
  Query.SetPurpose(dpSource);
  Link.RunSource = &Query;
  Query.SetDBLink(&Link);
  Query.BeforeImport();
  Query.ReopenDataSet();
  std::vector<std::pair<std::string, int64_t>> Joined;
  for (Query.GoFirst(); Query.NeedMore(); Query.GoNext())
    Joined.emplace_back(Query.GetDataset()->GetValue(0).AsText(),
                        Query.GetDataset()->GetValue(1).AsInteger());
  const std::vector<std::pair<std::string, int64_t>> Expected = {
      {"Ann", 10}, {"O'Brien", 20}, {"Müller 数量", 30}};
  EXPECT_EQ(Joined, Expected);
  Query.AfterImport();
}

TEST_P(SqlDataSetsLive, ARefusedRowInTheMiddleOfABatchIsReportedOnceAndTheOthersLand) {
  Check->ExecuteDirect("create table s21_t (id integer primary key, name varchar(40))");
  // Row 3 already exists, so the appended row with id 3 breaks the primary key.
  Check->ExecuteDirect("insert into s21_t (id, name) values (3, 'kept')");
  auto DataSet = Target("s21_t", imAppend);
  // With four rows to a batch, id 3 falls inside the first batch of ids 1 to 4 rather than at one
  // of its ends.
  DataSet->SetPostRecords(4);
  DataSet->BeforeImport();
  int64_t Handled = 0;
  for (int Id = 1; Id <= 10; ++Id)
    AppendRow(*DataSet,
              {{"id", V::FromInteger(Id)}, {"name", V::FromText("row " + std::to_string(Id))}},
              Handled, Id < 10);
  DataSet->AfterImport();
  // Exactly one row is refused, and its first value is the id 3.
  ASSERT_EQ(Link.RefusedRows.size(), 1u);
  const TRefusedRow& Refused = Link.RefusedRows[0];
  EXPECT_EQ(Refused.Kind, ukInserted);
  ASSERT_EQ(Refused.Values.size(), 2u);
  EXPECT_EQ(Refused.Values[0].AsInteger(), 3);
  EXPECT_FALSE(Refused.Message.empty());
  // 10 rows means the nine new rows plus the original row 3. The second count shows that the
  // original row 3 kept its name.
  EXPECT_EQ(Count("s21_t"), 10);
  EXPECT_EQ(Count("s21_t", " where name = 'kept'"), 1);
}

TEST_P(SqlDataSetsLive, UpdateAndAppendUpdateByATwoColumnKey) {
  Check->ExecuteDirect(
      "create table s21_k (k1 varchar(20) not null, k2 varchar(20) not null, qty integer, "
      "primary key (k1, k2))");
  // These two values are used in both key columns in swapped order, so (Quote, Wide) and (Wide,
  // Quote) are different rows.
  const V Quote = V::FromText("O'Brien");
  const V Wide = V::FromText("Müller 数量");
  Check->ExecuteDirect("insert into s21_k (k1, k2, qty) values (?, ?, 1)", {Quote, Wide});
  Check->ExecuteDirect("insert into s21_k (k1, k2, qty) values (?, ?, 2)",
                       {Quote, V::FromText("x")});
  Check->ExecuteDirect("insert into s21_k (k1, k2, qty) values (?, ?, 3)", {Wide, Quote});

  {
    auto DataSet = Target("s21_k", imUpdate, "k1;k2");
    DataSet->BeforeImport();
    // Locating fetches only the row whose whole key matches, so the cache holds exactly one row.
    ASSERT_TRUE(DataSet->LocateRecord("k1;k2", {Quote, Wide}));
    auto Cache = DataSet->GetDataset();
    EXPECT_EQ(Cache->RecordCount(), 1);
    Cache->Edit();
    Cache->SetValue("qty", V::FromInteger(10));
    Cache->Post();
    DataSet->ApplyUpdate();
    // "Müller" is only the start of the stored value, and a key matches only when the whole value
    // is equal.
    EXPECT_FALSE(DataSet->LocateRecord("k1;k2", {Quote, V::FromText("Müller")}));
    DataSet->AfterImport();
  }
  {
    auto DataSet = Target("s21_k", imAppendUpdate, "k1;k2");
    DataSet->BeforeImport();
    auto Cache = DataSet->GetDataset();
    ASSERT_TRUE(DataSet->LocateRecord("k1;k2", {Quote, V::FromText("x")}));
    Cache->Edit();
    Cache->SetValue("qty", V::FromInteger(20));
    Cache->Post();
    DataSet->ApplyUpdate();
    // This key does not exist yet, so the row appended next is inserted as a new row rather than
    // updated.
    ASSERT_FALSE(DataSet->LocateRecord("k1;k2", {V::FromText("Zoë'"), V::FromText("数")}));
    Cache->Append();
    Cache->SetValue("k1", V::FromText("Zoë'"));
    Cache->SetValue("k2", V::FromText("数"));
    Cache->SetValue("qty", V::FromInteger(30));
    Cache->Post();
    DataSet->ApplyUpdate();
    DataSet->AfterImport();
  }
  EXPECT_TRUE(Link.RefusedRows.empty());
  auto Rows = Check->Prepare("select k1, k2, qty from s21_k order by qty")->Open();
  std::vector<std::string> Got;
  for (; !Rows->Eof(); Rows->Next())
    Got.push_back(Rows->AsText(0) + "|" + Rows->AsText(1) + "|" + Rows->AsText(2));
  // Rows are ordered by qty: the untouched row keeps 3, the two updated rows now hold 10 and 20,
  // and the appended row holds 30.
  const std::vector<std::string> Expected = {"Müller 数量|O'Brien|3", "O'Brien|Müller 数量|10",
                                             "O'Brien|x|20", "Zoë'|数|30"};
  EXPECT_EQ(Got, Expected);
}

TEST_P(SqlDataSetsLive, DeletesByKeyAndEmptiesThenFills) {
  Check->ExecuteDirect(
      "create table s21_k (k1 varchar(20) not null, k2 varchar(20) not null, qty integer, "
      "primary key (k1, k2))");
  const V Quote = V::FromText("O'Brien");
  const V Wide = V::FromText("Müller 数量");
  Check->ExecuteDirect("insert into s21_k (k1, k2, qty) values (?, ?, 1)", {Quote, Wide});
  Check->ExecuteDirect("insert into s21_k (k1, k2, qty) values (?, ?, 2)", {Wide, Quote});
  {
    auto DataSet = Target("s21_k", imDelete, "k1;k2");
    DataSet->BeforeImport();
    // The first delete removes one row. The repeat finds nothing and returns 0, and the empty
    // cache shows that deleting fetches no rows.
    EXPECT_EQ(DataSet->DeleteRecord("k1;k2", {Quote, Wide}), 1);
    EXPECT_EQ(DataSet->DeleteRecord("k1;k2", {Quote, Wide}), 0);
    EXPECT_EQ(DataSet->GetDataset()->RecordCount(), 0);
    DataSet->AfterImport();
  }
  // The remaining row is (Wide, Quote).
  EXPECT_EQ(Count("s21_k"), 1);
  {
    auto DataSet = Target("s21_k", imCopy);
    DataSet->BeforeImport();
    // EmptyData takes effect on the server at once, as Check's count of 0 shows before any row is
    // written.
    DataSet->EmptyData();
    EXPECT_EQ(Count("s21_k"), 0);
    int64_t Handled = 0;
    // (Wide, Quote) was deleted by EmptyData, so inserting it again raises no key conflict.
    AppendRow(*DataSet, {{"k1", Wide}, {"k2", Quote}, {"qty", V::FromInteger(5)}}, Handled, true);
    AppendRow(*DataSet, {{"k1", Quote}, {"k2", Quote}, {"qty", V::FromInteger(6)}}, Handled, false);
    DataSet->AfterImport();
  }
  EXPECT_EQ(Count("s21_k"), 2);
  EXPECT_TRUE(Link.RefusedRows.empty());
}

TEST_P(SqlDataSetsLive, NewTableCreatesTheMixedCaseTableItThenWrites) {
  const bool CaseSensitive = GetParam().CaseSensitiveNames;
  // Two tables whose names differ only in case can coexist only where names are case sensitive; on
  // SQLite they would be the same table.
  if (CaseSensitive) {
    // Another table whose name differs only in case: never the one the job writes.
    Check->ExecuteDirect("create table " + Check->QuoteTableName("mixedcase_t") + " (x integer)");
    Check->ExecuteDirect("insert into " + Check->QuoteTableName("mixedcase_t") + " values (1)");
  }
  auto DataSet = Target("MixedCase_T", imAppend);
  DataSet->SetNewTable(true);
  // The native MySQL kind is given the server type names INT and VARCHAR directly. Every other
  // kind translates the ODBC type names into its own database type with ODBCToDBDataType.
  const bool Native = GetParam().Backend == bkMySQL;
  const std::string System =
      Native ? std::string(SystemMySQL) : dynamic_cast<TXFODBCDataSet&>(*DataSet).GetDatabaseType();
  auto Field = [&](const char* Name, const char* OdbcType, int32_t Size, bool Required) {
    auto Def = std::make_unique<TXFFieldDef>();
    Def->SetName(Name);
    Def->SetDataTypeName(
        Native ? std::string(OdbcType == std::string("SQL_INTEGER") ? "INT" : "VARCHAR")
               : ODBCToDBDataType(System, OdbcType, Size, 0));
    Def->SetSize(Size);
    Def->SetRequired(Required);
    DataSet->GetFieldDefs().AddFieldDef(std::move(Def));
  };
  Field("Id", "SQL_INTEGER", 0, true);
  Field("Name", "SQL_VARCHAR", 20, false);
  // The index on Id goes into the CREATE TABLE that BeforeImport issues, because the dataset is
  // marked as a new table.
  DataSet->GetIndexDefs()->AddIndexDef().SetFieldExpression("Id");
  DataSet->BeforeImport();
  int64_t Handled = 0;
  AppendRow(*DataSet, {{"Id", V::FromInteger(1)}, {"Name", V::FromText("ä")}}, Handled, true);
  AppendRow(*DataSet, {{"Id", V::FromInteger(2)}, {"Name", V::FromText("b")}}, Handled, false);
  // The mixed-case name must be found exactly as written, both by the existence check and in the
  // table list.
  EXPECT_TRUE(DataSet->TableIsExist());
  TStringList Names;
  DataSet->GetTableNames(Names);
  EXPECT_GE(Names.IndexOf("MixedCase_T"), 0);
  DataSet->AfterImport();
  EXPECT_TRUE(Link.RefusedRows.empty());
  EXPECT_EQ(Count("MixedCase_T"), 2);
  if (CaseSensitive) {
    // The lower-case table still holds its single row, so nothing was written to it.
    EXPECT_EQ(Count("mixedcase_t"), 1);
  }

  // A second run finds the table and creates nothing.
  auto Again = Target("MixedCase_T", imAppend);
  Again->SetNewTable(true);
  // The second run gets the same field definitions. The count staying at 2 shows the existing
  // table and its rows were kept.
  Again->SetFieldDefs(DataSet->GetFieldDefs());
  Again->BeforeImport();
  Again->AfterImport();
  EXPECT_EQ(Count("MixedCase_T"), 2);
}

TEST_P(SqlDataSetsLive, WithRepeatedRowsUpdatedEveryRowWithTheKeyIsFetched) {
  Check->ExecuteDirect("create table s21_t (id integer, name varchar(40))");
  for (const char* Name : {"a", "b"})
    Check->ExecuteDirect("insert into s21_t (id, name) values (7, ?)", {V::FromText(Name)});
  Check->ExecuteDirect("insert into s21_t (id, name) values (8, 'c')");
  auto DataSet = Target("s21_t", imUpdate, "id");
  // With UpdateRepeatedRec set, locating fetches every row with the key. The table has no primary
  // key, so id 7 appears twice, and id 8 stays out of the cache.
  Link.UpdateRepeatedRec = true;
  DataSet->BeforeImport();
  ASSERT_TRUE(DataSet->LocateRecord("id", {V::FromInteger(7)}));
  EXPECT_EQ(DataSet->GetDataset()->RecordCount(), 2);
  DataSet->AfterImport();
}

// CaseSensitiveNames is false only for SQLite, so the mixed-case test creates the lower-case table
// everywhere else.
INSTANTIATE_TEST_SUITE_P(Databases, SqlDataSetsLive,
                         testing::Values(TBackendInfo{"SQLiteOdbc", bkSqliteOdbc, false},
                                         TBackendInfo{"MySQL", bkMySQL, true},
                                         TBackendInfo{"MariaDBOdbc", bkMariaDbOdbc, true},
                                         TBackendInfo{"PostgreSQLOdbc", bkPostgreSqlOdbc, true},
                                         TBackendInfo{"PostgreSQLAdo", bkPostgreSqlAdo, true}),
                         [](const testing::TestParamInfo<TBackendInfo>& Info) {
                           // The backend's name becomes the test name suffix, so it must stay a
                           // plain identifier.
                           return std::string(Info.param.Name);
                         });

TEST(SqlDataSetsLiveList, TheOdbcDataSourcesAreListed) {
  if (Env("PELMORA_TEST_SERVERS_ENV").empty()) GTEST_SKIP() << kSkipMessage;
  TStringList Names;
  GetODBCDataSourceNames(Names);
  // Both data source names taken from the environment must appear in the system's list of ODBC
  // data sources.
  EXPECT_GE(Names.IndexOf(Env("PELMORA_TEST_SQLITE_DSN")), 0);
  EXPECT_GE(Names.IndexOf(Env("PELMORA_TEST_POSTGRESQL_DSN")), 0);
}

}  // namespace

// Weak, as in the other ODBC tests: whichever list the linker keeps names the same drivers,
// whose configuration caches live until the process ends.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  // Each entry is one "leak:" pattern naming a driver library, with entries separated by newlines.
  return "leak:libsqlite3odbc.so\nleak:psqlodbcw.so\nleak:libmaodbc.so\nleak:libtdsodbc.so\n";
}
