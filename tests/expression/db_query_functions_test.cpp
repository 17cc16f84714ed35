// The query functions: which statements are opened, how a procedure call splits into
// parameters, what each database kind answers (SQLite and MariaDB through ODBC standing in
// for the kinds that go through a vendor's ODBC driver, MariaDB natively for the MySQL kind),
// when constant calls run, and the bad connection settings and passwords that must never
// show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datalayer/mariadb_connection.h"
#include "datalayer/record_set.h"
#include "datalayer/sqlite_connection.h"
#include "tests/expression/db_test_support.h"

namespace {

// ---- statement text ----------------------------------------------------------------------------

TEST(DBStatementText, SelectStatementsAreOpenedAndEverythingElseExecuted) {
  // Each case pairs a statement with whether IsSelectStatement says it is opened. The cases show
  // the keyword must start at the very first character and be followed by whitespace or the end of
  // the text. So a leading blank, "SELECTED", "SELECT(1)", a WITH query and a quoted SELECT are
  // all executed instead.
  struct TCase {
    const char* Sql;
    bool Select;
  };
  const std::vector<TCase> Cases = {
      {"SELECT 1", true},
      {"select * from t", true},
      {"Select\tname from t", true},
      {"SELECT\n1", true},
      {"select 1   ", true},
      {"SELECT", true},
      {" SELECT 1", false},  // a leading blank is kept: executed
      {"\tselect 1", false},
      {"", false},
      {"   ", false},
      {"SELECTED 1", false},
      {"SELECT(1)", false},
      {"update t set a = 1", false},
      {"with q as (select 1) select * from q", false},
      {"'SELECT' x", false},
      {"'unclosed select", false},
  };
  // The streamed text wraps the statement in double quotes, so a failing case shows its exact
  // text, blanks and tabs included.
  for (const TCase& C : Cases) EXPECT_EQ(IsSelectStatement(C.Sql), C.Select) << '"' << C.Sql << '"';
}

// Either kind of quote shields commas and brackets from the split. A doubled single quote inside
// single quotes comes out as one quote, and blanks around the name and around each piece are
// trimmed.
TEST(DBStatementText, ProcedureCallsSplitAtCommasOutsideQuotes) {
  struct TCase {
    const char* Name;
    const char* Call;
    std::string Procedure;
    std::vector<std::string> Params;
  };
  const std::vector<TCase> Cases = {
      {"quoted comma", "P(1, 'a,b')", "P", {"1", "a,b"}},
      {"quoted bracket", "P(')', 2)", "P", {")", "2"}},
      {"double quotes", "P(\"x,)\", y)", "P", {"x,)", "y"}},
      {"doubled quote inside", "P('it''s, ok')", "P", {"it's, ok"}},
      {"blanks around pieces", "  sch.P ( 1 ,  two  ) ", "sch.P", {"1", "two"}},
      {"no arguments", "P()", "P", {}},
      {"empty last argument", "P(1,)", "P", {"1", ""}},
      {"no bracket", "P", "P", {}},
      {"text after the bracket is not read", "P(1) junk(2)", "P", {"1"}},
      {"partly quoted piece stays as written", "P(a'b'c)", "P", {"a'b'c"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + ": " + C.Call);
    // Only the text up to the bracket that closes the argument list is read, so in "P(1) junk(2)"
    // only 1 becomes a parameter.
    const TProcedureCall Call = SplitProcedureCall(C.Call);
    EXPECT_EQ(Call.Name, C.Procedure);
    EXPECT_EQ(Call.Params, C.Params);
  }
  // Each bad text leaves a bracket or a quote open. SplitProcedureCall must throw EConvertError,
  // and its message must end with the whole call exactly as given.
  for (const char* Bad : {"P(1, 2", "P('a)", "P(\"a, b)"}) {
    SCOPED_TRACE(Bad);
    try {
      SplitProcedureCall(Bad);
      // Reached only when no exception came. It fails this case and lets the loop go on to the
      // next text.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& Error) {
      EXPECT_EQ(std::string(Error.what()),
                std::string("A bracket or quote of the procedure call is not closed: ") + Bad);
    }
  }
}

// Texts that fail before any query function runs still never show the password literal:
// the translator's message quotes the text through the masking filter.
struct TMaskCase {
  const char* Name;
  const char* Text;
  const char* Masked;  // MaskDBPasswordLiterals(Text)
};

// The fixture adds nothing to TDBExpressionTest; it gives the masking test a suite name of its own
// on the same setup.
class PasswordLiterals : public TDBExpressionTest {};

TEST_F(PasswordLiterals, AreHiddenInTextsAndTranslatorMessages) {
  // The password sits at a different position in each function: third for the data-source kinds,
  // fourth for ExecMSSQLProc and fifth for ExecMySQLQuery after its mode. Only quoted pieces,
  // character codes and braced comments inside that argument become ****. A commaed literal in an
  // earlier nested call does not shift the count, and a variable or a name inside a string or
  // comment is not a call.
  const TMaskCase Cases[] = {
      {"ODBC query", "ExecODBCQuery('dsn', 'u', 'pw1', 'select 1') +",
       "ExecODBCQuery('dsn', 'u', '****', 'select 1') +"},
      {"MySQL, name in another case, doubled quote",
       "execmysqlquery(0, 'h', 'db', 'u', \"p\"\"w2\", 'x') * (",
       "execmysqlquery(0, 'h', 'db', 'u', \"****\", 'x') * ("},
      {"SQL Server, nested call before it", "ExecMSSQLProc(Trim('h,'), 'db', 'u', 'pw3', 'p(1)'",
       "ExecMSSQLProc(Trim('h,'), 'db', 'u', '****', 'p(1)'"},
      {"literal left open", "ExecOraQuery('dsn', 'u', 'pw4 and the rest",
       "ExecOraQuery('dsn', 'u', '****"},
      {"two calls", "ExecDB2Query('a','b','pw5','q') + ExecODBCProc('a','b','pw6','q')",
       "ExecDB2Query('a','b','****','q') + ExecODBCProc('a','b','****','q')"},
      {"a variable is no literal", "ExecODBCQuery('dsn', 'u', Secret, 'q') +",
       "ExecODBCQuery('dsn', 'u', Secret, 'q') +"},
      {"password inside a call", "ExecODBCQuery('dsn', 'u', Trim(' pw8 '), 'q') +",
       "ExecODBCQuery('dsn', 'u', Trim('****'), 'q') +"},
      {"password of character codes and a comment",
       "ExecODBCQuery('dsn', 'u', 'p'#119#$39 {pw9}, 'q') +",
       "ExecODBCQuery('dsn', 'u', '****'#****#$**** {****}, 'q') +"},
      {"other functions and names in literals untouched",
       "Copy('pw7', 1, 'x') + 'ExecODBCQuery(1, 2, 3' + {ExecODBCQuery(a,b,'c')}",
       "Copy('pw7', 1, 'x') + 'ExecODBCQuery(1, 2, 3' + {ExecODBCQuery(a,b,'c')}"},
  };
  for (const TMaskCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(MaskDBPasswordLiterals(C.Text), C.Masked);
    // Every case must fail to translate, so the message read next is the translator's, quoting the
    // text.
    EXPECT_EQ(TranslateExp(C.Text), nullptr);
    const std::string Message = GetExpErrorMsg();
    // "119" is searched for because in the character-code case #119 is part of the password. pw7
    // is left out because it sits in Copy, not in a password argument, and stays visible.
    for (const char* Secret : {"pw1", "pw2", "pw3", "pw4", "pw5", "pw6", "pw8", "pw9", "119"})
      EXPECT_EQ(Message.find(Secret), std::string::npos) << Message;
  }
}

// ---- against the databases ---------------------------------------------------------------------

// A table q (id, name) of three rows in the SQLite file behind the SQLite data source and in
// the MariaDB test database, and a procedure on MariaDB.
class QueryFunctions : public TDBExpressionTest {
 protected:
  void SetUp() override {
    // The whole fixture is skipped before any connection is tried when the servers are not
    // reachable. The base SetUp then runs only for tests that will really talk to a database.
    if (!ServersRunning()) GTEST_SKIP() << ServersMissing();
    KeepOdbcDriversLoaded();
    TDBExpressionTest::SetUp();
    // The password is kept in a member so the argument builders below can quote it into call
    // texts, and the last test can search messages for it.
    Password = ServerPassword();
    Sqlite.Connect({{"Database", Env("PELMORA_TEST_SQLITE_DATABASE")}});
    Maria.Connect({{"Host", Env("PELMORA_TEST_MARIADB_HOST")},
                   {"Port", Env("PELMORA_TEST_MARIADB_PORT")},
                   {"User", Env("PELMORA_TEST_MARIADB_USER")},
                   {"Database", Env("PELMORA_TEST_MARIADB_DATABASE")},
                   {"Password", Password}});
    // Both connections get the same two tables, so a case can run through either driver. dbfn_q
    // holds three rows, and dbfn_runs starts empty and counts inserts. Dropping first keeps a
    // table left behind by an aborted run from breaking create.
    for (TSqlConnection* C :
         {static_cast<TSqlConnection*>(&Sqlite), static_cast<TSqlConnection*>(&Maria)}) {
      C->ExecuteDirect("drop table if exists dbfn_q");
      C->ExecuteDirect("drop table if exists dbfn_runs");
      C->ExecuteDirect("create table dbfn_q (id integer, name varchar(20))");
      C->ExecuteDirect("insert into dbfn_q values (1, 'a'), (2, 'b'), (3, 'c')");
      C->ExecuteDirect("create table dbfn_runs (n integer)");
    }
    // The procedures exist only on MariaDB. dbfn_put inserts one row from its two parameters, and
    // dbfn_list selects its parameter back as the single column echo.
    Maria.ExecuteDirect("drop procedure if exists dbfn_put");
    Maria.ExecuteDirect(
        "create procedure dbfn_put(i integer, s varchar(20)) insert into dbfn_q values (i, s)");
    Maria.ExecuteDirect("drop procedure if exists dbfn_list");
    Maria.ExecuteDirect("create procedure dbfn_list(s varchar(20)) select s as echo");
  }
  void TearDown() override {
    // Each connection is checked before use, because SetUp may have skipped or thrown before
    // connecting. No statement is sent on a connection that is not open.
    if (Maria.Connected()) {
      Maria.ExecuteDirect("drop procedure if exists dbfn_put");
      Maria.ExecuteDirect("drop procedure if exists dbfn_list");
    }
    for (TSqlConnection* C :
         {static_cast<TSqlConnection*>(&Sqlite), static_cast<TSqlConnection*>(&Maria)}) {
      if (!C->Connected()) continue;
      C->ExecuteDirect("drop table if exists dbfn_q");
      C->ExecuteDirect("drop table if exists dbfn_runs");
    }
    TDBExpressionTest::TearDown();
  }

  // The connection arguments of each kind, before the statement.
  std::string SqliteOdbc() const { return Quoted(Env("PELMORA_TEST_SQLITE_DSN")) + ", '', ''"; }
  // Builds the data-source, user and password arguments for an ODBC call on MariaDB, each quoted
  // as a string literal of the expression language.
  std::string MariaOdbc() const {
    return Quoted(Env("PELMORA_TEST_MARIADB_DSN")) + ", " +
           Quoted(Env("PELMORA_TEST_MARIADB_USER")) + ", " + Quoted(Password);
  }
  // The user is the data source's own.
  std::string PostgresOdbc() const {
    return Quoted(Env("PELMORA_TEST_POSTGRESQL_DSN")) + ", '', " + Quoted(Password);
  }
  // Mode becomes the MySQL functions' first argument. The mode test below shows that 0 and 1 take
  // the settings given, while a mode above 1 reuses the last ones. The host comes from
  // MariaDbHost, not from the environment variable directly.
  std::string MySql(int Mode = 0) const {
    return std::to_string(Mode) + ", " + Quoted(MariaDbHost()) + ", " +
           Quoted(Env("PELMORA_TEST_MARIADB_DATABASE")) + ", " +
           Quoted(Env("PELMORA_TEST_MARIADB_USER")) + ", " + Quoted(Password);
  }

  // Returns column 0 of the first row and reads no further. The callers pass count(*) statements,
  // which always give exactly one row.
  int64_t Count(TSqlConnection& C, const std::string& Sql) {
    auto Rows = C.Prepare(Sql)->Open();
    return Rows->AsInteger(0);
  }

  std::string Password;
  TSqliteConnection Sqlite;
  TMariaDbConnection Maria;
};

TEST_F(QueryFunctions, EachKindAnswersAsItsDriverDoes) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Expected;
  };
  // The update changes no value but touches all three rows, so the kinds that report affected rows
  // answer 3 while the others answer 0.
  const std::string Update = "'update dbfn_q set name = name'";
  // Doubled quotes inside each expression literal reach the server as single quotes, so
  // 'dbfn_put(4, ''x,y'')' calls the procedure with the text x,y. A SELECT through ExecODBCQuery
  // gives its first value, or the empty text when there is no row. A statement that is executed
  // rather than opened gives the kind's own result.
  const std::vector<TCase> Cases = {
      {"ODBC: a SELECT gives the first column of the first row",
       "ExecODBCQuery(" + SqliteOdbc() + ", 'select name from dbfn_q order by id')", "a"},
      {"ODBC: no row gives the empty text",
       "ExecODBCQuery(" + SqliteOdbc() + ", 'select name from dbfn_q where id > 9')", ""},
      {"ODBC: a leading blank: executed, not opened",
       "ExecODBCQuery(" + SqliteOdbc() + ", ' SELECT 1')", "0"},
      {"ODBC: an UPDATE gives the open flag", "ExecODBCQuery(" + SqliteOdbc() + ", " + Update + ")",
       "0"},
      {"Oracle kind: an UPDATE gives the rows it changed",
       "ExecOraQuery(" + SqliteOdbc() + ", " + Update + ")", "3"},
      {"DB2 kind: the same", "ExecDB2Query(" + SqliteOdbc() + ", " + Update + ")", "3"},
      {"Oracle kind: a SELECT is opened",
       "ExecOraQuery(" + SqliteOdbc() + ", 'SELECT count(*) from dbfn_q')", "3"},
      {"Oracle kind: with a leading blank it is executed",
       "ExecOraQuery(" + SqliteOdbc() + ", ' SELECT count(*) from dbfn_q')", "0"},
      {"ODBC on MariaDB: a SELECT",
       "ExecODBCQuery(" + MariaOdbc() + ", 'select max(name) from dbfn_q')", "c"},
      {"ODBC on MariaDB: an UPDATE", "ExecODBCQuery(" + MariaOdbc() + ", " + Update + ")", "0"},
      {"MySQL kind: an UPDATE gives the open flag",
       "ExecMySQLQuery(" + MySql() + ", " + Update + ")", "0"},
      {"MySQL kind: a SELECT is executed too", "ExecMySQLQuery(" + MySql(1) + ", 'select 1')", "0"},
      {"MySQL kind: a procedure call", "ExecMySQLProc(" + MySql() + ", 'dbfn_put(4, ''x,y'')')",
       "0"},
      {"ODBC on MariaDB: a procedure is opened",
       "ExecODBCProc(" + MariaOdbc() + ", 'dbfn_list(''p, q)'')')", "1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + ": " + C.Text);
    // EvalOnce translates and evaluates once and reports the error text, type and result. Each
    // kind answers a String here, even when the value is a count.
    const TOutcome Out = EvalOnce(C.Text);
    EXPECT_EQ(Out.Error, "");
    EXPECT_STREQ(ExpDataTypeName(Out.Type), "String");
    EXPECT_EQ(Out.Text, C.Expected);
  }
  // P(4, 'x,y') passed two parameters, the second with its comma.
  auto Row = Maria.Prepare("select name from dbfn_q where id = 4")->Open();
  // The assert stops the test before AsText is read from an empty result.
  ASSERT_FALSE(Row->Eof());
  EXPECT_EQ(Row->AsText(0), "x,y");
}

// A statement reaches the server as written, in the quoting of that server's own SQL: no
// parameter is looked for in it.
TEST_F(QueryFunctions, StatementsReachTheServerAsGiven) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Expected;
  };
  // The raw strings keep the backslash for the server to read \' as an escaped quote. The cases
  // include :x, [2:3] and [a:b] so that a colon handled as a parameter marker would change the
  // statement and fail the match.
  const std::vector<TCase> Cases = {
      {"MariaDB natively: a backslash escape",
       "ExecMySQLQuery(" + MySql() + R"(, 'insert into dbfn_q values (7, ''back\''slash'')'))",
       "0"},
      {"MariaDB through ODBC: a backslash escape",
       "ExecODBCQuery(" + MariaOdbc() + R"(, 'select ''back\''slash :x'''))", "back'slash :x"},
      {"PostgreSQL through ODBC: dollar quoting",
       "ExecODBCQuery(" + PostgresOdbc() + ", 'select $$it''s :x$$')", "it's :x"},
      {"PostgreSQL through ODBC: an array slice is no parameter",
       "ExecODBCQuery(" + PostgresOdbc() + ", 'select (array[1,2,3])[2:3]')", "{2,3}"},
      {"SQLite through ODBC: a name in brackets",
       "ExecOraQuery(" + SqliteOdbc() + ", 'select id as [a:b] from dbfn_q where id = 2')", "2"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + ": " + C.Text);
    const TOutcome Out = EvalOnce(C.Text);
    EXPECT_EQ(Out.Error, "");
    EXPECT_EQ(Out.Text, C.Expected);
  }
  // Row 7 shows the native insert stored the value the server unescaped: back'slash, without the
  // backslash.
  auto Row = Maria.Prepare("select name from dbfn_q where id = 7")->Open();
  ASSERT_FALSE(Row->Eof());
  EXPECT_EQ(Row->AsText(0), "back'slash");
}

TEST_F(QueryFunctions, AMySQLModeAboveOneReusesTheLastSettings) {
  // Mode is a variable, not a constant, so the call does not run at translation. Each Evaluate
  // reads Mode's current value.
  auto Mode = CreateIntExp(2);
  List->SetVarExp("Mode", Mode.release());
  const std::unique_ptr<TExpression> Call =
      TranslateExp("ExecMySQLQuery(Mode, " + Quoted(MariaDbHost()) + ", " +
                   Quoted(Env("PELMORA_TEST_MARIADB_DATABASE")) + ", " +
                   Quoted(Env("PELMORA_TEST_MARIADB_USER")) + ", " + Quoted(Password) +
                   ", 'insert into dbfn_runs values (1)')");
  ASSERT_NE(Call, nullptr) << GetExpErrorMsg();
  // With mode 2 and no earlier call of mode 0 or 1, EDatabaseError must come with this exact text.
  // The inner catch checks the text and rethrows, so EXPECT_THROW still sees the type.
  EXPECT_THROW(
      {
        try {
          Call->Evaluate(NextSyncFlag(Call->GetSyncFlag()));
        } catch (const EDatabaseError& Error) {
          EXPECT_STREQ(Error.what(),
                       "The MySQL connection has no settings yet: call it with a "
                       "mode of 0 or 1 first");
          throw;
        }
      },
      EDatabaseError);
  // Mode 0 stores the settings and 2 and 5 reuse them. Each evaluation inserts one row, so the
  // table holds 3 afterwards.
  for (const int64_t Value : {0, 2, 5}) {
    List->GetVarExp("Mode")->PutInteger(Value);
    Call->Evaluate(NextSyncFlag(Call->GetSyncFlag()));
    EXPECT_EQ(Call->GetString(), "0");
  }
  EXPECT_EQ(Count(Maria, "select count(*) from dbfn_runs"), 3);
}

// A call with constant arguments runs once when the text is compiled for a run; validating
// never runs it; with a variable argument it runs at every evaluation.
TEST_F(QueryFunctions, ConstantCallsRunOncePerCompilationAndNeverUnderValidation) {
  const std::string Insert =
      "ExecODBCQuery(" + SqliteOdbc() + ", 'insert into dbfn_runs values (1)')";
  // Counts the inserts through the test's own SQLite connection, which reads the same file as the
  // ODBC data source.
  auto Runs = [&] { return Count(Sqlite, "select count(*) from dbfn_runs"); };

  std::unique_ptr<TExpression> Checked;
  // ValidateExp checks the text, including a branch of Iif that can never be taken, without
  // executing anything, so the count must stay 0.
  ASSERT_TRUE(ValidateExp(Insert, Checked)) << GetExpErrorMsg();
  ASSERT_TRUE(ValidateExp("Iif(1 > 2, " + Insert + ", 'no')", Checked));
  EXPECT_EQ(Runs(), 0) << "validation ran a statement";

  // Each TranslateExp of a call with only constant arguments runs it once at compile time, so
  // after compilation N the table holds N rows. The four evaluations per compilation reuse that
  // result and insert nothing.
  for (const int Compilation : {1, 2}) {
    const std::unique_ptr<TExpression> Compiled = TranslateExp(Insert);
    ASSERT_NE(Compiled, nullptr) << GetExpErrorMsg();
    EXPECT_EQ(Runs(), Compilation);
    for (int Row = 0; Row < 4; ++Row) {
      Compiled->Evaluate(NextSyncFlag(Compiled->GetSyncFlag()));
      EXPECT_EQ(Compiled->GetString(), "0");
    }
    EXPECT_EQ(Runs(), Compilation) << "rows ran a constant call again";
  }

  // The variable Sql makes the call non-constant. Compiling runs nothing, so the count stays 2,
  // and each of the three evaluations inserts, giving 2 + 3 = 5.
  List->SetVarExp("Sql", CreateStrExp("insert into dbfn_runs values (2)").release());
  const std::unique_ptr<TExpression> PerRow =
      TranslateExp("ExecODBCQuery(" + SqliteOdbc() + ", Sql)");
  ASSERT_NE(PerRow, nullptr);
  EXPECT_EQ(Runs(), 2);
  for (int Row = 0; Row < 3; ++Row) PerRow->Evaluate(NextSyncFlag(PerRow->GetSyncFlag()));
  EXPECT_EQ(Runs(), 5);
}

// ---- bad settings and the password -------------------------------------------------------------

TEST_F(QueryFunctions, BadSettingsFailClearlyAndNeverShowThePassword) {
  // The secret includes ;, } and PWD=, which carry meaning in an ODBC connection string. It shows
  // whether a password stays one value, and it is easy to find in any message.
  const std::string Secret = "s3cr;et}PWD=x";
  const std::string Sq = Quoted(Secret);
  const std::string Dsn = Quoted(Env("PELMORA_TEST_SQLITE_DSN"));
  const std::string MySqlArgs = Quoted(MariaDbHost()) + ", " +
                                Quoted(Env("PELMORA_TEST_MARIADB_DATABASE")) + ", " +
                                Quoted(Env("PELMORA_TEST_MARIADB_USER")) + ", " + Sq;
  struct TCase {
    const char* Name;
    std::string Text;
    std::string ErrorPart;  // empty: no error, Result expected
    std::string Result;
  };
  // The first case drops the closing quote of the data source and appends ;DRIVER=SQLite3, so the
  // name itself carries an attribute. In the fourth case the user tries to add a DSN, and the
  // statement succeeds against SQLite.
  const std::vector<TCase> Cases = {
      {"attributes after the data source name",
       "ExecODBCQuery(" + Dsn.substr(0, Dsn.size() - 1) + ";DRIVER=SQLite3', 'u', " + Sq +
           ", 'select 1')",
       "is not a valid data source name", ""},
      {"unknown data source", "ExecODBCQuery('NoSuchSource', 'u', " + Sq + ", 'select 1')",
       "cannot connect to data source 'NoSuchSource'", ""},
      {"empty data source", "ExecODBCQuery('', 'u', " + Sq + ", 'select 1')",
       "cannot connect to data source ''", ""},
      {"a password that tries to add attributes stays a password",
       "ExecODBCQuery(" + Dsn + ", 'u;DSN=" + Env("PELMORA_TEST_MARIADB_DSN") + "', " + Sq +
           ", 'select sqlite_version() is not null')",
       "", "1"},
      {"wrong MySQL password",
       "ExecMySQLQuery(0, " + Quoted(MariaDbHost()) + ", " +
           Quoted(Env("PELMORA_TEST_MARIADB_DATABASE")) + ", " +
           Quoted(Env("PELMORA_TEST_MARIADB_USER")) + ", " + Sq + ", 'select 1')",
       "MariaDB", ""},
      {"SQL Server host with attributes",
       "ExecMSSQLQuery('h;DSN=" + Env("PELMORA_TEST_SQLITE_DSN") + "', 'db', 'u', " + Sq +
           ", 'select 1')",
       "cannot connect to driver 'FreeTDS'", ""},
      {"a statement that quotes the password",
       "ExecOraQuery(" + Dsn + ", 'u', " + Sq + ", 'select nosuchcolumn, ''" + Secret +
           "'' from dbfn_q')",
       "nosuchcolumn", ""},
      {"a procedure call left open",
       "ExecMySQLProc(0, " + MySqlArgs + ", " + Quoted("dbfn_put(1, 'a") + ")",
       "A bracket or quote of the procedure call is not closed: dbfn_put(1, 'a", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Compiled for a run, the constant call runs in the translator: its message carries the
    // start of the error and the marked text, which quotes the password.
    std::unique_ptr<TExpression> Root = TranslateExp(C.Text);
    // Both the error message and the status message are read right after translation, and neither
    // may contain the secret.
    const std::string Message = GetExpErrorMsg();
    const std::string Status = GetTranslateStatusMsg();
    EXPECT_EQ(Message.find(Secret), std::string::npos) << Message;
    EXPECT_EQ(Status.find(Secret), std::string::npos) << Status;
    // An empty ErrorPart marks a case that succeeds. Its constant call already ran at translation,
    // so GetString gives the result without an Evaluate.
    if (C.ErrorPart.empty()) {
      ASSERT_NE(Root, nullptr) << Message;
      EXPECT_EQ(Root->GetString(), C.Result);
      continue;
    }
    // Failing cases make translation return null with status trEvalError. The message must show
    // **** where the marked text quoted the password.
    EXPECT_EQ(Root, nullptr);
    EXPECT_EQ(GetTranslateStatus(), trEvalError);
    EXPECT_NE(Message.find("****"), std::string::npos) << Message;
    // Validated only, the same text compiles and fails when it runs, with the same care.
    ASSERT_TRUE(ValidateExp(C.Text, Root)) << GetExpErrorMsg();
    // The run-time error must contain the expected part of the driver's message and must not
    // contain the secret.
    try {
      Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
      ADD_FAILURE() << "no error";
    } catch (const Exception& Error) {
      EXPECT_EQ(std::string(Error.what()).find(Secret), std::string::npos) << Error.what();
      EXPECT_NE(std::string(Error.what()).find(C.ErrorPart), std::string::npos) << Error.what();
    }
  }
}

// A server that quotes a failed statement cuts it after 80 characters, which may fall inside
// a password; the password of another query function may be quoted too. Neither shows, when
// the call runs at translation or at evaluation.
TEST_F(QueryFunctions, PasswordsCutOrOfOtherCallsNeverShow) {
  // A second password, kept by the SQLite call below, that later messages must hide as well.
  const std::string Other = "an0ther-Secret";
  // Runs and remembers Other (SQLite takes no password).
  ASSERT_EQ(EvalOnce("ExecODBCQuery(" + Quoted(Env("PELMORA_TEST_SQLITE_DSN")) + ", '', " +
                     Quoted(Other) + ", 'select 1')")
                .Text,
            "1");
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Shown;  // a part of the server's message that stays
  };
  // Before the password the statement holds "selec '" plus 60 x's, 67 characters. A cut after 80
  // therefore keeps up to its first 13 characters, or 9 of Other behind the extra "xxxx".
  const std::string Filler(60, 'x');
  const std::vector<TCase> Cases = {
      {"MariaDB natively, its own password cut",
       "ExecMySQLQuery(" + MySql() + ", " + Quoted("selec '" + Filler + Password + "'") + ")",
       "near 'selec '" + Filler},
      {"MariaDB through ODBC, its own password cut",
       "ExecODBCQuery(" + MariaOdbc() + ", " + Quoted("selec '" + Filler + Password + "'") + ")",
       "near 'selec '" + Filler},
      {"another call's password",
       "ExecMySQLQuery(" + MySql() + ", " + Quoted("selec '" + Other + "'") + ")",
       "near 'selec '****"},
      {"another call's password cut",
       "ExecMySQLQuery(" + MySql() + ", " + Quoted("selec '" + Filler + "xxxx" + Other + "'") + ")",
       "near 'selec '" + Filler},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TExpression> Root = TranslateExp(C.Text);
    // The misspelt selec makes each statement fail with a syntax error, first at translation and
    // then, after validation, at evaluation. Both messages are searched.
    ASSERT_EQ(Root, nullptr);
    ASSERT_EQ(GetTranslateStatus(), trEvalError);
    const std::string Translated = GetExpErrorMsg();
    ASSERT_TRUE(ValidateExp(C.Text, Root)) << GetExpErrorMsg();
    std::string RunError;
    try {
      Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    } catch (const Exception& Error) {
      RunError = Error.what();
    }
    for (const std::string& Message : {Translated, RunError}) {
      SCOPED_TRACE(Message);
      EXPECT_NE(Message.find(C.Shown), std::string::npos);
      // Only the first four characters are searched, because a cut leaves just the start of a
      // password. Finding them would mean part of it showed.
      for (const std::string& Secret : {Password, Other})
        EXPECT_EQ(Message.find(Secret.substr(0, 4)), std::string::npos);
    }
  }
}

}  // namespace

// Weak, as in the other ODBC tests: whichever list the linker keeps names the same drivers.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this text as one suppression per line. Here it suppresses leaks reported
  // inside the three ODBC driver libraries the tests load.
  return "leak:libsqlite3odbc.so\nleak:psqlodbcw.so\nleak:libmaodbc.so\n";
}
