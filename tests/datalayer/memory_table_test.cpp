// The in-memory table as a record set: navigation, states, locate, filter, change log.
#include <gtest/gtest.h>

#include <algorithm>

#include "datalayer/data_error.h"
#include "datalayer/filter.h"
#include "datalayer/memory_table.h"

namespace {

using V = TFieldValue;

// ID integer (required), NAME string; rows (1,a) (2,b) (3,c) unless told otherwise.
class TMemoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    T.Close();
    T.EditFieldDefs().Clear();
    T.EditFieldDefs().Add("ID", ftInteger, 0, true);
    T.EditFieldDefs().Add("NAME", ftString, 40);
    T.CreateDataSet();
    for (auto [Id, Name] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}}) AddRow(Id, Name);
    T.First();
  }
  void AddRow(int64_t Id, const std::string& Name) {
    T.Append();
    T.SetValue(0, V::FromInteger(Id));
    T.SetValue("name", V::FromText(Name));
    T.Post();
  }
  int64_t Id() const { return T.AsInteger(0); }
  TMemoryTable T;
};

TEST_F(TMemoryTableTest, NavigatesWithEofAndBofAsMovesFail) {
  EXPECT_TRUE(T.Bof());
  EXPECT_FALSE(T.Eof());
  EXPECT_EQ(T.RecNo(), 1);
  T.Prior();  // before the first: stays, Bof
  EXPECT_EQ(Id(), 1);
  EXPECT_TRUE(T.Bof());
  T.Next();
  EXPECT_FALSE(T.Bof());
  EXPECT_EQ(Id(), 2);
  T.Next();
  T.Next();  // past the last: stays, Eof
  EXPECT_TRUE(T.Eof());
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(T.RecNo(), 3);
  T.Last();
  EXPECT_TRUE(T.Eof());
  T.Prior();
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(T.RecordCount(), 3);
}

TEST_F(TMemoryTableTest, EmptyTableHasBothFlagsAndNullFields) {
  T.EmptyDataSet();
  T.First();
  EXPECT_TRUE(T.Eof());
  EXPECT_TRUE(T.Bof());
  EXPECT_TRUE(T.IsNull(0));
  EXPECT_EQ(T.RecNo(), 0);
  EXPECT_THROW(T.Edit(), EDatabaseError);
  EXPECT_THROW(T.Delete(), EDatabaseError);
}

TEST_F(TMemoryTableTest, EditPostCancelAndStates) {
  EXPECT_EQ(T.State(), rsBrowse);
  EXPECT_THROW(T.SetValue(0, V::FromInteger(9)), EDatabaseError);
  T.Edit();
  EXPECT_EQ(T.State(), rsEdit);
  T.SetValue(1, V::FromText("changed"));
  T.Cancel();
  EXPECT_EQ(T.AsText(1), "a");
  T.Edit();
  T.SetValue(1, V::FromText("changed"));
  T.Next();  // moving posts
  T.First();
  EXPECT_EQ(T.AsText(1), "changed");

  T.Append();
  EXPECT_EQ(T.State(), rsInsert);
  EXPECT_THROW(T.SetValue(0, V::FromText("x")), EConvertError);
  EXPECT_THROW(T.Post(), EDatabaseError);  // required ID is null
  EXPECT_EQ(T.State(), rsInsert);
  T.Cancel();
  EXPECT_EQ(T.RecordCount(), 3);
  EXPECT_THROW(T.GetValue("missing"), EDatabaseError);
  T.Close();
  EXPECT_FALSE(T.Active());
  EXPECT_THROW(T.Next(), EDatabaseError);
  T.Open();  // rows survive a close
  EXPECT_EQ(T.RecordCount(), 3);
}

TEST_F(TMemoryTableTest, DeleteMovesToTheFollowingRowOrTheOneBefore) {
  T.Next();
  T.Delete();
  EXPECT_EQ(Id(), 3);
  T.Delete();
  EXPECT_EQ(Id(), 1);
  T.Delete();
  EXPECT_TRUE(T.Eof());
  EXPECT_EQ(T.RecordCount(), 0);
}

TEST_F(TMemoryTableTest, LocatesByTwoKeysWithAQuoteInAValue) {
  AddRow(2, "O'Brien");
  AddRow(2, "O''Brien");
  T.First();
  EXPECT_TRUE(T.Locate("ID;NAME", {V::FromText("2"), V::FromText("O'Brien")}));
  EXPECT_EQ(T.RecNo(), 4);
  EXPECT_TRUE(T.Locate(std::vector<std::string>{"id", "name"}, {V::FromInteger(2), V::FromText("O''Brien")}));
  EXPECT_EQ(T.RecNo(), 5);
  EXPECT_FALSE(T.Locate("ID;NAME", {V::FromInteger(2), V::FromText("o'brien")}));
  EXPECT_EQ(T.RecNo(), 5);  // a failed locate leaves the cursor
  EXPECT_TRUE(T.Locate("ID;NAME", {V::FromInteger(2), V::FromText("o'brien")}, {.CaseInsensitive = true}));
  EXPECT_EQ(T.RecNo(), 4);
  EXPECT_FALSE(T.Locate("ID", {V::FromText("not a number")}));
  EXPECT_FALSE(T.Locate("NAME", {V()}));
  EXPECT_THROW(T.Locate("ID;NOPE", {V::FromInteger(1), V::FromInteger(1)}), EDatabaseError);
  EXPECT_THROW(T.Locate("ID;NAME", {V::FromInteger(1)}), EDatabaseError);
}

TEST_F(TMemoryTableTest, FiltersByTextWithQuotedLiterals) {
  AddRow(2, "O'Brien");
  AddRow(4, "O'Brien");
  const std::vector<std::pair<std::string, std::vector<int64_t>>> Filters = {
      {"ID = 2 AND NAME = " + QuoteFilterLiteral("O'Brien"), {2}},
      {"NAME = 'O''Brien'", {2, 4}},
      {"NAME = 'O'", {}},
      {"ID = 1 OR ID = 3", {1, 3}},
      {"id >= 2 and not (name = 'b')", {3, 2, 4}},
      {"[NAME] <> 'a' AND ID < 3", {2, 2}},
      {"NAME IS NULL", {}},
      {"NAME = NULL", {}},
      {"ID = '3'", {3}},
  };
  for (const auto& [Filter, Ids] : Filters) {
    T.SetFiltered(false);
    T.SetFilterText(Filter);
    T.SetFiltered(true);
    std::vector<int64_t> Got;
    for (T.First(); !T.Eof(); T.Next()) Got.push_back(Id());
    std::vector<int64_t> Want = Ids;
    std::sort(Want.begin(), Want.end());
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, Want) << Filter;
    EXPECT_EQ(T.RecordCount(), static_cast<int64_t>(Ids.size())) << Filter;
  }
  T.SetFiltered(false);
  EXPECT_EQ(T.RecordCount(), 5);
}

TEST_F(TMemoryTableTest, RefusesBadFilterTexts) {
  for (const char* Bad : {"NAME = 'open", "NOPE = 1", "ID = 'x'", "ID 5", "ID = 1 AND", "(ID = 1",
                          "ID = 1 extra", "ID ="}) {
    T.SetFiltered(false);
    T.SetFilterText(Bad);
    try {
      T.SetFiltered(true);
      ADD_FAILURE() << Bad;
    } catch (const EDatabaseError& E) {
      EXPECT_NE(std::string(E.what()).find("Invalid filter"), std::string::npos) << E.what();
      EXPECT_FALSE(T.Filtered());
    }
  }
  std::string Deep(10000, '(');
  T.SetFilterText(Deep);
  EXPECT_THROW(T.SetFiltered(true), EDatabaseError);
}

// A change-log scenario: operations on a table of the rows 1..3 with logging on, then the
// entries expected (kind, ID of the original values or -1, ID of the current values or -1).
// opApply marks every entry so far applied, as a resolver does once its batch is committed,
// without merging them.
struct TLogStep {
  enum { opAppend, opEdit, opDelete, opApply } Op;
  int64_t Row;    // the ID to act on (edit, delete) or to append
  int64_t NewId;  // edit: the new ID
};
struct TLogExpect {
  TUpdateKind Kind;
  int64_t OriginalId;
  int64_t CurrentId;
  TUpdateStatus Status = usPending;
};
struct TLogCase {
  const char* Name;
  std::vector<TLogStep> Steps;
  std::vector<TLogExpect> Expected;
};

TEST_F(TMemoryTableTest, ChangeLogKeepsTheNetChangePerRow) {
  const TLogCase Cases[] = {
      {"insert", {{TLogStep::opAppend, 10, 0}}, {{ukInserted, -1, 10}}},
      {"insert then edit stays an insert",
       {{TLogStep::opAppend, 10, 0}, {TLogStep::opEdit, 10, 11}},
       {{ukInserted, -1, 11}}},
      {"insert, edit, delete leaves nothing",
       {{TLogStep::opAppend, 10, 0}, {TLogStep::opEdit, 10, 11}, {TLogStep::opDelete, 11, 0}},
       {}},
      {"edit twice keeps the first original values",
       {{TLogStep::opEdit, 2, 20}, {TLogStep::opEdit, 20, 21}},
       {{ukModified, 2, 21}}},
      {"edit then delete deletes with the first original values",
       {{TLogStep::opEdit, 2, 20}, {TLogStep::opDelete, 20, 0}},
       {{ukDeleted, 2, -1}}},
      {"entries in the order rows were first changed",
       {{TLogStep::opDelete, 3, 0}, {TLogStep::opAppend, 10, 0}, {TLogStep::opEdit, 1, 5},
        {TLogStep::opEdit, 10, 12}},
       {{ukDeleted, 3, -1}, {ukInserted, -1, 12}, {ukModified, 1, 5}}},
      // Once applied, an entry is what the database holds: a later change is a new entry
      // that updates or deletes the row as written.
      {"applied insert edited is an update of what was written",
       {{TLogStep::opAppend, 10, 0}, {TLogStep::opApply, 0, 0}, {TLogStep::opEdit, 10, 11},
        {TLogStep::opEdit, 11, 12}},
       {{ukInserted, -1, 10, usApplied}, {ukModified, 10, 12}}},
      {"applied insert deleted is a delete of what was written",
       {{TLogStep::opAppend, 10, 0}, {TLogStep::opApply, 0, 0}, {TLogStep::opDelete, 10, 0}},
       {{ukInserted, -1, 10, usApplied}, {ukDeleted, 10, -1}}},
      {"applied update edited again",
       {{TLogStep::opEdit, 2, 20}, {TLogStep::opApply, 0, 0}, {TLogStep::opEdit, 20, 21}},
       {{ukModified, 2, 20, usApplied}, {ukModified, 20, 21}}},
      {"applied update deleted",
       {{TLogStep::opEdit, 2, 20}, {TLogStep::opApply, 0, 0}, {TLogStep::opDelete, 20, 0}},
       {{ukModified, 2, 20, usApplied}, {ukDeleted, 20, -1}}},
      {"an insert dropped after an applied entry keeps the others apart",
       {{TLogStep::opEdit, 2, 20}, {TLogStep::opApply, 0, 0}, {TLogStep::opAppend, 10, 0},
        {TLogStep::opEdit, 20, 21}, {TLogStep::opDelete, 10, 0}, {TLogStep::opEdit, 21, 22},
        {TLogStep::opDelete, 1, 0}},
       {{ukModified, 2, 20, usApplied}, {ukModified, 20, 22}, {ukDeleted, 1, -1}}},
  };
  for (const auto& C : Cases) {
    SetUp();  // fresh rows; CreateDataSet drops the previous case's rows and log
    T.SetLogChanges(true);
    for (const auto& S : C.Steps) {
      if (S.Op == TLogStep::opAppend) {
        AddRow(S.Row, "new");
        continue;
      }
      if (S.Op == TLogStep::opApply) {
        for (int I = 0; I < T.ChangeCount(); ++I) T.MarkApplied(I);
        continue;
      }
      ASSERT_TRUE(T.Locate("ID", {V::FromInteger(S.Row)})) << C.Name;
      if (S.Op == TLogStep::opDelete) {
        T.Delete();
      } else {
        T.Edit();
        T.SetValue(0, V::FromInteger(S.NewId));
        T.Post();
      }
    }
    ASSERT_EQ(T.ChangeCount(), static_cast<int>(C.Expected.size())) << C.Name;
    for (int I = 0; I < T.ChangeCount(); ++I) {
      const TChangeEntry& E = T.Change(I);
      const TLogExpect& X = C.Expected[static_cast<std::size_t>(I)];
      EXPECT_EQ(E.Kind, X.Kind) << C.Name << " #" << I;
      EXPECT_EQ(E.Original.empty() ? -1 : E.Original[0].AsInteger(), X.OriginalId) << C.Name << " #" << I;
      EXPECT_EQ(E.Current.empty() ? -1 : E.Current[0].AsInteger(), X.CurrentId) << C.Name << " #" << I;
      EXPECT_EQ(E.Status, X.Status) << C.Name << " #" << I;
    }
    T.SetLogChanges(false);
  }
}

TEST_F(TMemoryTableTest, ResolverMarksEntriesAndMergesTheApplied) {
  T.SetLogChanges(true);
  AddRow(10, "x");
  AddRow(11, "y");
  AddRow(12, "z");
  ASSERT_EQ(T.ChangeCount(), 3);
  T.MarkApplied(0);
  T.MarkFailed(1, "duplicate key");
  T.MergeApplied();
  ASSERT_EQ(T.ChangeCount(), 2);
  EXPECT_EQ(T.Change(0).Status, usFailed);
  EXPECT_EQ(T.Change(0).ErrorMessage, "duplicate key");
  EXPECT_EQ(T.Change(1).Status, usPending);
  EXPECT_THROW(T.MarkApplied(2), EDatabaseError);
  // A merged insert edited again is a modification of what the database now holds.
  ASSERT_TRUE(T.Locate("ID", {V::FromInteger(10)}));
  T.Edit();
  T.SetValue(1, V::FromText("x2"));
  T.Post();
  EXPECT_EQ(T.Change(2).Kind, ukModified);
  EXPECT_EQ(T.Change(2).Original[1], V::FromText("x"));
  T.MergeChangeLog();
  EXPECT_EQ(T.ChangeCount(), 0);
  EXPECT_EQ(T.RecordCount(), 6);
}

TEST(TMemoryTableSetupTest, RefusesTablesARowCannotHold) {
  TMemoryTable T;
  EXPECT_THROW(T.Open(), EDatabaseError);
  T.EditFieldDefs().Add("C", ftCursor);
  EXPECT_THROW(T.CreateDataSet(), EDatabaseError);
  T.EditFieldDefs().Clear();
  T.EditFieldDefs().Add("A", ftString);
  EXPECT_THROW(T.EditFieldDefs().Add("a", ftInteger), EDatabaseError);
  T.CreateDataSet();
  EXPECT_THROW(T.EditFieldDefs(), EDatabaseError);
}

}  // namespace
