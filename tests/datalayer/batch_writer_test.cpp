// The batch writer against a real SQLite file: arrays and commits of several sizes with
// refused rows among them, a connection that goes away in the middle, and bad set-ups.
#include "datalayer/batch_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "datalayer/record_set.h"
#include "datalayer/sqlite_connection.h"
#include "tests/support/temp_dir.h"

namespace {

using V = TFieldValue;

// T (ID primary key, CODE unique) holding (100, taken).
class TBatchWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    C.Connect(Params());
    C.ExecuteDirect("create table T (ID integer primary key, CODE varchar(10) not null unique)");
    C.ExecuteDirect("insert into T values (100, 'taken')");
  }
  TConnectionParams Params() const { return {{"Database", Dir.Path("test.db")}}; }
  static std::vector<V> Row(int64_t Id, const std::string& Code) {
    return {V::FromInteger(Id), V::FromText(Code)};
  }
  // ID -> CODE as a fresh connection sees the file.
  std::map<int64_t, std::string> Committed() const {
    TSqliteConnection Reader;
    Reader.Connect(Params());
    std::map<int64_t, std::string> Rows;
    auto Set = Reader.Prepare("select ID, CODE from T")->Open();
    for (; !Set->Eof(); Set->Next()) Rows[Set->AsInteger(0)] = Set->AsText(1);
    return Rows;
  }

  TTempDir Dir;
  TSqliteConnection C;
};

struct TSizeCase {
  const char* Name;
  int CommitRows, ArrayRows;
};

// Ten rows c1..c10 where row 3 repeats a key and row 7 a unique code: every size of array and
// commit must write the other eight and report exactly those two, each once.
TEST_F(TBatchWriterTest, RefusedRowsAreReportedOnceAndEveryOtherRowIsWritten) {
  const TSizeCase Cases[] = {
      {"one array, one commit", 100, 100}, {"arrays of three, commits of four", 4, 3},
      {"row by row", 1, 1},                {"arrays larger than commits", 2, 5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    C.ExecuteDirect("delete from T where ID <> 100");
    TBatchWriter W(C, "insert into T (ID, CODE) values (?, ?)", Case.CommitRows, Case.ArrayRows);
    std::vector<int64_t> Reported;
    W.SetOnError([&](int64_t No, const std::vector<V>& Values, const std::string& Message) {
      Reported.push_back(No);
      EXPECT_EQ(Values.size(), 2u);
      EXPECT_TRUE(Message.starts_with("SQLite: ")) << Message;
    });
    for (int64_t I = 1; I <= 10; ++I) {
      if (I == 3) W.Add(Row(1, "dup-key"));
      else if (I == 7) W.Add(Row(7, "taken"));
      else W.Add(Row(I, "c" + std::to_string(I)));
    }
    W.Flush();
    EXPECT_EQ(Reported, (std::vector<int64_t>{3, 7}));
    EXPECT_EQ(W.Written(), 8);
    EXPECT_EQ(W.Failed(), 2);
    EXPECT_EQ(W.RowsAffected(), 8);
    EXPECT_TRUE(W.Pending().empty());
    EXPECT_FALSE(C.InTransaction());
    std::map<int64_t, std::string> Expected{{100, "taken"}};
    for (int64_t I : {1, 2, 4, 5, 6, 8, 9, 10}) Expected[I] = "c" + std::to_string(I);
    EXPECT_EQ(Committed(), Expected);
  }
}

TEST_F(TBatchWriterTest, UpdatesCountTheRowsTheyChange) {
  TBatchWriter W(C, "update T set CODE = ? where ID = ?", 10, 10);
  W.Add({V::FromText("new"), V::FromInteger(100)});
  W.Add({V::FromText("none"), V::FromInteger(999)});  // finds no row: not an error
  W.Flush();
  EXPECT_EQ(W.Written(), 2);
  EXPECT_EQ(W.RowsAffected(), 1);
  EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{{100, "new"}}));
}

// From the event of the refused row 5 the connection goes away: the commit of rows 4..6 never
// happens, so they stay pending (the refused one dropped) and only rows 1..3 count as written.
TEST_F(TBatchWriterTest, ALostConnectionLeavesTheUncommittedRowsPending) {
  TBatchWriter W(C, "insert into T (ID, CODE) values (?, ?)", 3, 3);
  W.SetOnError([&](int64_t, const std::vector<V>&, const std::string&) { C.Disconnect(); });
  try {
    for (int64_t I = 1; I <= 6; ++I) W.Add(I == 5 ? Row(100, "dup") : Row(I, "c" + std::to_string(I)));
    W.Flush();
    FAIL() << "the lost connection was not reported";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("SQLite"), std::string::npos) << E.what();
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

TEST_F(TBatchWriterTest, AnEventThatRaisesRollsTheTransactionBack) {
  TBatchWriter W(C, "insert into T (ID, CODE) values (?, ?)", 10, 2);
  W.SetOnError([](int64_t, const std::vector<V>&, const std::string&) {
    throw EDatabaseError("stop here");
  });
  W.Add(Row(1, "c1"));
  EXPECT_THROW(W.Add(Row(100, "dup")), EDatabaseError);
  EXPECT_FALSE(C.InTransaction());
  EXPECT_EQ(W.Pending().size(), 1u);
  EXPECT_EQ(W.Failed(), 1);
  // The writer goes on with what is pending.
  W.SetOnError(nullptr);
  W.Add(Row(2, "c2"));
  W.Flush();
  EXPECT_EQ(W.Written(), 2);
  EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{{1, "c1"}, {2, "c2"}, {100, "taken"}}));
}

TEST_F(TBatchWriterTest, BadSetUpsWriteNothing) {
  TBatchWriter W(C, "insert into T (ID, CODE) values (?, ?)", 10, 10);
  EXPECT_THROW(W.Add({V::FromInteger(1)}), EDatabaseError);
  EXPECT_TRUE(W.Pending().empty());

  C.StartTransaction();
  TBatchWriter InTransaction(C, "insert into T (ID, CODE) values (?, ?)", 10, 1);
  EXPECT_THROW(InTransaction.Add(Row(1, "c1")), EDatabaseError);
  C.Rollback();
  EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{{100, "taken"}}));

  EXPECT_THROW(TBatchWriter(C, "insert into Missing values (?)"), EDatabaseError);
}

TEST_F(TBatchWriterTest, RowsNotFlushedAreRolledBackWhenTheWriterGoes) {
  {
    TBatchWriter W(C, "insert into T (ID, CODE) values (?, ?)", 10, 1);
    W.Add(Row(1, "c1"));  // sent, not committed
    EXPECT_TRUE(C.InTransaction());
  }
  EXPECT_FALSE(C.InTransaction());
  EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{{100, "taken"}}));
}

}  // namespace
