// Tables created for real: the structure of a table read from one database (SQLite, MariaDB,
// PostgreSQL) is translated, created on another and takes the rows of the first; tables with
// hostile names are created with exactly those names and written through the change resolver,
// touching no other table. Also the catalogue helpers of the server kinds and the table-name
// comparison. The server databases skip outside `make test`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/datasets/create_table_sql.h"
#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/index_defs.h"
#include "engine/datasets/table_catalogue.h"
#include "libutil/date_time.h"
#include "platform/ascii_text.h"
#include "datalayer/change_resolver.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/memory_table.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/record_set.h"
#include "datalayer/sqlite_connection.h"
#include "tests/support/odbc_drivers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

// The values double as indexes into kDatabases (0 SQLite, 1 MariaDB, 2 PostgreSQL), so the entries
// there must stay in this order.
enum TDatabase : uint8_t { dbSqlite, dbMariaDb, dbPostgreSql };

// What the tests need of one database: a name for the generated test names, the metadata system
// whose vocabulary its types are read and written in, and the statement that builds the shared
// source table.
struct TDatabaseInfo {
  const char* Name;
  std::string_view System;  // the metadata section of its vocabulary
  const char* SourceTable;  // the statement creating the source table
};

// Indexed by TDatabase; each entry builds h10_src in its own dialect with the same five columns,
// id as the primary key and amount with 18 digits and 2 decimals.
const TDatabaseInfo kDatabases[] = {
    {"SQLite", SystemSQLite,
     "create table h10_src (id integer not null primary key, name varchar(40), "
     "amount decimal text(18,2), born date, note text)"},
    {"MariaDB", SystemMySQL,
     "create table h10_src (id int not null primary key, name varchar(40), "
     "amount decimal(18,2), born date, note text)"},
    {"PostgreSQL", "PostgreSQL 7",
     "create table h10_src (id integer not null primary key, name varchar(40), "
     "amount numeric(18,2), born date, note text)"},
};

// Printed when a test that needs MariaDB or PostgreSQL skips because PELMORA_TEST_SERVERS_ENV is
// empty.
const char* const kSkipMessage =
    "the test database servers are not running (`make test` starts them; by hand: "
    "scripts/test-servers.sh start && eval \"$(scripts/test-servers.sh env)\")";

// A connection to one of the three; SQLite in a file of the test's own folder.
std::unique_ptr<TSqlConnection> Connect(TDatabase Db, const TTempDir& Dir) {
  TConnectionParams Params;
  std::unique_ptr<TSqlConnection> C;
  switch (Db) {
    case dbSqlite:
      Params.Set("Database", Dir.Path("h10.db"));
      C = std::make_unique<TSqliteConnection>();
      break;
    case dbMariaDb:
      // Server settings come from the environment the test-server script exports; the password is
      // the content of the file that a variable names, not the variable itself.
      Params.Set("Host", Env("PELMORA_TEST_MARIADB_HOST"));
      Params.Set("Port", Env("PELMORA_TEST_MARIADB_PORT"));
      Params.Set("User", Env("PELMORA_TEST_MARIADB_USER"));
      Params.Set("Database", Env("PELMORA_TEST_MARIADB_DATABASE"));
      Params.Set("Password", ReadFile(Env("PELMORA_TEST_MARIADB_PASSWORD_FILE")));
      C = std::make_unique<TMariaDbConnection>();
      break;
    case dbPostgreSql:
      KeepOdbcDriversLoaded();
      Params.Set("DSN", Env("PELMORA_TEST_POSTGRESQL_DSN"));
      Params.Set("Password", ReadFile(Env("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE")));
      C = std::make_unique<TOdbcConnection>();
      break;
  }
  // The caller gets the connection already connected, whichever kind it is; each kind takes its
  // own parameter names.
  C->Connect(Params);
  return C;
}

// One row of h10_src in column order; the id is a plain integer because it is never null.
struct TRow {
  int64_t Id;
  V Name, Amount, Born, Note;
};

// Values at the edges a copy must keep: 9999999999999999.99 fills all 18 digits (16 before the
// point, 2 after), -0.01 is one step below zero, the two dates lie far apart, the names hold an
// apostrophe and non-ASCII text, and one note is 3000 characters. Row 3 is null in every column
// but the key. Each call builds fresh values, so the inserts and the later expectations come from
// the same list.
std::vector<TRow> SourceRows() {
  return {
      {1, V::FromText("O'Brien"), V::FromDecimal(TDecimal::Parse("9999999999999999.99")),
       V::FromDateTime(EncodeDate(1850, 2, 28)), V::FromText("first")},
      {2, V::FromText("Müller 数量"), V::FromDecimal(TDecimal::Parse("-0.01")),
       V::FromDateTime(EncodeDate(2100, 12, 31)), V::FromText(std::string(3000, 'x'))},
      {3, V(), V(), V(), V()},
  };
}

// One direction of a copy: structure and rows are read from Source and written to Target.
struct TPair {
  TDatabase Source;
  TDatabase Target;
};

// Opens one or two connections and clears both tables around each test; when source and target are
// the same database only one connection exists.
class CreateTableLiveTest : public testing::TestWithParam<TPair> {
 protected:
  void SetUp() override {
    const TPair P = GetParam();
    // Only the SQLite-to-SQLite pair runs without the servers; a pair with MariaDB or PostgreSQL
    // on either side skips when PELMORA_TEST_SERVERS_ENV is empty, before any connection is tried.
    if ((P.Source != dbSqlite || P.Target != dbSqlite) && Env("PELMORA_TEST_SERVERS_ENV").empty())
      GTEST_SKIP() << kSkipMessage;
    Source = Connect(P.Source, Dir);
    // For SQLite to SQLite, Connect would open the same h10.db again; Target stays null and
    // TargetConnection falls back to Source, so both tables live in one file.
    Target = P.Target == P.Source ? nullptr : Connect(P.Target, Dir);
    // Tables left by an earlier run that stopped midway are dropped first, so the create
    // statements meet no existing table.
    Source->ExecuteDirect("drop table if exists h10_src");
    TargetConnection().ExecuteDirect("drop table if exists h10_dst");
  }
  void TearDown() override {
    // Source is null when SetUp skipped; since TargetConnection dereferences Source whenever
    // Target is null, the same check guards the second drop.
    if (Source) Source->ExecuteDirect("drop table if exists h10_src");
    if (Source) TargetConnection().ExecuteDirect("drop table if exists h10_dst");
  }
  // The connection that holds h10_dst: Target when a second database is open, otherwise Source.
  TSqlConnection& TargetConnection() { return Target ? *Target : *Source; }

  TTempDir Dir;
  std::unique_ptr<TSqlConnection> Source;
  std::unique_ptr<TSqlConnection> Target;
};

TEST_P(CreateTableLiveTest, StructureReadFromOneDatabaseCreatesATableOnAnother) {
  // The pair's enum values index kDatabases directly.
  const TDatabaseInfo& From = kDatabases[GetParam().Source];
  const TDatabaseInfo& To = kDatabases[GetParam().Target];
  Source->ExecuteDirect(From.SourceTable);
  auto Insert =
      Source->Prepare("insert into h10_src (id, name, amount, born, note) values (?, ?, ?, ?, ?)");
  for (const TRow& Row : SourceRows()) {
    Insert->SetParams({V::FromInteger(Row.Id), Row.Name, Row.Amount, Row.Born, Row.Note});
    Insert->Execute();
  }

  TXFFieldDefs Fields;
  TXFIndexDefs Indexes;
  // Reads the structure back from the catalogue in the source's vocabulary; field 2 is amount,
  // whose size and scale must be the 18 digits and 2 decimals of the statement.
  ASSERT_TRUE(ReadCatalogueStructure(*Source, "h10_src", From.System, Fields, Indexes));
  ASSERT_EQ(Fields.GetCount(), 5);
  EXPECT_EQ(Indexes.PrimaryKeyColumns(), std::vector<std::string>{"id"});
  EXPECT_EQ(Fields.GetObj(2)->GetSize(), 18);
  EXPECT_EQ(Fields.GetObj(2)->GetScale(), 2);

  // Rewrites the field type names in place from the source vocabulary to the target's; it must
  // come before the statement is built, which reads those names. For SQLite to SQLite both systems
  // are the same.
  TranslateDataTypes(Fields, From.System, To.System);
  // MariaDB is the MySQL kind with its own rules; the others take the metadata's templates.
  const std::string Sql =
      GetParam().Target == dbMariaDb
          ? ServerCreateTableSQL(TargetConnection(), skMySQL, "h10_dst", Fields, Indexes)
          : GetCreateTableSQL(TargetConnection(), To.System, "h10_dst", Fields, Indexes);
  // Every failure below also prints the generated statement.
  SCOPED_TRACE(Sql);
  // Throws EDatabaseError naming the table, the cause and the statement when the target refuses
  // it, as CreateTableFailureTest shows.
  ExecuteCreateTable(TargetConnection(), "h10_dst", Sql);

  // The new table has the columns, the key and the decimal digits of the source.
  TXFFieldDefs Created;
  TXFIndexDefs CreatedKey;
  ASSERT_TRUE(
      ReadCatalogueStructure(TargetConnection(), "h10_dst", To.System, Created, CreatedKey));
  ASSERT_EQ(Created.GetCount(), 5);
  // Compared by SameTextAscii rather than ==, so the check does not depend on the letter case in
  // which a catalogue reports names.
  for (int I = 0; I < 5; ++I)
    EXPECT_TRUE(SameTextAscii(Created.GetString(I), Fields.GetString(I))) << Created.GetString(I);
  // id must come back required and amount as ftBCD with 18 digits and 2 decimals, whatever the
  // target calls the type.
  EXPECT_TRUE(Created.GetObj(0)->GetRequired());
  EXPECT_EQ(Created.GetObj(2)->GetDataType(), ftBCD);
  EXPECT_EQ(Created.GetObj(2)->GetSize(), 18);
  EXPECT_EQ(Created.GetObj(2)->GetScale(), 2);
  ASSERT_EQ(CreatedKey.PrimaryKeyColumns().size(), 1u);
  EXPECT_TRUE(SameTextAscii(CreatedKey.PrimaryKeyColumns()[0], "id"));

  // It takes the rows.
  auto Copy = TargetConnection().Prepare(
      "insert into h10_dst (id, name, amount, born, note) values (?, ?, ?, ?, ?)");
  // Each source row is read in id order and bound value by value to the target insert; Execute
  // returns the rows inserted, so anything but 1 fails.
  for (auto Rows =
           Source->Prepare("select id, name, amount, born, note from h10_src order by id")->Open();
       !Rows->Eof(); Rows->Next()) {
    std::vector<V> Values;
    for (int I = 0; I < 5; ++I) Values.push_back(Rows->GetValue(I));
    Copy->SetParams(std::move(Values));
    EXPECT_EQ(Copy->Execute(), 1);
  }
  // The target rows are checked against a fresh copy of the source rows, position by position in
  // id order.
  const std::vector<TRow> Expected = SourceRows();
  std::size_t Count = 0;
  for (auto Rows = TargetConnection()
                       .Prepare("select id, name, amount, born, note from h10_dst order by id")
                       ->Open();
       !Rows->Eof(); Rows->Next(), ++Count) {
    // Stops before Expected[Count] would read past the three rows if the target held more.
    ASSERT_LT(Count, Expected.size());
    const TRow& Row = Expected[Count];
    SCOPED_TRACE(Row.Id);
    EXPECT_EQ(Rows->AsInteger(0), Row.Id);
    // Each row is null either in every non-key column (row 3) or in none, so Name stands for
    // column 1 and Amount for columns 2 to 4.
    for (int I = 1; I < 5; ++I)
      EXPECT_EQ(Rows->IsNull(I), (I == 1 ? Row.Name : Row.Amount).IsNull());
    // The null row has no values to compare.
    if (Row.Name.IsNull()) continue;
    EXPECT_EQ(Rows->AsText(1), Row.Name.AsText());
    // Decimals are compared as text, so 9999999999999999.99 must keep all 18 digits and -0.01 its
    // sign and two decimals.
    EXPECT_EQ(Rows->GetValue(2).AsDecimal().ToString(), Row.Amount.AsDecimal().ToString());
    EXPECT_EQ(Rows->AsDateTime(3), Row.Born.AsDateTime());
    EXPECT_EQ(Rows->AsText(4), Row.Note.AsText());
  }
  // Catches a target that lost rows, which the loop alone would not notice.
  EXPECT_EQ(Count, Expected.size());
}

// Six cross pairs plus SQLite onto itself; the names come out as, for example, SQLiteToPostgreSQL.
INSTANTIATE_TEST_SUITE_P(Pairs, CreateTableLiveTest,
                         testing::Values(TPair{dbSqlite, dbPostgreSql}, TPair{dbSqlite, dbMariaDb},
                                         TPair{dbMariaDb, dbSqlite}, TPair{dbMariaDb, dbPostgreSql},
                                         TPair{dbPostgreSql, dbMariaDb},
                                         TPair{dbPostgreSql, dbSqlite}, TPair{dbSqlite, dbSqlite}),
                         [](const testing::TestParamInfo<TPair>& Info) {
                           return std::string(kDatabases[Info.param.Source].Name) + "To" +
                                  kDatabases[Info.param.Target].Name;
                         });

// One table whose table and column names hold text that would break a statement built by pasting;
// Name labels the case.
struct THostileTable {
  const char* Name;
  std::string Table;
  std::vector<std::string> Columns;  // the first is the key
  bool MariaDbRefuses = false;       // MariaDB takes no name that ends in a blank
};

// The table name of a statement once dropped a table through ODBC; so did the column name
// without blanks.
std::vector<THostileTable> HostileTables(const std::string& Schema) {
  // Five cases: statement text in the table and column names, a reserved word and parameter
  // markers, every quote character, a blank column name, and a table qualified by Schema whose
  // column looks like a template token.
  return {
      {"statements in the names",
       "x (a INT); DROP TABLE y; CREATE TABLE z",
       {"a int) primary key, b int --", "a int); drop table x; --",
        "a/**/INT);DROP/**/TABLE/**/y;--"}},
      {"a reserved word and parameter markers", "select", {"select", ":", "?", ":name"}},
      {"quotes of each kind", "q\"u'o`te", {"\"", "'", "`", "a\"b'c`d", "[x]"}},
      {"a blank", "h16 blank", {"id", " "}, true},
      {"a table in a schema", Schema + ".h16_qualified", {"id", "%TABLE%"}},
  };
}

// Runs the hostile-name cases on one database per parameter through the single connection C.
class HostileNamesLiveTest : public testing::TestWithParam<TDatabase> {
 protected:
  void SetUp() override {
    if (GetParam() != dbSqlite && Env("PELMORA_TEST_SERVERS_ENV").empty())
      GTEST_SKIP() << kSkipMessage;
    C = Connect(GetParam(), Dir);
  }
  void TearDown() override {
    // Drops x and y, which the test body drops only at its end, in case an assertion stopped it
    // earlier.
    if (C)
      for (const char* Table : {"x", "y"})
        C->ExecuteDirect("drop table if exists " + C->QuoteIdentifier(Table));
  }
  // The names in the table list of the connection, sorted.
  std::vector<std::string> Tables() {
    // Sorted so that two lists taken at different times compare equal when they hold the same
    // names.
    std::vector<std::string> Names = C->GetTableNames();
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  // Row count of a table, its name quoted through QuoteTableName like every hostile name here.
  int64_t Count(const std::string& Table) {
    return C->Prepare("select count(*) from " + C->QuoteTableName(Table))
        ->Open()
        ->GetValue(0)
        .AsInteger();
  }

  TTempDir Dir;
  std::unique_ptr<TSqlConnection> C;
};

TEST_P(HostileNamesLiveTest, TablesHaveExactlyTheNamesGivenAndNothingElseIsTouched) {
  const TDatabase Db = GetParam();
  // The schema for the qualified case: SQLite's main database, the MariaDB database the
  // environment names, or PostgreSQL's public schema.
  const std::string Schema = Db == dbSqlite    ? "main"
                             : Db == dbMariaDb ? Env("PELMORA_TEST_MARIADB_DATABASE")
                                               : "public";
  const std::vector<THostileTable> Cases = HostileTables(Schema);
  // Hostile tables left from an earlier run are removed before the table list is sampled.
  for (const THostileTable& Case : Cases)
    C->ExecuteDirect("drop table if exists " + C->QuoteTableName(Case.Table));
  // The tables the names would drop, each with a row; the one they would create is absent.
  for (const char* Table : {"x", "y"}) {
    C->ExecuteDirect("drop table if exists " + C->QuoteIdentifier(Table));
    C->ExecuteDirect("create table " + C->QuoteIdentifier(Table) + " (a integer)");
    C->ExecuteDirect("insert into " + C->QuoteIdentifier(Table) + " (a) values (1)");
  }
  // z is the table the first table name would create if run as SQL; dropping it first means its
  // appearance would change the table list.
  C->ExecuteDirect("drop table if exists z");
  // Other test programs share the database and create tables meanwhile: only the tables these
  // names could reach count.
  std::set<std::string> Reachable = {"x", "y", "z"};
  // SplitTableName(...).back() is the table part, so Schema + ".h16_qualified" counts as
  // h16_qualified, the form a table list shows.
  for (const THostileTable& Case : Cases) Reachable.insert(C->SplitTableName(Case.Table).back());
  // Shadows the member Tables, which is why it calls this->Tables(); it keeps only the reachable
  // names, still sorted.
  const auto Tables = [&] {
    std::vector<std::string> Names;
    for (std::string& Name : this->Tables())
      if (Reachable.contains(Name)) Names.push_back(std::move(Name));
    return Names;
  };
  // Holds x and y; every later list must equal it, so any table created or dropped by a name shows
  // up.
  const std::vector<std::string> Before = Tables();

  for (const THostileTable& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TXFFieldDefs Fields;
    // The first column is a required INTEGER key; the rest become VARCHAR(20) through the %n
    // placeholder and size 20.
    for (std::size_t I = 0; I < Case.Columns.size(); ++I) {
      auto Def = std::make_unique<TXFFieldDef>();
      Def->SetName(Case.Columns[I]);
      Def->SetDataTypeName(I == 0 ? "INTEGER" : "VARCHAR(%n)");
      Def->SetSize(I == 0 ? 0 : 20);
      Def->SetRequired(I == 0);
      Fields.AddFieldDef(std::move(Def));
    }
    TXFIndexDefs Key;
    // Key columns are joined by ";" in the field expression; none of the first column names holds
    // one.
    Key.AddIndexDef().SetFieldExpression(Case.Columns[0]);
    // As in the copy test, MariaDB takes the MySQL kind's rules and the others the metadata
    // templates of their system.
    const std::string Sql =
        Db == dbMariaDb ? ServerCreateTableSQL(*C, skMySQL, Case.Table, Fields, Key)
                        : GetCreateTableSQL(*C, kDatabases[Db].System, Case.Table, Fields, Key);
    SCOPED_TRACE(Sql);
    // MariaDB refuses the column name made of a blank; the failure must leave the table list
    // unchanged.
    if (Db == dbMariaDb && Case.MariaDbRefuses) {
      EXPECT_THROW(ExecuteCreateTable(*C, Case.Table, Sql), EDatabaseError);
      EXPECT_EQ(Tables(), Before);
      continue;
    }
    ExecuteCreateTable(*C, Case.Table, Sql);
    const std::vector<std::string> Listed = C->GetTableNames();
    // The exact name given, not a quoted, trimmed or case-folded form, must appear in the table
    // list.
    EXPECT_NE(std::find(Listed.begin(), Listed.end(), C->SplitTableName(Case.Table).back()),
              Listed.end());

    // Exactly the columns given, and rows go in, change and go out by the key.
    std::unique_ptr<TMemoryTable> Rows =
        C->Prepare("select * from " + C->QuoteTableName(Case.Table))->OpenCached();
    // The result must have exactly the given columns, names compared byte for byte.
    ASSERT_EQ(Rows->FieldCount(), static_cast<int>(Case.Columns.size()));
    for (int I = 0; I < Rows->FieldCount(); ++I)
      EXPECT_EQ(Rows->FieldDefs()[I].Name, Case.Columns[static_cast<std::size_t>(I)]);
    // Two new rows, ids 1 and 2, whose text values hold an apostrophe, e.g. v'1 in column 1.
    for (int64_t Id : {1, 2}) {
      Rows->Append();
      Rows->SetValue(0, V::FromInteger(Id));
      for (int I = 1; I < Rows->FieldCount(); ++I)
        Rows->SetValue(I, V::FromText("v'" + std::to_string(I)));
      Rows->Post();
    }
    // Writes the cached changes to the table, finding rows by the first column; both appends
    // count, so Applied is 2.
    TChangeResolver Resolver(*C, Case.Table, {Case.Columns[0]});
    EXPECT_EQ(Resolver.Apply(*Rows).Applied, 2);
    // Second round: delete id 2 and change id 1's last column; the delete and the edit make
    // Applied 2 again.
    ASSERT_TRUE(Rows->Locate(std::vector<std::string>{Case.Columns[0]}, {V::FromInteger(2)}));
    Rows->Delete();
    ASSERT_TRUE(Rows->Locate(std::vector<std::string>{Case.Columns[0]}, {V::FromInteger(1)}));
    Rows->Edit();
    Rows->SetValue(Rows->FieldCount() - 1, V::FromText("changed"));
    Rows->Post();
    EXPECT_EQ(Resolver.Apply(*Rows).Applied, 2);
    // The table must hold only id 1 with the changed last column; the select needs no order clause
    // because a single row is expected.
    auto Stored = C->Prepare("select * from " + C->QuoteTableName(Case.Table))->Open();
    ASSERT_FALSE(Stored->Eof());
    EXPECT_EQ(Stored->GetValue(0).AsInteger(), 1);
    EXPECT_EQ(Stored->GetValue(Stored->FieldCount() - 1).AsText(), "changed");
    Stored->Next();
    EXPECT_TRUE(Stored->Eof());
    // Releases the open result before the table it reads is dropped.
    Stored.reset();

    C->ExecuteDirect("drop table " + C->QuoteTableName(Case.Table));
    // After the drop the reachable tables are again just x and y.
    EXPECT_EQ(Tables(), Before);
  }
  for (const char* Table : {"x", "y"}) {
    // Each of x and y still holds the one row inserted before the cases ran.
    EXPECT_EQ(Count(Table), 1) << Table;
    C->ExecuteDirect("drop table " + C->QuoteIdentifier(Table));
  }
}

// Test names are SQLite, MariaDB and PostgreSQLOdbc.
INSTANTIATE_TEST_SUITE_P(Databases, HostileNamesLiveTest,
                         testing::Values(dbSqlite, dbMariaDb, dbPostgreSql),
                         [](const testing::TestParamInfo<TDatabase>& Info) {
                           return std::string(kDatabases[Info.param].Name) +
                                  (Info.param == dbPostgreSql ? "Odbc" : "");
                         });

// Both failing statements go through ExecuteCreateTable on a fresh SQLite file.
TEST(CreateTableFailureTest, FailuresNameTheTableTheCauseAndTheStatement) {
  TTempDir Dir;
  TSqliteConnection C;
  C.Connect({{"Database", Dir.Path("f.db")}});
  const struct {
    const char* Name;
    std::string Sql;
    const char* Cause;
  } Cases[] = {
      {"empty statement of an unknown system", "", "no CREATE TABLE statement"},
      {"statement the database refuses", "create table t (a nonsense(", "SQLite: "},
  };
  // Each case must throw EDatabaseError; reaching ADD_FAILURE means nothing was raised.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    try {
      ExecuteCreateTable(C, "t", Case.Sql);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
      const std::string Message = E.what();
      // rfind from position 0 is a prefix test: the message must start with the table name.
      EXPECT_EQ(Message.rfind("Create table:t failed. Error info:", 0), 0u) << Message;
      // The cause: a fixed text for the empty statement, the SQLite error text for the refused
      // one.
      EXPECT_NE(Message.find(Case.Cause), std::string::npos) << Message;
      // The statement itself follows ". Create table SQL: " in the message.
      EXPECT_NE(Message.find(". Create table SQL: " + Case.Sql), std::string::npos) << Message;
    }
  }
}

// The MySQL kind's catalogue on MariaDB: DESCRIBE of a quoted name, so a name with an
// apostrophe works, and existence by the table part of a qualified name.
TEST(ServerCatalogueLiveTest, MySQLKindOnMariaDb) {
  // Needs the MariaDB server, so it skips without the test-server environment.
  if (Env("PELMORA_TEST_SERVERS_ENV").empty()) GTEST_SKIP() << kSkipMessage;
  TTempDir Dir;
  auto C = Connect(dbMariaDb, Dir);
  const std::string Database = Env("PELMORA_TEST_MARIADB_DATABASE");
  // The apostrophe sits inside backquotes, so the name reaches MariaDB as one identifier.
  C->ExecuteDirect("drop table if exists `h10_o'brien`");
  C->ExecuteDirect(
      "create table `h10_o'brien` (id int not null, line smallint not null, price "
      "decimal(10,2), primary key (id, line))");
  TXFFieldDefs Fields;
  TXFIndexDefs Indexes;
  // Reads the structure through the MySQL kind; price's type name comes back as decimal(10,2) and
  // the key holds both columns in declared order.
  ASSERT_TRUE(ReadServerStructure(*C, skMySQL, "h10_o'brien", "", Fields, Indexes));
  ASSERT_EQ(Fields.GetCount(), 3);
  EXPECT_EQ(Fields.GetObj(2)->GetName(), "price");
  EXPECT_EQ(Fields.GetObj(2)->GetDataTypeName(), "decimal(10,2)");
  EXPECT_EQ(Indexes.PrimaryKeyColumns(), (std::vector<std::string>{"id", "line"}));
  // As DESCRIBE reads it, the statement gives the same types back.
  EXPECT_EQ(ServerCreateTableSQL(*C, skMySQL, "x", Fields, Indexes),
            "create table if not exists `x` (\r\n `id` INT(11), \r\n `line` SMALLINT(6), \r\n"
            " `price` DECIMAL(10,2), \r\n  primary key (`id`,`line`)\r\n)");

  // Existence ignores letter case: the upper-case name also finds the table.
  for (const char* Name : {"h10_o'brien", "H10_O'BRIEN"})
    EXPECT_TRUE(ServerTableIsExist(*C, skMySQL, Name)) << Name;
  // A name qualified by the database is found by its table part.
  EXPECT_TRUE(ServerTableIsExist(*C, skMySQL, Database + ".h10_o'brien"));
  // Here the table part is nothing, which does not exist; the existing h10_o'brien standing as the
  // first part does not make it true.
  EXPECT_FALSE(ServerTableIsExist(*C, skMySQL, "h10_o'brien.nothing"));
  const std::vector<std::string> Names = ServerTableNames(*C, skMySQL, "");
  EXPECT_NE(std::find(Names.begin(), Names.end(), "h10_o'brien"), Names.end());
  C->ExecuteDirect("drop table `h10_o'brien`");
  // Existence must reflect the drop.
  EXPECT_FALSE(ServerTableIsExist(*C, skMySQL, "h10_o'brien"));
}

// One catalogue query built by a helper, with the parameters it must carry.
struct TQueryCase {
  const char* Name;
  TCatalogueQuery Got;
  std::vector<std::string> Params;
};

// Names travel as parameters, upper-cased, split into owner and table where the kind asks.
TEST(ServerCatalogueTest, NamesAreParametersOfTheCatalogueQueries) {
  // Owner and table are taken from the name when it has a point, from the user otherwise, and
  // upper-cased: scott.o'brien gives SCOTT and O'BRIEN, Orders with user scott gives SCOTT and
  // ORDERS.
  const TQueryCase Cases[] = {
      {"Oracle columns, owner from the name",
       ColumnsQuery(skOracle, "scott.o'brien", "u"),
       {"SCOTT", "O'BRIEN"}},
      {"Oracle key, owner from the user",
       KeyQuery(skOracle, "Orders", "scott"),
       {"SCOTT", "ORDERS"}},
      {"DB2 columns, third part ignored", ColumnsQuery(skDB2, "a.b.c", "u"), {"A", "B"}},
      {"DB2 key", KeyQuery(skDB2, "t", "db2inst1"), {"DB2INST1", "T"}},
      {"SQL Server takes the part after the first point",
       ColumnsQuery(skMSSQL, "dbo.Order's", ""),
       {"ORDER'S"}},
      {"SQL Server key", KeyQuery(skMSSQL, "Pics", ""), {"PICS"}},
      {"Oracle existence by the table part", TableExistsQuery(skOracle, "scott.emp"), {"EMP"}},
      {"DB2 existence", TableExistsQuery(skDB2, "t'1"), {"T'1"}},
      {"SQL Server existence", TableExistsQuery(skMSSQL, "dbo.pics"), {"PICS"}},
      {"Oracle table list of the user", TableNamesQuery(skOracle, "scott"), {"SCOTT"}},
      {"DB2 table list", TableNamesQuery(skDB2, "x"), {}},
      {"MySQL DESCRIBE takes no parameter", ColumnsQuery(skMySQL, "a`b", ""), {}},
  };
  for (const TQueryCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Case.Got.Params, Case.Params);
    // One placeholder per name, and no name in the text.
    EXPECT_EQ(std::count(Case.Got.Sql.begin(), Case.Got.Sql.end(), '?'),
              static_cast<std::ptrdiff_t>(Case.Params.size()));
    // Only names holding an apostrophe are searched for in the text; such a name found there would
    // have been pasted rather than bound.
    for (const std::string& Param : Case.Params)
      if (Param.find('\'') != std::string::npos) {
        EXPECT_EQ(Case.Got.Sql.find(Param), std::string::npos);
      }
  }
  // DESCRIBE takes no parameter, so the name is quoted instead: each part goes in backquotes and a
  // backquote inside doubles, a`b becoming `a``b`.
  EXPECT_EQ(ColumnsQuery(skMySQL, "db.a`b", "").Sql, "DESCRIBE `db`.`a``b`");
  // Without a point the user gives the owner, and both come back upper-case.
  EXPECT_EQ(SplitOwnerTable("Orders", "scott"), (TOwnerTable{"SCOTT", "ORDERS"}));
}

// One table list, a name to look for in it, and whether it should be found.
struct TListCase {
  const char* Name;
  std::vector<std::string> Listed;
  const char* TableName;
  bool Expected;
};

// The name is found by its whole text or by its last part, ignoring letter case and a leading
// folder, but an owner alone never matches.
TEST(ServerCatalogueTest, TableListHoldsTheTableOfAQualifiedName) {
  const TListCase Cases[] = {
      {"same name, other case", {"Orders"}, "ORDERS", true},
      {"folder left out", {"orders"}, "/data/orders", true},
      {"owner.table matches the table", {"orders"}, "dbo.orders", true},
      {"owner.table matches the listed qualified name", {"dbo.orders"}, "dbo.orders", true},
      {"the owner alone is no match", {"dbo"}, "dbo.orders", false},
      {"another table", {"order_lines"}, "orders", false},
      {"empty list", {}, "orders", false},
  };
  for (const TListCase& Case : Cases)
    EXPECT_EQ(TableListHolds(Case.Listed, Case.TableName), Case.Expected) << Case.Name;
}

}  // namespace

// Weak, as in the other ODBC tests: whichever list the linker keeps names the same drivers.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this text: one leak: pattern per line, here the three ODBC driver
  // libraries.
  return "leak:libsqlite3odbc.so\nleak:psqlodbcw.so\nleak:libmaodbc.so\n";
}
