// The native PostgreSQL driver against the test server: every type through COPY and through
// prepared statements alike, refused rows in any chunk of a COPY, a session ended in the middle
// of a COPY, cursors read a batch at a time, the ways of connecting. Skips outside `make test`.
#include "datalayer/postgres_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "libutil/date_time.h"
#include "datalayer/batch_writer.h"
#include "datalayer/record_set.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

TConnectionParams ServerParams() {
  return {{"Host", Env("PELMORA_TEST_POSTGRESQL_HOST")},
          {"Port", Env("PELMORA_TEST_POSTGRESQL_PORT")},
          {"User", Env("PELMORA_TEST_POSTGRESQL_USER")},
          {"Database", Env("PELMORA_TEST_POSTGRESQL_DATABASE")},
          {"Password", ReadFile(Env("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE"))}};
}

class TPostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("PELMORA_TEST_SERVERS_ENV").empty())
      GTEST_SKIP() << "the test database servers are not running (`make test` starts them; by "
                      "hand: scripts/test-servers.sh start && eval \"$(scripts/test-servers.sh "
                      "env)\")";
    Params = ServerParams();
    C.Connect(Params);
    for (const char* Table : {"pg_types", "pg_chunks", "pg_statements", "pg_big"})
      C.ExecuteDirect(std::string("drop table if exists ") + Table + " cascade");
  }
  void TearDown() override {
    if (!C.Connected()) return;
    TPostgresConnection Cleaner;
    Cleaner.Connect(Params);
    for (const char* Table : {"pg_types", "pg_chunks", "pg_statements", "pg_big"})
      Cleaner.ExecuteDirect(std::string("drop table if exists ") + Table + " cascade");
  }
  int64_t Count(const std::string& Sql) {
    TPostgresConnection Reader;
    Reader.Connect(Params);
    return Reader.Prepare(Sql)->Open()->AsInteger(0);
  }

  TConnectionParams Params;
  TPostgresConnection C;
};

// ---- Values ----------------------------------------------------------------------------------

struct TTypeCase {
  const char* Column;  // its SQL type
  V Given;             // as written
  V Read;              // as read back
};

const std::vector<TTypeCase>& TypeCases() {
  static const std::vector<TTypeCase> Cases = {
      {"boolean", V::FromBoolean(true), V::FromBoolean(true)},
      {"boolean", V::FromText("False"), V::FromBoolean(false)},
      {"smallint", V::FromInteger(-32768), V::FromInteger(-32768)},
      {"integer", V::FromText("2147483647"), V::FromInteger(2147483647)},
      {"bigint", V::FromInteger(INT64_MIN), V::FromInteger(INT64_MIN)},
      {"real", V::FromReal(0.5), V::FromReal(0.5)},
      {"double precision", V::FromReal(0.1), V::FromReal(0.1)},
      {"double precision", V::FromInteger(3), V::FromReal(3)},
      {"numeric(40,10)",
       V::FromDecimal(TDecimal::Parse("-123456789012345678901234567890.0000000001")),
       V::FromDecimal(TDecimal::Parse("-123456789012345678901234567890.0000000001"))},
      {"numeric", V::FromDecimal(TDecimal::Parse("0.00012")),
       V::FromDecimal(TDecimal::Parse("0.00012"))},
      {"numeric", V::FromDecimal(TDecimal::Parse("100000000")),
       V::FromDecimal(TDecimal::Parse("100000000"))},
      {"numeric(6,2)", V::FromDecimal(TDecimal::Parse("0.00")),
       V::FromDecimal(TDecimal::Parse("0.00"))},
      {"numeric(6,3)", V::FromReal(-0.5), V::FromDecimal(TDecimal::Parse("-0.500"))},
      {"numeric", V::FromInteger(-10000), V::FromDecimal(TDecimal::Parse("-10000"))},
      {"numeric", V::FromDecimal(TDecimal::Parse("1.5E7")),
       V::FromDecimal(TDecimal::Parse("15000000"))},
      {"numeric", V::FromDecimal(TDecimal::Parse("-9999.0001")),
       V::FromDecimal(TDecimal::Parse("-9999.0001"))},
      {"numeric(12,2)", V::FromDecimal(TDecimal::Parse("12345678.90")),
       V::FromDecimal(TDecimal::Parse("12345678.90"))},
      {"numeric(20,8)", V::FromDecimal(TDecimal::Parse("0.00000001")),
       V::FromDecimal(TDecimal::Parse("0.00000001"))},
      {"varchar(10)", V::FromText("数量 O'x"), V::FromText("数量 O'x")},
      {"char(4)", V::FromText("ab"), V::FromText("ab  ")},
      {"text", V::FromInteger(42), V::FromText("42")},
      {"text", V::FromText(""), V::FromText("")},
      {"bytea", V::FromBlob(std::string("\0\x01\xff\\x", 5)),
       V::FromBlob(std::string("\0\x01\xff\\x", 5))},
      {"bytea", V::FromBlob(""), V::FromBlob("")},
      {"date", V::FromDateTime(EncodeDate(1, 1, 1)), V::FromDateTime(EncodeDate(1, 1, 1))},
      {"date", V::FromDateTime(EncodeDate(1899, 12, 29)),
       V::FromDateTime(EncodeDate(1899, 12, 29))},
      {"date", V::FromText("2024-02-29"), V::FromDateTime(EncodeDate(2024, 2, 29))},
      {"time", V::FromDateTime(EncodeTime(23, 59, 58, 250)),
       V::FromDateTime(EncodeTime(23, 59, 58, 250))},
      {"timestamp", V::FromDateTime(EncodeDateTime(1850, 7, 4, 12, 30, 0, 5)),
       V::FromDateTime(EncodeDateTime(1850, 7, 4, 12, 30, 0, 5))},
      {"timestamp", V::FromDateTime(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)),
       V::FromDateTime(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999))},
      {"integer", V(), V()},
  };
  return Cases;
}

// Each value goes in through COPY (a batch of a plain insert), through the pipeline (the same
// batch when one column has a type COPY is not used for), and through a single execution; all
// three read back the same.
TEST_F(TPostgresTest, EveryTypeReadsBackTheSameWhicheverWayItWasWritten) {
  for (const TTypeCase& Case : TypeCases()) {
    SCOPED_TRACE(std::string(Case.Column) + " " + Case.Given.AsText());
    C.ExecuteDirect("drop table if exists pg_types");
    C.ExecuteDirect(std::string("create table pg_types (way integer, v ") + Case.Column +
                    ", j jsonb)");
    auto Copy = C.Prepare("insert into pg_types (way, v) values (?, ?)");
    Copy->ExecuteBatch(std::vector<std::vector<V>>{{V::FromInteger(1), Case.Given}});
    auto Piped = C.Prepare("insert into pg_types (way, v, j) values (?, ?, ?)");
    Piped->ExecuteBatch(std::vector<std::vector<V>>{{V::FromInteger(2), Case.Given, V()}});
    C.ExecuteDirect("insert into pg_types (way, v) values (?, ?)", {V::FromInteger(3), Case.Given});
    auto Rows = C.Prepare("select way, v from pg_types order by way")->Open();
    for (int Way = 1; Way <= 3; ++Way, Rows->Next()) {
      ASSERT_FALSE(Rows->Eof());
      EXPECT_EQ(Rows->GetValue(1), Case.Read) << "way " << Way << ": " << Rows->AsText(1);
    }
    EXPECT_TRUE(Rows->Eof());
  }
}

TEST_F(TPostgresTest, ColumnTypesMapToFieldTypes) {
  C.ExecuteDirect(
      "create table pg_types (a varchar(12) not null, b numeric(9,3), c char(3), d text, "
      "e timestamptz, f bytea, g uuid, h bigint primary key)");
  const TFieldDefs Defs = C.GetColumns("pg_types");
  ASSERT_EQ(Defs.Count(), 8);
  EXPECT_EQ(Defs[0], (TFieldDef{"a", ftString, 12, 0, 0, true}));
  EXPECT_EQ(Defs[1], (TFieldDef{"b", ftBCD, 0, 9, 3, false}));
  EXPECT_EQ(Defs[2], (TFieldDef{"c", ftFixedChar, 3, 0, 0, false}));
  EXPECT_EQ(Defs[3].DataType, ftMemo);
  EXPECT_EQ(Defs[4].DataType, ftTimeStamp);
  EXPECT_EQ(Defs[5].DataType, ftBlob);
  EXPECT_EQ(Defs[6].DataType, ftGuid);
  EXPECT_EQ(Defs[7], (TFieldDef{"h", ftLargeint, 0, 0, 0, true}));
  EXPECT_EQ(C.GetPrimaryKey("pg_types"), std::vector<std::string>{"h"});
  EXPECT_EQ(C.GetPrimaryKey("public.pg_types"), std::vector<std::string>{"h"});
  EXPECT_THROW(C.GetColumns("pg_missing"), EDatabaseError);
  // A name that would be SQL elsewhere is only ever a name here.
  EXPECT_THROW(C.GetColumns("pg_types') or true or ('"), EDatabaseError);
  const auto Names = C.GetTableNames();
  EXPECT_NE(std::find(Names.begin(), Names.end(), "pg_types"), Names.end());
}

// ---- COPY and refused rows ---------------------------------------------------------------------

// Counts the statements that insert into pg_chunks: one per COPY, one per row otherwise.
// Made afresh each time: the cases of a test share it.
void CreateChunkTable(TSqlConnection& C) {
  C.ExecuteDirect("drop table if exists pg_chunks");
  C.ExecuteDirect("drop table if exists pg_statements");
  C.ExecuteDirect("drop function if exists pg_count_statement");
  C.ExecuteDirect("create table pg_chunks (id integer primary key, code varchar(8) not null)");
  C.ExecuteDirect("create table pg_statements (n integer)");
  C.ExecuteDirect(
      "create or replace function pg_count_statement() returns trigger language plpgsql as "
      "$$ begin insert into pg_statements values (1); return null; end $$");
  C.ExecuteDirect(
      "create trigger pg_chunks_count after insert on pg_chunks for each statement execute "
      "function pg_count_statement()");
}

struct TChunkCase {
  const char* Name;
  std::vector<int64_t> Refused;  // rows (from 1) with a code too long for the column
};

// 300 rows in three COPY chunks of 100, one transaction: each refused row, wherever it stands
// in its chunk, is the only row left out and is reported once with the server's message; a
// chunk without a refused row goes as one COPY.
TEST_F(TPostgresTest, ARefusedRowInAnyChunkOfACopyIsTheOnlyRowLeftOut) {
  const std::vector<TChunkCase> Cases = {
      {"first row of the first chunk", {1}}, {"middle of the second chunk", {150}},
      {"last row of the last chunk", {300}}, {"one in each chunk", {1, 150, 300}},
      {"two neighbours", {99, 100}},
  };
  for (const TChunkCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    CreateChunkTable(C);
    std::vector<int64_t> Reported;
    TBatchWriter W(C, "insert into pg_chunks (id, code) values (?, ?)", 300, 100);
    W.SetBulkChunk(100, 0);
    W.SetOnError([&](int64_t No, const std::vector<V>& Row, const std::string& Message) {
      Reported.push_back(No);
      EXPECT_EQ(Row[0].AsInteger(), No);
      EXPECT_NE(Message.find("value too long for type character varying(8)"), std::string::npos)
          << Message;
      EXPECT_EQ(Message.find(Params.Password()), std::string::npos);
    });
    for (int64_t I = 1; I <= 300; ++I) {
      const bool Bad = std::find(Case.Refused.begin(), Case.Refused.end(), I) != Case.Refused.end();
      W.Add({V::FromInteger(I), V::FromText(Bad ? "much too long" : "c" + std::to_string(I))});
    }
    W.Flush();
    EXPECT_EQ(Reported, Case.Refused);
    EXPECT_EQ(W.Written(), 300 - static_cast<int64_t>(Case.Refused.size()));
    EXPECT_EQ(Count("select count(*) from pg_chunks"), W.Written());
    int64_t Sum = 300 * 301 / 2;
    for (int64_t Id : Case.Refused) Sum -= Id;
    EXPECT_EQ(Count("select sum(id) from pg_chunks"), Sum);
    // A clean chunk is one statement; a refused one costs a few halves, never a row each.
    const int64_t Statements = Count("select count(*) from pg_statements");
    EXPECT_LE(Statements, 3 + 16 * static_cast<int64_t>(Case.Refused.size())) << Statements;
  }
}

// Arrays of 100 rows asked for, yet the rows of many go as one COPY chunk, by the chunk's
// row or byte budget, when the caller needs them on the server (SendWaiting) and before the
// commit; a refused row in a chunk so gathered is still the only row left out, reported once.
TEST_F(TPostgresTest, RowsOfManyArraysGoAsOneCopyChunk) {
  struct TCase {
    const char* Name;
    std::size_t ChunkRows, ChunkBytes;
    int64_t Refused;  // 0: none
    int64_t Statements;
  };
  const TCase Cases[] = {
      {"default budget, clean", 50000, std::size_t{8} << 20, 0, 2},
      {"default budget, a refused row", 50000, std::size_t{8} << 20, 777, 0},
      {"row budget", 400, 0, 0, 4},
      {"byte budget", 50000, 40 * 1024, 0, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    CreateChunkTable(C);
    std::vector<int64_t> Reported;
    TBatchWriter W(C, "insert into pg_chunks (id, code) values (?, ?)", 1000, 100);
    W.SetBulkChunk(Case.ChunkRows, Case.ChunkBytes);
    W.SetOnError([&](int64_t No, const std::vector<V>& Row, const std::string&) {
      Reported.push_back(No);
      EXPECT_EQ(Row[0].AsInteger(), No);
    });
    for (int64_t I = 1; I <= 1000; ++I) {
      W.Add({V::FromInteger(I), V::FromText(I == Case.Refused ? "much too long" : "c")});
      if (I == 150) {
        W.SendWaiting();  // the transaction's own reads see the rows from here on
        EXPECT_EQ(C.Prepare("select count(*) from pg_chunks")->Open()->AsInteger(0), 150);
      }
    }
    W.Flush();
    EXPECT_EQ(Reported, Case.Refused ? std::vector<int64_t>{Case.Refused} : std::vector<int64_t>{});
    EXPECT_EQ(W.Written(), Case.Refused ? 999 : 1000);
    EXPECT_EQ(Count("select count(*) from pg_chunks"), W.Written());
    const int64_t Statements = Count("select count(*) from pg_statements");
    if (Case.Statements > 0)
      EXPECT_EQ(Statements, Case.Statements);
    else  // a byte budget or a refused row's halves: more than one chunk, far fewer than arrays
      EXPECT_GT(Statements, 2);
    EXPECT_LT(Statements, Case.Refused ? 30 : 10);
  }
}

// A value the column's type cannot take is refused before anything is sent, as the server
// would refuse it.
TEST_F(TPostgresTest, AValueTheColumnCannotTakeIsARefusedRow) {
  C.ExecuteDirect("create table pg_types (id smallint primary key, v integer, d date)");
  std::vector<std::pair<int64_t, std::string>> Reported;
  TBatchWriter W(C, "insert into pg_types (id, v, d) values (?, ?, ?)", 10, 10);
  W.SetOnError([&](int64_t No, const std::vector<V>&, const std::string& Message) {
    Reported.emplace_back(No, Message);
  });
  W.Add({V::FromInteger(1), V::FromInteger(1), V()});
  W.Add({V::FromInteger(2), V::FromText("twelve"), V()});             // no number
  W.Add({V::FromInteger(3), V::FromInteger(int64_t(1) << 40), V()});  // out of range
  W.Add({V::FromInteger(4), V(), V::FromDateTime(1e300)});            // no date
  W.Add({V::FromInteger(5), V::FromInteger(5), V::FromText("2024-01-02")});
  W.Flush();
  ASSERT_EQ(Reported.size(), 3u);
  EXPECT_EQ(Reported[0].first, 2);
  EXPECT_EQ(Reported[1].first, 3);
  EXPECT_EQ(Reported[2].first, 4);
  EXPECT_EQ(W.Written(), 2);
  EXPECT_EQ(Count("select count(*) from pg_types where id in (1, 5)"), 2);
}

// The session is ended while a COPY is on the wire (a row trigger holds the COPY at row
// 1500): the writer raises a connection error, counts as written only what was
// committed before, and keeps the rest pending; the table holds exactly the committed rows.
TEST_F(TPostgresTest, ASessionEndedInTheMiddleOfACopyCountsOnlyCommittedRows) {
  C.ExecuteDirect("create table pg_big (id integer primary key, code text)");
  C.ExecuteDirect(
      "create or replace function pg_big_hold() returns trigger language plpgsql as $$ begin "
      "if new.id = 1000 + 500 then perform pg_sleep(60); end if; return new; end $$");
  C.ExecuteDirect(
      "create trigger pg_big_hold before insert on pg_big for each row execute function "
      "pg_big_hold()");
  const int Pid = C.BackendPid();
  std::atomic<bool> Ended = false;
  std::thread Killer([&] {
    TPostgresConnection K;
    K.Connect(Params);
    const std::string Waiting =
        "select count(*) from pg_stat_activity where pid = " + std::to_string(Pid) +
        " and wait_event = 'PgSleep'";
    for (int Try = 0; Try < 2000 && K.Prepare(Waiting)->Open()->AsInteger(0) == 0; ++Try)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    K.Prepare("select pg_terminate_backend(" + std::to_string(Pid) + ")")->Open();
    Ended = true;
  });
  TBatchWriter W(C, "insert into pg_big (id, code) values (?, ?)", 500, 1000);
  bool Raised = false;
  try {
    for (int64_t I = 1; I <= 2000; ++I) W.Add({V::FromInteger(I), V::FromText("row")});
    W.Flush();
  } catch (const ESqlError& E) {
    Raised = true;
    EXPECT_EQ(E.Kind(), sekConnection) << E.what();
  }
  Killer.join();
  EXPECT_TRUE(Ended);
  EXPECT_TRUE(Raised);
  // Commits of 500 rows; the COPY of rows 1001..1500 was under way in the third transaction.
  EXPECT_EQ(W.Written(), 1000);
  EXPECT_EQ(W.Failed(), 0);
  EXPECT_EQ(W.Pending().size(), 500u);
  EXPECT_EQ(W.PendingRowNo(0), 1001);
  EXPECT_EQ(Count("select count(*) from pg_big"), 1000);
  EXPECT_EQ(Count("select max(id) from pg_big"), 1000);
}

// ---- Pipelines ---------------------------------------------------------------------------------

// Updates by key cross several pipeline groups; a refused one stops the batch and, rolled back
// to the caller's savepoint, leaves nothing of it.
TEST_F(TPostgresTest, PipelinedUpdatesCountTheirRowsAndARefusalUndoesTheBatch) {
  C.ExecuteDirect("create table pg_big (id integer primary key, n integer check (n < 5000))");
  C.ExecuteDirect("insert into pg_big select i, 0 from generate_series(1, 1000) as i");
  auto Update = C.Prepare("update pg_big set n = ? where id = ?");
  std::vector<std::vector<V>> Rows;
  for (int64_t I = 1; I <= 1200; ++I) Rows.push_back({V::FromInteger(I), V::FromInteger(I)});
  EXPECT_EQ(Update->ExecuteBatch(Rows), 1000);  // ids above 1000 find nothing
  EXPECT_EQ(Count("select sum(n) from pg_big"), 1000 * 1001 / 2);

  C.StartTransaction();
  C.Savepoint("before");
  Rows[600][0] = V::FromInteger(9999);  // breaks the check in the third group
  for (auto& Row : Rows) Row[0] = Row[0].AsInteger() == 9999 ? Row[0] : V::FromInteger(1);
  EXPECT_THROW(Update->ExecuteBatch(Rows), ESqlError);
  C.RollbackToSavepoint("before");
  C.Commit();
  EXPECT_EQ(Count("select sum(n) from pg_big"), 1000 * 1001 / 2);
}

// ---- Cursors -----------------------------------------------------------------------------------

TEST_F(TPostgresTest, ACursorReadsInBatchesAndSurvivesOtherStatements) {
  C.ExecuteDirect("create table pg_big (id integer primary key)");
  C.ExecuteDirect("insert into pg_big select generate_series(1, 5000)");
  auto Query = C.Prepare("select id from pg_big where id > ? order by id");
  Query->SetParams({V::FromInteger(10)});
  auto Rows = Query->Open();
  // The read has a transaction of its own, which is not the caller's.
  EXPECT_FALSE(C.InTransaction());
  int64_t Expected = 11;
  for (; !Rows->Eof() && Expected < 3000; Rows->Next()) ASSERT_EQ(Rows->AsInteger(0), Expected++);
  // Another statement takes the session: the rest of the rows come along first.
  C.StartTransaction();
  C.ExecuteDirect("delete from pg_big where id > 4000");
  C.Commit();
  for (; !Rows->Eof(); Rows->Next()) ASSERT_EQ(Rows->AsInteger(0), Expected++);
  EXPECT_EQ(Expected, 5001);
  // Running the query again ends the cursor of the run before.
  auto First = Query->Open();
  auto Second = Query->Open();
  EXPECT_THROW(First->Next(), EDatabaseError);
  EXPECT_EQ(Second->AsInteger(0), 11);
}

TEST_F(TPostgresTest, AnUnreadableRowIsReportedAndReadingGoesOn) {
  std::vector<TRowError> Errors;
  auto Query = C.Prepare(
      "select i, case when i = 2 then 'infinity'::date else date '2024-01-01' end as d "
      "from generate_series(1, 3) as i order by i");
  Query->SetRowErrorHandler([&](const TRowError& E) { Errors.push_back(E); });
  auto Rows = Query->Open();
  std::vector<int64_t> Ids;
  for (; !Rows->Eof(); Rows->Next()) Ids.push_back(Rows->AsInteger(0));
  EXPECT_EQ(Ids, (std::vector<int64_t>{1, 3}));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].RecordNumber, 2);
  EXPECT_NE(Errors[0].Message.find("infinity"), std::string::npos) << Errors[0].Message;
}

// Half a million rows of about 80 bytes with memory flat: the cursor holds one batch at a
// time. bench/pg_read_bench measures ten million.
TEST_F(TPostgresTest, ReadingALargeResultKeepsMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer holds freed memory back";
#endif
  constexpr int64_t kRows = 500000;
  const double Before = ResidentMb();
  auto Rows = C.Prepare("select i, repeat('x', 70) || i from generate_series(1, " +
                        std::to_string(kRows) + ") as i")
                  ->Open();
  int64_t Count = 0;
  for (; !Rows->Eof(); Rows->Next()) Count += Rows->GetValue(1).Bytes().size() > 70;
  const double Growth = ResidentMb() - Before;
  EXPECT_EQ(Count, kRows);
  EXPECT_LT(Growth, 16.0) << "resident size grew by " << Growth << " MiB";
}

// ---- Connecting --------------------------------------------------------------------------------

TEST_F(TPostgresTest, ConnectsByConnectionStringOrDataSource) {
  const std::string Host = Env("PELMORA_TEST_POSTGRESQL_HOST"),
                    Port = Env("PELMORA_TEST_POSTGRESQL_PORT"),
                    User = Env("PELMORA_TEST_POSTGRESQL_USER"),
                    Db = Env("PELMORA_TEST_POSTGRESQL_DATABASE"), Password = Params.Password();
  struct TWay {
    const char* Name;
    TConnectionParams Params;
  };
  const std::vector<TWay> Ways = {
      {"key=value string",
       {{"ConnectionString", "host=" + Host + " port=" + Port + " dbname=" + Db + " user=" + User +
                                 " password='" + Password + "'"},
        {"Password", "only masked"}}},
      {"URI with the password in it",
       {{"ConnectionString",
         "postgresql://" + User + ":" + Password + "@" + Host + ":" + Port + "/" + Db}}},
      {"ODBC data source of the PostgreSQL driver",
       {{"DSN", Env("PELMORA_TEST_POSTGRESQL_DSN")}, {"User_Name", ""}, {"Password", Password}}},
  };
  for (const TWay& Way : Ways) {
    SCOPED_TRACE(Way.Name);
    TPostgresConnection Other;
    Other.Connect(Way.Params);
    EXPECT_EQ(Other.Prepare("select current_user")->Open()->AsText(0), User);
  }
  // A wrong password fails without showing it; nor does a bad string show its password.
  for (const std::string& Conn : {"host=" + Host + " port=" + Port + " dbname=" + Db +
                                      " user=" + User + " password=WrongSecret1",
                                  "host=" + Host + " bogus_key=1 password=WrongSecret1"}) {
    TPostgresConnection Other;
    try {
      Other.Connect({{"ConnectionString", Conn}});
      ADD_FAILURE() << "connected";
    } catch (const ESqlError& E) {
      EXPECT_EQ(E.Kind(), sekConnection);
      EXPECT_EQ(std::string(E.what()).find("WrongSecret1"), std::string::npos) << E.what();
    }
  }
}

TEST(PostgresConnectionString, TellsLibpqFormFromOdbcForm) {
  const std::pair<const char*, bool> Cases[] = {
      {"postgresql://u@h/db", true},
      {"postgres://h", true},
      {"host=h dbname=d", true},
      {"  dbname = 'my db' user=x", true},
      {"host=h password='a;b'", true},
      {"user=x password=y", false},  // names no server or database
      {"DSN=x;UID=y", false},
      {"Driver={PostgreSQL Unicode};Server=h;Database=d", false},
      {"host=h;dbname=d", false},
      {"", false},
      {"host=", true},
      {"Host=h", false},
  };
  for (const auto& [Text, Expected] : Cases)
    EXPECT_EQ(IsLibpqConnectionString(Text), Expected) << Text;
}

}  // namespace
