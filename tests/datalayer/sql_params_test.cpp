// Finding parameters by the quoting rules of each database: a table of statements per
// dialect, then the same rules against the real servers (MariaDB natively, with and without
// NO_BACKSLASH_ESCAPES; SQLite natively; MariaDB, PostgreSQL and SQLite through ODBC), and
// statements prepared as given, which no scanner touches.
#include "datalayer/sql_params.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datalayer/mariadb_connection.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/record_set.h"
#include "datalayer/sqlite_connection.h"
#include "tests/support/odbc_drivers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

// One scanner case: Sql is the statement as written, Text is what ParseSqlParams must produce with
// each named parameter outside quoting turned into "?", and Names lists those parameters in order
// of appearance.
struct TScanCase {
  const char* Name;
  TSqlDialect Dialect;
  const char* Sql;
  const char* Text;  // what the driver gets
  std::vector<std::string> Names;
};

// Each case hides a ":name" (and sometimes a "?") inside text, identifiers or comments under that
// dialect's rules, so only the last parameter may be found. For example, in "select 2 --:a" the
// dashes are not followed by a blank, so no comment begins and ":a" becomes "?".
TEST(SqlDialects, FindParametersOnlyOutsideTheDatabasesOwnQuoting) {
  const std::vector<TScanCase> Cases = {
      {"MariaDB backslash escape",
       sdMariaDB,
       R"(select 'back\'slash :a', :b)",
       R"(select 'back\'slash :a', ?)",
       {"b"}},
      {"MariaDB escaped backslash ends the text",
       sdMariaDB,
       R"(select 'a\\', :b)",
       R"(select 'a\\', ?)",
       {"b"}},
      {"MariaDB double-quoted text",
       sdMariaDB,
       R"(select "x\"y :a", :b)",
       R"(select "x\"y :a", ?)",
       {"b"}},
      {"MariaDB backtick", sdMariaDB, "select `a:b``c`, :d", "select `a:b``c`, ?", {"d"}},
      {"MariaDB hash comment", sdMariaDB, "select 1 # :a\n, :b", "select 1 # :a\n, ?", {"b"}},
      {"MariaDB dashes and a blank",
       sdMariaDB,
       "select 1 -- :a\n, :b",
       "select 1 -- :a\n, ?",
       {"b"}},
      {"MariaDB dashes without a blank are two minus signs",
       sdMariaDB,
       "select 2 --:a",
       "select 2 --?",
       {"a"}},
      {"MariaDB block comment", sdMariaDB, "select /* :a */ :b", "select /* :a */ ?", {"b"}},
      {"MariaDB without backslash escapes",
       sdMariaDBNoBackslash,
       R"(select 'a\', :b)",
       R"(select 'a\', ?)",
       {"b"}},
      {"PostgreSQL dollar quoting",
       sdPostgreSQL,
       "select $$it's :a ?$$, :b",
       "select $$it's :a ?$$, ?",
       {"b"}},
      {"PostgreSQL tagged dollar quoting",
       sdPostgreSQL,
       "select $f$ it's $$ :a $f$, :b",
       "select $f$ it's $$ :a $f$, ?",
       {"b"}},
      {"PostgreSQL escape string",
       sdPostgreSQL,
       R"(select E'it\'s :a', e'\\', :b)",
       R"(select E'it\'s :a', e'\\', ?)",
       {"b"}},
      {"PostgreSQL plain strings take no backslash escapes",
       sdPostgreSQL,
       R"(select 'a\', :b)",
       R"(select 'a\', ?)",
       {"b"}},
      {"PostgreSQL nested comments",
       sdPostgreSQL,
       "select /* a /* :b */ :c */ :d",
       "select /* a /* :b */ :c */ ?",
       {"d"}},
      {"PostgreSQL quoted identifier and cast",
       sdPostgreSQL,
       R"(select "a:b"::text, :c)",
       R"(select "a:b"::text, ?)",
       {"c"}},
      {"PostgreSQL $1 and names with $ begin no text",
       sdPostgreSQL,
       "select $1, x$y$ + :a",
       "select $1, x$y$ + ?",
       {"a"}},
      {"SQLite brackets", sdSQLite, "select 1 as [a:b], :c", "select 1 as [a:b], ?", {"c"}},
      {"standard: backslash is an ordinary character",
       sdStandard,
       R"(select 'a\', :b)",
       R"(select 'a\', ?)",
       {"b"}},
  };
  for (const TScanCase& C : Cases) {
    // SCOPED_TRACE labels any failure with the case name, because all cases share one loop.
    SCOPED_TRACE(C.Name);
    const TParsedSql P = ParseSqlParams(C.Sql, C.Dialect);
    EXPECT_EQ(P.Text, C.Text);
    EXPECT_EQ(P.Names, C.Names);
  }
}

// Statements whose quoting never closes must raise EDatabaseError rather than scan on. The
// position is counted from 1 and points at the opening token: "select " is 7 characters, so a
// quote or comment just after it is at position 8.
TEST(SqlDialects, RefuseWhatTheirRulesLeaveOpen) {
  struct TCase {
    TSqlDialect Dialect;
    const char* Sql;
    const char* Message;
  };
  const std::vector<TCase> Cases = {
      {sdMariaDB, R"(select 'a\', :b)", "Unclosed text literal at position 8 of the statement"},
      {sdPostgreSQL, "select $$abc", "Unclosed dollar-quoted text at position 8 of the statement"},
      {sdPostgreSQL, "select $x$abc$$",
       "Unclosed dollar-quoted text at position 8 of the statement"},
      {sdPostgreSQL, "select /* /* */ 1", "Unclosed comment at position 8 of the statement"},
      {sdPostgreSQL, R"(select E'a\')", "Unclosed text literal at position 8 of the statement"},
      {sdSQLite, "select [a", "Unclosed quoted identifier at position 8 of the statement"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Sql);
    try {
      ParseSqlParams(C.Sql, C.Dialect);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
  }
  // UnparsedSql does no scanning at all, so a backslash, ":b" and "?" all pass through unchanged
  // and no names or placeholders are recorded.
  const TParsedSql Given = UnparsedSql("select 'a\\', :b, ?");
  EXPECT_EQ(Given.Text, "select 'a\\', :b, ?");
  EXPECT_TRUE(Given.Names.empty());
  EXPECT_TRUE(Given.Placeholders.empty());
}

// ---- against the databases ----------------------------------------------------------------

bool ServersRunning() {
  // The server tests run only when this variable is non-empty; SQLite needs no server and is not
  // gated.
  return !Env("PELMORA_TEST_SERVERS_ENV").empty();
}

constexpr const char* kServersMissing =
    "the test database servers are not running (`make test` starts them; by hand: "
    "scripts/test-servers.sh start && eval \"$(scripts/test-servers.sh env)\")";

// The first row of a statement with its parameters bound, each value as text.
std::vector<std::string> FirstRow(TSqlConnection& C, const std::string& Sql,
                                  std::vector<TFieldValue> Values) {
  // Prepare scans the statement by the connection's dialect, so named and "?" parameters are both
  // bound from Values in order.
  const std::unique_ptr<TSqlStatement> S = C.Prepare(Sql);
  S->SetParams(std::move(Values));
  const std::unique_ptr<TRecordSet> Rows = S->Open();
  std::vector<std::string> Row;
  // Every column of the current row is read back as text, so expected rows can be compared as
  // string vectors.
  for (int I = 0; I < Rows->FieldCount(); ++I) Row.push_back(Rows->AsText(I));
  return Row;
}

std::string FirstValueAsGiven(TSqlConnection& C, const std::string& Sql) {
  // PrepareAsGiven skips the scanner, so a ":a" or "?" left in the text must not count as a
  // parameter.
  const std::unique_ptr<TSqlStatement> S = C.PrepareAsGiven(Sql);
  EXPECT_EQ(S->ParamCount(), 0);
  return S->Open()->AsText(0);
}

struct TServerCase {
  const char* Sql;  // one parameter, which the row gives back last
  std::vector<std::string> Row;
};

// Every case is bound to the single text value "p". An exception is turned into a failure so that
// the remaining cases still run.
void ExpectRows(TSqlConnection& C, const std::vector<TServerCase>& Cases) {
  for (const TServerCase& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    try {
      EXPECT_EQ(FirstRow(C, Case.Sql, {V::FromText("p")}), Case.Row);
    } catch (const std::exception& Error) {
      ADD_FAILURE() << Error.what();
    }
  }
}

// Connection settings come from the environment, and the password is read from the file that the
// environment names.
TEST(SqlDialectsOnServers, MariaDbNative) {
  if (!ServersRunning()) GTEST_SKIP() << kServersMissing;
  TMariaDbConnection C;
  C.Connect({{"Host", Env("PELMORA_TEST_MARIADB_HOST")},
             {"Port", Env("PELMORA_TEST_MARIADB_PORT")},
             {"User", Env("PELMORA_TEST_MARIADB_USER")},
             {"Password", ReadFile(Env("PELMORA_TEST_MARIADB_PASSWORD_FILE"))},
             {"Database", Env("PELMORA_TEST_MARIADB_DATABASE")}});
  // The dialect must be detected as MariaDB before the cases mean anything, so a mismatch stops
  // the test.
  ASSERT_EQ(C.Dialect(), sdMariaDB);
  ExpectRows(C, {
                    {R"(select 'back\'slash :a ?', :v)", {"back'slash :a ?", "p"}},
                    {R"(select "x\"y", `a``b`.c from (select 1 as c) `a``b` where :v = 'p')",
                     {"x\"y", "1"}},
                    {"select 1 # :a ?\n, :v", {"1", "p"}},
                });
  // "--" before a non-blank is two minus signs: 3 - -(-2).
  EXPECT_EQ(FirstRow(C, "select 3 --:v", {V::FromInteger(-2)}), std::vector<std::string>{"1"});
  // Sent as given, the server itself resolves \' and keeps ":a" as plain text.
  EXPECT_EQ(FirstValueAsGiven(C, R"(select 'it\'s :a')"), "it's :a");
  // Appending NO_BACKSLASH_ESCAPES to the session's sql_mode must change the dialect that the
  // connection reports, which the next assertion checks.
  C.ExecuteDirect("set sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
  ASSERT_EQ(C.Dialect(), sdMariaDBNoBackslash);
  ExpectRows(C, {{R"(select 'a\', :v)", {"a\\", "p"}}});
}

TEST(SqlDialectsOnServers, SqliteNative) {
  // The database file lives in a temporary directory, so each run starts empty.
  TTempDir Dir;
  TSqliteConnection C;
  C.Connect({{"Database", Dir.Path("dialect.db")}});
  ASSERT_EQ(C.Dialect(), sdSQLite);
  ExpectRows(C,
             {{"select 1 as [a:b], :v", {"1", "p"}},
              {"select 'it''s :a', \"x\" from (select 2 as x) where :v = 'p'", {"it's :a", "2"}}});
}

// One data source's statements.
struct TOdbcCase {
  // The name shown in failure traces for this data source.
  const char* Name;
  // The environment variable holding the DSN to connect with.
  const char* DsnVariable;
  // The environment variable naming the password file, or nullptr when the source needs no
  // password.
  const char* PasswordFileVariable;
  TSqlDialect Dialect;
  std::vector<TServerCase> Cases;
  const char* AsGiven;  // a statement the scanner would have changed
  const char* AsGivenValue;
};

// The parameter in these cases is written as a bare "?", while ":a" sits inside quoting that the
// driver's database must also treat as text.
TEST(SqlDialectsOnServers, OdbcByItsDatabase) {
  if (!ServersRunning()) GTEST_SKIP() << kServersMissing;
  KeepOdbcDriversLoaded();
  const std::vector<TOdbcCase> Sources = {
      {"PostgreSQL",
       "PELMORA_TEST_POSTGRESQL_DSN",
       "PELMORA_TEST_POSTGRESQL_PASSWORD_FILE",
       sdPostgreSQL,
       {{"select $$it's :a$$, ?", {"it's :a", "p"}},
        {"select $t$ $$ it's $t$, ?", {" $$ it's ", "p"}},
        {R"(select E'it\'s :a', ?)", {"it's :a", "p"}},
        {"select /* /* it's */ :a */ 'x', ?", {"x", "p"}}},
       // An array slice: ":3" is no parameter here.
       "select (array[1,2,3])[2:3]",
       "{2,3}"},
      {"MariaDB",
       "PELMORA_TEST_MARIADB_DSN",
       "PELMORA_TEST_MARIADB_PASSWORD_FILE",
       sdMariaDB,
       {{R"(select 'back\'slash :a', ?)", {"back'slash :a", "p"}},
        {"select 1 # it's :a\n, ?", {"1", "p"}}},
       R"(select 'back\'slash')",
       "back'slash"},
      {"SQLite",
       "PELMORA_TEST_SQLITE_DSN",
       nullptr,
       sdSQLite,
       {{"select 1 as [a:b], ?", {"1", "p"}}},
       "select 'it''s :a'",
       "it's :a"},
  };
  // Sources are tried one after another on a fresh connection each, and a failure in one does not
  // stop the others.
  for (const TOdbcCase& Source : Sources) {
    SCOPED_TRACE(Source.Name);
    TConnectionParams P{{"DSN", Env(Source.DsnVariable)}};
    if (Source.PasswordFileVariable != nullptr)
      P.Set("Password", ReadFile(Env(Source.PasswordFileVariable)));
    TOdbcConnection C;
    C.Connect(P);
    // EXPECT rather than ASSERT keeps the loop going, and DbmsName shows what the driver reported
    // when the dialect does not match.
    EXPECT_EQ(C.Dialect(), Source.Dialect) << C.DbmsName();
    ExpectRows(C, Source.Cases);
    // A statement prepared as given may throw from the driver, so the exception is caught and
    // recorded as a failure instead of ending the loop.
    try {
      EXPECT_EQ(FirstValueAsGiven(C, Source.AsGiven), Source.AsGivenValue);
    } catch (const std::exception& Error) {
      ADD_FAILURE() << Error.what();
    }
  }
}

}  // namespace

// Weak, as in the other ODBC tests: whichever list the linker keeps names the same drivers.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this newline-separated list and ignores leaks reported inside the three
  // ODBC driver libraries.
  return "leak:libsqlite3odbc.so\nleak:psqlodbcw.so\nleak:libmaodbc.so\n";
}
