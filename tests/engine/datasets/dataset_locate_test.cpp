// The record-set adapter against real tables (SQLite, and MariaDB natively and PostgreSQL
// through ODBC when the test servers run): locating target rows by key with hostile key values
// and with keys that only compare exactly as values (reals, times with milliseconds), emptying,
// the open sequence with error data, and cached changes applied however the row loop ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/datasets/custom_dataset.h"
#include "expression/db_var_list.h"
#include "libutil/date_time.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/sqlite_connection.h"
#include "tests/engine/datasets/dataset_doubles.h"
#include "tests/support/odbc_drivers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

// The value also indexes Types in the typed-key test, so the order SQLite, MariaDB, PostgreSQL
// must match that array.
enum TDatabase : uint8_t { dbSqlite, dbMariaDb, dbPostgreSql };

// Every table the tests create is dropped before and after each test, so tables left on a shared
// server by an earlier run cannot change the counts.
const char* const kTables[] = {"h10b_people", "h10b_src", "h10b_dst", "h10b_keys"};

class TDataSetOnTable : public ::testing::TestWithParam<TDatabase> {
 protected:
  void SetUp() override {
    TConnectionParams Params;
    if (GetParam() == dbSqlite) {
      Params.Set("Database", Dir.Path("h10b.db"));
      C = std::make_unique<TSqliteConnection>();
    } else if (Env("PELMORA_TEST_SERVERS_ENV").empty()) {
      // A skip in SetUp leaves C null, and TearDown still runs; the null check there covers this
      // case.
      GTEST_SKIP() << "the test database servers are not running (`make test` starts them; "
                      "by hand: scripts/test-servers.sh start && eval \"$(scripts/"
                      "test-servers.sh env)\")";
    } else if (GetParam() == dbPostgreSql) {
      KeepOdbcDriversLoaded();
      Params.Set("DSN", Env("PELMORA_TEST_POSTGRESQL_DSN"));
      Params.Set("Password", ReadFile(Env("PELMORA_TEST_POSTGRESQL_PASSWORD_FILE")));
      C = std::make_unique<TOdbcConnection>();
    } else {
      Params.Set("Host", Env("PELMORA_TEST_MARIADB_HOST"));
      Params.Set("Port", Env("PELMORA_TEST_MARIADB_PORT"));
      Params.Set("User", Env("PELMORA_TEST_MARIADB_USER"));
      Params.Set("Database", Env("PELMORA_TEST_MARIADB_DATABASE"));
      Params.Set("Password", ReadFile(Env("PELMORA_TEST_MARIADB_PASSWORD_FILE")));
      C = std::make_unique<TMariaDbConnection>();
    }
    // A failed connect throws out of SetUp, and the test then fails instead of being skipped.
    C->Connect(Params);
    for (const char* Table : kTables)
      C->ExecuteDirect(std::string("drop table if exists ") + Table);
  }
  void TearDown() override {
    if (C)
      for (const char* Table : kTables)
        C->ExecuteDirect(std::string("drop table if exists ") + Table);
  }

  // Seven people: two share a quoted surname, two a multi-byte city, one is named like an
  // injected condition, one has no surname.
  void CreatePeople() {
    // The drop comes first so a test can call this again to restore all seven rows after emptying
    // the table, as the EmptyData test does.
    C->ExecuteDirect("drop table if exists h10b_people");
    C->ExecuteDirect(
        "create table h10b_people (id integer primary key, last_name varchar(40), "
        "city varchar(40))");
    // The rows go in as bound parameters, so the quotes, the multi-byte text and the null reach
    // the table exactly as written.
    const std::vector<std::vector<V>> Rows = {
        {V::FromInteger(1), V::FromText("Smith"), V::FromText("Berlin")},
        {V::FromInteger(2), V::FromText("O'Brien"), V::FromText("Dublin")},
        {V::FromInteger(3), V::FromText("O'Brien"), V::FromText("数量")},
        {V::FromInteger(4), V::FromText("Müller"), V::FromText("数量")},
        {V::FromInteger(5), V::FromText("0 or ID<>0"), V::FromText("Nowhere")},
        {V::FromInteger(6), V::FromText("Nguyen"), V::FromText("Hanoi")},
        {V::FromInteger(7), V::Null(), V::FromText("Nowhere")},
    };
    for (const auto& Row : Rows)
      C->ExecuteDirect("insert into h10b_people (id, last_name, city) values (?, ?, ?)", Row);
  }

  // The adapter borrows C without owning it, so the fixture's connection must outlive every
  // adapter made here. The key defaults to the primary key id.
  std::unique_ptr<TSqlTableTestDataSet> Adapter(const std::string& Table,
                                                const std::string& Keys = "id") {
    auto D = std::make_unique<TSqlTableTestDataSet>(C.get());
    D->SetName("People");
    D->SetTableName(Table);
    D->SetDatasetKeys(Keys);
    return D;
  }

  // The count is read from the live table through a fresh statement, not from the cached set. It
  // shows only what ApplyUpdate or closing has written back.
  int64_t CountRows(const std::string& Table) {
    auto Rows = C->Prepare("select count(*) from " + Table)->Open();
    return Rows->GetValue(0).AsInteger();
  }

  TTempDir Dir;
  std::unique_ptr<TSqlConnection> C;
};

// The ids from the current row to the end.
std::vector<int64_t> RemainingIds(TRecordSet& Rows) {
  // The cursor is left at Eof, so a caller must move it again before reading a current row.
  std::vector<int64_t> Ids;
  for (; !Rows.Eof(); Rows.Next()) Ids.push_back(Rows.GetValue("id").AsInteger());
  return Ids;
}

struct TLocateCase {
  const char* Name;
  const char* Keys;
  std::vector<V> Values;
  std::vector<int64_t> Ids;  // the rows that match, in table order
  bool Fails = false;        // the row is an error row
};

// The expected ids show a key value is compared as data and never spliced into a condition. The
// quoted surname matches rows 2 and 3, while the doubled quote, the closing-quote injection and
// the bracket match nothing. Text that reads as a condition matches only row 5, where it is
// stored. A failing case must raise EDatabaseError rather than match: a non-numeric value for the
// integer key, a field the table lacks, fewer values than keys, or a key list of only separators.
std::vector<TLocateCase> LocateCases() {
  return {
      {"integer and text key", "ID;LAST_NAME", {V::FromInteger(2), V::FromText("O'Brien")}, {2}},
      {"a quote in the value matches that text only",
       "last_name",
       {V::FromText("O'Brien")},
       {2, 3}},
      {"a doubled quote is not unquoted", "last_name", {V::FromText("O''Brien")}, {}},
      {"a closing quote cannot add a condition", "last_name", {V::FromText("x' or '1'='1")}, {}},
      {"text that reads as a condition is only text",
       "last_name",
       {V::FromText("0 or ID<>0")},
       {5}},
      {"a bracket in the value", "last_name", {V::FromText("]")}, {}},
      {"multi-byte text", "city", {V::FromText("数量")}, {3, 4}},
      {"multi-byte text and an umlaut",
       "last_name; city",
       {V::FromText("Müller"), V::FromText("数量")},
       {4}},
      {"an integer given as text", "id", {V::FromText("5")}, {5}},
      {"null matches the row without a value", "last_name", {V::Null()}, {7}},
      {"a condition in an integer key is an error row",
       "id",
       {V::FromText("0 or ID<>0")},
       {},
       true},
      {"text in an integer key is an error row", "id", {V::FromText("x")}, {}, true},
      {"a key field the table lacks",
       "id;nickname",
       {V::FromInteger(1), V::FromText("x")},
       {},
       true},
      {"fewer values than keys", "id;last_name", {V::FromInteger(1)}, {}, true},
      {"no key at all", " ; ", {}, {}, true},
  };
}

// With UpdateRepeatedRec set, LocateRecord must leave the set filtered to every matching row, in
// table order. On a mismatch the filter text is printed.
TEST_P(TDataSetOnTable, LocateRecordWithRepeatedRowsFiltersToExactlyTheKeyedRows) {
  CreatePeople();
  TFakeDBLink Link;
  Link.UpdateRepeatedRec = true;
  auto D = Adapter("h10b_people");
  D->SetDBLink(&Link);
  D->BeforeImport();
  auto Rows = D->GetDataset();
  ASSERT_TRUE(Rows);
  // All cases share one open set, so each locate must replace the previous filter, not narrow it.
  // After the multi-byte city leaves rows 3 and 4, the integer-as-text case must still find row 5.
  for (const TLocateCase& Case : LocateCases()) {
    SCOPED_TRACE(Case.Name);
    if (Case.Fails) {
      EXPECT_THROW(D->LocateRecord(Case.Keys, Case.Values), EDatabaseError);
      continue;
    }
    const bool Found = D->LocateRecord(Case.Keys, Case.Values);
    // Found is true exactly when at least one row matches, including the null case, where only row
    // 7 has no surname.
    EXPECT_EQ(Found, !Case.Ids.empty());
    EXPECT_TRUE(Rows->Filtered());
    EXPECT_EQ(RemainingIds(*Rows), Case.Ids) << Rows->FilterText();
  }
  D->AfterImport();
}

TEST_P(TDataSetOnTable, LocateRecordWithoutRepeatedRowsMovesToTheFirstMatch) {
  CreatePeople();
  TFakeDBLink Link;
  auto D = Adapter("h10b_people");
  // The cases run twice, first with no DBLink and then with the fake whose UpdateRepeatedRec is
  // false. Both runs must move to a match without filtering.
  for (TFakeDBLink* Owner : {static_cast<TFakeDBLink*>(nullptr), &Link}) {
    D->SetDBLink(Owner);
    D->BeforeImport();
    auto Rows = D->GetDataset();
    for (const TLocateCase& Case : LocateCases()) {
      SCOPED_TRACE(std::string(Case.Name) + (Owner ? " (DBLink)" : " (no DBLink)"));
      if (Case.Fails) {
        EXPECT_THROW(D->LocateRecord(Case.Keys, Case.Values), EDatabaseError);
        continue;
      }
      // The previous case left the cursor at its match, so the search rewinds first. The expected
      // row is then the first match in table order: the quoted surname lands on row 2, not 3.
      Rows->First();
      const bool Found = D->LocateRecord(Case.Keys, Case.Values);
      EXPECT_EQ(Found, !Case.Ids.empty());
      EXPECT_FALSE(Rows->Filtered());
      if (Found) {
        EXPECT_EQ(Rows->GetValue("id").AsInteger(), Case.Ids.front());
      }
    }
    // AfterImport closes the set, and the next pass's BeforeImport opens it again through
    // InitDatabase.
    D->AfterImport();
  }
}

// The adapter is made the DBLink's run source, so the DBLink's source data type decides whether
// BeforeImport opens the table or takes the error data.
TEST_P(TDataSetOnTable, OpenSequenceReadsTheTableOrTheErrorData) {
  CreatePeople();
  TFakeDBLink Link;
  auto Source = Adapter("h10b_people");
  Source->SetDBLink(&Link);
  Source->SetPurpose(dpSource);
  Link.RunSource = Source.get();

  // Origin data: the table is opened and its fields published.
  Source->BeforeImport();
  EXPECT_TRUE(Source->GetImporting());
  // In origin mode BeforeImport calls InitDatabase exactly once. It asks the DBLink to load the
  // file named by GetErrorDataFileName, which is the fake's default path.
  EXPECT_EQ(Source->InitCalls, 1);
  EXPECT_EQ(Link.LoadedErrorFiles, std::vector<std::string>{"/tmp/JobDBLink.err"});
  // After the reopen the fields string lists the columns in table order, and each field becomes a
  // variable named after the dataset and the field.
  Source->ReopenDataSet();
  EXPECT_EQ(Source->GetFieldsStr(), "id,last_name,city");
  EXPECT_NE(Source->GetVarList().GetVarExp("People.last_name"), nullptr);
  int64_t Rows = 0;
  // NeedMore turns false after the seventh row, and the row counter tracks the rows walked, so
  // both reach 7.
  for (Source->GoFirst(); Source->NeedMore(); Source->GoNext()) ++Rows;
  EXPECT_EQ(Rows, 7);
  EXPECT_EQ(Source->GetRowCounter(), 7);
  Source->AfterImport();
  EXPECT_FALSE(Source->GetDataset()->Active());

  // Error data: the DBLink's table stands in for the record set; no connection is opened.
  auto ErrorRows = std::make_shared<TMemoryTable>();
  // The error table has a column the SQL table lacks, so the fields string shows which record set
  // was actually read.
  ErrorRows->EditFieldDefs().Add("id", ftInteger);
  ErrorRows->EditFieldDefs().Add("note", ftString);
  ErrorRows->CreateDataSet();
  ErrorRows->Append();
  ErrorRows->SetValue("id", V::FromInteger(9));
  ErrorRows->Post();
  Link.SourceDataType = sdtError;
  Source->SetDataSet(ErrorRows);
  Source->BeforeImport();
  // InitCalls stays at 1: in error mode the run source uses the set handed in by SetDataSet and
  // never queries the connection.
  EXPECT_EQ(Source->InitCalls, 1);
  EXPECT_EQ(Source->GetFieldsStr(), "id,note");
  Source->GoFirst();
  EXPECT_TRUE(Source->NeedMore());
  Source->AfterImport();
  EXPECT_EQ(Source->GetFieldsStr(), "*") << "closing error data drops its fields";
  EXPECT_TRUE(ErrorRows->Active()) << "the DBLink's table is the DBLink's to close";

  // A target of the same DBLink in error mode still opens its table.
  auto Target = Adapter("h10b_people");
  Target->SetDBLink(&Link);
  Target->BeforeImport();
  EXPECT_EQ(Target->InitCalls, 1);
  Target->AfterImport();
}

TEST_P(TDataSetOnTable, EmptyDataDeletesEveryRowAndRaisesWhatFails) {
  CreatePeople();
  auto Target = Adapter("h10b_people");
  Target->SetPurpose(dpTarget);
  Target->BeforeImport();
  // EmptyData deletes in the cached set. The table itself is emptied only when AfterImport writes
  // the deletions back, which the count afterwards confirms.
  Target->EmptyData();
  EXPECT_EQ(Target->GetDataset()->RecordCount(), 0);
  Target->AfterImport();
  EXPECT_EQ(CountRows("h10b_people"), 0);

  // A read-only cursor cannot delete: the emptying fails, and says so, instead of letting the
  // import append onto the old rows.
  CreatePeople();
  // Open, unlike OpenCached, returns a plain cursor, and deleting through it must throw.
  std::shared_ptr<TRecordSet> ReadOnly = C->Prepare("select * from h10b_people")->Open();
  auto Other = Adapter("h10b_people");
  Other->SetDataSet(ReadOnly);
  EXPECT_THROW(Other->EmptyData(), EDatabaseError);
  // The cursor and the adapter are released before counting, so no statement of this test is still
  // open when the table is read.
  ReadOnly.reset();
  Other.reset();
  EXPECT_EQ(CountRows("h10b_people"), 7);

  // An adapter with no record set at all must also throw rather than report success.
  TXFCustomDataSet NoRecordSet;
  NoRecordSet.SetName("Nothing");
  EXPECT_THROW(NoRecordSet.EmptyData(), EDatabaseError);
}

// A small row loop as the DBLink runs it: append each source row to the cached target, apply
// when the rule says so, end early after StopAfter rows, close the target.
struct TApplyCase {
  const char* Name;
  int32_t PostRecords;
  // With 0 there is no early stop, and the loop ends when NeedMore turns false.
  int StopAfter;          // 0: run to the end
  int64_t BeforeClosing;  // rows in the target table when the loop has ended
  int64_t AfterClosing;
};

TEST_P(TDataSetOnTable, CachedChangesAreAppliedHoweverTheRowLoopEnds) {
  // Trace of "batches of 4, stopped after 6": an apply runs after row 4, and the loop breaks at
  // row 6, so the table holds 4. Closing then writes the remaining 2, giving 6. With 0 or negative
  // post records nothing is applied inside the loop, and closing writes every handled row. The 10
  // rows before closing in the to-the-end case show an apply is also due after the last row,
  // though 10 is no multiple of 4.
  const std::vector<TApplyCase> Cases = {
      {"batches of 4, to the end", 4, 0, 10, 10},
      {"batches of 4, stopped after 6 rows", 4, 6, 4, 6},
      {"post records 0, to the end", 0, 0, 10, 10},
      {"post records 0, stopped after 3 rows", 0, 3, 0, 3},
      {"negative post records, stopped after 9 rows", -1, 9, 0, 9},
  };
  C->ExecuteDirect("create table h10b_src (id integer primary key, name varchar(20))");
  // Each name carries a quote, so writing it back must pass it as a value.
  for (int I = 1; I <= 10; ++I)
    C->ExecuteDirect("insert into h10b_src (id, name) values (?, ?)",
                     {V::FromInteger(I), V::FromText("n'" + std::to_string(I))});
  for (const TApplyCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The target table is recreated for each case so its counts start at zero. The source rows are
    // shared by all cases.
    C->ExecuteDirect("drop table if exists h10b_dst");
    C->ExecuteDirect("create table h10b_dst (id integer primary key, name varchar(20))");
    auto Source = Adapter("h10b_src");
    auto Target = Adapter("h10b_dst");
    Target->SetPurpose(dpTarget);
    Target->SetPostRecords(Case.PostRecords);
    Source->BeforeImport();
    Target->BeforeImport();
    auto In = Source->GetDataset();
    auto Out = Target->GetDataset();
    int64_t Handled = 0;
    for (Source->GoFirst(); Source->NeedMore();) {
      Out->Append();
      Out->SetValue("id", In->GetValue("id"));
      Out->SetValue("name", In->GetValue("name"));
      Out->Post();
      ++Handled;
      // The cursor advances before the rule is asked, so NeedMore tells it whether another source
      // row follows.
      Source->GoNext();
      if (ApplyDueAfterRow(imAppend, Handled, Target->GetPostRecords(), Source->NeedMore()))
        Target->ApplyUpdate();
      // The stop comes after the apply check, so a row that completes a batch is still applied
      // before the loop ends early.
      if (Case.StopAfter > 0 && Handled == Case.StopAfter) break;
    }
    EXPECT_EQ(CountRows("h10b_dst"), Case.BeforeClosing);
    // Closing the target must write the changes not yet applied; that is the difference between
    // the two expected counts.
    Target->AfterImport();
    Source->AfterImport();
    EXPECT_EQ(CountRows("h10b_dst"), Case.AfterClosing);
  }
}

// Keys that text does not carry whole: a real that prints shorter than it is, a time whose
// milliseconds a text form drops, quotes of each kind and nulls. Each finds its own row, and
// only it, whether the record set is filtered to the keyed rows or moved to the first.
TEST_P(TDataSetOnTable, LocateRecordComparesKeysAsTypedValues) {
  // Each entry supplies the type of r and declares t. The server entries ask for three fractional
  // digits so the milliseconds are stored; without them, Moment and Second would collide.
  const char* const Types[] = {"double, t datetime", "double, t datetime(3)",
                               "double precision, t timestamp(3)"};
  C->ExecuteDirect("create table h10b_keys (id integer primary key, r " +
                   std::string(Types[GetParam()]) + ", s varchar(40))");
  const double Sum = 0.1 + 0.2;  // 0.30000000000000004, which prints as 0.3
  // Moment and Second differ only by the 123 milliseconds, so a key compared as text without
  // milliseconds would match both rows 1 and 2.
  const double Moment = EncodeDateTime(2024, 2, 29, 13, 45, 10, 123);
  const double Second = EncodeDateTime(2024, 2, 29, 13, 45, 10, 0);
  const std::vector<std::vector<V>> Rows = {
      {V::FromInteger(1), V::FromReal(Sum), V::FromDateTime(Moment), V::FromText("O'Brien")},
      {V::FromInteger(2), V::FromReal(0.3), V::FromDateTime(Second), V::FromText("say \"hi\"")},
      {V::FromInteger(3), V::Null(), V::Null(), V::Null()},
      {V::FromInteger(4), V::FromReal(1.0 / 3), V::FromDateTime(Moment + 1), V::FromText("a]b`c")},
  };
  for (const auto& Row : Rows)
    C->ExecuteDirect("insert into h10b_keys (id, r, t, s) values (?, ?, ?, ?)", Row);
  // The real, time and mixed cases must each find one row. "Real and time of different rows" pairs
  // row 1's real with row 2's time and must find nothing, so the keys are joined with AND.
  const std::vector<TLocateCase> Cases = {
      {"a real that prints shorter than it is", "r", {V::FromReal(Sum)}, {1}},
      {"the real it prints as", "r", {V::FromReal(0.3)}, {2}},
      {"a third", "r", {V::FromReal(1.0 / 3)}, {4}},
      {"a time with milliseconds", "t", {V::FromDateTime(Moment)}, {1}},
      {"the same second without them", "t", {V::FromDateTime(Second)}, {2}},
      {"real and time together", "r;t", {V::FromReal(Sum), V::FromDateTime(Moment)}, {1}},
      {"real and time of different rows", "r;t", {V::FromReal(Sum), V::FromDateTime(Second)}, {}},
      {"an apostrophe", "s", {V::FromText("O'Brien")}, {1}},
      {"double quotes", "s", {V::FromText("say \"hi\"")}, {2}},
      {"a bracket and a backquote", "s", {V::FromText("a]b`c")}, {4}},
      {"nulls", "r;t;s", {V::Null(), V::Null(), V::Null()}, {3}},
      {"null against a value", "r;s", {V::Null(), V::FromText("O'Brien")}, {}},
  };
  TFakeDBLink Link;
  auto D = Adapter("h10b_keys");
  D->SetDBLink(&Link);
  D->BeforeImport();
  auto Set = D->GetDataset();
  ASSERT_TRUE(Set);
  // The same cases run in both modes on one open set. Repeated mode checks every matching row;
  // first-row mode checks only the first.
  for (const bool Repeated : {true, false}) {
    Link.UpdateRepeatedRec = Repeated;
    for (const TLocateCase& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Name) + (Repeated ? " (repeated rows)" : " (first row)"));
      if (!Repeated) {
        // The repeated pass left a filter, so the first-row pass clears it and rewinds before each
        // search.
        Set->SetFiltered(false);
        Set->First();
      }
      const bool Found = D->LocateRecord(Case.Keys, Case.Values);
      EXPECT_EQ(Found, !Case.Ids.empty());
      if (Repeated) {
        EXPECT_EQ(RemainingIds(*Set), Case.Ids);
      } else if (Found) {
        EXPECT_EQ(Set->GetValue("id").AsInteger(), Case.Ids.front());
      }
    }
  }

  // Updating the rows found: the keyed row changes in place, nothing is appended.
  Link.UpdateRepeatedRec = true;
  // The edit goes into the filtered cached row. ApplyUpdate then finds it by the adapter's key id,
  // so the count stays at 4 and row 1 alone changes.
  ASSERT_TRUE(D->LocateRecord("r;t", {V::FromReal(Sum), V::FromDateTime(Moment)}));
  Set->Edit();
  Set->SetValue("s", V::FromText("found"));
  Set->Post();
  D->ApplyUpdate();
  D->AfterImport();
  EXPECT_EQ(CountRows("h10b_keys"), 4);
  auto Changed = C->Prepare("select s from h10b_keys where id = 1")->Open();
  EXPECT_EQ(Changed->GetValue(0).AsText(), "found");
}

// The name is compared with the connection's table list regardless of case and with an owner
// prefix removed. A truncated name or an extra trailing part must not count as existing.
TEST_P(TDataSetOnTable, TableIsExistComparesTheTablePartOfAQualifiedName) {
  CreatePeople();
  struct TCase {
    const char* Table;
    bool Exists;
  };
  const std::vector<TCase> Cases = {
      {"h10b_people", true}, {"H10B_PEOPLE", true},    {"owner.h10b_people", true},
      {"h10b_peop", false},  {"h10b_people.x", false},
  };
  for (const TCase& Case : Cases) {
    auto D = Adapter(Case.Table);
    EXPECT_EQ(D->TableIsExist(), Case.Exists) << Case.Table;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, TDataSetOnTable,
                         ::testing::Values(dbSqlite, dbMariaDb, dbPostgreSql),
                         [](const auto& Info) {
                           switch (Info.param) {
                             case dbSqlite:
                               return "SQLite";
                             case dbMariaDb:
                               return "MariaDB";
                             case dbPostgreSql:
                               return "PostgreSQLOdbc";
                           }
                           // Reached only for a value outside the three enumerators.
                           return "?";
                         });

}  // namespace

// Weak, as in the other ODBC tests: whichever list the linker keeps names the same drivers.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  // Each line suppresses leaks reported from inside one named ODBC driver library.
  return "leak:libsqlite3odbc.so\nleak:psqlodbcw.so\nleak:libmaodbc.so\n";
}
