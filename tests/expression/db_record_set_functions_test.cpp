// The record-set side of the database functions: a record set published as variables that
// follow its cursor (SQLite natively and through ODBC, MariaDB natively and through ODBC),
// the twelve functions over a SQLite table, the neighbouring rows, and references that name
// no live record set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expression/record_set_handles.h"
#include "datalayer/data_error.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/memory_table.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/record_set.h"
#include "datalayer/sqlite_connection.h"
#include "tests/expression/db_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- the twelve functions over one SQLite table ----------------------------------------------

class RecordSetFunctions : public TDBExpressionTest {
 protected:
  void SetUp() override {
    // Each test gets a fresh SQLite file in its own temporary directory. The table has one column
    // of each type the length cases check, a name with a blank, and nulls in row 2.
    TDBExpressionTest::SetUp();
    Db.Connect({{"Database", Dir.Path("cust.db")}});
    Db.ExecuteDirect(
        "create table cust (ID int4, \"First Name\" varchar(30), Born datetime, Amount real, "
        "Active boolean, Small smallint, Day date, Price decimal(10,2), Note text)");
    Db.ExecuteDirect(
        "insert into cust values (1, 'Ann', '2024-03-05 10:30:00', 1.5, 1, 7, '2024-03-05', "
        "12.34, 'x'), (2, 'Bob', null, 2.25, 0, 8, null, null, null), "
        "(3, 'Cy', '2023-01-01 00:00:00', -3, 1, 9, '2023-01-01', 0.5, 'z')");
    // Cust is opened cached and ordered by ID, so the cursor starts on the row with ID 1.
    Cust = Open();
  }

  std::shared_ptr<TRecordSet> Open() {
    // OpenCached gives a set that the neighbour tests move back and forth in. The forward-only
    // test uses Open instead.
    return std::shared_ptr<TRecordSet>(Db.Prepare("select * from cust order by ID")->OpenCached());
  }

  TTempDir Dir;
  TSqliteConnection Db;
  std::shared_ptr<TRecordSet> Cust;
};

TEST_F(RecordSetFunctions, PublishesTheRecordSetAndItsFieldsByName) {
  struct TCase {
    const char* Name;
    const char* DataSetName;
    std::vector<std::pair<std::string, TExpDataType>> Variables;
    const char* Absent;
  };
  // Under a name, the set itself is an integer variable holding its reference, and each field is
  // Name.Field with its blank turned into an underscore. Without a name only the bare fields
  // appear.
  const std::vector<TCase> Cases = {
      {"under the record set's name",
       "Cust",
       {{"Cust", etInteger},
        {"Cust.ID", etInteger},
        {"Cust.First_Name", etString},
        {"Cust.Born", etDateTime},
        {"Cust.Amount", etReal},
        {"Cust.Active", etBoolean},
        {"Cust.Small", etInteger},
        {"Cust.Day", etDateTime},
        {"Cust.Price", etReal},
        {"Cust.Note", etString}},
       "First_Name"},
      {"without a name: the fields alone",
       "",
       {{"ID", etInteger}, {"First_Name", etString}, {"Born", etDateTime}},
       "Cust"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The list is cleared between cases so the named case's variables cannot satisfy the unnamed
    // case's lookups.
    List->Clear();
    List->DefineFields(Cust, C.DataSetName);
    for (const auto& [Name, Type] : C.Variables) {
      const TExpression* Var = List->GetVarExp(Name);
      ASSERT_NE(Var, nullptr) << Name;
      EXPECT_STREQ(ExpDataTypeName(Var->GetDataType()), ExpDataTypeName(Type)) << Name;
    }
    EXPECT_EQ(List->GetVarExp(C.Absent), nullptr);
    // A field name with a blank is never a variable name in either form.
    EXPECT_EQ(List->GetVarExp("First Name"), nullptr);
  }
  ASSERT_NE(List->GetVarExp("ID"), nullptr);
  // ID comes from the unnamed case and holds row 1's value, because the cursor has not moved.
  EXPECT_EQ(List->GetVarExp("ID")->GetInteger(), 1) << "loaded from the current row";
}

TEST_F(RecordSetFunctions, FieldVariablesFollowTheCursor) {
  List->DefineFields(Cust, "Cust");
  // Compiled once, these re-read the field variables on each Evaluate with a new sync flag. On row
  // 2 the null Note adds nothing and the null Born gives Yes, and RecordNum*10+ID yields 11, 22
  // and 33.
  const std::unique_ptr<TExpression> Name = TranslateExp("Cust.First_Name + '/' + Cust.Note");
  const std::unique_ptr<TExpression> Born = TranslateExp("IsNull(Cust.Born)");
  const std::unique_ptr<TExpression> Row = TranslateExp("RecordNum(Cust) * 10 + Cust.ID");
  ASSERT_TRUE(Name && Born && Row) << GetExpErrorMsg();
  const std::vector<std::vector<std::string>> Expected = {
      {"Ann/x", "No", "11"}, {"Bob/", "Yes", "22"}, {"Cy/z", "No", "33"}};
  for (const auto& Want : Expected) {
    ASSERT_FALSE(Cust->Eof());
    for (TExpression* Exp : {Name.get(), Born.get(), Row.get()})
      Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
    EXPECT_EQ(Name->GetString(), Want[0]);
    EXPECT_EQ(Born->GetString(), Want[1]);
    EXPECT_EQ(Row->GetString(), Want[2]);
    Cust->Next();
  }
  EXPECT_TRUE(Cust->Eof());
}

TEST_F(RecordSetFunctions, ReadTheRowAndTheStructure) {
  List->DefineFields(Cust, "Cust");
  struct TCase {
    const char* Name;
    const char* Text;
    TExpDataType Type;
    std::string Expected;
    bool IsNull = false;
  };
  // FieldValue and FieldName count positions from 0, while FieldNo answers from 1, so Amount, the
  // fourth column, is 4. Lookups that find nothing give null values, empty names or -1. With
  // reference 0 each function answers as for an empty set.
  const std::vector<TCase> Cases = {
      {"value by position", "FieldValue(Cust, 1)", etString, "Ann"},
      {"value by name, case ignored", "FieldValue(Cust, 'first NAME')", etString, "Ann"},
      {"value typed from the field", "FieldValue(Cust, 'id') + 1", etInteger, "2"},
      {"date-time value", "FieldValue(Cust, 'Born')", etDateTime, "2024.03.05 10:30:00"},
      {"position past the fields", "FieldValue(Cust, 99)", etAny, "", true},
      {"negative position", "FieldValue(Cust, -1)", etAny, "", true},
      {"unknown name", "FieldValue(Cust, 'Nope')", etAny, "", true},
      {"no record set", "FieldValue(0, 0)", etAny, "", true},
      {"field name", "FieldName(Cust, 1)", etString, "First Name"},
      {"field name, none", "FieldName(Cust, 'Nope')", etString, ""},
      {"field number from 1", "FieldNo(Cust, 'Amount')", etInteger, "4"},
      {"field number, none", "FieldNo(Cust, 9)", etInteger, "-1"},
      {"length of an integer", "FieldLen(Cust, 'ID')", etInteger, "12"},
      {"length of a date-time", "FieldLen(Cust, 'Born')", etInteger, "20"},
      {"length of a string: its size", "FieldLen(Cust, 'First Name')", etInteger, "30"},
      {"length of a float", "FieldLen(Cust, 'Amount')", etInteger, "16"},
      {"length of a Boolean", "FieldLen(Cust, 'Active')", etInteger, "2"},
      {"length of a small integer", "FieldLen(Cust, 'Small')", etInteger, "6"},
      {"length of a date", "FieldLen(Cust, 'Day')", etInteger, "10"},
      {"length of a BCD", "FieldLen(Cust, 'Price')", etInteger, "16"},
      {"length of a memo: any other type", "FieldLen(Cust, 'Note')", etInteger, "10"},
      {"length, missing field", "FieldLen(Cust, 'Nope')", etInteger, "-1"},
      {"precision of a decimal", "FieldDec(Cust, 'Price')", etInteger, "10"},
      {"precision, missing field", "FieldDec(Cust, 42)", etInteger, "-1"},
      {"field count", "FieldCount(Cust)", etInteger, "9"},
      {"row count", "RecordCount(Cust)", etInteger, "3"},
      {"row number", "RecordNum(Cust)", etInteger, "1"},
      {"end flag", "DBEOF(Cust)", etBoolean, "No"},
      {"beginning flag after opening", "DBBOF(Cust)", etBoolean, "Yes"},
      {"end flag without a record set", "DBEOF(0)", etBoolean, "Yes"},
      {"beginning flag without a record set", "DBBOF(0)", etBoolean, "No"},
      {"row number without a record set", "RecordNum(0)", etInteger, "0"},
      {"row count without a record set", "RecordCount(0)", etInteger, "0"},
      {"field count without a record set", "FieldCount(0)", etInteger, "0"},
      {"prior value without a record set", "FieldPriorValue(0, 0)", etAny, "", true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + ": " + C.Text);
    const TOutcome Out = EvalOnce(C.Text);
    // The assert stops at the first failing evaluation, before its type and text are compared.
    ASSERT_EQ(Out.Error, "");
    EXPECT_STREQ(ExpDataTypeName(Out.Type), ExpDataTypeName(C.Type));
    EXPECT_EQ(Out.Text, C.Expected);
    EXPECT_EQ(Out.IsNull, C.IsNull);
  }
}

// Reads FieldPriorValue and FieldNextValue of Field on every row, walking forward.
std::vector<std::string> Neighbours(TRecordSet& Set, const char* Field) {
  // Builds "prior<row>next" for Field on each row. On the edges the missing neighbour adds
  // nothing, so row 1 gives "<1>Bob".
  const std::unique_ptr<TExpression> Both = TranslateExp(
      std::string("FieldPriorValue(Cust, '") + Field + "') + '<' + ToStr(RecordNum(Cust)) + " +
      "'>' + FieldNextValue(Cust, '" + Field + "')");
  EXPECT_NE(Both, nullptr) << GetExpErrorMsg();
  std::vector<std::string> Seen;
  // Both is part of the loop condition, so a failed translation yields an empty list instead of a
  // null dereference.
  for (Set.First(); Both && !Set.Eof(); Set.Next()) {
    const int64_t Row = Set.RecNo();
    Both->Evaluate(NextSyncFlag(Both->GetSyncFlag()));
    Seen.push_back(Both->GetString());
    // Reading a neighbour moves the cursor away and back. The checks require the same row number
    // afterwards, and on the last row the end flag cleared again.
    EXPECT_EQ(Set.RecNo(), Row) << "back on its row";
    EXPECT_FALSE(Set.Eof()) << "the end flag is not left set on row " << Row;
  }
  return Seen;
}

TEST_F(RecordSetFunctions, NeighbouringRowsLeaveTheCursorWhereItWas) {
  List->DefineFields(Cust, "Cust");
  EXPECT_EQ(Neighbours(*Cust, "First Name"),
            (std::vector<std::string>{"<1>Bob", "Ann<2>Cy", "Bob<3>"}));
  // Reached by moving back, row 1 is no reason to stop reading row 1's value from row 2.
  Cust->Last();
  Cust->Prior();
  const TOutcome Out = EvalOnce("FieldPriorValue(Cust, 'ID')");
  EXPECT_EQ(Out.Text, "1");
  EXPECT_FALSE(Out.IsNull);
  // The prior read returned the cursor to row 2, where Last and Prior had left it.
  EXPECT_EQ(Cust->RecNo(), 2);
  // At the edges a number field is null.
  Cust->First();
  // On row 1 there is no prior row, so the number field is null, not 0. Likewise the next value on
  // row 3 is null, and the cursor stays on row 3 with the end flag clear.
  EXPECT_TRUE(EvalOnce("FieldPriorValue(Cust, 'ID')").IsNull);
  Cust->Next();
  Cust->Next();
  EXPECT_TRUE(EvalOnce("FieldNextValue(Cust, 'ID')").IsNull);
  EXPECT_EQ(Cust->RecNo(), 3);
  EXPECT_FALSE(Cust->Eof());
}

// A record set that raises its beginning flag on arriving at the first row, as some drivers
// do; otherwise the cached table underneath.
class TBofOnArrival : public TRecordSet {
 public:
  // Every call goes to the wrapped set, and only Bof can differ. FArrived is set when Prior lands
  // on row 1 and cleared by First and Next, while Last leaves it as it was.
  explicit TBofOnArrival(std::unique_ptr<TRecordSet> Inner) : FInner(std::move(Inner)) {}
  void Open() override { FInner->Open(); }
  void Close() override { FInner->Close(); }
  TRecordSetState State() const override { return FInner->State(); }
  const TFieldDefs& FieldDefs() const override { return FInner->FieldDefs(); }
  void First() override {
    FInner->First();
    FArrived = false;
  }
  void Next() override {
    FInner->Next();
    FArrived = false;
  }
  void Prior() override {
    FInner->Prior();
    // Example: on row 2, Prior reaches row 1 and FArrived becomes true, so Bof answers true on a
    // row that holds data.
    FArrived = FInner->RecNo() == 1;
  }
  void Last() override { FInner->Last(); }
  bool Eof() const override { return FInner->Eof(); }
  bool Bof() const override { return FArrived || FInner->Bof(); }
  int64_t RecordCount() const override { return FInner->RecordCount(); }
  int64_t RecNo() const override { return FInner->RecNo(); }
  const TFieldValue& GetValue(int Index) const override { return FInner->GetValue(Index); }
  void SetValue(int Index, const TFieldValue& Value) override { FInner->SetValue(Index, Value); }
  void Append() override { FInner->Append(); }
  void Edit() override { FInner->Edit(); }
  void Post() override { FInner->Post(); }
  void Cancel() override { FInner->Cancel(); }
  void Delete() override { FInner->Delete(); }
  bool Locate(const std::vector<std::string>& Names, const std::vector<TFieldValue>& Values,
              TLocateOptions Options) override {
    return FInner->Locate(Names, Values, Options);
  }

 protected:
  // Nothing here filters rows, so a filter change needs no action.
  void FilterChanged() override {}

 private:
  std::unique_ptr<TRecordSet> FInner;
  bool FArrived = false;
};

TEST_F(RecordSetFunctions, PriorValueOnRowTwoReadsRowOneWhereArrivingRaisesTheBeginningFlag) {
  // FieldPriorValue on row 2 moves back to row 1, which raises Bof on this set. It must still read
  // Ann from that row and return to row 2.
  auto Set =
      std::make_shared<TBofOnArrival>(Db.Prepare("select * from cust order by ID")->OpenCached());
  List->DefineFields(Set, "Cust");
  EXPECT_EQ(Neighbours(*Set, "First Name"),
            (std::vector<std::string>{"<1>Bob", "Ann<2>Cy", "Bob<3>"}));
}

TEST_F(RecordSetFunctions, AForwardOnlySetFollowsButCannotLookBack) {
  // Open without caching gives a forward-only set. The field variables still follow it row by row.
  std::shared_ptr<TRecordSet> Stream(Db.Prepare("select ID from cust order by ID")->Open());
  List->DefineFields(Stream, "Cust");
  const std::unique_ptr<TExpression> Id = TranslateExp("Cust.ID");
  std::vector<int64_t> Seen;
  for (; !Stream->Eof(); Stream->Next()) {
    Id->Evaluate(NextSyncFlag(Id->GetSyncFlag()));
    Seen.push_back(Id->GetInteger());
  }
  EXPECT_EQ(Seen, (std::vector<int64_t>{1, 2, 3}));
  Stream = std::shared_ptr<TRecordSet>(Db.Prepare("select ID from cust order by ID")->Open());
  List->DefineFields(Stream, "Cust");
  // The cursor moves to row 2 before the failing reads, so RecNo still being 2 afterwards shows
  // neither read consumed a row.
  Stream->Next();
  for (const char* Text : {"FieldPriorValue(Cust, 0)", "FieldNextValue(Cust, 0)"}) {
    SCOPED_TRACE(Text);
    // The expected message names the function called, taken as the text before its bracket.
    const std::string Function = std::string(Text).substr(0, std::string(Text).find('('));
    EXPECT_EQ(EvalOnce(Text).Error, Function +
                                        " needs a record set that can move back; this "
                                        "one reads forward only");
  }
  EXPECT_EQ(Stream->RecNo(), 2) << "no row was lost";
}

// ---- references that name no live record set ------------------------------------------------

TEST_F(RecordSetFunctions, ReferencesThatNameNoRecordSetAreClearErrors) {
  List->DefineFields(Cust, "Cust");
  const int64_t Live = List->GetDataSetHandle(*Cust);
  ASSERT_NE(Live, 0);
  // A record set defined and undefined again leaves a released reference behind.
  auto Other = Open();
  List->DefineFields(Other, "Gone");
  const int64_t Released = List->GetDataSetHandle(*Other);
  // Undefining both the fields and the set releases its reference and removes Gone and Gone.ID.
  List->UndefineFields(*Other, "Gone");
  List->UndefineDataSet("Gone");
  EXPECT_EQ(List->GetVarExp("Gone"), nullptr);
  EXPECT_EQ(List->GetVarExp("Gone.ID"), nullptr);
  // One whose record set its owner freed while the variables stayed.
  auto Freed = Open();
  List->DefineFields(Freed, "Freed");
  const int64_t FreedHandle = List->GetDataSetHandle(*Freed);
  // After the reset the variables Freed and Freed.ID stay defined, and the cases below expect
  // their handle to name no record set.
  Freed.reset();
  // Word holds a string, so a variable of the wrong type can be passed where a reference belongs.
  auto Text = std::make_unique<TExpression>();
  Text->SetDataType(etString);
  Text->PutString("abc");
  List->SetVarExp("Word", Text.release());

  const std::string NotFound = "No record set has the reference ";
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Error;
  };
  // An unknown, negative, released or freed reference gives the same message with the number.
  // 2147483647 squared is 4611686014132420609, which fits in 64 bits. A literal of the wrong type
  // gets the [Error] mark in the text, and a text variable fails conversion to an integer.
  const std::vector<TCase> Cases = {
      {"a number never handed out", "FieldValue(12345, 0)", NotFound + "12345"},
      {"a negative number", "RecordNum(-1)", NotFound + "-1"},
      {"a large number", "DBEOF(2147483647 * 2147483647)", NotFound + "4611686014132420609"},
      {"next to a live one", "FieldCount(" + std::to_string(Live + 1000) + ")",
       NotFound + std::to_string(Live + 1000)},
      {"released", "FieldName(" + std::to_string(Released) + ", 0)",
       NotFound + std::to_string(Released)},
      {"freed by its owner", "FieldValue(Freed, 'ID')", NotFound + std::to_string(FreedHandle)},
      {"a field variable of a freed set", "Freed.ID", NotFound + std::to_string(FreedHandle)},
      {"neighbour of a freed set", "FieldNextValue(Freed, 0)",
       NotFound + std::to_string(FreedHandle)},
      {"a text where a reference belongs", "FieldValue('Cust', 0)",
       "Type no matching (FieldValue([Error]'Cust', 0))"},
      {"a real where a reference belongs", "DBBOF(1.5)", "Type no matching (DBBOF([Error]1.5))"},
      {"a variable holding a text", "FieldValue(Word, 0)", "'abc' is not a valid integer value"},
      {"missing field argument", "FieldValue(Cust)",
       "Parameter not enough (FieldValue(Cust)[Error])"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + ": " + C.Text);
    EXPECT_EQ(EvalOnce(C.Text).Error, C.Error);
  }
  // None of the failed lookups disturbed the live reference.
  EXPECT_EQ(EvalOnce("FieldValue(Cust, 0)").Text, "1") << "the live one still answers";
}

TEST_F(RecordSetFunctions, DefiningAgainKeepsTheReferenceAndClearingReleasesIt) {
  List->DefineFields(Cust, "Cust");
  const int64_t Handle = List->GetDataSetHandle(*Cust);
  const std::unique_ptr<TExpression> Id = TranslateExp("FieldValue(Cust, 0)");
  Cust->Next();
  // Defining the same set again keeps its handle. An already compiled FieldValue(Cust, 0)
  // therefore reads the moved cursor and gives 2.
  List->DefineFields(Cust, "Cust");  // opened again
  EXPECT_EQ(List->GetDataSetHandle(*Cust), Handle);
  Id->Evaluate(NextSyncFlag(Id->GetSyncFlag()));
  EXPECT_EQ(Id->GetInteger(), 2);
  EXPECT_EQ(TRecordSetHandles::Find(Handle), Cust);
  // Clear drops every variable and releases the handle, so Find then returns null.
  List->Clear();
  EXPECT_EQ(List->GetCount(), 0);
  EXPECT_EQ(TRecordSetHandles::Find(Handle), nullptr);
  // The compiled tree finds no variable Cust any more and keeps the reference it last read,
  // which names nothing now.
  try {
    Id->Evaluate(NextSyncFlag(Id->GetSyncFlag()));
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& Error) {
    EXPECT_EQ(std::string(Error.what()),
              "No record set has the reference " + std::to_string(Handle));
  }
  // A list that goes releases what it defined.
  auto Short = CreateDBVarList(nullptr);
  // A second list made by CreateDBVarList releases the handles it defined when it is destroyed,
  // while Cust lives on in the fixture.
  Short->DefineDataSet(Cust, "Cust");
  const int64_t ShortHandle = Short->GetDataSetHandle(*Cust);
  Short.reset();
  EXPECT_EQ(TRecordSetHandles::Find(ShortHandle), nullptr);
}

// ---- the same walk on every SQL source -------------------------------------------------------

enum TSourceKind : uint8_t { skSqlite, skMariaDb, skOdbc };

struct TSource {
  const char* Name;
  TSourceKind Kind;
  // Names the environment variable holding the ODBC data source; null for the native kinds.
  const char* DsnVariable;
};

class FieldVariablesOnEverySource : public TDBExpressionTest,
                                    public ::testing::WithParamInterface<TSource> {
 protected:
  void SetUp() override {
    const TSource& S = GetParam();
    // Only native SQLite runs without the servers; every other source is skipped when they are
    // missing.
    if (S.Kind != skSqlite && !ServersRunning()) GTEST_SKIP() << S.Name << ": " << ServersMissing();
    TDBExpressionTest::SetUp();
    TConnectionParams Params;
    switch (S.Kind) {
      case skSqlite:
        Connection = std::make_unique<TSqliteConnection>();
        Params.Set("Database", Dir.Path("walk.db"));
        break;
      case skMariaDb:
        Connection = std::make_unique<TMariaDbConnection>();
        Params.Set("Host", Env("PELMORA_TEST_MARIADB_HOST"));
        Params.Set("Port", Env("PELMORA_TEST_MARIADB_PORT"));
        Params.Set("User", Env("PELMORA_TEST_MARIADB_USER"));
        Params.Set("Database", Env("PELMORA_TEST_MARIADB_DATABASE"));
        Params.Set("Password", ServerPassword());
        break;
      case skOdbc:
        KeepOdbcDriversLoaded();
        Connection = std::make_unique<TOdbcConnection>();
        // No user is set for ODBC, only the data source and the password.
        Params.Set("DSN", Env(S.DsnVariable));
        Params.Set("Password", ServerPassword());
        break;
    }
    Connection->Connect(Params);
    Connection->ExecuteDirect("drop table if exists dbfn_walk");
    Connection->ExecuteDirect("create table dbfn_walk (id integer, name varchar(20))");
    Connection->ExecuteDirect(
        "insert into dbfn_walk (id, name) values (1, 'Ann'), (2, 'Bob'), (3, null)");
  }
  void TearDown() override {
    // Connection is null when SetUp skipped before creating it. The drop is then not tried.
    if (Connection) Connection->ExecuteDirect("drop table if exists dbfn_walk");
    TDBExpressionTest::TearDown();
  }

  TTempDir Dir;
  std::unique_ptr<TSqlConnection> Connection;
};

TEST_P(FieldVariablesOnEverySource, FollowTheCursorCachedAndStreamed) {
  // The same walk runs over a cached and a streamed set and must give the same rows. Each row
  // yields id*10, '-' for a null name, and FieldValue found by the name in another case.
  for (const bool Cached : {true, false}) {
    SCOPED_TRACE(Cached ? "cached" : "streamed");
    auto Statement = Connection->Prepare("select id, name from dbfn_walk order by id");
    std::shared_ptr<TRecordSet> Set;
    if (Cached)
      Set = std::shared_ptr<TRecordSet>(Statement->OpenCached());
    else
      Set = std::shared_ptr<TRecordSet>(Statement->Open());
    List->DefineFields(Set, "Walk");
    const std::unique_ptr<TExpression> Row = TranslateExp(
        "ToStr(Walk.id * 10) + ':' + Iif(IsNull(Walk.name), '-', Walk.name) + ':' + "
        "FieldValue(Walk, 'NAME')");
    ASSERT_NE(Row, nullptr) << GetExpErrorMsg();
    std::vector<std::string> Seen;
    for (; !Set->Eof(); Set->Next()) {
      Row->Evaluate(NextSyncFlag(Row->GetSyncFlag()));
      Seen.push_back(Row->GetString());
    }
    EXPECT_EQ(Seen, (std::vector<std::string>{"10:Ann:Ann", "20:Bob:Bob", "30:-:"}));
    // After the walk the end flag reads Yes through the set variable.
    EXPECT_EQ(EvalOnce("DBEOF(Walk)").Text, "Yes");
    // Undefining both fields and set lets the next pass define Walk again for a new set.
    List->UndefineFields(*Set, "Walk");
    List->UndefineDataSet("Walk");
  }
}

const TSource kSources[] = {
    {"SqliteNative", skSqlite, nullptr},
    {"SqliteOdbc", skOdbc, "PELMORA_TEST_SQLITE_DSN"},
    {"MariaDbNative", skMariaDb, nullptr},
    {"MariaDbOdbc", skOdbc, "PELMORA_TEST_MARIADB_DSN"},
};
// The name generator uses each source's Name, so the test names show which source ran.
INSTANTIATE_TEST_SUITE_P(Sources, FieldVariablesOnEverySource, ::testing::ValuesIn(kSources),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
