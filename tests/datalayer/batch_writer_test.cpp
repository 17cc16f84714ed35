// The batch writer against a real SQLite file and against the test PostgreSQL server through
// the native driver (where batches go as COPY chunks, sent here at the array size): arrays and
// commits of several sizes with refused rows among them, a connection that goes away in the
// middle, and bad set-ups. The PostgreSQL cases skip outside `make test`.
#include "datalayer/batch_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "datalayer/postgres_connection.h"
#include "datalayer/record_set.h"
#include "datalayer/sqlite_connection.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

struct TWriterBackend {
  const char* Name;
  const char* Prefix;  // of the driver's messages
  std::function<std::unique_ptr<TSqlConnection>()> Create;
  bool NeedsServer;
};

// BW (ID primary key, CODE unique) holding (100, taken).
class TBatchWriterTest : public ::testing::TestWithParam<TWriterBackend> {
 protected:
  void SetUp() override {
    if (GetParam().NeedsServer && Env("PELMORA_TEST_SERVERS_ENV").empty())
      GTEST_SKIP() << "the test database servers are not running (`make test` starts them)";
    Owned = Connect();
    Owned->ExecuteDirect("drop table if exists BW");
    Owned->ExecuteDirect(
        "create table BW (ID integer primary key, CODE varchar(10) not null unique)");
    Owned->ExecuteDirect("insert into BW values (100, 'taken')");
  }
  void TearDown() override {
    if (GetParam().NeedsServer && !Env("PELMORA_TEST_SERVERS_ENV").empty())
      Connect()->ExecuteDirect("drop table if exists BW");
  }
  TConnectionParams Params() const {
    if (!GetParam().NeedsServer) return {{"Database", Dir.Path("test.db")}};
    return {{"Host", Env("PELMORA_TEST_POSTGRESQL_HOST")},
            {"Port", Env("PELMORA_TEST_POSTGRESQL_PORT")},
            {"User", Env("PELMORA_TEST_POSTGRESQL_USER")},
            {"Database", Env("PELMORA_TEST_POSTGRESQL_DATABASE")},
            {"Password", ReadFile(Env("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE"))}};
  }
  std::unique_ptr<TSqlConnection> Connect() const {
    auto New = GetParam().Create();
    New->Connect(Params());
    return New;
  }
  // A writer whose bulk chunks (COPY) go at the array size, so that sizes mean the same on
  // every driver.
  std::unique_ptr<TBatchWriter> Writer(std::string_view Sql, int CommitRows, int ArrayRows) {
    auto W = std::make_unique<TBatchWriter>(*Owned, Sql, CommitRows, ArrayRows);
    W->SetBulkChunk(1, 0);
    return W;
  }
  static std::vector<V> Row(int64_t Id, const std::string& Code) {
    return {V::FromInteger(Id), V::FromText(Code)};
  }
  // ID -> CODE as a fresh connection sees the table.
  std::map<int64_t, std::string> Committed() const {
    auto Reader = Connect();
    std::map<int64_t, std::string> Rows;
    auto Set = Reader->Prepare("select ID, CODE from BW")->Open();
    for (; !Set->Eof(); Set->Next()) Rows[Set->AsInteger(0)] = Set->AsText(1);
    return Rows;
  }

  TTempDir Dir;
  std::unique_ptr<TSqlConnection> Owned;
};

struct TSizeCase {
  const char* Name;
  int CommitRows, ArrayRows;
};

// Ten rows c1..c10 where row 3 repeats a key and row 7 a unique code: every size of array and
// commit must write the other eight and report exactly those two, each once.
TEST_P(TBatchWriterTest, RefusedRowsAreReportedOnceAndEveryOtherRowIsWritten) {
  const TSizeCase Cases[] = {
      {"one array, one commit", 100, 100},
      {"arrays of three, commits of four", 4, 3},
      {"row by row", 1, 1},
      {"arrays larger than commits", 2, 5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Owned->ExecuteDirect("delete from BW where ID <> 100");
    auto MadeW = Writer("insert into BW (ID, CODE) values (?, ?)", Case.CommitRows, Case.ArrayRows);
    TBatchWriter& W = *MadeW;
    std::vector<int64_t> Reported;
    W.SetOnError([&](int64_t No, const std::vector<V>& Values, const std::string& Message) {
      Reported.push_back(No);
      EXPECT_EQ(Values.size(), 2u);
      EXPECT_TRUE(Message.starts_with(GetParam().Prefix)) << Message;
    });
    for (int64_t I = 1; I <= 10; ++I) {
      if (I == 3)
        W.Add(Row(1, "dup-key"));
      else if (I == 7)
        W.Add(Row(7, "taken"));
      else
        W.Add(Row(I, "c" + std::to_string(I)));
    }
    W.Flush();
    EXPECT_EQ(Reported, (std::vector<int64_t>{3, 7}));
    EXPECT_EQ(W.Written(), 8);
    EXPECT_EQ(W.Failed(), 2);
    EXPECT_EQ(W.RowsAffected(), 8);
    EXPECT_TRUE(W.Pending().empty());
    EXPECT_FALSE(Owned->InTransaction());
    std::map<int64_t, std::string> Expected{{100, "taken"}};
    for (int64_t I : {1, 2, 4, 5, 6, 8, 9, 10}) Expected[I] = "c" + std::to_string(I);
    EXPECT_EQ(Committed(), Expected);
  }
}

TEST_P(TBatchWriterTest, UpdatesCountTheRowsTheyChange) {
  auto MadeW = Writer("update BW set CODE = ? where ID = ?", 10, 10);
  TBatchWriter& W = *MadeW;
  W.Add({V::FromText("new"), V::FromInteger(100)});
  W.Add({V::FromText("none"), V::FromInteger(999)});  // finds no row: not an error
  W.Flush();
  EXPECT_EQ(W.Written(), 2);
  EXPECT_EQ(W.RowsAffected(), 1);
  EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{{100, "new"}}));
}

// From the event of the refused row 5 the connection goes away: the commit of rows 4..6 never
// happens, so they stay pending (the refused one dropped) and only rows 1..3 count as written.
TEST_P(TBatchWriterTest, ALostConnectionLeavesTheUncommittedRowsPending) {
  auto MadeW = Writer("insert into BW (ID, CODE) values (?, ?)", 3, 3);
  TBatchWriter& W = *MadeW;
  W.SetOnError([&](int64_t, const std::vector<V>&, const std::string&) { Owned->Disconnect(); });
  try {
    for (int64_t I = 1; I <= 6; ++I)
      W.Add(I == 5 ? Row(100, "dup") : Row(I, "c" + std::to_string(I)));
    W.Flush();
    FAIL() << "the lost connection was not reported";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find(GetParam().Prefix), std::string::npos) << E.what();
  }
  EXPECT_EQ(W.Written(), 3);
  EXPECT_EQ(W.Failed(), 1);
  ASSERT_EQ(W.Pending().size(), 2u);
  EXPECT_EQ(W.PendingRowNo(0), 4);
  EXPECT_EQ(W.PendingRowNo(1), 6);
  EXPECT_EQ(W.Pending()[1], Row(6, "c6"));
  EXPECT_EQ(Committed(),
            (std::map<int64_t, std::string>{{1, "c1"}, {2, "c2"}, {3, "c3"}, {100, "taken"}}));
}

TEST_P(TBatchWriterTest, AnEventThatRaisesRollsTheTransactionBack) {
  auto MadeW = Writer("insert into BW (ID, CODE) values (?, ?)", 10, 2);
  TBatchWriter& W = *MadeW;
  W.SetOnError([](int64_t, const std::vector<V>&, const std::string&) {
    throw EDatabaseError("stop here");
  });
  W.Add(Row(1, "c1"));
  EXPECT_THROW(W.Add(Row(100, "dup")), EDatabaseError);
  EXPECT_FALSE(Owned->InTransaction());
  EXPECT_EQ(W.Pending().size(), 1u);
  EXPECT_EQ(W.Failed(), 1);
  // The writer goes on with what is pending.
  W.SetOnError(nullptr);
  W.Add(Row(2, "c2"));
  W.Flush();
  EXPECT_EQ(W.Written(), 2);
  EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{{1, "c1"}, {2, "c2"}, {100, "taken"}}));
}

TEST_P(TBatchWriterTest, BadSetUpsWriteNothing) {
  auto MadeW = Writer("insert into BW (ID, CODE) values (?, ?)", 10, 10);
  TBatchWriter& W = *MadeW;
  EXPECT_THROW(W.Add({V::FromInteger(1)}), EDatabaseError);
  EXPECT_TRUE(W.Pending().empty());

  Owned->StartTransaction();
  auto MadeInTransaction = Writer("insert into BW (ID, CODE) values (?, ?)", 10, 1);
  TBatchWriter& InTransaction = *MadeInTransaction;
  EXPECT_THROW(InTransaction.Add(Row(1, "c1")), EDatabaseError);
  Owned->Rollback();
  EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{{100, "taken"}}));

  EXPECT_THROW(TBatchWriter(*Owned, "insert into Missing values (?)"), EDatabaseError);
}

TEST_P(TBatchWriterTest, RowsNotFlushedAreRolledBackWhenTheWriterGoes) {
  {
    auto MadeW = Writer("insert into BW (ID, CODE) values (?, ?)", 10, 1);
    TBatchWriter& W = *MadeW;
    W.Add(Row(1, "c1"));  // sent, not committed
    EXPECT_TRUE(Owned->InTransaction());
  }
  EXPECT_FALSE(Owned->InTransaction());
  EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{{100, "taken"}}));
}

const TWriterBackend kWriterBackends[] = {
    {"Sqlite", "SQLite: ", [] { return std::make_unique<TSqliteConnection>(); }, false},
    {"PostgreSqlNative", "PostgreSQL: ", [] { return std::make_unique<TPostgresConnection>(); },
     true},
};
INSTANTIATE_TEST_SUITE_P(Drivers, TBatchWriterTest, ::testing::ValuesIn(kWriterBackends),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
