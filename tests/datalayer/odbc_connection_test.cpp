// The ODBC driver against the data sources of the test servers (SQLite, MariaDB and
// PostgreSQL through their ODBC drivers): one table of cases for each data source.
#include "datalayer/odbc_connection.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sql.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "datalayer/change_resolver.h"
#include "datalayer/memory_table.h"
#include "datalayer/record_set.h"
#include "libutil/date_time.h"
#include "tests/support/odbc_drivers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_env.h"

// Fault injection: while positive, calls of SQLEndTran fail as a driver's would, leaving the
// transaction as it was. This definition takes the place of the driver manager's for the
// driver code, which calls it through the dynamic linker.
namespace {
int GEndTranFailures = 0;
}  // namespace

extern "C" SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                        SQLSMALLINT CompletionType) {
  using TEndTran = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
  static const auto Real = reinterpret_cast<TEndTran>(dlsym(RTLD_NEXT, "SQLEndTran"));
  if (GEndTranFailures > 0) {
    --GEndTranFailures;
    return SQL_ERROR;
  }
  return Real(HandleType, Handle, CompletionType);
}

// Counts the environment and connection handles allocated through the driver manager and not
// freed yet, to show that a connection gives back every handle it took. While
// GDisconnectFailures is positive, SQLDisconnect fails as a driver's does that will not let a
// connection go (an open transaction, a connection it thinks busy).
namespace {
int GLiveHandles = 0;
int GDisconnectFailures = 0;
bool Counted(SQLSMALLINT HandleType) {
  return HandleType == SQL_HANDLE_ENV || HandleType == SQL_HANDLE_DBC;
}
}  // namespace

extern "C" SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE Input,
                                            SQLHANDLE* Output) {
  using TAlloc = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
  static const auto Real = reinterpret_cast<TAlloc>(dlsym(RTLD_NEXT, "SQLAllocHandle"));
  const SQLRETURN Rc = Real(HandleType, Input, Output);
  if (Counted(HandleType) && (Rc == SQL_SUCCESS || Rc == SQL_SUCCESS_WITH_INFO)) ++GLiveHandles;
  return Rc;
}

extern "C" SQLRETURN SQL_API SQLDisconnect(SQLHDBC Handle) {
  using TDisconnect = SQLRETURN (*)(SQLHDBC);
  static const auto Real = reinterpret_cast<TDisconnect>(dlsym(RTLD_NEXT, "SQLDisconnect"));
  if (GDisconnectFailures > 0) {
    --GDisconnectFailures;
    return SQL_ERROR;
  }
  return Real(Handle);
}

extern "C" SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle) {
  using TFree = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
  static const auto Real = reinterpret_cast<TFree>(dlsym(RTLD_NEXT, "SQLFreeHandle"));
  const SQLRETURN Rc = Real(HandleType, Handle);
  if (Counted(HandleType) && Rc == SQL_SUCCESS) --GLiveHandles;
  return Rc;
}

namespace {

using V = TFieldValue;

constexpr const char* kSkipMessage =
    "the test database servers are not running (`make test` starts them; by hand: "
    "scripts/test-servers.sh start && eval \"$(scripts/test-servers.sh env)\")";

// A data source and the column types its database spells differently.
struct TSource {
  const char* Name;
  const char* DsnVariable;
  const char* PasswordFileVariable;  // nullptr: no password
  const char* Decimal;               // nullptr: no exact decimal column (see below)
  const char* Stamp;
  const char* Blob;
  const char* AuthError;  // part of the message for a wrong password
  // SQL that stores a row the driver cannot read into odbc_bad (id, v); nullptr: none found.
  const char* BadRowTable;
  const char* BadRowValue;
};

const TSource kSources[] = {
    // The SQLite ODBC driver reads a DECIMAL column through a double, so 18 digits do not
    // survive there; the native SQLite driver covers exact decimals in SQLite.
    // MariaDB keeps 30 February where the SQL mode allows invalid dates and passes it on as a
    // date; PostgreSQL keeps NaN in a NUMERIC column. The SQLite driver turns what it cannot
    // convert into NULL or zero, so no row of it is unreadable.
    {"SQLite", "PELMORA_TEST_SQLITE_DSN", nullptr, nullptr, "TIMESTAMP", "BLOB", nullptr, nullptr,
     nullptr},
    {"MariaDB", "PELMORA_TEST_MARIADB_DSN", "PELMORA_TEST_MARIADB_PASSWORD_FILE", "DECIMAL(18,2)",
     "DATETIME(3)", "LONGBLOB", "Access denied", "create table odbc_bad (id integer, v date)",
     "'2023-02-30'"},
    {"PostgreSQL", "PELMORA_TEST_POSTGRESQL_DSN", "PELMORA_TEST_POSTGRESQL_PASSWORD_FILE",
     "NUMERIC(18,2)", "TIMESTAMP(3)", "BYTEA", "password authentication failed",
     "create table odbc_bad (id integer, v numeric(10,2))", "'NaN'"},
};

class TOdbcTest : public ::testing::TestWithParam<TSource> {
 protected:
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
      ASSERT_FALSE(Password.empty());
      P.Set("Password", Password);
    }
    C.Connect(P);
    for (const char* Table :
         {"odbc_rt", "odbc_params", "odbc_tx", "odbc_cat", "odbc_res", "odbc_bad", "odbc_dec"})
      C.ExecuteDirect(std::string("drop table if exists ") + Table);
  }
  void TearDown() override {
    if (C.Connected() && C.InTransaction()) C.Rollback();
  }
  int64_t Count(const std::string& Table) {
    return C.Prepare("select count(*) from " + Table)->Open()->AsInteger(0);
  }

  TConnectionParams P;
  std::string Password;
  TOdbcConnection C;
};

struct TTypeCase {
  const char* Name;
  std::string Declared;  // empty: not on this data source
  TFieldValue Value;
};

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
    EXPECT_EQ(Set->GetValue(0), Case.Value) << Set->GetValue(0).AsText();
    Set->Next();
    EXPECT_TRUE(Set->Eof());

    auto Cached = Rows->OpenCached();
    ASSERT_EQ(Cached->RecordCount(), 1);
    EXPECT_EQ(Cached->GetValue(0), Case.Value);
  }
}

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
  // A row that already holds the values is still found: a keyed update must tell it from a
  // missing one.
  EXPECT_EQ(C.ExecuteDirect("update odbc_params set code = 'c' where id = ?", {V::FromInteger(1)}),
            1);
  EXPECT_EQ(
      C.ExecuteDirect("delete from odbc_params where id = :a or id = :a", {V::FromInteger(3)}), 1);

  // A named parameter used twice and a positional one.
  auto Select = C.Prepare(
      "select id, code, ':x' as lit from odbc_params where id >= :lo and id <= ? and id >= :lo "
      "order by id");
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
  EXPECT_THROW(First->Next(), EDatabaseError);
  EXPECT_EQ(Second->AsInteger(0), 1);
}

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
  EXPECT_EQ(Other.Prepare("select count(*) from odbc_tx")->Open()->AsInteger(0), 2);
}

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

  EXPECT_EQ(C.QuoteIdentifier("a").size(), 3u);
}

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

// A keyed update that changes nothing is written, not refused as a missing row; a key that
// no row has still is.
TEST_P(TOdbcTest, ResolverTellsAnUnchangedRowFromAMissingOne) {
  C.ExecuteDirect("create table odbc_res (id integer primary key, code varchar(10))");
  for (auto [Id, Code] : {std::pair{1, "a"}, {2, "b"}})
    C.ExecuteDirect("insert into odbc_res values (?, ?)", {V::FromInteger(Id), V::FromText(Code)});
  auto Table = C.Prepare("select id, code from odbc_res order by id")->OpenCached();
  ASSERT_TRUE(Table->Locate("id", {V::FromInteger(1)}));
  Table->Edit();
  Table->SetValue("code", V::FromText("a"));  // as it is
  Table->Post();
  ASSERT_TRUE(Table->Locate("id", {V::FromInteger(2)}));
  Table->Edit();
  Table->SetValue("code", V::FromText("bb"));
  Table->Post();
  C.ExecuteDirect("delete from odbc_res where id = 2");  // gone before the update is sent

  TChangeResolver Resolver(C, "odbc_res", {"id"});
  std::vector<std::string> Messages;
  Resolver.SetOnError(
      [&](const TChangeEntry&, int, const std::string& Message) { Messages.push_back(Message); });
  const TResolveResult R = Resolver.Apply(*Table);
  EXPECT_EQ(R.Applied, 1);
  EXPECT_EQ(R.Failed, 1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_TRUE(Messages[0].starts_with("No row of odbc_res has the key")) << Messages[0];
  EXPECT_EQ(Count("odbc_res"), 1);
}

// A table of the same name in another schema (a database, on MariaDB) never mixes into the
// catalogue of the one the name means; "schema.table" names the other.
TEST_P(TOdbcTest, CatalogueReadsOneTableOfOneSchema) {
  const std::string Name = GetParam().Name;
  if (Name == "SQLite") GTEST_SKIP() << "no schemas";
  const std::string Other = Name == "MariaDB" ? "pelmora_test_other" : "odbc_other";
  const std::string Kind = Name == "MariaDB" ? "database" : "schema";
  C.ExecuteDirect("drop " + Kind + " if exists " + Other + (Name == "MariaDB" ? "" : " cascade"));
  C.ExecuteDirect("create " + Kind + " " + Other);
  C.ExecuteDirect("create table odbc_cat (id integer primary key, name varchar(10))");
  C.ExecuteDirect("create table " + Other +
                  ".odbc_cat (code varchar(5) not null, id integer not null, extra date, "
                  "primary key (code, id))");
  auto Names = [](const TFieldDefs& Defs) {
    std::vector<std::string> R;
    for (int I = 0; I < Defs.Count(); ++I) R.push_back(Defs[I].Name);
    return R;
  };
  EXPECT_EQ(Names(C.GetColumns("odbc_cat")), (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(C.GetPrimaryKey("odbc_cat"), std::vector<std::string>{"id"});
  EXPECT_EQ(C.GetIndexes("odbc_cat").size(), 1u);
  EXPECT_EQ(Names(C.GetColumns(Other + ".odbc_cat")),
            (std::vector<std::string>{"code", "id", "extra"}));
  EXPECT_EQ(C.GetPrimaryKey(Other + ".odbc_cat"), (std::vector<std::string>{"code", "id"}));
  EXPECT_THROW(C.GetColumns(Other + ".odbc_missing"), EDatabaseError);
  C.ExecuteDirect("drop " + Kind + " " + Other + (Name == "MariaDB" ? "" : " cascade"));
}

// The process's resident size in MiB.
// Half a million rows of about 80 bytes are read with memory flat: neither the driver nor the
// cursor keeps what was read (PostgreSQL through its streaming data source, which reads a
// server cursor a block at a time). bench/odbc_read_bench measures five million rows.
TEST_P(TOdbcTest, ReadingALargeResultKeepsMemoryFlat) {
  const std::string Name = GetParam().Name;
  // The SQLite driver, and the MariaDB driver before 3.1.17 (Debian 12 has 3.1.15), keep
  // every result whole: a bare SQLFetch loop takes as much (bench/odbc_read_bench).
  if (Name != "PostgreSQL") GTEST_SKIP() << "the " << Name << " ODBC driver keeps whole results";
  if (Env("PELMORA_TEST_POSTGRESQL_STREAM_DSN").empty()) GTEST_SKIP() << "no streaming source";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer holds freed memory back";
#endif
  // The data source that asks for blocks itself, and the plain one, which the connection asks.
  for (const char* Source : {"PELMORA_TEST_POSTGRESQL_STREAM_DSN", "PELMORA_TEST_POSTGRESQL_DSN"}) {
    SCOPED_TRACE(Source);
    TConnectionParams Params = P;
    Params.Set("DSN", Env(Source));
    TOdbcConnection Reader;
    Reader.Connect(Params);
    constexpr int64_t kRows = 500000;
    const std::string Sql = "select i, repeat('x', 70) || i from generate_series(1, " +
                            std::to_string(kRows) + ") as i";
    const double Before = ResidentMb();
    auto Rows = Reader.Prepare(Sql)->Open();
    int64_t Count = 0;
    std::size_t Bytes = 0;
    for (; !Rows->Eof(); Rows->Next()) {
      ++Count;
      Bytes += Rows->GetValue(1).AsText().size();
    }
    const double Growth = ResidentMb() - Before;
    EXPECT_EQ(Count, kRows);
    EXPECT_GT(Bytes, static_cast<std::size_t>(kRows) * 70);
    EXPECT_LT(Growth, 16.0) << "resident size grew by " << Growth << " MiB";
  }
}

struct TEndTranCase {
  const char* Name;
  bool Commit;
  int Failures;  // of SQLEndTran from the commit or rollback on
  bool Raises;
  bool StaysConnected;
};

// A commit or rollback the driver refuses never commits: the rollback is tried again, else
// the connection goes (and the server rolls back); a refused commit is a connection error.
TEST_P(TOdbcTest, AFailedCommitOrRollbackNeverCommits) {
  const TEndTranCase Cases[] = {
      {"a rollback that fails once is tried again", false, 1, false, true},
      {"a rollback that keeps failing closes the connection", false, 100, true, false},
      {"a failed commit rolls back and is a connection error", true, 1, true, true},
      {"a failed commit that cannot roll back closes the connection", true, 100, true, false},
  };
  TOdbcConnection Other;
  Other.Connect(P);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (!C.Connected()) C.Connect(P);
    C.ExecuteDirect("drop table if exists odbc_tx");
    C.ExecuteDirect("create table odbc_tx (id integer)");
    C.StartTransaction();
    C.ExecuteDirect("insert into odbc_tx values (1)");
    GEndTranFailures = Case.Failures;
    try {
      Case.Commit ? C.Commit() : C.Rollback();
      EXPECT_FALSE(Case.Raises) << "no error";
    } catch (const ESqlError& E) {
      EXPECT_TRUE(Case.Raises) << E.what();
      EXPECT_EQ(E.Kind(), sekConnection) << E.what();
    }
    GEndTranFailures = 0;
    EXPECT_EQ(C.Connected(), Case.StaysConnected);
    EXPECT_FALSE(C.InTransaction());
    EXPECT_EQ(Other.Prepare("select count(*) from odbc_tx")->Open()->AsInteger(0), 0);
    if (C.Connected()) {
      // Autocommit is back on.
      C.ExecuteDirect("insert into odbc_tx values (2)");
      EXPECT_EQ(Other.Prepare("select count(*) from odbc_tx")->Open()->AsInteger(0), 1);
    }
  }
}

// A row with a value the driver cannot convert is reported with its number and skipped; the
// rows around it arrive, across the blocks the driver fetches.
TEST_P(TOdbcTest, ARowThatCannotBeReadIsReportedAndReadingGoesOn) {
  const TSource& S = GetParam();
  if (!S.BadRowTable) GTEST_SKIP() << "no value the driver cannot read";
  if (S.Name == std::string("MariaDB"))
    C.ExecuteDirect("set session sql_mode = 'ALLOW_INVALID_DATES'");
  C.ExecuteDirect(S.BadRowTable);
  constexpr int64_t kRows = 3000;
  const std::set<int64_t> Bad = {2, 1500, kRows};
  C.StartTransaction();
  for (int64_t Id = 1; Id <= kRows; ++Id)
    C.ExecuteDirect("insert into odbc_bad values (" + std::to_string(Id) + ", " +
                    (Bad.contains(Id) ? S.BadRowValue : "null") + ")");
  C.Commit();

  auto Query = C.Prepare("select id, v from odbc_bad order by id");
  std::vector<TRowError> Errors;
  auto Rows = Query->Open();
  // Rows->SetRowErrorHandler comes too late for a first row; this one starts fine.
  Rows->SetRowErrorHandler([&](const TRowError& E) { Errors.push_back(E); });
  int64_t Count = 0, Sum = 0;
  for (; !Rows->Eof(); Rows->Next()) {
    ++Count;
    Sum += Rows->AsInteger(0);
  }
  EXPECT_EQ(Count, kRows - 3);
  EXPECT_EQ(Sum, kRows * (kRows + 1) / 2 - 2 - 1500 - kRows);
  ASSERT_EQ(Errors.size(), 3u);
  for (std::size_t I = 0; I < Errors.size(); ++I) {
    EXPECT_EQ(Errors[I].RecordNumber, *std::next(Bad.begin(), static_cast<std::ptrdiff_t>(I)));
    EXPECT_TRUE(Errors[I].Message.starts_with("ODBC: ")) << Errors[I].Message;
  }

  // Without a handler the row raises instead of vanishing.
  auto Again = Query->Open();
  EXPECT_THROW(Again->Next(), EDatabaseError);
}

// Decimals of one batch with different scales: the parameter's precision holds the widest
// integer part and the widest fraction together, so no value is cut or refused.
TEST_P(TOdbcTest, BatchDecimalsKeepEveryDigit) {
  const TSource& S = GetParam();
  if (!S.Decimal) GTEST_SKIP() << "no exact decimal column";
  C.ExecuteDirect(std::string("create table odbc_dec (id integer, v ") + S.Decimal + ")");
  auto Insert = C.Prepare("insert into odbc_dec (id, v) values (?, ?)");
  const std::vector<std::string> Values = {"1234567890123456.7", "0.25", "-0.01", "12.5"};
  std::vector<std::vector<TFieldValue>> Batch;
  for (std::size_t I = 0; I < Values.size(); ++I)
    Batch.push_back(
        {V::FromInteger(static_cast<int64_t>(I)), V::FromDecimal(TDecimal::Parse(Values[I]))});
  EXPECT_EQ(Insert->ExecuteBatch(Batch), static_cast<int64_t>(Values.size()));
  auto Rows = C.Prepare("select v from odbc_dec order by id")->Open();
  for (const auto& Value : Values) {
    ASSERT_FALSE(Rows->Eof());
    EXPECT_EQ(CompareValues(Rows->GetValue(0), V::FromDecimal(TDecimal::Parse(Value))), 0)
        << Value << " came back as " << Rows->AsText(0);
    Rows->Next();
  }
}

struct TCredentials {
  const char* Name;
  std::string User, Password;
  bool Braceable;  // written braced, a driver that honours braces reads them as given
};

// Login names and passwords with ';', braces, '=' and blanks reach the server as written,
// through a data source (every driver) and by driver with a connection string (where the
// driver reads braces as written; the others refuse such a value). Nothing they hold is
// read as an attribute: no other database file appears.
TEST_P(TOdbcTest, UserNamesAndPasswordsArePassedAsWritten) {
  const TSource& S = GetParam();
  const TTempDir Elsewhere;
  const std::string Attribute = ";Database=" + Elsewhere.Path("elsewhere.db") + ";x=";
  const TCredentials Cases[] = {
      {"semicolons", "pm;u" + Attribute, "p;w" + Attribute, true},
      {"braces", "pm}u{x", "{p}}w}d", true},
      {"equals signs and blanks", "pm = u", "p = w", true},
      // (MariaDB drops blanks at the end of a user name from its grant tables.)
      {"blanks at the ends", " pm u", " p w ", false},
  };
  const bool Server = S.PasswordFileVariable != nullptr;
  const bool MariaDb = S.Name == std::string("MariaDB");
  auto Literal = [](const std::string& Text) {
    std::string R = "'";
    for (char Ch : Text) R += Ch == '\'' ? std::string("''") : std::string(1, Ch);
    return R + "'";
  };
  auto Drop = [&](const std::string& User) {
    if (MariaDb)
      C.ExecuteDirect("drop user if exists " + Literal(User) + "@'127.0.0.1'");
    else if (Server)
      C.ExecuteDirect("drop role if exists " + C.QuoteIdentifier(User));
  };
  const std::string Driver = MariaDb  ? "MariaDB Unicode"
                             : Server ? "PostgreSQL Unicode"
                                      : "SQLite3";
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Server) {
      Drop(Case.User);
      if (MariaDb) {
        C.ExecuteDirect("create user " + Literal(Case.User) + "@'127.0.0.1' identified by " +
                        Literal(Case.Password));
        C.ExecuteDirect("grant select on " + Env("PELMORA_TEST_MARIADB_DATABASE") + ".* to " +
                        Literal(Case.User) + "@'127.0.0.1'");
      } else {
        C.ExecuteDirect("create role " + C.QuoteIdentifier(Case.User) + " login password " +
                        Literal(Case.Password));
      }
    }
    const char* const UserSql = MariaDb ? "select current_user()" : "select current_user";
    auto Check = [&](TConnectionParams Params, bool Refused) {
      Params.Set("User_Name", Case.User);
      Params.Set("Password", Case.Password);
      TOdbcConnection Login;
      try {
        Login.Connect(Params);
        EXPECT_FALSE(Refused) << "connected";
      } catch (const ESqlError& E) {
        EXPECT_TRUE(Refused) << E.what();
        EXPECT_EQ(std::string(E.what()).find(Case.Password), std::string::npos) << E.what();
        return;
      }
      if (Server) {
        std::string Who = Login.Prepare(UserSql)->Open()->AsText(0);
        if (MariaDb) Who.erase(Who.rfind('@'));  // user@host
        EXPECT_EQ(Who, Case.User);
      } else {
        EXPECT_EQ(Login.Prepare("select 1")->Open()->AsInteger(0), 1);
      }
      // No attribute smuggled in: a wrong password must not connect either.
      if (Server) {
        Params.Set("Password", Case.Password + "x");
        TOdbcConnection Wrong;
        EXPECT_THROW(Wrong.Connect(Params), ESqlError);
      }
    };
    Check(P, false);
    TConnectionParams ByDriver{{"Driver", Driver}};
    if (MariaDb) {
      ByDriver.Set("HostName", Env("PELMORA_TEST_MARIADB_HOST"));
      ByDriver.Set("Port", Env("PELMORA_TEST_MARIADB_PORT"));
      ByDriver.Set("Database", Env("PELMORA_TEST_MARIADB_DATABASE"));
    } else if (Server) {
      ByDriver.Set("HostName", Env("PELMORA_TEST_POSTGRESQL_HOST"));
      ByDriver.Set("Port", Env("PELMORA_TEST_POSTGRESQL_PORT"));
      ByDriver.Set("Database", Env("PELMORA_TEST_POSTGRESQL_DATABASE"));
    } else {
      ByDriver.Set("Database", Env("PELMORA_TEST_SQLITE_DATABASE"));
    }
    // Only the MariaDB driver is known to read braced values as written, and it trims blanks
    // at the ends even there. "=" and inner blanks need no braces.
    const bool Plain = Case.Name == std::string("equals signs and blanks");
    Check(ByDriver, !Plain && !(MariaDb && Case.Braceable));
    if (Server) Drop(Case.User);
    EXPECT_TRUE(std::filesystem::is_empty(Elsewhere.Root()));
  }
}

struct TKillCase {
  const char* Name;
  bool InTransaction;  // the connection was writing in a transaction when it was killed
  bool WithStatement;  // a statement prepared before outlives the disconnect
  bool Reading;        // a record set was reading a large result
  int DisconnectFailures;
};

// A connection the server has ended (from a second session) disconnects without an error and
// gives back every handle it took, whatever it was doing; a statement that outlives it is
// safe to destroy.
TEST_P(TOdbcTest, AKilledConnectionDisconnectsAndFreesItsHandles) {
  const std::string Name = GetParam().Name;
  if (Name == "SQLite") GTEST_SKIP() << "an embedded database has no session to end";
  const bool MariaDb = Name == "MariaDB";
  const TKillCase Cases[] = {
      {"killed while idle", false, false, false, 0},
      {"killed inside a transaction", true, false, false, 0},
      {"killed inside a transaction, a statement outliving the connection", true, true, false, 0},
      {"killed while reading a result", false, false, true, 0},
      {"killed while reading a result in a transaction", true, true, true, 0},
      {"killed while idle, the driver refusing to disconnect", false, false, false, 2},
      {"killed inside a transaction, the driver refusing to disconnect", true, false, false, 2},
  };
  C.ExecuteDirect("create table odbc_tx (id integer)");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const int Before = GLiveHandles;
    {
      TOdbcConnection Victim;
      Victim.Connect(P);
      const std::string Id = std::to_string(
          Victim.Prepare(MariaDb ? "select connection_id()" : "select pg_backend_pid()")
              ->Open()
              ->AsInteger(0));
      std::unique_ptr<TSqlStatement> Outliving;
      if (Case.WithStatement) Outliving = Victim.Prepare("select id from odbc_tx");
      if (Case.InTransaction) {
        Victim.StartTransaction();
        Victim.ExecuteDirect("insert into odbc_tx values (1)");
      }
      std::unique_ptr<TRecordSet> Reading;
      if (Case.Reading) {
        Reading = Victim
                      .Prepare(MariaDb ? "select seq from seq_1_to_100000"
                                       : "select generate_series(1, 100000)")
                      ->Open();
        Reading->Next();
      }
      if (MariaDb)
        C.ExecuteDirect("kill " + Id);
      else
        C.Prepare("select pg_terminate_backend(" + Id + ")")->Open();
      const std::string Alive =
          MariaDb ? "select count(*) from information_schema.processlist where id = " + Id
                  : "select count(*) from pg_stat_activity where pid = " + Id;
      for (int Try = 0; Try < 200 && C.Prepare(Alive)->Open()->AsInteger(0) > 0; ++Try)
        ::usleep(25000);
      GDisconnectFailures = Case.DisconnectFailures;
      EXPECT_NO_THROW(Victim.Disconnect());
      GDisconnectFailures = 0;
      EXPECT_FALSE(Victim.Connected());
      if (Outliving) {
        EXPECT_THROW(Outliving->Execute(), ESqlError);
      }
      if (Reading) {
        EXPECT_THROW(Reading->Next(), EDatabaseError);
      }
    }
    EXPECT_EQ(GLiveHandles, Before) << "handles left behind";
    EXPECT_EQ(Count("odbc_tx"), 0);
  }
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks reported above";
#endif
}

INSTANTIATE_TEST_SUITE_P(DataSources, TOdbcTest, ::testing::ValuesIn(kSources),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(OdbcConnectionString, BracesOnlyWhereTheDriverReadsThemAsWritten) {
  const TConnectionParams Params{
      {"DSN", "My Source"}, {"User_Name", "u}ser"}, {"Password", "p;w}d={x"}};
  EXPECT_EQ(OdbcConnectionString(Params, true), "DSN=My Source;UID={u}}ser};PWD={p;w}}d={x}");
  EXPECT_THROW(OdbcConnectionString(Params, false), ESqlError);
  // Values every driver reads alike go bare.
  EXPECT_EQ(OdbcConnectionString({{"DSN", "S"}, {"User_Name", "a=b c"}, {"Password", "x"}}, false),
            "DSN=S;UID=a=b c;PWD=x");
  for (const char* Value : {" lead", "trail ", "a;b", "a{b", "a}b"}) {
    SCOPED_TRACE(Value);
    EXPECT_THROW(OdbcConnectionString({{"DSN", "S"}, {"Password", Value}}, false), ESqlError);
  }
  // Drivers trim blanks at the ends even inside braces.
  EXPECT_THROW(OdbcConnectionString({{"DSN", "S"}, {"Password", " x"}}, true), ESqlError);
  // A data source name cannot carry attributes of its own.
  EXPECT_THROW(OdbcConnectionString({{"DSN", "A;PWD=x"}}, true), ESqlError);
  EXPECT_EQ(OdbcConnectionString({{"Driver", "SQLite3"}, {"Database", "/tmp/a;b.db"}}, true),
            "DRIVER={SQLite3};DATABASE={/tmp/a;b.db}");
  EXPECT_THROW(OdbcConnectionString({{"Driver", "SQLite3"}, {"Database", "/tmp/a;b.db"}}, false),
               ESqlError);
}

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
  return "leak:libsqlite3odbc.so\nleak:psqlodbcw.so\nleak:libmaodbc.so\n";
}
