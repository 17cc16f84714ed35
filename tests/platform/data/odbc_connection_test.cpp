// The ODBC driver against the data sources of the test servers (SQLite, MariaDB and
// PostgreSQL through their ODBC drivers): one table of cases for each data source.
#include "platform/data/odbc_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "libutil/date_time.h"
#include "platform/data/change_resolver.h"
#include "platform/data/memory_table.h"
#include "platform/data/record_set.h"
#include "tests/support/odbc_drivers.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

// The reason printed when a test is skipped because PELMORA_TEST_SERVERS_ENV is not set.
constexpr const char* kSkipMessage =
    "the test database servers are not running (`make test` starts them; by hand: "
    "scripts/test-servers.sh start && eval \"$(scripts/test-servers.sh env)\")";

// A data source and the column types its database spells differently.
struct TSource {
  const char* Name;
  // DsnVariable and PasswordFileVariable name environment variables, which SetUp reads. They are
  // not the values themselves.
  const char* DsnVariable;
  const char* PasswordFileVariable;  // nullptr: no password
  const char* Decimal;               // nullptr: no exact decimal column (see below)
  const char* Stamp;
  const char* Blob;
  // nullptr skips the wrong-password test for this source.
  const char* AuthError;  // part of the message for a wrong password
};

// Every TEST_P of TOdbcTest runs once for each entry.
const TSource kSources[] = {
    // The SQLite ODBC driver reads a DECIMAL column through a double, so 18 digits do not
    // survive there; the native SQLite driver covers exact decimals in SQLite.
    {"SQLite", "PELMORA_TEST_SQLITE_DSN", nullptr, nullptr, "TIMESTAMP", "BLOB", nullptr},
    {"MariaDB", "PELMORA_TEST_MARIADB_DSN", "PELMORA_TEST_MARIADB_PASSWORD_FILE", "DECIMAL(18,2)",
     "DATETIME(3)", "LONGBLOB", "Access denied"},
    {"PostgreSQL", "PELMORA_TEST_POSTGRESQL_DSN", "PELMORA_TEST_POSTGRESQL_PASSWORD_FILE",
     "NUMERIC(18,2)", "TIMESTAMP(3)", "BYTEA", "password authentication failed"},
};

class TOdbcTest : public ::testing::TestWithParam<TSource> {
 protected:
  // Tests are skipped unless the server environment is set. The connection uses the DSN and, where
  // the source has one, the password read from a file. The password is kept because the
  // wrong-password test builds its wrong values from it. Every table the tests create is dropped
  // first, so each test starts without them whatever an earlier run left behind.
  void SetUp() override {
    if (!std::getenv("PELMORA_TEST_SERVERS_ENV")) GTEST_SKIP() << kSkipMessage;
    KeepOdbcDriversLoaded();
    const char* Dsn = std::getenv(GetParam().DsnVariable);
    ASSERT_NE(Dsn, nullptr) << GetParam().DsnVariable << " is not set";
    P.Set("DSN", Dsn);
    if (GetParam().PasswordFileVariable) {
      const char* File = std::getenv(GetParam().PasswordFileVariable);
      ASSERT_NE(File, nullptr) << GetParam().PasswordFileVariable << " is not set";
      Password = ReadFile(File);
      // A fatal assertion in SetUp ends it, and the test body is then not run.
      ASSERT_FALSE(Password.empty());
      P.Set("Password", Password);
    }
    C.Connect(P);
    for (const char* Table : {"odbc_rt", "odbc_params", "odbc_tx", "odbc_cat", "odbc_res"})
      C.ExecuteDirect(std::string("drop table if exists ") + Table);
  }
  // A test that fails in the middle of a transaction would leave it open. This rolls it back
  // before the connection goes away.
  void TearDown() override {
    if (C.Connected() && C.InTransaction()) C.Rollback();
  }
  // Returns the first column of the first row as an integer.
  int64_t Count(const std::string& Table) {
    return C.Prepare("select count(*) from " + Table)->Open()->AsInteger(0);
  }

  TConnectionParams P;
  std::string Password;
  TOdbcConnection C;
};

struct TTypeCase {
  const char* Name;
  // An empty Declared makes the round-trip test skip the case, as both decimal cases do on SQLite.
  std::string Declared;  // empty: not on this data source
  TFieldValue Value;
};

// For each case, odbc_rt is created with the case's column type, and id 1 is inserted with the
// value through named parameters bound in order. The value is then read back twice, through a
// forward cursor and through a cached set, and both must equal it exactly. The date cases lie
// before 1900 and past 2038, beyond where a signed 32-bit count of seconds since 1970 ends. The
// blob and text cases keep zero bytes and separate empty values from null.
TEST_P(TOdbcTest, ValuesRoundTripThroughATable) {
  const TSource& S = GetParam();
  const std::vector<TTypeCase> Cases = {
      {"largeint max", "BIGINT", V::FromInteger(INT64_MAX)},
      {"largeint min", "BIGINT", V::FromInteger(INT64_MIN)},
      {"decimal of 18 digits", S.Decimal ? S.Decimal : "",
       V::FromDecimal(TDecimal::Parse("-1234567890123456.78"))},
      {"decimal keeps its scale", S.Decimal ? S.Decimal : "",
       V::FromDecimal(TDecimal::Parse("0.10"))},
      {"date-time before 1900", S.Stamp,
       V::FromDateTime(EncodeDateTime(1850, 3, 1, 13, 45, 10, 123))},
      {"date-time after 2038", S.Stamp,
       V::FromDateTime(EncodeDateTime(2100, 12, 31, 23, 59, 59, 999))},
      {"multi-byte text", "VARCHAR(100)", V::FromText("Grüße, 日本語 😀")},
      {"empty text is not null", "VARCHAR(100)", V::FromText("")},
      {"null", "VARCHAR(100)", V::Null()},
      {"text with quotes and a semicolon", "VARCHAR(100)", V::FromText("it's \"x\"; y")},
      {"blob with zero bytes", S.Blob, V::FromBlob(std::string("\0a\0\xff\0", 5))},
      {"long blob", S.Blob, V::FromBlob(std::string(20000, '\0') + "end")},
      {"empty blob is not null", S.Blob, V::FromBlob("")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.Declared.empty()) continue;
    C.ExecuteDirect("drop table if exists odbc_rt");
    C.ExecuteDirect("create table odbc_rt (id integer, v " + Case.Declared + ")");
    EXPECT_EQ(
        C.ExecuteDirect("insert into odbc_rt values (:id, :v)", {V::FromInteger(1), Case.Value}),
        1);
    auto Rows = C.Prepare("select v from odbc_rt where id = ?");
    Rows->SetParam(0, V::FromInteger(1));
    auto Set = Rows->Open();
    ASSERT_FALSE(Set->Eof());
    // On failure, the value read back is also printed as text.
    EXPECT_EQ(Set->GetValue(0), Case.Value) << Set->GetValue(0).AsText();
    Set->Next();
    EXPECT_TRUE(Set->Eof());

    auto Cached = Rows->OpenCached();
    ASSERT_EQ(Cached->RecordCount(), 1);
    EXPECT_EQ(Cached->GetValue(0), Case.Value);
  }
}

// Parameter names match without regard to case: "ID" sets :id. The update for code "a" touches
// rows 1 and 2, and an update that matches nothing reports 0. :a used twice still binds one value,
// and row 3 is deleted once.
TEST_P(TOdbcTest, ParametersAndRowsAffected) {
  C.ExecuteDirect("create table odbc_params (id integer primary key, code varchar(10))");
  auto Insert = C.Prepare("insert into odbc_params (id, code) values (:id, :code)");
  ASSERT_EQ(Insert->ParamCount(), 2);
  for (int I = 1; I <= 3; ++I) {
    Insert->SetParam("ID", V::FromInteger(I));
    Insert->SetParam("code", V::FromText(I < 3 ? "a" : "b"));
    EXPECT_EQ(Insert->Execute(), 1);
  }
  EXPECT_EQ(C.ExecuteDirect("update odbc_params set code = 'c' where code = ?", {V::FromText("a")}),
            2);
  EXPECT_EQ(C.ExecuteDirect("update odbc_params set code = 'c' where id = 99"), 0);
  EXPECT_EQ(
      C.ExecuteDirect("delete from odbc_params where id = :a or id = :a", {V::FromInteger(3)}), 1);

  // A named parameter used twice and a positional one.
  auto Select = C.Prepare(
      "select id, code, ':x' as lit from odbc_params where id >= :lo and id <= ? and id >= :lo "
      "order by id");
  // The :lo used twice counts once, plus the ?, for 2 parameters. The ':x' inside quotes is
  // literal text. SetParams binds in order of first appearance, :lo = 1 and ? = 5, which leaves
  // rows 1 and 2 after row 3 was deleted.
  ASSERT_EQ(Select->ParamCount(), 2);
  Select->SetParams({V::FromInteger(1), V::FromInteger(5)});
  auto Rows = Select->Open();
  std::vector<std::pair<int64_t, std::string>> Seen;
  for (; !Rows->Eof(); Rows->Next()) {
    EXPECT_EQ(Rows->AsText(2), ":x");
    Seen.emplace_back(Rows->AsInteger(0), Rows->AsText(1));
  }
  EXPECT_EQ(Seen, (std::vector<std::pair<int64_t, std::string>>{{1, "c"}, {2, "c"}}));

  // Running the statement again ends the earlier cursor.
  auto First = Select->Open();
  auto Second = Select->Open();
  // The first cursor was ended by the second Open, so Next on it throws, while the second cursor
  // reads id 1.
  EXPECT_THROW(First->Next(), EDatabaseError);
  EXPECT_EQ(Second->AsInteger(0), 1);
}

// A second StartTransaction throws, and the rollback discards row 1, so the count is 0. Committed
// row 2 is visible to a separate connection. Commit and Rollback with no open transaction throw.
TEST_P(TOdbcTest, TransactionsCommitAndRollBack) {
  C.ExecuteDirect("create table odbc_tx (id integer)");
  C.StartTransaction();
  EXPECT_TRUE(C.InTransaction());
  EXPECT_THROW(C.StartTransaction(), EDatabaseError);
  C.ExecuteDirect("insert into odbc_tx values (1)");
  C.Rollback();
  EXPECT_FALSE(C.InTransaction());
  EXPECT_EQ(Count("odbc_tx"), 0);

  C.StartTransaction();
  C.ExecuteDirect("insert into odbc_tx values (2)");
  C.Commit();
  TOdbcConnection Other;
  Other.Connect(P);
  EXPECT_EQ(Other.Prepare("select id from odbc_tx")->Open()->AsInteger(0), 2);

  EXPECT_THROW(C.Commit(), EDatabaseError);
  EXPECT_THROW(C.Rollback(), EDatabaseError);

  // Outside a transaction every statement commits on its own.
  C.ExecuteDirect("insert into odbc_tx values (3)");
  // Rows 2 and 3.
  EXPECT_EQ(Other.Prepare("select count(*) from odbc_tx")->Open()->AsInteger(0), 2);
}

// Table names come back sorted, and columns come back in declared order. Required follows not
// null, and varchar(30) maps to ftString of size 30. Key columns come in key order: order_id
// before line, although "line" sorts first alphabetically.
TEST_P(TOdbcTest, CatalogueListsTablesColumnsAndKeys) {
  C.ExecuteDirect(
      "create table odbc_cat (order_id integer not null, line smallint not null, "
      "name varchar(30), primary key (order_id, line))");
  const std::vector<std::string> Tables = C.GetTableNames();
  EXPECT_TRUE(std::is_sorted(Tables.begin(), Tables.end()));
  EXPECT_NE(std::find(Tables.begin(), Tables.end(), "odbc_cat"), Tables.end());

  const TFieldDefs Columns = C.GetColumns("odbc_cat");
  ASSERT_EQ(Columns.Count(), 3);
  EXPECT_EQ(Columns[0].Name, "order_id");
  EXPECT_TRUE(Columns[0].Required);
  EXPECT_EQ(Columns[1].Name, "line");
  EXPECT_EQ(Columns[1].DataType, ftSmallint) << FieldTypeName(Columns[1].DataType);
  EXPECT_EQ(Columns[2].Name, "name");
  EXPECT_EQ(Columns[2].DataType, ftString) << FieldTypeName(Columns[2].DataType);
  EXPECT_EQ(Columns[2].Size, 30);
  EXPECT_FALSE(Columns[2].Required);

  EXPECT_EQ(C.GetPrimaryKey("odbc_cat"), (std::vector<std::string>{"order_id", "line"}));
  // '_' is a wild card in catalogue patterns; it must match only itself.
  EXPECT_THROW(C.GetColumns("odbcxcat"), EDatabaseError);
  EXPECT_THROW(C.GetColumns("odbc_missing"), EDatabaseError);

  // One quote character on each side of "a" gives 3 characters, whichever character the database
  // uses.
  EXPECT_EQ(C.QuoteIdentifier("a").size(), 3u);
}

// The message starts with "ODBC: " and names the missing table, the kind is sekStatement, and a
// query afterwards still runs.
TEST_P(TOdbcTest, StatementErrorsCarryTheDatabaseMessage) {
  try {
    C.ExecuteDirect("select * from odbc_missing_table");
    ADD_FAILURE() << "no error";
  } catch (const ESqlError& E) {
    const std::string Message = E.what();
    EXPECT_TRUE(Message.starts_with("ODBC: ")) << Message;
    EXPECT_NE(Message.find("odbc_missing_table"), std::string::npos) << Message;
    EXPECT_EQ(E.Kind(), sekStatement);
  }
  // The connection stays usable.
  EXPECT_EQ(C.Prepare("select 1")->Open()->AsInteger(0), 1);
}

// Each wrong value contains the right password plus extra text. Connecting must fail with the
// source's AuthError text, and the message must not contain the wrong value. The error kind must
// be sekConnection, and the connection must not stay open.
TEST_P(TOdbcTest, AWrongPasswordIsAnAuthenticationErrorThatHidesIt) {
  if (!GetParam().AuthError) GTEST_SKIP() << "the data source has no password";
  // Were the value not braced, the right password would end at the ';' and connect, or the
  // rest would be read as attributes of its own.
  const std::vector<std::string> Wrong = {
      Password + ";DATABASE=nothing",
      Password + "};UID={root",
      "x;" + Password,
  };
  for (std::size_t I = 0; I < Wrong.size(); ++I) {
    SCOPED_TRACE("wrong password " + std::to_string(I + 1));
    const std::string& Bad = Wrong[I];
    TConnectionParams Params = P;
    Params.Set("Password", Bad);
    TOdbcConnection Other;
    try {
      Other.Connect(Params);
      ADD_FAILURE() << "connected with a wrong password";
    } catch (const ESqlError& E) {
      const std::string Message = E.what();
      EXPECT_NE(Message.find(GetParam().AuthError), std::string::npos) << Message;
      EXPECT_EQ(Message.find(Bad), std::string::npos);
      EXPECT_EQ(E.Kind(), sekConnection);
    }
    EXPECT_FALSE(Other.Connected());
  }
}

// The cached table gets four changes: append 10 "x", append 11 "a", which breaks the unique code,
// edit row 2 to "bb", and append 12 "y". The resolver writes the three others, reports only index
// 1 through OnError and leaves no transaction open. Row 11 is missing from the final rows.
TEST_P(TOdbcTest, ResolverReportsTheRefusedRowAndWritesEveryOther) {
  C.ExecuteDirect(
      "create table odbc_res (id integer primary key, code varchar(10) not null unique)");
  for (auto [Id, Code] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}})
    C.ExecuteDirect("insert into odbc_res values (?, ?)", {V::FromInteger(Id), V::FromText(Code)});
  auto Table = C.Prepare("select id, code from odbc_res order by id")->OpenCached();
  auto Append = [&](int64_t Id, const char* Code) {
    Table->Append();
    Table->SetValue("id", V::FromInteger(Id));
    Table->SetValue("code", V::FromText(Code));
    Table->Post();
  };
  Append(10, "x");
  Append(11, "a");  // code a is taken by row 1
  ASSERT_TRUE(Table->Locate("id", {V::FromInteger(2)}));
  Table->Edit();
  Table->SetValue("code", V::FromText("bb"));
  Table->Post();
  Append(12, "y");

  TChangeResolver Resolver(C, "odbc_res", {"id"});
  std::vector<int> Reported;
  Resolver.SetOnError([&](const TChangeEntry&, int Index, const std::string& Message) {
    Reported.push_back(Index);
    EXPECT_TRUE(Message.starts_with("ODBC: ")) << Message;
  });
  const TResolveResult R = Resolver.Apply(*Table);
  EXPECT_EQ(R.Applied, 3);
  EXPECT_EQ(R.Failed, 1);
  EXPECT_EQ(Reported, std::vector<int>{1});
  EXPECT_FALSE(C.InTransaction());

  std::map<int64_t, std::string> Rows;
  auto Set = C.Prepare("select id, code from odbc_res")->Open();
  for (; !Set->Eof(); Set->Next()) Rows[Set->AsInteger(0)] = Set->AsText(1);
  EXPECT_EQ(Rows,
            (std::map<int64_t, std::string>{{1, "a"}, {2, "bb"}, {3, "c"}, {10, "x"}, {12, "y"}}));
}

// Each instance is named after its source, for example
// DataSources/TOdbcTest.ParametersAndRowsAffected/SQLite.
INSTANTIATE_TEST_SUITE_P(DataSources, TOdbcTest, ::testing::ValuesIn(kSources),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// User_Name becomes UID and Password becomes PWD. Their values are braced, with each '}' inside
// doubled: "u}ser" gives {u}}ser}. The DSN is written unbraced, spaces and all, so a DSN
// containing ';' throws. Driver and Database become DRIVER and DATABASE, braced.
TEST(OdbcConnectionString, BracesEveryValue) {
  const TConnectionParams Params{
      {"DSN", "My Source"}, {"User_Name", "u}ser"}, {"Password", "p;w}d={x"}};
  EXPECT_EQ(OdbcConnectionString(Params), "DSN=My Source;UID={u}}ser};PWD={p;w}}d={x}");
  // A data source name cannot carry attributes of its own.
  EXPECT_THROW(OdbcConnectionString({{"DSN", "A;PWD=x"}}), ESqlError);
  EXPECT_EQ(OdbcConnectionString({{"Driver", "SQLite3"}, {"Database", "/tmp/a;b.db"}}),
            "DRIVER={SQLite3};DATABASE={/tmp/a;b.db}");
}

// Each test DSN must appear in GetOdbcDataSources. Connecting to an unknown one fails with a
// message that names the DSN but not the password, and Prepare on the unconnected object then
// throws.
TEST(OdbcConnection, ListsTheDataSourcesAndRefusesAnUnknownOne) {
  if (!std::getenv("PELMORA_TEST_SERVERS_ENV")) GTEST_SKIP() << kSkipMessage;
  KeepOdbcDriversLoaded();
  const std::vector<TOdbcDataSource> Sources = GetOdbcDataSources();
  for (const TSource& S : kSources) {
    const std::string Name = std::getenv(S.DsnVariable);
    EXPECT_NE(std::find_if(Sources.begin(), Sources.end(),
                           [&](const TOdbcDataSource& D) { return D.Name == Name; }),
              Sources.end())
        << Name;
  }
  TOdbcConnection C;
  try {
    C.Connect({{"DSN", "PelmoraNoSuchSource"}, {"Password", "s3cret"}});
    ADD_FAILURE() << "no error";
  } catch (const ESqlError& E) {
    const std::string Message = E.what();
    EXPECT_NE(Message.find("PelmoraNoSuchSource"), std::string::npos) << Message;
    EXPECT_EQ(Message.find("s3cret"), std::string::npos) << Message;
    EXPECT_EQ(E.Kind(), sekConnection);
  }
  EXPECT_THROW(C.Prepare("select 1"), ESqlError);
}

}  // namespace

// Weak, so that another test file of this binary may bring its own list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this list at start-up. Each "leak:" line suppresses leak reports whose
  // stack includes that library, here the three ODBC drivers the tests load.
  return "leak:libsqlite3odbc.so\nleak:psqlodbcw.so\nleak:libmaodbc.so\n";
}
