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
  // SetUp is called again for each case of ChangeLogKeepsTheNetChangePerRow while T is open.
  // EditFieldDefs throws on a created table, so Close has to come first.
  void SetUp() override {
    T.Close();
    T.EditFieldDefs().Clear();
    // The fourth argument makes ID required: a Post with ID null throws (see
    // EditPostCancelAndStates).
    T.EditFieldDefs().Add("ID", ftInteger, 0, true);
    T.EditFieldDefs().Add("NAME", ftString, 40);
    T.CreateDataSet();
    for (auto [Id, Name] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}}) AddRow(Id, Name);
    // Tests start on row 1 with Bof set, which NavigatesWithEofAndBofAsMovesFail checks first.
    T.First();
  }
  void AddRow(int64_t Id, const std::string& Name) {
    T.Append();
    T.SetValue(0, V::FromInteger(Id));
    // The field is given in lower case on purpose, since field-name lookup ignores case.
    T.SetValue("name", V::FromText(Name));
    T.Post();
  }
  int64_t Id() const { return T.AsInteger(0); }
  TMemoryTable T;
};

// Bof is set right after First and stays set when Prior cannot move. Eof is set by a Next that
// finds no further row, yet the cursor stays on row 3 and RecNo stays 3. Last sets Eof by itself,
// with no failed Next.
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

// EmptyDataSet removes every row but keeps the table open. With no current row, both flags are
// set, RecNo is 0, fields read as null, and Edit and Delete throw.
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

// SetValue outside Edit or Insert throws. Cancel restores the stored value, while moving the
// cursor posts the pending edit implicitly. Text that cannot convert to an integer raises
// EConvertError as it is set. A failed Post keeps the insert state, so the row can still be
// corrected or cancelled. Rows kept across Close are offered again by Open.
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

// The cursor starts on ID 2. Deleting it moves to the following row, 3. Deleting 3, the last row,
// falls back to the row before it, 1. Deleting 1 empties the table.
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

// Records 4 and 5 both have ID 2; their names differ in a single quote against a doubled one.
// Locate compares quotes literally, converts the text "2" to the integer key, takes field names in
// either case and as a list, and starts from the first row, so the case-insensitive search finds
// record 4 before record 5. A key that cannot convert, or a null key, yields false; an unknown
// field or a count of values that does not match the count of fields throws.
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

// The rows are (1,a) (2,b) (3,c) (2,O'Brien) (4,O'Brien). For example, "[NAME] <> 'a' AND ID < 3"
// keeps ID 2 twice: b and O'Brien. Both NULL forms match nothing because every name is set, and
// '3' is converted to compare with the integer ID. Both lists are sorted because visiting order is
// not part of the contract; RecordCount must count only the rows that pass.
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
    // Filtering is switched off before the text changes, so each text is parsed afresh when it is
    // switched back on.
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

// Each text must be refused at the moment filtering is switched on, with "Invalid filter" in the
// message, and Filtered must stay false. Unlike Locate, the filter refuses 'x' compared with the
// integer ID rather than matching nothing.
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
  // Ten thousand unclosed parentheses must also end in an EDatabaseError.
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
// -1 in OriginalId means the entry has no original values, as for an insert; in CurrentId it means
// no current values, as for a delete. Status defaults to pending, so only applied entries spell it
// out.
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

// Traced for the last case: edit 2 to 20 is entry 0, which is then applied. Append 10 is an
// insert, and edit 20 to 21 opens a new entry (20 to 21) because entry 0 is applied. Deleting 10
// drops its insert entirely, and edit 21 to 22 must still join the 20 to 21 entry after that
// removal, giving 20 to 22. Finally, deleting 1 appends a delete entry.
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
        // Marks every entry, including ones already applied by an earlier opApply.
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
      // Field 0 is ID, so the first original and current values identify the row before and after
      // the change.
      EXPECT_EQ(E.Original.empty() ? -1 : E.Original[0].AsInteger(), X.OriginalId) << C.Name << " #" << I;
      EXPECT_EQ(E.Current.empty() ? -1 : E.Current[0].AsInteger(), X.CurrentId) << C.Name << " #" << I;
      EXPECT_EQ(E.Status, X.Status) << C.Name << " #" << I;
    }
    // Logging is switched off before the next case's SetUp recreates the table.
    T.SetLogChanges(false);
  }
}

// MergeApplied removes only the applied entry, so the failed entry moves to index 0 with its
// message kept and the pending one moves to index 1. Index 2 is then out of range, and marking it
// throws. The row of the failed insert, ID 11, stays in the table: after MergeChangeLog clears
// every entry, 3 original rows plus 3 appended ones make 6.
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

TEST_F(TMemoryTableTest, AppendStartsFromNullsWhateverTheRowBeforeHeld) {
  // The edit buffer is kept from row to row: nothing of the row before may show through.
  T.Last();
  T.Edit();
  T.SetValue(1, V::FromText("a name long enough to leave the short-string buffer"));
  T.Post();
  T.Append();
  EXPECT_TRUE(T.IsNull(1));
  T.SetValue(0, V::FromInteger(4));
  T.Post();
  EXPECT_TRUE(T.IsNull(1));
  T.Edit();
  T.SetValue(1, V::FromText("x"));
  T.Cancel();
  EXPECT_TRUE(T.IsNull(1));
  T.Prior();
  EXPECT_EQ(T.AsText(1), "a name long enough to leave the short-string buffer");
}

// Appends, edits and deletes at random positions against a plain list of the same rows:
// the rows fill several storage blocks, and deleted rows leave slots that new rows take.
TEST(TMemoryTableStorageTest, KeepsOrderAndValuesThroughAppendsEditsAndDeletes) {
  // Each operation is done on the table and on Model, a vector of (ID, name) in row order. Random
  // is a fixed linear congruential sequence (unsigned overflow wraps), so every run does the same
  // steps. On an empty model the step always appends. Otherwise draws 0 to 5 append, 6 and 7
  // delete, and 8 and 9 edit, so the table grows on balance.
  TMemoryTable T;
  T.EditFieldDefs().Add("ID", ftLargeint);
  T.EditFieldDefs().Add("NAME", ftString);
  T.EditFieldDefs().Add("AMOUNT", ftFloat);
  T.CreateDataSet();
  std::vector<std::pair<int64_t, std::string>> Model;
  uint32_t Seed = 12345;
  const auto Random = [&](uint32_t Below) {
    Seed = Seed * 1103515245 + 12345;
    return (Seed >> 8) % Below;
  };
  const auto NameOf = [](int64_t Id) {
    // Every third name is longer than the short-string buffer.
    return Id % 3 == 0 ? "name of row " + std::to_string(Id) + " with some length"
                       : std::to_string(Id);
  };
  // First followed by Index Next calls puts the cursor on RecNo Index + 1, the row at
  // Model[Index].
  const auto MoveTo = [&](std::size_t Index) {
    T.First();
    for (std::size_t K = 0; K < Index; ++K) T.Next();
  };
  int64_t NextId = 0;
  for (int Step = 0; Step < 3000; ++Step) {
    const uint32_t What = Model.empty() ? 0 : Random(10);
    if (What < 6) {
      // IDs only grow and are never reused, so an ID names one row.
      const int64_t Id = NextId++;
      T.Append();
      T.SetValue(0, V::FromInteger(Id));
      T.SetValue(1, V::FromText(NameOf(Id)));
      // Quarters are exact in a double, so the later ASSERT_EQ on AsReal can compare exactly.
      T.SetValue(2, V::FromReal(static_cast<double>(Id) / 4));
      T.Post();
      Model.emplace_back(Id, NameOf(Id));
    } else if (What < 8) {
      const std::size_t At = Random(static_cast<uint32_t>(Model.size()));
      MoveTo(At);
      T.Delete();
      Model.erase(Model.begin() + static_cast<std::ptrdiff_t>(At));
    } else {
      const std::size_t At = Random(static_cast<uint32_t>(Model.size()));
      MoveTo(At);
      T.Edit();
      // Each edit lengthens the name, so repeated edits move short names past the short-string
      // buffer.
      Model[At].second += " edited";
      T.SetValue(1, V::FromText(Model[At].second));
      T.Post();
    }
  }
  ASSERT_GT(Model.size(), 600u);  // beyond a few storage blocks
  ASSERT_EQ(T.RecordCount(), static_cast<int64_t>(Model.size()));
  std::size_t K = 0;
  // Checks every field and RecNo in Model order, so both lost values and misordered slots are
  // caught.
  for (T.First(); !T.Eof(); T.Next(), ++K) {
    ASSERT_EQ(T.AsInteger(0), Model[K].first) << "row " << K;
    ASSERT_EQ(T.AsText(1), Model[K].second) << "row " << K;
    ASSERT_EQ(T.AsReal(2), static_cast<double>(Model[K].first) / 4) << "row " << K;
    ASSERT_EQ(T.RecNo(), static_cast<int64_t>(K) + 1);
  }
  EXPECT_EQ(K, Model.size());
}

// Rows survive Close; fields changed meanwhile must not read a row as something it is not or
// past its end.
TEST(TMemoryTableStorageTest, ReopensOnlyUnderFieldsTheRowsWereMadeFor) {
  // Opens says whether Open must accept the rows kept from before the change. Extra, missing or
  // retyped fields are refused; a new size, or string to memo, keeps the values readable.
  struct TCase {
    const char* Name;
    void (*Change)(TFieldDefs&);
    bool Opens;
  };
  const TCase Cases[] = {
      {"a field more", [](TFieldDefs& D) { D.Add("EXTRA", ftInteger); }, false},
      {"a field less",
       [](TFieldDefs& D) {
         TFieldDefs Fewer;
         // Fewer holds only the ID definition, so NAME is dropped.
         Fewer.Add(D[0]);
         D = Fewer;
       },
       false},
      {"another kind", [](TFieldDefs& D) { D[1].DataType = ftInteger; }, false},
      {"the same kind, another size", [](TFieldDefs& D) { D[1].Size = 80; }, true},
      {"string to memo", [](TFieldDefs& D) { D[1].DataType = ftMemo; }, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TMemoryTable T;
    T.EditFieldDefs().Add("ID", ftInteger);
    T.EditFieldDefs().Add("NAME", ftString, 40);
    T.CreateDataSet();
    T.Append();
    T.SetValue(0, V::FromInteger(7));
    T.SetValue(1, V::FromText("seven"));
    T.Post();
    T.Close();
    Case.Change(T.EditFieldDefs());
    if (Case.Opens) {
      T.Open();
      EXPECT_EQ(T.AsInteger(0), 7);
      EXPECT_EQ(T.AsText(1), "seven");
      continue;
    }
    // A refused Open leaves the table inactive. EmptyDataSet on the closed table discards the old
    // rows, after which Open accepts the new fields, and every field of a new row, EXTRA included,
    // starts null.
    EXPECT_THROW(T.Open(), EDatabaseError);
    EXPECT_FALSE(T.Active());
    // Emptied, the table opens under the new fields.
    T.EmptyDataSet();
    T.Open();
    EXPECT_EQ(T.RecordCount(), 0);
    T.Append();
    for (int I = 0; I < T.FieldCount(); ++I) EXPECT_TRUE(T.IsNull(I));
    T.SetValue(0, V::FromInteger(8));
    T.Post();
    EXPECT_EQ(T.AsInteger(0), 8);
  }
}

TEST(TMemoryTableStorageTest, LoggedChangesAlsoKeepAChangedTableClosed) {
  TMemoryTable T;
  T.EditFieldDefs().Add("ID", ftInteger);
  T.CreateDataSet();
  T.SetLogChanges(true);
  T.Append();
  T.SetValue(0, V::FromInteger(1));
  T.Post();
  // Merging drops the insert entry, so only the deletion below is logged: ChangeCount 1 with no
  // rows left.
  T.MergeChangeLog();
  T.Delete();  // no row left, but a deletion still to apply
  ASSERT_EQ(T.ChangeCount(), 1);
  T.Close();
  T.EditFieldDefs().Add("EXTRA", ftString);
  // The pending deletion still holds values laid out for the old fields, so Open is refused even
  // though the table has no rows; EmptyDataSet discards the log as well.
  EXPECT_THROW(T.Open(), EDatabaseError);
  T.EmptyDataSet();
  T.Open();
  EXPECT_EQ(T.ChangeCount(), 0);
}

// Open with no field definitions throws. A cursor field is refused at CreateDataSet, and a name
// differing from an existing one only in case is refused at Add. Once the table is created,
// EditFieldDefs itself throws.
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
