// The change resolver against a real SQLite file: batched inserts, updates and deletes with a
// refused row in the middle, rows that are no longer there, and a connection that goes away
// in the middle of a batch.
#include "datalayer/change_resolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "datalayer/sqlite_connection.h"
#include "tests/support/temp_dir.h"

namespace {

using V = TFieldValue;

// T (ID primary key, CODE unique, AMOUNT decimal) holding (1,a) (2,b) (3,c) (4,d); Table is
// its cached copy with the change log on.
class TChangeResolverTest : public ::testing::Test {
 protected:
  // SetUp also runs once per case in the refused-rows test, after the file has been removed, so it
  // has to build everything from an empty database: connect, create T, insert the four rows and
  // open the cached copy.
  void SetUp() override {
    C.Connect(Params());
    C.ExecuteDirect(
        "create table T (ID integer primary key, CODE varchar(10) not null unique, "
        "AMOUNT decimal text(12,2))");
    // Each row's AMOUNT comes from Amount(Id), so ID 3 gets 3.50; Committed later checks that
    // every row still has the amount its ID implies.
    for (auto [Id, Code] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}})
      C.ExecuteDirect("insert into T values (?, ?, ?)",
                      {V::FromInteger(Id), V::FromText(Code), Amount(Id)});
    // Ordering by ID means the cached rows start in key order 1 to 4, which Locate in SetCode and
    // Remove then searches.
    Table = C.Prepare("select * from T order by ID")->OpenCached();
  }
  // The file is in the test's temporary directory, so Committed's reader and the read-only
  // reconnect open the same file as C.
  TConnectionParams Params() const { return {{"Database", Dir.Path("test.db")}}; }
  static V Amount(int64_t Id) {
    return V::FromDecimal(TDecimal::Parse(std::to_string(Id) + ".50"));
  }
  // Each of Append, SetCode and Remove posts one entry to Table's change log, in the order the
  // helpers are called.
  void Append(int64_t Id, const std::string& Code) {
    Table->Append();
    Table->SetValue("ID", V::FromInteger(Id));
    Table->SetValue("CODE", V::FromText(Code));
    Table->SetValue("AMOUNT", Amount(Id));
    Table->Post();
  }
  // An ASSERT inside a void helper only returns from the helper, so the test goes on; a missing ID
  // shows up as a failure and no edit is made.
  void SetCode(int64_t Id, const std::string& Code) {
    ASSERT_TRUE(Table->Locate("ID", {V::FromInteger(Id)}));
    Table->Edit();
    Table->SetValue("CODE", V::FromText(Code));
    Table->Post();
  }
  void Remove(int64_t Id) {
    ASSERT_TRUE(Table->Locate("ID", {V::FromInteger(Id)}));
    Table->Delete();
  }
  // ID -> CODE as a fresh connection sees the file.
  std::map<int64_t, std::string> Committed() const {
    TSqliteConnection Reader;
    Reader.Connect(Params());
    std::map<int64_t, std::string> Rows;
    auto Set = Reader.Prepare("select ID, CODE, AMOUNT from T")->Open();
    // A mismatch here means some write changed AMOUNT, because every row must keep the amount its
    // ID implies, for example 12.50 for ID 12.
    for (; !Set->Eof(); Set->Next()) {
      Rows[Set->AsInteger(0)] = Set->AsText(1);
      EXPECT_EQ(Set->GetValue(2), Amount(Set->AsInteger(0)));
    }
    return Rows;
  }

  TTempDir Dir;
  TSqliteConnection C;
  std::unique_ptr<TMemoryTable> Table;
};

struct TBatchCase {
  const char* Name;
  int BatchSize;
  bool ForceSavepoints;
};

TEST_F(TChangeResolverTest, RefusedRowsAreReportedAndEveryOtherRowIsWritten) {
  const std::vector<TBatchCase> Cases = {
      {"one row per batch", 1, false},
      {"batches of two", 2, false},
      {"one batch", 500, false},
      {"one batch with a savepoint per row", 500, true},
      {"batches of four with savepoints", 4, true},
  };
  // Table is reset before the disconnect, then the file is deleted, so SetUp starts each case on a
  // new file with the four original rows.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Table.reset();
    C.Disconnect();
    std::filesystem::remove(Dir.Path("test.db"));
    SetUp();

    Append(10, "x");
    Append(11, "a");  // CODE a is taken by row 1
    SetCode(2, "bb");
    SetCode(3, "d");  // CODE d is taken by row 4, whose delete comes later
    Remove(1);
    Append(12, "y");
    // The six entries are numbered 0 to 5: insert 10, insert 11, update 2, update 3, delete 1,
    // insert 12.
    ASSERT_EQ(Table->ChangeCount(), 6);

    TChangeResolver Resolver(C, "T", {"ID"});
    Resolver.SetBatchSize(Case.BatchSize);
    Resolver.SetForceSavepoints(Case.ForceSavepoints);
    std::vector<std::pair<int, std::string>> Reported;
    Resolver.SetOnError([&](const TChangeEntry& Entry, int Index, const std::string& Message) {
      EXPECT_EQ(Entry.Status, usFailed);
      Reported.emplace_back(Index, Message);
    });
    const TResolveResult R = Resolver.Apply(*Table);

    EXPECT_EQ(R.Applied, 4);
    EXPECT_EQ(R.Failed, 2);
    // Indexes are positions in the change log. Entry 1 inserts 11 with CODE a while row 1 still
    // holds it, because the delete of 1 is entry 4. Entry 3 gives row 3 the code d, which row 4
    // holds. Every batch size and savepoint setting must report these same two.
    const std::vector<std::pair<int, std::string>> ExpectedReports = {
        {1, "SQLite: UNIQUE constraint failed: T.CODE"},
        {3, "SQLite: UNIQUE constraint failed: T.CODE"},
    };
    EXPECT_EQ(Reported, ExpectedReports);
    // Row 1 is gone, 11 was never written, and 3 keeps c because its update was refused.
    EXPECT_EQ(Committed(), (std::map<int64_t, std::string>{
                               {2, "bb"}, {3, "c"}, {4, "d"}, {10, "x"}, {12, "y"}}));
    ASSERT_EQ(Table->ChangeCount(), 2);  // the applied entries were merged
    EXPECT_EQ(Table->Change(0).Kind, ukInserted);
    // Index 0 of Current and Original is ID, the first column of select *; a modified entry keeps
    // the row's old values in Original.
    EXPECT_EQ(Table->Change(0).Current[0], V::FromInteger(11));
    EXPECT_EQ(Table->Change(1).Kind, ukModified);
    EXPECT_EQ(Table->Change(1).Original[0], V::FromInteger(3));
    for (int I = 0; I < 2; ++I) {
      EXPECT_EQ(Table->Change(I).Status, usFailed);
      EXPECT_EQ(Table->Change(I).ErrorMessage, "SQLite: UNIQUE constraint failed: T.CODE");
    }
  }
}

// The insert of 11 first fails on CODE a. Freeing a with a direct update lets a second Apply by
// the same resolver write it, which empties the change log.
TEST_F(TChangeResolverTest, FailedRowsAreTriedAgainOnTheNextApply) {
  Append(11, "a");
  TChangeResolver Resolver(C, "T", {"ID"});
  EXPECT_EQ(Resolver.Apply(*Table).Failed, 1);
  C.ExecuteDirect("update T set CODE = 'a1' where ID = 1");
  const TResolveResult R = Resolver.Apply(*Table);
  EXPECT_EQ(R.Applied, 1);
  EXPECT_EQ(Table->ChangeCount(), 0);
  EXPECT_EQ(Committed().at(11), "a");
}

TEST_F(TChangeResolverTest, RowsThatAreNoLongerThereAreReported) {
  SetCode(2, "bb");
  Remove(3);
  C.ExecuteDirect("delete from T where ID in (2, 3)");  // someone else was faster
  std::vector<std::string> Messages;
  // With ID and CODE as the key, the messages name both fields with the row's original values, so
  // row 2 shows CODE b and not the edited bb.
  TChangeResolver Resolver(C, "T", {"ID", "CODE"});
  Resolver.SetOnError(
      [&](const TChangeEntry&, int, const std::string& Message) { Messages.push_back(Message); });
  // The update of 2 and the delete of 3 both find no row; each counts as failed, and Apply does
  // not throw.
  EXPECT_EQ(Resolver.Apply(*Table).Failed, 2);
  EXPECT_EQ(Messages, (std::vector<std::string>{"No row of T has the key ID = '2', CODE = 'b'",
                                                "No row of T has the key ID = '3', CODE = 'c'"}));
}

TEST_F(TChangeResolverTest, ABadSetUpWritesNothing) {
  SetCode(2, "bb");
  struct TCase {
    const char* Name;
    std::vector<std::string> Keys;
    const char* Message;
  };
  const std::vector<TCase> Cases = {
      {"unknown key", {"NOPE"}, "Key field 'NOPE' is not a field of the changes to T"},
      {"no key", {}, "No key field for table T: changed and deleted rows cannot be found"},
  };
  // Either bad key list makes Apply throw before writing anything, and the edited row's entry
  // stays pending.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TChangeResolver Resolver(C, "T", Case.Keys);
    try {
      Resolver.Apply(*Table);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(std::string(E.what()), Case.Message);
    }
    EXPECT_EQ(Table->Change(0).Status, usPending);
  }
  // A transaction already open on the connection also makes Apply throw; after the rollback row 2
  // still reads b.
  C.StartTransaction();
  EXPECT_THROW(TChangeResolver(C, "T", {"ID"}).Apply(*Table), EDatabaseError);
  C.Rollback();
  EXPECT_EQ(Committed().at(2), "b");
}

TEST_F(TChangeResolverTest, QuotedNamesReachTheDatabaseIntact) {
  // The table name contains a space and a double quote, the key column contains a double quote,
  // and the value contains a single quote. The resolver gets the raw names, so both the insert and
  // the later update by key only work if these reach SQL correctly quoted.
  C.ExecuteDirect("create table \"Odd \"\"Name\" (\"Key\"\"1\" integer primary key, V text)");
  auto Odd = C.Prepare("select * from \"Odd \"\"Name\"")->OpenCached();
  Odd->Append();
  Odd->SetValue(0, V::FromInteger(1));
  Odd->SetValue(1, V::FromText("it's"));
  Odd->Post();
  TChangeResolver Resolver(C, "Odd \"Name", {"Key\"1"});
  EXPECT_EQ(Resolver.Apply(*Odd).Applied, 1);
  Odd->Edit();
  Odd->SetValue(1, V::FromText("changed"));
  Odd->Post();
  EXPECT_EQ(Resolver.Apply(*Odd).Applied, 1);
  EXPECT_EQ(C.Prepare("select V from \"Odd \"\"Name\"")->Open()->AsText(0), "changed");
}

TEST_F(TChangeResolverTest, ConnectionClosedInTheMiddleOfABatchWritesNothingOfIt) {
  // Rows 10 to 15 are inserted; 13 gets CODE a, which row 1 holds. With batches of three, 10 to 12
  // commit first. Then 13 is refused, the handler disconnects, and the statement for 14 finds the
  // connection closed. That leaves 4 original plus 3 new rows.
  for (int Id = 10; Id < 16; ++Id) Append(Id, Id == 13 ? "a" : "n" + std::to_string(Id));
  TChangeResolver Resolver(C, "T", {"ID"});
  Resolver.SetBatchSize(3);
  int Reports = 0;
  // Row 13 opens the second batch and is refused; the connection is lost right after.
  Resolver.SetOnError([&](const TChangeEntry&, int, const std::string&) {
    ++Reports;
    C.Disconnect();
  });
  try {
    Resolver.Apply(*Table);
    ADD_FAILURE() << "no error";
  } catch (const ESqlError& E) {
    EXPECT_EQ(std::string(E.what()),
              "Applying changes to T stopped; the 0 rows written in the unfinished batch were "
              "rolled back: SQLite: the connection of this statement is closed");
    EXPECT_EQ(E.Kind(), sekConnection);
  }
  EXPECT_EQ(Reports, 1);
  // The first batch was committed and merged; 13 failed; 14 and 15 are still waiting.
  ASSERT_EQ(Table->ChangeCount(), 3);
  EXPECT_EQ(Table->Change(0).Status, usFailed);
  EXPECT_EQ(Table->Change(1).Status, usPending);
  EXPECT_EQ(Table->Change(2).Status, usPending);
  const auto Rows = Committed();
  EXPECT_EQ(Rows.size(), 7u);
  EXPECT_EQ(Rows.count(10) + Rows.count(11) + Rows.count(12), 3u);
}

// All three inserts fall in one batch because the default batch size is used here. The refused row
// 12 disconnects, so 10 and 11 are rolled back and only the 4 original rows remain.
TEST_F(TChangeResolverTest, RowsWrittenBeforeTheConnectionFailsAreRolledBack) {
  // Row 12 fails after 10 and 11 went in: they must not count as written.
  for (int Id = 10; Id < 13; ++Id) Append(Id, Id == 12 ? "a" : "n" + std::to_string(Id));
  TChangeResolver Resolver(C, "T", {"ID"});
  Resolver.SetOnError([&](const TChangeEntry&, int, const std::string&) { C.Disconnect(); });
  EXPECT_THROW(Resolver.Apply(*Table), ESqlError);
  ASSERT_EQ(Table->ChangeCount(), 3);
  for (int I = 0; I < 3; ++I) EXPECT_NE(Table->Change(I).Status, usApplied);
  EXPECT_EQ(Committed().size(), 4u);
}

TEST_F(TChangeResolverTest, AReadOnlyDatabaseIsAClearErrorAndNothingCountsAsWritten) {
  Append(10, "x");
  Append(11, "y");
  // The appended entries stay in Table's log across the reconnect. The read-only error ends the
  // whole Apply rather than being reported as a row error, so the handler is never called and both
  // entries stay pending.
  C.Disconnect();
  TConnectionParams P = Params();
  P.Set("ReadOnly", "True");
  C.Connect(P);
  int Reports = 0;
  TChangeResolver Resolver(C, "T", {"ID"});
  Resolver.SetOnError([&](const TChangeEntry&, int, const std::string&) { ++Reports; });
  try {
    Resolver.Apply(*Table);
    ADD_FAILURE() << "no error";
  } catch (const ESqlError& E) {
    EXPECT_NE(std::string(E.what()).find("attempt to write a readonly database"), std::string::npos)
        << E.what();
  }
  EXPECT_EQ(Reports, 0);
  ASSERT_EQ(Table->ChangeCount(), 2);
  EXPECT_EQ(Table->Change(0).Status, usPending);
  EXPECT_EQ(Table->Change(1).Status, usPending);
  EXPECT_EQ(Committed().size(), 4u);
}

}  // namespace
