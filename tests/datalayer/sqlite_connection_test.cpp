// The SQL connection through the SQLite driver, against real database files: parameters,
// values of every kind, cursors, transactions, the catalogue and error messages.
#include "datalayer/sqlite_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "datalayer/connection_routing.h"
#include "datalayer/memory_table.h"
#include "datalayer/odbc_connection.h"
#include "libutil/date_time.h"
#include "tests/support/odbc_drivers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

// One expected parse: Text is Sql with each parameter turned into ?, Names holds one entry per
// distinct parameter in order of first use (empty for a bare ?), and Placeholders gives, for each
// ? of Text in turn, its index into Names.
struct TParseCase {
  const char* Name;
  const char* Sql;
  const char* Text;
  std::vector<std::string> Names;
  std::vector<int> Placeholders;
};

TEST(ParseSqlParams, FindsParametersOutsideQuotesAndComments) {
  const std::vector<TParseCase> Cases = {
      {"named, repeated ignoring case",
       "select :A, :b, :a",
       "select ?, ?, ?",
       {"A", "b"},
       {0, 1, 0}},
      {"colon inside a literal", "select ':x', :x", "select ':x', ?", {"x"}, {0}},
      {"doubled quote in a literal",
       "select 'it''s :y' || :z",
       "select 'it''s :y' || ?",
       {"z"},
       {0}},
      {"cast is no parameter", "select a::int, :p", "select a::int, ?", {"p"}, {0}},
      {"positional", "select ?, :n, ?", "select ?, ?, ?", {"", "n", ""}, {0, 1, 2}},
      {"quoted identifiers and comments",
       "select \"a:b\", `c:d` -- :e\n, /* :f */ :g",
       "select \"a:b\", `c:d` -- :e\n, /* :f */ ?",
       {"g"},
       {0}},
      {"colon before a blank", "select 1 : 2", "select 1 : 2", {}, {}},
  };
  // SCOPED_TRACE puts the case name into any failure message, so a failing case can be found in
  // the list.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TParsedSql P = ParseSqlParams(C.Sql);
    EXPECT_EQ(P.Text, C.Text);
    EXPECT_EQ(P.Names, C.Names);
    EXPECT_EQ(P.Placeholders, C.Placeholders);
  }
}

TEST(ParseSqlParams, RefusesUnclosedQuotesAndComments) {
  const std::vector<std::pair<const char*, const char*>> Cases = {
      {"select 'abc", "Unclosed text literal at position 8 of the statement"},
      {"select \"abc", "Unclosed quoted identifier at position 8 of the statement"},
      {"select 1 /* x", "Unclosed comment at position 10 of the statement"},
  };
  for (const auto& [Sql, Message] : Cases) {
    SCOPED_TRACE(Sql);
    // A statement that parses records a failure; an exception of another type would leave the loop
    // and fail the whole test.
    try {
      ParseSqlParams(Sql);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(std::string(E.what()), Message);
    }
  }
}

// Each test gets its own temporary folder and a connection to test.db in it, opened in SetUp. C is
// declared after Dir, so it is destroyed first.
class TSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override { C.Connect({{"Database", Dir.Path("test.db")}}); }
  // Reads the first column of the first row of a count query; the table must exist.
  int64_t Count(const std::string& Table) {
    auto Rows = C.Prepare("select count(*) from " + Table)->Open();
    return Rows->AsInteger(0);
  }
  TTempDir Dir;
  TSqliteConnection C;
};

// Declared is pasted into the create statement as the column type; Type, Size, Precision and Scale
// are what the result column's field definition must report, zero unless a case sets them.
struct TTypeCase {
  const char* Name;
  const char* Declared;
  TFieldValue Value;
  TFieldType Type;
  int32_t Size = 0, Precision = 0, Scale = 0;
};

// Both the streaming cursor and the cached table must give back the stored value unchanged. The
// cases show how declared types map: INTEGER and BIGINT both give ftLargeint, "DECIMAL TEXT(18,2)"
// gives ftBCD with precision 18 and scale 2, VARCHAR(40) gives size 40, and a column with no type
// gives ftUnknown.
TEST_F(TSqliteTest, ValuesRoundTripThroughATable) {
  const std::vector<TTypeCase> Cases = {
      {"largeint max", "BIGINT", V::FromInteger(INT64_MAX), ftLargeint},
      {"largeint min", "INTEGER", V::FromInteger(INT64_MIN), ftLargeint},
      {"small integer", "SMALLINT", V::FromInteger(-32768), ftSmallint},
      {"decimal of 18 digits", "DECIMAL TEXT(18,2)",
       V::FromDecimal(TDecimal::Parse("-1234567890123456.78")), ftBCD, 0, 18, 2},
      {"decimal keeps its scale", "DECIMAL TEXT(18,4)", V::FromDecimal(TDecimal::Parse("0.1000")),
       ftBCD, 0, 18, 4},
      {"date-time before 1900", "DATETIME",
       V::FromDateTime(EncodeDateTime(1850, 3, 1, 13, 45, 10, 123)), ftDateTime},
      {"time stamp after 2038", "TIMESTAMP",
       V::FromDateTime(EncodeDateTime(2100, 12, 31, 23, 59, 59, 999)), ftTimeStamp},
      {"first day of year 1", "DATE", V::FromDateTime(EncodeDate(1, 1, 1)), ftDate},
      {"multi-byte text", "VARCHAR(40)", V::FromText("Grüße, 日本語 😀"), ftString, 40},
      {"empty text is not null", "TEXT", V::FromText(""), ftMemo},
      {"null", "TEXT", V::Null(), ftMemo},
      {"fixed char", "CHAR(3)", V::FromText("abc"), ftFixedChar, 3},
      {"blob with zero bytes", "BLOB", V::FromBlob(std::string("\0a\0\xff\0", 5)), ftBlob},
      {"empty blob is not null", "BLOB", V::FromBlob(""), ftBlob},
      {"Boolean", "BOOLEAN", V::FromBoolean(true), ftBoolean},
      {"real", "DOUBLE", V::FromReal(0.1), ftFloat},
      {"untyped column keeps the stored kind", "", V::FromText("12"), ftUnknown},
  };
  int N = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A fresh table per case (T1, T2, ...) keeps each declared type apart from the others.
    const std::string Table = "T" + std::to_string(++N);
    C.ExecuteDirect("create table " + Table + " (ID integer, V " + Case.Declared + ")");
    // The named parameters :id and :v are filled by position from the list.
    C.ExecuteDirect("insert into " + Table + " values (:id, :v)", {V::FromInteger(N), Case.Value});

    auto Rows = C.Prepare("select V from " + Table + " where ID = ?");
    Rows->SetParam(0, V::FromInteger(N));
    auto Set = Rows->Open();
    ASSERT_FALSE(Set->Eof());
    EXPECT_EQ(Set->GetValue(0), Case.Value) << Set->GetValue(0).AsText();
    const TFieldDef& Def = Set->FieldDefs()[0];
    EXPECT_EQ(Def.DataType, Case.Type) << FieldTypeName(Def.DataType);
    EXPECT_EQ(Def.Size, Case.Size);
    EXPECT_EQ(Def.Precision, Case.Precision);
    EXPECT_EQ(Def.Scale, Case.Scale);

    // The same prepared statement is opened a second time, now into memory, and must yield the
    // same single row.
    auto Cached = Rows->OpenCached();
    ASSERT_EQ(Cached->RecordCount(), 1);
    EXPECT_EQ(Cached->GetValue(0), Case.Value);
  }
}

// Row 1 holds a date in a form the column does not accept and row 3 holds text where a decimal
// belongs; rows 2 and 4, whose NULLs are valid, must still be read.
TEST_F(TSqliteTest, StoredTextThatIsNoValueOfTheColumnIsARowErrorAndReadingGoesOn) {
  C.ExecuteDirect("create table T (K INTEGER, D DATETIME, N DECIMAL TEXT(10,2))");
  C.ExecuteDirect(
      "insert into T values (1, '31.12.2020', 1), (2, '2020-12-31', 2), (3, '2020-12-31', 'x1'),"
      " (4, NULL, NULL)");
  const char* Sql = "select K, D, N from T order by K";

  // With no handler the bad row is an error, never skipped unseen.
  try {
    // Open fails at once because the very first row is already bad.
    C.Prepare(Sql)->Open();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(std::string(E.what()),
              "SQLite: Column 'D': '31.12.2020' is not a valid date and time");
  }

  std::vector<TRowError> Errors;
  auto S = C.Prepare(Sql);
  // With a handler, each bad row is passed to it and left out, and reading goes on. RecordNumber
  // counts every row of the result, skipped ones too, so the bad rows are records 1 and 3.
  S->SetRowErrorHandler([&](const TRowError& E) { Errors.push_back(E); });
  std::vector<int64_t> Keys;
  for (auto Set = S->Open(); !Set->Eof(); Set->Next()) Keys.push_back(Set->AsInteger(0));
  EXPECT_EQ(Keys, (std::vector<int64_t>{2, 4}));
  ASSERT_EQ(Errors.size(), 2u);
  EXPECT_EQ(Errors[0].RecordNumber, 1);
  EXPECT_EQ(Errors[0].Message, "SQLite: Column 'D': '31.12.2020' is not a valid date and time");
  EXPECT_EQ(Errors[1].RecordNumber, 3);
  EXPECT_EQ(Errors[1].Message, "SQLite: Column 'N': 'x1' is not a valid decimal number");

  Errors.clear();
  // The handler stays on the statement, so the cached open reports the same two rows again.
  auto Cached = S->OpenCached();
  EXPECT_EQ(Cached->RecordCount(), 2);
  EXPECT_EQ(Errors.size(), 2u);
}

// ':x' and 'a''b:c' are literals, and :X is the same parameter as :x because names ignore case.
// That leaves two parameters: index 0 named "x" and index 1 the bare ?.
TEST_F(TSqliteTest, NamedAndPositionalParameters) {
  auto S = C.Prepare("select ':x' as L, :x as A, ? as B, :X as C, 'a''b:c' as D");
  ASSERT_EQ(S->ParamCount(), 2);
  EXPECT_EQ(S->ParamName(0), "x");
  EXPECT_EQ(S->ParamName(1), "");
  S->SetParam("X", V::FromInteger(5));
  S->SetParam(1, V::FromText("t"));
  auto Rows = S->Open();
  EXPECT_EQ(Rows->GetValue("L"), V::FromText(":x"));
  EXPECT_EQ(Rows->GetValue("A"), V::FromInteger(5));
  EXPECT_EQ(Rows->GetValue("B"), V::FromText("t"));
  EXPECT_EQ(Rows->GetValue("C"), V::FromInteger(5));
  EXPECT_EQ(Rows->GetValue("D"), V::FromText("a'b:c"));

  // Each of these must fail: an unknown name, index 2 when only 0 and 1 exist, and one value given
  // for two parameters.
  EXPECT_THROW(S->SetParam("nope", V::FromInteger(1)), EDatabaseError);
  EXPECT_THROW(S->SetParam(2, V::FromInteger(1)), EDatabaseError);
  EXPECT_THROW(S->SetParams({V::FromInteger(1)}), EDatabaseError);
}

// Execute answers the number of rows changed. Here the table definition and the select both count
// 0, and the update of N = 'a' counts 2, for IDs 1 and 2.
TEST_F(TSqliteTest, ExecuteAnswersTheRowsAffected) {
  EXPECT_EQ(C.ExecuteDirect("create table T (ID integer primary key, N text)"), 0);
  auto Insert = C.Prepare("insert into T values (?, ?)");
  for (int I = 1; I <= 3; ++I) {
    Insert->SetParams({V::FromInteger(I), V::FromText(I < 3 ? "a" : "b")});
    EXPECT_EQ(Insert->Execute(), 1);
  }
  EXPECT_EQ(C.ExecuteDirect("update T set N = 'c' where N = :n", {V::FromText("a")}), 2);
  EXPECT_EQ(C.ExecuteDirect("update T set N = 'c' where ID = 99"), 0);
  EXPECT_EQ(C.ExecuteDirect("delete from T where ID = 3"), 1);
  EXPECT_EQ(C.ExecuteDirect("select * from T"), 0);
}

// A plain Open gives a cursor that moves only forward. Before it first moves it is at Bof, and its
// RecordCount is -1 because the count is not known.
TEST_F(TSqliteTest, ForwardOnlyCursorStreamsAndEndsWithItsStatement) {
  C.ExecuteDirect("create table T (ID integer)");
  C.ExecuteDirect("insert into T values (1), (2), (3)");
  auto S = C.Prepare("select ID from T order by ID");
  auto Rows = S->Open();
  EXPECT_TRUE(Rows->ForwardOnly());
  EXPECT_TRUE(Rows->Bof());
  EXPECT_EQ(Rows->RecordCount(), -1);
  std::vector<int64_t> Seen;
  for (; !Rows->Eof(); Rows->Next()) Seen.push_back(Rows->AsInteger(0));
  EXPECT_EQ(Seen, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_THROW(Rows->Prior(), EDatabaseError);
  EXPECT_THROW(Rows->Append(), EDatabaseError);

  // Opening the statement again runs it anew. This ends the first cursor, even though Locate has
  // moved it to ID 2, and leaves the new cursor on the first row.
  auto First = S->Open();
  EXPECT_TRUE(First->Locate("ID", {V::FromInteger(2)}));
  auto Second = S->Open();  // runs the statement again
  EXPECT_THROW(First->Next(), EDatabaseError);
  EXPECT_EQ(Second->AsInteger(0), 1);
}

// OpenCached loads every row into an in-memory table that records changes from the start.
TEST_F(TSqliteTest, CachedQueryIsAnInMemoryTableThatLogsChanges) {
  C.ExecuteDirect("create table T (ID integer, N varchar(5))");
  C.ExecuteDirect("insert into T values (1, 'a'), (2, 'b')");
  auto Table = C.Prepare("select * from T order by ID")->OpenCached();
  EXPECT_EQ(Table->RecordCount(), 2);
  EXPECT_TRUE(Table->LogChanges());
  EXPECT_EQ(Table->ChangeCount(), 0);
  ASSERT_TRUE(Table->Locate("N", {V::FromText("b")}));
  // Ordered by ID, Last is row 2, the row Locate already found.
  Table->Last();
  Table->Edit();
  Table->SetValue("N", V::FromText("z"));
  Table->Post();
  // The logged change keeps the row as it was before the edit, so column 1, N, still reads "b".
  ASSERT_EQ(Table->ChangeCount(), 1);
  EXPECT_EQ(Table->Change(0).Original[1], V::FromText("b"));
}

// The table name holds a blank and must be quoted in SQL, but the catalogue calls take it as it
// is.
TEST_F(TSqliteTest, CatalogueListsTablesColumnsKeysAndIndexes) {
  C.ExecuteDirect(
      "create table \"Order Lines\" (ORDER_ID integer not null, LINE smallint not null, "
      "NAME varchar(30), PRICE decimal text(12,2), primary key (ORDER_ID, LINE))");
  C.ExecuteDirect("create unique index IX_NAME on \"Order Lines\" (NAME)");
  C.ExecuteDirect("create index IX_PRICE_NAME on \"Order Lines\" (PRICE, NAME)");
  C.ExecuteDirect("create table A (X)");

  // A is listed before "Order Lines" although it was created after it.
  EXPECT_EQ(C.GetTableNames(), (std::vector<std::string>{"A", "Order Lines"}));

  TFieldDefs Expected;
  // The fourth argument marks the not-null key columns.
  Expected.Add("ORDER_ID", ftLargeint, 0, true);
  Expected.Add("LINE", ftSmallint, 0, true);
  Expected.Add("NAME", ftString, 30);
  TFieldDef& Price = Expected.Add("PRICE", ftBCD);
  Price.Precision = 12;
  Price.Scale = 2;
  EXPECT_EQ(C.GetColumns("Order Lines"), Expected);

  EXPECT_EQ(C.GetPrimaryKey("Order Lines"), (std::vector<std::string>{"ORDER_ID", "LINE"}));
  EXPECT_TRUE(C.GetPrimaryKey("A").empty());

  // Vectors compare in order, so this order is part of the check. The index SQLite makes for the
  // two-column primary key is listed too; it is unique and the only one with the last flag set.
  const std::vector<TSqlIndexInfo> Indexes = {
      {"IX_NAME", {"NAME"}, true, false},
      {"IX_PRICE_NAME", {"PRICE", "NAME"}, false, false},
      {"sqlite_autoindex_Order Lines_1", {"ORDER_ID", "LINE"}, true, true},
  };
  EXPECT_EQ(C.GetIndexes("Order Lines"), Indexes);

  try {
    C.GetColumns("Missing");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(std::string(E.what()), "SQLite: table 'Missing' not found");
  }
}

// Only one transaction at a time: a second StartTransaction fails, and Commit or Rollback without
// an open transaction fails.
TEST_F(TSqliteTest, TransactionsCommitAndRollBack) {
  C.ExecuteDirect("create table T (ID integer)");
  C.StartTransaction();
  EXPECT_TRUE(C.InTransaction());
  EXPECT_THROW(C.StartTransaction(), EDatabaseError);
  C.ExecuteDirect("insert into T values (1)");
  C.Rollback();
  EXPECT_FALSE(C.InTransaction());
  EXPECT_EQ(Count("T"), 0);

  C.StartTransaction();
  C.ExecuteDirect("insert into T values (2)");
  C.Commit();
  // A second connection to the same file sees the committed row.
  TSqliteConnection Other;
  Other.Connect({{"Database", Dir.Path("test.db")}});
  EXPECT_EQ(Other.Prepare("select ID from T")->Open()->AsInteger(0), 2);

  EXPECT_THROW(C.Commit(), EDatabaseError);
  EXPECT_THROW(C.Rollback(), EDatabaseError);
}

// Each failure comes back as an ESqlError of kind sekStatement, with the database's own message
// after "SQLite: ". The last case shows that two statements in one string are refused.
TEST_F(TSqliteTest, ErrorsCarryTheDatabaseMessage) {
  C.ExecuteDirect("create table T (ID integer primary key)");
  C.ExecuteDirect("insert into T values (1)");
  struct TCase {
    const char* Sql;
    const char* Message;
    TSqlErrorKind Kind;
  };
  const std::vector<TCase> Cases = {
      {"selec 1", "SQLite: near \"selec\": syntax error", sekStatement},
      {"select * from Missing", "SQLite: no such table: Missing", sekStatement},
      {"insert into T values (1)", "SQLite: UNIQUE constraint failed: T.ID", sekStatement},
      {"select 1; select 2", "SQLite: only one statement can be prepared at a time", sekStatement},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    try {
      C.ExecuteDirect(Case.Sql);
      ADD_FAILURE() << "no error";
    } catch (const ESqlError& E) {
      EXPECT_EQ(std::string(E.what()), Case.Message);
      EXPECT_EQ(E.Kind(), Case.Kind);
    }
  }
}

// The password is s3cret, and the first case's missing folder has the same name. The message must
// therefore contain neither the password nor that path, while its expected part is only searched
// for inside it.
TEST_F(TSqliteTest, ConnectFailuresAreClearAndHideThePassword) {
  {
    // The inner block closes the stream, so the file is complete before any connection tries it.
    std::ofstream Foreign(Dir.Path("foreign.db"));
    Foreign << "this is no database file, only some text to fill a page or so";
  }
  struct TCase {
    const char* Name;
    std::string File;
    const char* Expected;
  };
  const std::vector<TCase> Cases = {
      {"folder missing", Dir.Path("s3cret/x.db"), "unable to open database file"},
      {"foreign file", Dir.Path("foreign.db"), "file is not a database"},
      {"read-only and missing", Dir.Path("none.db"), "unable to open database file"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSqliteConnection Bad;
    TConnectionParams P{{"Database", Case.File}, {"Password", "s3cret"}};
    // ReadOnly keeps the connection from creating the missing file, so the open fails.
    if (std::string(Case.Name) == "read-only and missing") P.Set("ReadOnly", "True");
    try {
      Bad.Connect(P);
      ADD_FAILURE() << "no error";
    } catch (const ESqlError& E) {
      const std::string Message = E.what();
      EXPECT_NE(Message.find(Case.Expected), std::string::npos) << Message;
      EXPECT_EQ(Message.find("s3cret"), std::string::npos) << Message;
      EXPECT_EQ(E.Kind(), sekConnection);
    }
    // A failed Connect leaves the connection disconnected.
    EXPECT_FALSE(Bad.Connected());
  }
}

// Statements and cursors from a closed or destroyed connection raise ESqlError when used, and a
// new Connect on the same object does not bring them back.
TEST_F(TSqliteTest, StatementsOutlivingTheirConnectionRaiseInsteadOfCrashing) {
  C.ExecuteDirect("create table T (ID integer)");
  auto S = C.Prepare("insert into T values (1)");
  auto Rows = C.Prepare("select 1 union all select 2")->Open();
  C.Disconnect();
  EXPECT_THROW(S->Execute(), ESqlError);
  EXPECT_THROW(Rows->Next(), ESqlError);
  C.Connect({{"Database", Dir.Path("test.db")}});
  EXPECT_THROW(S->Execute(), ESqlError);  // belongs to the earlier connection
  {
    auto Gone = std::make_unique<TSqliteConnection>();
    Gone->Connect({{"Database", Dir.Path("test.db")}});
    // S now holds a statement of Gone, which is destroyed at the closing brace.
    S = Gone->Prepare("select 1");
  }
  EXPECT_THROW(S->Open(), ESqlError);
}

// Reading keeps a statement of C open through the Disconnect. With a BusyTimeout of 0, Other fails
// at once if the file is still locked. The sum 1 + 2 + 4 = 7 shows that row 3 was rolled back.
TEST_F(TSqliteTest, DisconnectInATransactionRollsBackAndFreesTheFileAtOnce) {
  C.ExecuteDirect("create table T (ID integer)");
  C.ExecuteDirect("insert into T values (1), (2)");
  auto Reading = C.Prepare("select ID from T")->Open();  // keeps a statement alive
  C.StartTransaction();
  C.ExecuteDirect("insert into T values (3)");
  C.Disconnect();
  TSqliteConnection Other;
  Other.Connect({{"Database", Dir.Path("test.db")}, {"BusyTimeout", "0"}});
  EXPECT_EQ(Other.ExecuteDirect("insert into T values (4)"), 1);
  EXPECT_EQ(Other.Prepare("select sum(ID) from T")->Open()->AsInteger(0), 7);
}

// A data source of the SQLite ODBC driver is served natively: the same file, what one writes
// the other reads, and a batch runs on one prepared statement.
TEST(TSqliteDataSourceTest, ADataSourceOfTheOdbcDriverIsTheSameFileServedNatively) {
  // The test runs only when the environment names a SQLite data source.
  const std::string Dsn = Env("PELMORA_TEST_SQLITE_DSN");
  if (Dsn.empty()) GTEST_SKIP() << "no SQLite data source (start the test servers)";
  KeepOdbcDriversLoaded();
  const TConnectionParams Params{{"DSN", Dsn}};
  ASSERT_TRUE(IsSqliteOdbcDataSource(Params));
  EXPECT_FALSE(IsPostgreSqlOdbcDataSource(Params));
  // For this data source the routed connection is the native SQLite one, not ODBC.
  std::unique_ptr<TSqlConnection> Native = CreateOdbcRoutedConnection(Params);
  EXPECT_EQ(Native->DriverName(), "SQLite");
  Native->Connect(Params);
  Native->ExecuteDirect("drop table if exists routed_rows");
  Native->ExecuteDirect("create table routed_rows (id integer, name varchar(40), day date)");
  const std::vector<std::vector<TFieldValue>> Rows = {
      {V::FromInteger(1), V::FromText("a name longer than the short buffer"),
       V::FromDateTime(45000)},
      {V::FromInteger(2), V::Null(), V::FromDateTime(45001)},
  };
  Native->StartTransaction();
  // Both rows go in one batch inside a transaction, and the call answers 2 rows written.
  EXPECT_EQ(Native->Prepare("insert into routed_rows values (?, ?, ?)")->ExecuteBatch(Rows), 2);
  Native->Commit();

  // The same data source is then opened through ODBC, so each side reads what the other wrote.
  TOdbcConnection Odbc;
  Odbc.Connect(Params);
  Odbc.ExecuteDirect("insert into routed_rows values (3, 'by odbc', '2023-03-15')");
  auto Read =
      Odbc.Prepare("select id, name, day from routed_rows where id < 3 order by id")->Open();
  EXPECT_EQ(Read->AsText(1), "a name longer than the short buffer");
  EXPECT_EQ(Read->AsDateTime(2), 45000);
  Read->Next();
  EXPECT_TRUE(Read->IsNull(1));
  // The ODBC cursor is ended before the native side reads and drops the table, so no cursor of
  // either connection is still open on it.
  Read.reset();
  auto Back = Native->Prepare("select name from routed_rows where id = 3")->Open();
  EXPECT_EQ(Back->AsText(0), "by odbc");
  Back.reset();
  Native->ExecuteDirect("drop table routed_rows");
}

}  // namespace
