// The SQL connection through the native MariaDB driver, against the server that `make test`
// starts: values of every kind, parameters, cursors, transactions, the catalogue, errors and
// the change resolver. Outside `make test` these tests skip.
#include "datalayer/mariadb_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "libutil/date_time.h"
#include "datalayer/change_resolver.h"
#include "datalayer/memory_table.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

// The test server's parameters; empty outside `make test`.
TConnectionParams ServerParams(bool& Available) {
  Available = !Env("PELMORA_TEST_SERVERS_ENV").empty();
  if (!Available) return {};
  // The password is the file's whole content, taken as is with no trimming, so a trailing newline
  // in the file would become part of the password.
  std::ifstream File(Env("PELMORA_TEST_MARIADB_PASSWORD_FILE"));
  std::stringstream Password;
  Password << File.rdbuf();
  return {{"Host", Env("PELMORA_TEST_MARIADB_HOST")},
          {"Port", Env("PELMORA_TEST_MARIADB_PORT")},
          {"User", Env("PELMORA_TEST_MARIADB_USER")},
          {"Password", Password.str()},
          {"Database", Env("PELMORA_TEST_MARIADB_DATABASE")}};
}

// A connection to the test server; each test names its tables with its own prefix (other
// suites share the database) and drops them again.
class TMariaDbTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp, so Connect is never reached when the server is absent and the
  // test body does not run.
  void SetUp() override {
    bool Available = false;
    Params = ServerParams(Available);
    if (!Available)
      GTEST_SKIP() << "MariaDB test server not running (PELMORA_TEST_SERVERS_ENV is not set; "
                      "run the tests through `make test`)";
    C.Connect(Params);
  }
  void TearDown() override {
    // Params holds "Host" only when the server was available, so skipped tests try no cleanup. A
    // separate connection does the dropping, because C may be disconnected, killed or left inside
    // a transaction by the test.
    if (!Params.Has("Host")) return;
    TMariaDbConnection Cleaner;
    Cleaner.Connect(Params);
    for (const auto& Name : FTables)
      Cleaner.ExecuteDirect("drop table if exists " + Cleaner.QuoteIdentifier(Name));
  }
  // A fresh table "mdb_<Name>" created with Columns.
  std::string Create(const std::string& Name, const std::string& Columns) {
    // The name is returned unquoted. Callers that splice it straight into SQL need a name with no
    // spaces; the catalogue test passes its spaced name only to calls that take a plain table
    // name.
    const std::string Table = "mdb_" + Name;
    // Dropping first lets a table left over from an interrupted run be created again without an
    // error.
    C.ExecuteDirect("drop table if exists " + C.QuoteIdentifier(Table));
    C.ExecuteDirect("create table " + C.QuoteIdentifier(Table) + " (" + Columns +
                    ") engine=InnoDB");
    // The table is recorded for TearDown only after its create succeeded.
    FTables.push_back(Table);
    return Table;
  }
  // The connection is a parameter so that a second session can observe what C has or has not
  // committed. The count is the first column of the first row.
  int64_t Count(TSqlConnection& On, const std::string& Table) {
    return On.Prepare("select count(*) from " + Table)->Open()->AsInteger(0);
  }

  TConnectionParams Params;
  TMariaDbConnection C;

 private:
  std::vector<std::string> FTables;
};

// Size, Precision and Scale are the field definition the read must report. They default to 0, and
// only the cases that set them expect anything else.
struct TTypeCase {
  const char* Name;
  const char* Declared;
  TFieldValue Value;
  TFieldType Type;
  int32_t Size = 0, Precision = 0, Scale = 0;
};

TEST_F(TMariaDbTest, ValuesRoundTripThroughATable) {
  std::string Long;
  // In UTF-8, ä and ß take two bytes each and € takes three, so 20000 repetitions give 140000
  // bytes. That is more than a TEXT column's 65535, hence MEDIUMTEXT.
  for (int I = 0; I < 20000; ++I) Long += "äß€";
  const std::vector<TTypeCase> Cases = {
      {"largeint max", "BIGINT", V::FromInteger(INT64_MAX), ftLargeint},
      {"largeint min", "BIGINT", V::FromInteger(INT64_MIN), ftLargeint},
      {"integer", "INT", V::FromInteger(-2147483647 - 1), ftInteger},
      {"small integer", "SMALLINT", V::FromInteger(-32768), ftSmallint},
      {"decimal of 18 digits", "DECIMAL(18,2)",
       V::FromDecimal(TDecimal::Parse("-1234567890123456.78")), ftBCD, 0, 18, 2},
      {"decimal keeps its scale", "DECIMAL(18,4)", V::FromDecimal(TDecimal::Parse("0.1000")), ftBCD,
       0, 18, 4},
      {"date-time before 1900", "DATETIME(3)",
       V::FromDateTime(EncodeDateTime(1850, 3, 1, 13, 45, 10, 123)), ftDateTime},
      {"date-time after 2038", "DATETIME(3)",
       V::FromDateTime(EncodeDateTime(2100, 12, 31, 23, 59, 59, 999)), ftDateTime},
      {"first day of year 1", "DATE", V::FromDateTime(EncodeDate(1, 1, 1)), ftDate},
      {"time stamp", "TIMESTAMP NULL", V::FromDateTime(EncodeDateTime(2030, 6, 1, 8, 0, 0, 0)),
       ftTimeStamp},
      {"multi-byte text", "VARCHAR(40)", V::FromText("Grüße, 日本語 😀"), ftString, 40},
      {"text longer than the first buffer", "MEDIUMTEXT", V::FromText(Long), ftMemo},
      {"empty text is not null", "TEXT", V::FromText(""), ftMemo},
      {"null", "TEXT", V::Null(), ftMemo},
      {"fixed char", "CHAR(3)", V::FromText("abc"), ftFixedChar, 3},
      {"blob with zero bytes", "BLOB", V::FromBlob(std::string("\0a\0\xff\0", 5)), ftBlob},
      {"empty blob is not null", "BLOB", V::FromBlob(""), ftBlob},
      {"Boolean", "BOOLEAN", V::FromBoolean(true), ftBoolean},
      {"real", "DOUBLE", V::FromReal(0.1), ftFloat},
  };
  // N numbers both the table and the row, so the cases get tables mdb_types_1 to mdb_types_19 and
  // never see each other's rows.
  int N = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Table =
        Create("types_" + std::to_string(++N), std::string("ID integer, V ") + Case.Declared);
    // The insert binds named parameters from the vector in order, while the select below uses a
    // positional one, so both styles are exercised for every kind of value.
    C.ExecuteDirect("insert into " + Table + " values (:id, :v)", {V::FromInteger(N), Case.Value});

    auto Rows = C.Prepare("select V from " + Table + " where ID = ?");
    Rows->SetParam(0, V::FromInteger(N));
    auto Set = Rows->Open();
    ASSERT_FALSE(Set->Eof());
    // The printed value is cut to 80 characters so the long text case does not flood the output.
    EXPECT_EQ(Set->GetValue(0), Case.Value) << Set->GetValue(0).AsText().substr(0, 80);
    const TFieldDef& Def = Set->FieldDefs()[0];
    EXPECT_EQ(Def.DataType, Case.Type) << FieldTypeName(Def.DataType);
    EXPECT_EQ(Def.Size, Case.Size);
    EXPECT_EQ(Def.Precision, Case.Precision);
    EXPECT_EQ(Def.Scale, Case.Scale);

    // The same statement is run again into memory, and the cached read must give the same value as
    // the streamed one.
    auto Cached = Rows->OpenCached();
    ASSERT_EQ(Cached->RecordCount(), 1);
    EXPECT_EQ(Cached->GetValue(0), Case.Value);
  }
}

TEST_F(TMariaDbTest, NamedAndPositionalParameters) {
  // The quoted ':x' and 'a''b:c' are literals, not parameters. :x and :X count as one name, so
  // there are just two parameters: "x" and the unnamed ?.
  auto S = C.Prepare("select ':x' as L, :x as A, ? as B, :X as C, 'a''b:c' as D");
  ASSERT_EQ(S->ParamCount(), 2);
  EXPECT_EQ(S->ParamName(0), "x");
  EXPECT_EQ(S->ParamName(1), "");
  // Setting "X" fills both :x and :X, which is why columns A and C both read 5.
  S->SetParam("X", V::FromInteger(5));
  S->SetParam(1, V::FromText("t"));
  auto Rows = S->Open();
  EXPECT_EQ(Rows->GetValue("L"), V::FromText(":x"));
  EXPECT_EQ(Rows->GetValue("A"), V::FromInteger(5));
  EXPECT_EQ(Rows->GetValue("B"), V::FromText("t"));
  EXPECT_EQ(Rows->GetValue("C"), V::FromInteger(5));
  EXPECT_EQ(Rows->GetValue("D"), V::FromText("a'b:c"));

  EXPECT_THROW(S->SetParam("nope", V::FromInteger(1)), EDatabaseError);
  // A single value for two parameters is refused rather than leaving one unbound.
  EXPECT_THROW(S->SetParams({V::FromInteger(1)}), EDatabaseError);
}

TEST_F(TMariaDbTest, ExecuteAnswersTheRowsFound) {
  const std::string T = Create("affected", "ID integer primary key, N varchar(5)");
  auto Insert = C.Prepare("insert into " + T + " values (?, ?)");
  for (int I = 1; I <= 3; ++I) {
    Insert->SetParams({V::FromInteger(I), V::FromText(I < 3 ? "a" : "b")});
    EXPECT_EQ(Insert->Execute(), 1);
  }
  // IDs 1 and 2 have N = 'a', so the count is 2.
  EXPECT_EQ(C.ExecuteDirect("update " + T + " set N = 'c' where N = :n", {V::FromText("a")}), 2);
  // Found though unchanged: the change resolver tells a missing row by 0.
  EXPECT_EQ(C.ExecuteDirect("update " + T + " set N = 'c' where ID = 1"), 1);
  EXPECT_EQ(C.ExecuteDirect("update " + T + " set N = 'c' where ID = 99"), 0);
  EXPECT_EQ(C.ExecuteDirect("delete from " + T + " where ID = 3"), 1);
  // A select run through ExecuteDirect answers 0, whatever rows it returns.
  EXPECT_EQ(C.ExecuteDirect("select * from " + T), 0);
}

TEST_F(TMariaDbTest, CursorsStreamAndEndWithTheirStatement) {
  const std::string T = Create("cursor", "ID integer");
  C.ExecuteDirect("insert into " + T + " values (1), (2), (3)");
  auto S = C.Prepare("select ID from " + T + " order by ID");
  auto Rows = S->Open();
  EXPECT_TRUE(Rows->ForwardOnly());
  // Other statements run while the cursor is open.
  EXPECT_EQ(C.ExecuteDirect("insert into " + T + " values (4)"), 1);
  std::vector<int64_t> Seen;
  // Row 4 was inserted after the cursor opened and is not among the values read, so the rows stay
  // the ones found at open.
  for (; !Rows->Eof(); Rows->Next()) Seen.push_back(Rows->AsInteger(0));
  EXPECT_EQ(Seen, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_THROW(Rows->Prior(), EDatabaseError);

  // Locate on this forward-only cursor moves ahead to ID 2.
  auto First = S->Open();
  EXPECT_TRUE(First->Locate("ID", {V::FromInteger(2)}));
  // Opening the statement again ends First, so its Next throws, while Second starts over at ID 1.
  auto Second = S->Open();  // runs the statement again
  EXPECT_THROW(First->Next(), EDatabaseError);
  EXPECT_EQ(Second->AsInteger(0), 1);
}

TEST_F(TMariaDbTest, TransactionsAndSavepoints) {
  const std::string T = Create("tx", "ID integer");
  // A second session sees only committed rows, which lets the test tell a commit from a rollback.
  TMariaDbConnection Other;
  Other.Connect(Params);

  C.StartTransaction();
  EXPECT_TRUE(C.InTransaction());
  EXPECT_THROW(C.StartTransaction(), EDatabaseError);
  C.ExecuteDirect("insert into " + T + " values (1)");
  EXPECT_EQ(Count(Other, T), 0);
  C.Rollback();
  EXPECT_FALSE(C.InTransaction());
  EXPECT_EQ(Count(C, T), 0);

  C.StartTransaction();
  C.ExecuteDirect("insert into " + T + " values (2)");
  // Backticks in the savepoint name check that the name is quoted, as an identifier would be.
  C.Savepoint("before `3`");
  C.ExecuteDirect("insert into " + T + " values (3)");
  C.RollbackToSavepoint("before `3`");
  C.ReleaseSavepoint("before `3`");
  C.Commit();
  // Row 3 was undone by the rollback to the savepoint, so only row 2 was committed and the sum is
  // 2.
  EXPECT_EQ(Other.Prepare("select sum(ID) from " + T)->Open()->AsInteger(0), 2);

  // With no transaction open, both Commit and Rollback are refused.
  EXPECT_THROW(C.Commit(), EDatabaseError);
  EXPECT_THROW(C.Rollback(), EDatabaseError);
}

TEST_F(TMariaDbTest, CatalogueListsTablesColumnsKeysAndIndexes) {
  // The spaces and mixed case in the name test quoting. The primary key lists LINE before
  // ORDER_ID, the reverse of the column order.
  Create("cat Order Lines",
         "ORDER_ID bigint not null, LINE smallint not null, NAME varchar(30), "
         "PRICE decimal(12,2), primary key (LINE, ORDER_ID), unique key IX_NAME (NAME), "
         "key IX_PRICE_NAME (PRICE, NAME)");
  Create("cat_a", "X integer");

  std::vector<std::string> Ours;
  // The database is shared with other suites, so only this test's tables are kept. The expected
  // order puts the space before the underscore, as byte order does.
  for (const auto& Name : C.GetTableNames())
    if (Name.rfind("mdb_cat", 0) == 0) Ours.push_back(Name);
  EXPECT_EQ(Ours, (std::vector<std::string>{"mdb_cat Order Lines", "mdb_cat_a"}));

  TFieldDefs Expected;
  // The final true goes with the two not-null columns.
  Expected.Add("ORDER_ID", ftLargeint, 0, true);
  Expected.Add("LINE", ftSmallint, 0, true);
  Expected.Add("NAME", ftString, 30);
  TFieldDef& Price = Expected.Add("PRICE", ftBCD);
  Price.Precision = 12;
  Price.Scale = 2;
  EXPECT_EQ(C.GetColumns("mdb_cat Order Lines"), Expected);

  // The key columns come back in the key's declared order, not the table's column order.
  EXPECT_EQ(C.GetPrimaryKey("mdb_cat Order Lines"), (std::vector<std::string>{"LINE", "ORDER_ID"}));
  EXPECT_TRUE(C.GetPrimaryKey("mdb_cat_a").empty());

  // Indexes are expected in name order. The first flag is set for both unique indexes, and the
  // second flag only for PRIMARY.
  const std::vector<TSqlIndexInfo> Indexes = {
      {"IX_NAME", {"NAME"}, true, false},
      {"IX_PRICE_NAME", {"PRICE", "NAME"}, false, false},
      {"PRIMARY", {"LINE", "ORDER_ID"}, true, true},
  };
  EXPECT_EQ(C.GetIndexes("mdb_cat Order Lines"), Indexes);

  try {
    C.GetColumns("mdb_missing");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& E) {
    // This message comes from the connection itself, not the server, but it carries the same
    // "MariaDB: " prefix.
    EXPECT_EQ(std::string(E.what()), "MariaDB: table 'mdb_missing' not found");
  }
  // A backtick inside a name is doubled, then the whole name is wrapped in backticks.
  EXPECT_EQ(C.QuoteIdentifier("a`b"), "`a``b`");
}

TEST_F(TMariaDbTest, ErrorsCarryTheServerMessage) {
  const std::string T = Create("errors", "ID integer primary key");
  C.ExecuteDirect("insert into " + T + " values (1)");
  struct TCase {
    std::string Sql;
    const char* Message;
  };
  // The messages are prefixes, since the server's text goes on with further detail.
  const std::vector<TCase> Cases = {
      {"selec 1", "MariaDB: You have an error in your SQL syntax"},
      {"select * from mdb_missing", "MariaDB: Table '"},
      {"insert into " + T + " values (1)", "MariaDB: Duplicate entry '1' for key 'PRIMARY'"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    try {
      C.ExecuteDirect(Case.Sql);
      ADD_FAILURE() << "no error";
    } catch (const ESqlError& E) {
      // rfind with a start of 0 tests only whether the message begins with the expected text.
      EXPECT_EQ(std::string(E.what()).rfind(Case.Message, 0), 0u) << E.what();
      EXPECT_EQ(E.Kind(), sekStatement);
    }
  }
  // A failed statement leaves the transaction usable.
  C.StartTransaction();
  C.ExecuteDirect("insert into " + T + " values (2)");
  // The duplicate key is refused, but row 2 stays in the transaction, so the commit leaves rows 1
  // and 2.
  EXPECT_THROW(C.ExecuteDirect("insert into " + T + " values (1)"), ESqlError);
  EXPECT_TRUE(C.InTransaction());
  C.Commit();
  EXPECT_EQ(Count(C, T), 2);
}

TEST_F(TMariaDbTest, ConnectFailuresAreClearAndHideThePassword) {
  struct TCase {
    const char* Name;
    std::string Key, Value;
    const char* Expected;
  };
  // The database name carries the right password, which the server then quotes back.
  const std::string Right = Params.Password();
  const std::string Wrong = "s3cret-Pw";
  // For the wrong password the secret is Wrong. In the other two cases it is Right, which shows up
  // inside the database name or port and must come back masked as ****.
  const std::vector<TCase> Cases = {
      {"wrong password", "Password", Wrong, "Access denied"},
      {"password in a database name", "Database", "db_" + Right, "'db_****'"},
      {"bad port", "Port", "port" + Right, "Port 'port****' is not a valid number"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TMariaDbConnection Bad;
    TConnectionParams P = Params;
    P.Set(Case.Key, Case.Value);
    // The secret is read after Set, so it is the password actually sent in this case.
    const std::string Secret = P.Password();
    try {
      Bad.Connect(P);
      ADD_FAILURE() << "no error";
    } catch (const ESqlError& E) {
      const std::string Message = E.what();
      EXPECT_NE(Message.find(Case.Expected), std::string::npos) << Message;
      EXPECT_EQ(Message.find(Secret), std::string::npos) << Message;
      EXPECT_EQ(E.Kind(), sekConnection);
    }
    // A failed connect leaves the object unconnected.
    EXPECT_FALSE(Bad.Connected());
  }
}

TEST_F(TMariaDbTest, ALostConnectionIsAConnectionError) {
  // The session's own id lets a second connection kill it.
  const int64_t Id = C.Prepare("select connection_id()")->Open()->AsInteger(0);
  // The statement is prepared before the kill, so the failure surfaces at Open.
  auto S = C.Prepare("select 1");
  TMariaDbConnection Killer;
  Killer.Connect(Params);
  Killer.ExecuteDirect("kill " + std::to_string(Id));
  try {
    S->Open();
    ADD_FAILURE() << "no error";
  } catch (const ESqlError& E) {
    // A dropped session is reported as a connection error, not a statement error.
    EXPECT_EQ(E.Kind(), sekConnection) << E.what();
  }
}

TEST_F(TMariaDbTest, StatementsOutlivingTheirConnectionRaiseInsteadOfCrashing) {
  auto S = C.Prepare("select 1");
  auto Rows = C.Prepare("select 1 union all select 2")->Open();
  // After Disconnect, a statement and an open cursor from the old session must throw instead of
  // touching freed driver state.
  C.Disconnect();
  EXPECT_THROW(S->Execute(), ESqlError);
  EXPECT_THROW(Rows->Next(), ESqlError);
  C.Connect(Params);
  EXPECT_THROW(S->Execute(), ESqlError);  // belongs to the earlier connection
  {
    // The connection is destroyed at the end of the block, leaving S to outlive it.
    auto Gone = std::make_unique<TMariaDbConnection>();
    Gone->Connect(Params);
    S = Gone->Prepare("select 1");
  }
  EXPECT_THROW(S->Open(), ESqlError);
}

// Sanitizers hold freed memory back for a while, so the resident size says nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports its sanitizers through __has_feature rather than GCC's predefined macros.
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

// The process's resident size in bytes.
int64_t ResidentBytes() {
  // statm gives sizes in pages: total first, then resident. If it cannot be read, Resident stays
  // 0.
  std::ifstream Statm("/proc/self/statm");
  int64_t Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  // For example, 5000 resident pages of 4096 bytes give 20480000 bytes.
  return Resident * sysconf(_SC_PAGESIZE);
}

TEST_F(TMariaDbTest, ReadingAQueryKeepsMemoryFlat) {
  // About 70 MB of rows; held in the client they would show in the resident size at once.
  constexpr int64_t kRows = 300000;
  if (!kResidentSizeMeaningful) GTEST_SKIP() << "the resident size says nothing under sanitizers";
  // seq_1_to_N is a table of MariaDB's Sequence engine, giving rows 1 to N with no table to fill.
  auto S = C.Prepare("select seq, repeat('x', 200) as PAD from seq_1_to_" + std::to_string(kRows));
  const int64_t Before = ResidentBytes();
  int64_t Peak = Before, Count = 0, Sum = 0;
  for (auto Rows = S->Open(); !Rows->Eof(); Rows->Next()) {
    ++Count;
    Sum += Rows->AsInteger(0);
    // The resident size is sampled every 10000 rows, 30 times in all.
    if (Count % 10000 == 0) Peak = std::max(Peak, ResidentBytes());
  }
  EXPECT_EQ(Count, kRows);
  // 300000 × 300001 / 2 = 45000150000, which fits in int64_t and proves every row was read once.
  EXPECT_EQ(Sum, kRows * (kRows + 1) / 2);
  // 16 << 20 is 16 MiB, far below the roughly 70 MB that a fully buffered result would add.
  EXPECT_LT(Peak - Before, 16 << 20) << "resident size grew by " << (Peak - Before) << " bytes";
}

// While a query streams its rows, anything else on the connection first reads the rest of
// them into memory: the query goes on where it was, and the other statement gets its own
// answer.
TEST_F(TMariaDbTest, OtherStatementsRunWhileAQueryStreams) {
  const std::string T = Create("streaming", "ID integer primary key");
  // Each case must leave T with exactly these rows 1 to 3.
  C.ExecuteDirect("insert into " + T + " select seq from seq_1_to_3");
  // Rows in many packets, most of them still unread when the other statement runs.
  constexpr int64_t kRows = 10000;
  const std::string Query = "select seq, repeat('y', 50) from seq_1_to_" + std::to_string(kRows);
  struct TCase {
    const char* Name;
    std::function<void()> Other;
  };
  // Each case runs on the same connection after 10 rows of the query have been read.
  const std::vector<TCase> Cases = {
      {"insert", [&] { EXPECT_EQ(C.ExecuteDirect("insert into " + T + " values (4)"), 1); }},
      {"another query read to the end", [&] { EXPECT_EQ(Count(C, T), 3); }},
      {"another query left open",
       [&] {
         // The inner cursor is dropped at the end of the statement while it still has rows left
         // unread.
         EXPECT_EQ(C.Prepare("select ID from " + T + " order by ID")->Open()->AsInteger(0), 1);
       }},
      {"a query run for nothing", [&] { EXPECT_EQ(C.ExecuteDirect("select * from " + T), 0); }},
      {"a statement prepared and closed", [&] { C.Prepare("select 1"); }},
      {"a transaction",
       [&] {
         C.StartTransaction();
         C.ExecuteDirect("delete from " + T + " where ID = 2");
         C.Rollback();
       }},
      {"the catalogue", [&] { EXPECT_EQ(C.GetPrimaryKey(T), std::vector<std::string>{"ID"}); }},
      {"a batch",
       [&] {
         auto Insert = C.Prepare("insert into " + T + " values (?)");
         const std::vector<std::vector<TFieldValue>> Rows = {{V::FromInteger(10)},
                                                             {V::FromInteger(11)}};
         EXPECT_EQ(Insert->ExecuteBatch(Rows), 2);
         // The batch rows are deleted again so the table keeps its three rows for the next case.
         C.ExecuteDirect("delete from " + T + " where ID > 3");
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Rows = C.Prepare(Query)->Open();
    int64_t Read = 0, Sum = 0;
    // The first 10 rows give Read 10 and Sum 55.
    for (; !Rows->Eof() && Read < 10; Rows->Next()) ++Read, Sum += Rows->AsInteger(0);
    Case.Other();
    for (; !Rows->Eof(); Rows->Next()) ++Read, Sum += Rows->AsInteger(0);
    // A total of 10000 rows summing to 50005000 shows that no row was lost or repeated around the
    // other statement.
    EXPECT_EQ(Read, kRows);
    EXPECT_EQ(Sum, kRows * (kRows + 1) / 2);
    // This removes the row 4 from the "insert" case, and does nothing after the others.
    C.ExecuteDirect("delete from " + T + " where ID > 3");
  }

  // Two queries read in turns, and a third one left half read.
  auto A = C.Prepare(Query)->Open();
  auto B = C.Prepare(Query + " order by seq desc")->Open();
  C.Prepare(Query)->Open()->Next();
  for (int64_t I = 1; I <= kRows; ++I) {
    ASSERT_FALSE(A->Eof());
    ASSERT_FALSE(B->Eof());
    // For I = 1, A reads 1 and B reads 10000.
    ASSERT_EQ(A->AsInteger(0), I);
    ASSERT_EQ(B->AsInteger(0), kRows + 1 - I);
    A->Next();
    B->Next();
  }
  EXPECT_TRUE(A->Eof());
  EXPECT_TRUE(B->Eof());
  // The abandoned third query left the table and the connection intact.
  EXPECT_EQ(Count(C, T), 3);
}

TEST_F(TMariaDbTest, AnErrorAmongTheRowsIsRaisedNotTakenForTheEnd) {
  // The subquery finds two rows from the 5001st row on.
  const std::string Sql =
      "select seq, (select 1 union select 2 from dual where seq > 5000) from seq_1_to_10000";
  auto Rows = C.Prepare(Sql)->Open();
  int64_t Read = 0;
  try {
    for (; !Rows->Eof(); Rows->Next()) ++Read;
    ADD_FAILURE() << "no error after " << Read << " rows";
  } catch (const ESqlError& E) {
    EXPECT_NE(std::string(E.what()).find("Subquery returns more than 1 row"), std::string::npos)
        << E.what();
  }
  // Row 5001 is the first that fails, so the error must come by then. Reading at most 5000 rows
  // leaves room for rows read ahead in packets.
  EXPECT_LE(Read, 5000);
  EXPECT_THROW(Rows->Next(), ESqlError);  // and again, never an end of the rows
  // Running the statement directly fails too, rather than reporting success.
  EXPECT_THROW(C.ExecuteDirect(Sql), ESqlError);
  EXPECT_EQ(C.Prepare("select 7")->Open()->AsInteger(0), 7);  // the connection goes on
}

// A date the server keeps under lenient SQL modes but no date-time value holds: the row is
// reported with its number and the value, and reading goes on.
TEST_F(TMariaDbTest, RowsWithZeroDatesAreRowErrors) {
  // This session mode lets the server store the zero and invalid dates below.
  C.ExecuteDirect("set session sql_mode = 'ALLOW_INVALID_DATES'");
  const std::string T = Create("zero_dates", "ID integer primary key, D date, T datetime");
  C.ExecuteDirect("insert into " + T +
                  " values (1, '2020-01-31', '2020-01-31 10:00:00'), "
                  "(2, '0000-00-00', null), (3, null, '2021-05-06 07:08:09'), "
                  "(4, '2020-00-00', null), (5, '2020-01-00', null), "
                  "(6, null, '0000-00-00 00:00:00'), (7, '2020-02-30', null), "
                  "(8, null, '2020-00-10 01:02:03'), (9, '9999-12-31', null)");
  // The IDs are 1 to 9 in sorted order, so each row number equals its ID. The rows that read
  // cleanly are 1, 3 and 9.
  const std::vector<TRowError> Expected = {
      {2, "MariaDB: Column 'D': '0000-00-00' is not a valid date"},
      {4, "MariaDB: Column 'D': '2020-00-00' is not a valid date"},
      {5, "MariaDB: Column 'D': '2020-01-00' is not a valid date"},
      {6, "MariaDB: Column 'T': '0000-00-00 00:00:00' is not a valid date and time"},
      {7, "MariaDB: Column 'D': '2020-02-30' is not a valid date"},
      {8, "MariaDB: Column 'T': '2020-00-10 01:02:03' is not a valid date and time"},
  };
  auto S = C.Prepare("select * from " + T + " order by ID");
  std::vector<TRowError> Errors;
  // With a handler set, a bad row is handed over and skipped rather than raised.
  S->SetRowErrorHandler([&](const TRowError& E) { Errors.push_back(E); });
  std::vector<int64_t> Read;
  for (auto Rows = S->Open(); !Rows->Eof(); Rows->Next()) Read.push_back(Rows->AsInteger(0));
  EXPECT_EQ(Read, (std::vector<int64_t>{1, 3, 9}));
  ASSERT_EQ(Errors.size(), Expected.size());
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    EXPECT_EQ(Errors[I].RecordNumber, Expected[I].RecordNumber);
    EXPECT_EQ(Errors[I].Message, Expected[I].Message);
  }

  Errors.clear();
  // The cached read skips the same six rows, keeps three and reports each of them again.
  EXPECT_EQ(S->OpenCached()->RecordCount(), 3);
  EXPECT_EQ(Errors.size(), Expected.size());

  // With no one to hand them to, each such row raises; the next move goes on after it.
  S->SetRowErrorHandler({});
  auto Rows = S->Open();
  try {
    // Open stands on row 1, so Next reaches row 2 and raises that row's message. The following
    // Next goes on to row 3.
    Rows->Next();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(std::string(E.what()), Expected[0].Message);
  }
  Rows->Next();
  EXPECT_EQ(Rows->AsInteger(0), 3);
}

// BatchSize is the number of rows per batch, and ForceSavepoints makes the resolver use savepoints
// even for a single large batch.
struct TBatchCase {
  const char* Name;
  int BatchSize;
  bool ForceSavepoints;
};

TEST_F(TMariaDbTest, ChangeResolverReportsTheRefusedRowAndWritesEveryOther) {
  const std::vector<TBatchCase> Cases = {
      {"one row per batch", 1, false},
      {"batches of three", 3, false},
      {"all in one batch with savepoints", 100, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string T = Create("resolve",
                                 "ID integer primary key, CODE varchar(10) not null "
                                 "unique, AMOUNT decimal(12,2)");
    // Rows 1 'a' and 2 'b' exist before the in-memory changes.
    C.ExecuteDirect("insert into " + T + " values (1, 'a', 1.50), (2, 'b', 2.50)");
    // The cached set records appends and edits for the resolver to write back.
    auto Table = C.Prepare("select * from " + T + " order by ID")->OpenCached();
    auto Append = [&](int64_t Id, const std::string& Code) {
      Table->Append();
      Table->SetValue("ID", V::FromInteger(Id));
      Table->SetValue("CODE", V::FromText(Code));
      Table->SetValue("AMOUNT", V::FromDecimal(TDecimal::Parse(std::to_string(Id) + ".50")));
      Table->Post();
    };
    Append(3, "c");
    Append(4, "a");  // CODE taken by row 1
    Append(5, "e");
    ASSERT_TRUE(Table->Locate("ID", {V::FromInteger(2)}));
    Table->Edit();
    // The quote in the value checks that the update passes it through as data.
    Table->SetValue("CODE", V::FromText("B'"));
    Table->Post();

    TChangeResolver Resolver(C, T, {"ID"});
    Resolver.SetBatchSize(Case.BatchSize);
    Resolver.SetForceSavepoints(Case.ForceSavepoints);
    std::vector<int64_t> Refused;
    // Current[0] is the ID, since select * yields ID, CODE and AMOUNT in that order.
    Resolver.SetOnError([&](const TChangeEntry& Entry, int, const std::string& Message) {
      Refused.push_back(Entry.Current[0].AsInteger());
      EXPECT_NE(Message.find("Duplicate entry"), std::string::npos) << Message;
    });
    const TResolveResult R = Resolver.Apply(*Table);
    // The applied rows are the inserts of 3 and 5 plus the update of 2. Row 4 alone fails for
    // every batch size, so a refused row takes no other row with it.
    EXPECT_EQ(R.Applied, 3);
    EXPECT_EQ(R.Failed, 1);
    EXPECT_EQ(Refused, std::vector<int64_t>{4});
    // The resolver leaves no transaction open behind it.
    EXPECT_FALSE(C.InTransaction());

    // A separate session confirms that the changes were committed.
    TMariaDbConnection Reader;
    Reader.Connect(Params);
    std::map<int64_t, std::string> Rows;
    auto Set = Reader.Prepare("select ID, CODE, AMOUNT from " + T)->Open();
    for (; !Set->Eof(); Set->Next()) {
      Rows[Set->AsInteger(0)] = Set->AsText(1);
      // Every amount is its ID plus 0.50, the seeded 1.50 and 2.50 included.
      EXPECT_EQ(Set->GetValue(2),
                V::FromDecimal(TDecimal::Parse(std::to_string(Set->AsInteger(0)) + ".50")));
    }
    EXPECT_EQ(Rows, (std::map<int64_t, std::string>{{1, "a"}, {2, "B'"}, {3, "c"}, {5, "e"}}));
  }
}

}  // namespace
