// The dBase table as a record set: values at the edges of each field type, navigation over
// deleted rows, edit, delete, locate by several fields and filters, commit points that keep
// the file readable, creation that never replaces a file, emptying by a renamed copy, and
// the folder's table list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "libutil/date_time.h"
#include "datalayer/data_error.h"
#include "tests/datalayer/dbase/dbase_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace dbase_test;
using V = TFieldValue;

// PRICE is numeric, 8 wide with 2 decimals. The widths give a record of 1 deletion byte + 6 + 10 +
// 8 + 8 + 1 + 10 = 44 bytes, which AnUnreadableRowIsReportedAndSkipped relies on.
const std::vector<TDbfField> kFields = {{"ID", 'N', 0, 6, 0},    {"NAME", 'C', 0, 10, 0},
                                        {"PRICE", 'N', 0, 8, 2}, {"DAY", 'D', 0, 8, 0},
                                        {"OK", 'L', 0, 1, 0},    {"NOTE", 'M', 0, 10, 0}};

// Each test starts from a new format-4 table in its own temporary folder, open in T and holding
// ids 1 to 4 named n1 to n4.
class DbfTableTest : public testing::Test {
 protected:
  void SetUp() override {
    TDbfTable::CreateDBF(File, "4", kFields);
    Open(T);
    for (int Id = 1; Id <= 4; ++Id) Add(Id, "n" + std::to_string(Id));
  }
  // Sets the folder with a trailing slash; FolderWithOrWithoutSlashNamesTheSameFile checks that
  // this names the same file.
  void Open(TDbfTable& Table) {
    Table.SetDatabaseName(Dir.Root() + "/");
    Table.SetTableName("t.dbf");
    Table.Open();
  }
  void Add(int64_t Id, const std::string& Name) {
    T.Append();
    T.SetValue("ID", V::FromInteger(Id));
    T.SetValue("NAME", V::FromText(Name));
    T.Post();
  }
  // Walks the table from First until Eof, reading field 0 as an integer. The table's cursor is
  // left at the end.
  std::vector<int64_t> Ids(TDbfTable& Table) {
    std::vector<int64_t> Out;
    for (Table.First(); !Table.Eof(); Table.Next()) Out.push_back(Table.AsInteger(0));
    return Out;
  }
  TTempDir Dir;
  std::string File = Dir.Path("t.dbf");
  TDbfTable T;
};

// FileName joins folder and table with a single separator whether or not the folder already ends
// in a slash.
TEST_F(DbfTableTest, FolderWithOrWithoutSlashNamesTheSameFile) {
  TDbfTable A, B;
  A.SetDatabaseName(Dir.Root());
  A.SetTableName("t.dbf");
  B.SetDatabaseName(Dir.Root() + "/");
  B.SetTableName("t.dbf");
  EXPECT_EQ(A.FileName(), File);
  EXPECT_EQ(B.FileName(), File);
}

TEST_F(DbfTableTest, NavigatesOverDeletedRowsBothWays) {
  T.First();
  T.Next();
  T.Delete();  // id 2: the next row becomes current
  EXPECT_EQ(T.AsInteger(0), 3);
  EXPECT_EQ(Ids(T), (std::vector<int64_t>{1, 3, 4}));
  EXPECT_EQ(T.RecordCount(), 3);
  // After Last, Eof reports true while the last row stays current and readable.
  T.Last();
  EXPECT_TRUE(T.Eof());
  EXPECT_EQ(T.AsInteger(0), 4);
  T.Prior();
  EXPECT_EQ(T.AsInteger(0), 3);
  T.Prior();
  EXPECT_EQ(T.AsInteger(0), 1);
  // RecNo counts from 1.
  EXPECT_EQ(T.RecNo(), 1);
  // Prior at the first row sets Bof and leaves that row current.
  T.Prior();
  EXPECT_TRUE(T.Bof());
  EXPECT_EQ(T.AsInteger(0), 1);
  // T is closed before a second reader opens the file.
  T.Close();
  // The deletion is in the file: another reader skips it too.
  TDbfTable Other;
  Open(Other);
  EXPECT_EQ(Ids(Other), (std::vector<int64_t>{1, 3, 4}));
}

TEST_F(DbfTableTest, EditsKeepOtherFieldsAndMemos) {
  ASSERT_TRUE(T.Locate("ID", {V::FromInteger(3)}));
  T.Edit();
  T.SetValue("NOTE", V::FromText("first memo"));
  T.Post();
  T.Edit();
  // 9.999 at 2 places gives 10.00, the carry reaching the integer digit.
  T.SetValue("PRICE", V::FromReal(9.999));  // rounds half away from zero to 2 places
  T.Post();
  T.Close();
  // Reopening makes the checks read what is in the file, not what T holds in memory.
  Open(T);
  ASSERT_TRUE(T.Locate("ID", {V::FromInteger(3)}));
  EXPECT_EQ(T.AsText(T.FieldIndex("NAME")), "n3");
  EXPECT_EQ(T.AsText(T.FieldIndex("NOTE")), "first memo");
  EXPECT_EQ(T.AsText(T.FieldIndex("PRICE")), "10.00");
}

TEST_F(DbfTableTest, LocatesBySeveralFieldsAndFilters) {
  // A second row with ID 3 becomes record 5, so only the NAME field tells the two apart.
  Add(3, "other");
  EXPECT_TRUE(
      T.Locate(std::vector<std::string>{"ID", "NAME"}, {V::FromInteger(3), V::FromText("other")}));
  EXPECT_EQ(T.RecNo(), 5);
  // With the option set, "N3" matches "n3" and the text "3" matches the numeric ID 3. The search
  // stops at record 3, the first row that matches.
  EXPECT_TRUE(T.Locate(std::vector<std::string>{"id", "name"},
                       {V::FromText("3"), V::FromText("N3")}, TLocateOptions{true}));
  EXPECT_EQ(T.RecNo(), 3);
  EXPECT_FALSE(
      T.Locate(std::vector<std::string>{"ID", "NAME"}, {V::FromInteger(3), V::FromText("x")}));
  EXPECT_EQ(T.RecNo(), 3);  // a failed locate leaves the cursor
  // A value that cannot be compared with the field gives false; an unknown field name raises an
  // error.
  EXPECT_FALSE(T.Locate("ID", {V::FromText("not a number")}));
  EXPECT_THROW(T.Locate("MISSING", {V::FromInteger(1)}), EDatabaseError);
  // The filter drops record 5 (id 3, "other") and rows 1 and 2, and RecordCount counts only the
  // rows that pass.
  T.SetFilterText("ID >= 3 and NAME <> 'other'");
  T.SetFiltered(true);
  EXPECT_EQ(Ids(T), (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(T.RecordCount(), 2);
  T.SetFiltered(false);
  EXPECT_EQ(T.RecordCount(), 5);
}

// A value at the edge of each field type: what it reads back as, or the error it raises.
struct TValueCase {
  const char* Name;
  const char* Field;
  TFieldValue Value;
  const char* ReadsAs;  // AsText of the value read back; null when Post must refuse it
};

// Every case edits the same first row, so accepted values build up across cases. An accepted value
// is posted, then the table is closed and reopened, so the check reads it from the file. Example:
// "0.995" into PRICE rounds to "1.00"; "100000.00" needs 9 characters in a width of 8 and is
// refused.
TEST_F(DbfTableTest, ValuesAtTheEdgesOfTheFieldTypes) {
  const std::vector<TValueCase> Cases = {
      {"text fills the width", "NAME", V::FromText("0123456789"), "0123456789"},
      {"text one byte too long", "NAME", V::FromText("0123456789x"), nullptr},
      {"trailing blanks are not kept", "NAME", V::FromText("ab  "), "ab"},
      {"a null text reads as empty", "NAME", V(), ""},
      {"a character outside CP1252", "NAME", V::FromText("中"), nullptr},
      {"CP1252 beyond Latin-1", "NAME", V::FromText("€‰"), "€‰"},
      {"the widest integer", "ID", V::FromInteger(999999), "999999"},
      {"a negative integer", "ID", V::FromInteger(-99999), "-99999"},
      {"an integer too wide", "ID", V::FromInteger(1000000), nullptr},
      {"a fraction rounds into an integer field", "ID", V::FromReal(2.6), "3"},
      {"decimals are padded", "PRICE", V::FromInteger(7), "7.00"},
      {"negative decimals", "PRICE", V::FromDecimal(TDecimal::Parse("-9999.99")), "-9999.99"},
      {"decimals too wide", "PRICE", V::FromDecimal(TDecimal::Parse("100000.00")), nullptr},
      {"rounding that carries", "PRICE", V::FromDecimal(TDecimal::Parse("0.995")), "1.00"},
      {"not a number", "PRICE", V::FromReal(std::numeric_limits<double>::infinity()), nullptr},
      {"a date before 1900", "DAY", V::FromDateTime(EncodeDate(1800, 2, 28)), "1800-02-28"},
      {"the first day", "DAY", V::FromDateTime(EncodeDate(1, 1, 1)), "0001-01-01"},
      {"a date's time is dropped", "DAY", V::FromDateTime(EncodeDate(2024, 2, 29) + 0.5),
       "2024-02-29"},
      {"a null date", "DAY", V(), ""},
      {"true", "OK", V::FromBoolean(true), "True"},
      {"a null logical", "OK", V(), ""},
      {"an empty memo reads as null", "NOTE", V::FromText(""), ""},
      {"a memo with line breaks", "NOTE", V::FromText("a\r\nb\x1F"), "a\r\nb\x1F"},
  };
  for (const TValueCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    T.First();
    T.Edit();
    if (!C.ReadsAs) {
      EXPECT_THROW(
          {
            T.SetValue(C.Field, C.Value);
            T.Post();
          },
          EConvertError);
      EXPECT_EQ(T.State(), rsEdit);  // the row stays pending
      // Cancel drops the pending edit so that the next case can call Edit again.
      T.Cancel();
      continue;
    }
    T.SetValue(C.Field, C.Value);
    T.Post();
    T.Close();
    Open(T);
    EXPECT_EQ(T.AsText(T.FieldIndex(C.Field)), C.ReadsAs);
  }
}

TEST_F(DbfTableTest, AnUnreadableRowIsReportedAndSkipped) {
  // T is closed so the file's bytes can be changed underneath it.
  T.Close();
  // Record 2's logical field holds a byte that is no logical value.
  std::string Bytes = ReadFile(File);
  // Header = 32-byte file header + 32 bytes per field + 1 terminator byte = 32 + 192 + 1 = 225.
  // Record is 44, which includes the deletion byte.
  const std::size_t Header = 32 + 32 * kFields.size() + 1, Record = 1 + 6 + 10 + 8 + 8 + 1 + 10;
  // Skips all of record 1, then record 2's deletion byte, ID, NAME, PRICE and DAY, landing on OK:
  // byte 225 + 44 + 33 = 302.
  Bytes[Header + Record + 1 + 6 + 10 + 8 + 8] = 'x';
  WriteFile(File, Bytes);
  std::vector<TRowError> Errors;
  // With a handler set, a row that cannot be read goes to the handler and is passed over, so Ids
  // skips id 2.
  T.SetRowErrorHandler([&](const TRowError& E) { Errors.push_back(E); });
  Open(T);
  EXPECT_EQ(Ids(T), (std::vector<int64_t>{1, 3, 4}));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].RecordNumber, 2);
  EXPECT_NE(Errors[0].Message.find("'x' is not a logical value"), std::string::npos)
      << Errors[0].Message;
  TDbfTable Strict;  // without a handler the row raises
  Strict.SetDatabaseName(Dir.Root());
  Strict.SetTableName("t.dbf");
  Strict.Open();
  // Opening and reading the first row succeed; moving onto record 2 raises.
  EXPECT_THROW(Strict.Next(), EDatabaseError);
}

TEST_F(DbfTableTest, EachCommitPointLeavesAFileThatOpensWithTheRowsWritten) {
  // Flush is a commit point: rows 1 to 4 are now counted in the file.
  T.Flush();
  for (int Id = 5; Id <= 7; ++Id) Add(Id, "later");
  // Rows after the last commit point are not yet part of the file; it opens all the same.
  TDbfTable Reader;
  Open(Reader);
  EXPECT_EQ(Ids(Reader), (std::vector<int64_t>{1, 2, 3, 4}));
  Reader.Close();
  T.Flush();
  Open(Reader);
  EXPECT_EQ(Ids(Reader), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
  // A crash while rows after the last commit point were being written leaves part of a
  // record beyond the counted ones: the file opens with the counted rows, and the next
  // append writes over the part.
  T.Close();
  // Adds 3 bytes, fewer than one 44-byte record, after the seven counted records.
  WriteFile(File, ReadFile(File) + " 12");
  TDbfTable After;
  Open(After);
  EXPECT_EQ(After.RecordCount(), 7);
  After.Append();
  After.SetValue("ID", V::FromInteger(8));
  After.Post();
  After.Close();
  Open(After);
  // Row 8 follows 7 with no trace of the stray bytes, so the append wrote over them.
  EXPECT_EQ(Ids(After), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(DbfTableTest, ManyRowsCrossTheWriteBuffer) {
  // Adds 39996 rows to the four from SetUp. Reading then checks every id in order going forward,
  // and an id reached by stepping back from the end.
  for (int Id = 5; Id <= 40000; ++Id) Add(Id, "bulk");
  EXPECT_EQ(T.RecordCount(), 40000);
  T.Close();
  Open(T);
  int64_t Expected = 1, Count = 0;
  for (T.First(); !T.Eof(); T.Next(), ++Count) ASSERT_EQ(T.AsInteger(0), Expected++);
  EXPECT_EQ(Count, 40000);
  T.Last();
  EXPECT_EQ(T.AsInteger(0), 40000);
  // From id 40000, 20000 Prior steps land on id 20000.
  for (int I = 0; I < 20000; ++I) T.Prior();
  EXPECT_EQ(T.AsInteger(0), 20000);
}

TEST_F(DbfTableTest, CreateNeverReplacesAFile) {
  T.Close();
  const std::string Before = ReadFile(File);
  // Creating over an existing file raises an error and leaves its bytes unchanged.
  EXPECT_THROW(TDbfTable::CreateDBF(File, "3", {{"X", 'C', 0, 5, 0}}), EDatabaseError);
  EXPECT_EQ(ReadFile(File), Before);
  // Each list must be refused with a message containing the given text, and no file may be left
  // behind. The lists are: no fields; an 11-character name; a name repeated in another case; type
  // 'X'; length 0; length 255; 3 decimals in a width of 4.
  const std::vector<std::pair<std::vector<TDbfField>, const char*>> Bad = {
      {{}, "at least one field"},
      {{{"TOOLONGNAME", 'C', 0, 5, 0}}, "1 to 10 characters"},
      {{{"A", 'C', 0, 5, 0}, {"a", 'N', 0, 5, 0}}, "appears twice"},
      {{{"A", 'X', 0, 5, 0}}, "cannot be created"},
      {{{"A", 'C', 0, 0, 0}}, "length 0"},
      {{{"A", 'C', 0, 255, 0}}, "at most 254"},
      {{{"A", 'N', 0, 4, 3}}, "decimals"},
  };
  for (const auto& [Fields, Message] : Bad) {
    SCOPED_TRACE(Message);
    try {
      TDbfTable::CreateDBF(Dir.Path("bad.dbf"), "F", Fields);
      ADD_FAILURE() << "created";
    } catch (const EDatabaseError& E) {
      EXPECT_NE(std::string(E.what()).find(Message), std::string::npos) << E.what();
    }
    EXPECT_FALSE(std::filesystem::exists(Dir.Path("bad.dbf")));
  }
  // The code page name must be one this format accepts; "UTF-16LE" is refused.
  EXPECT_THROW(TDbfTable::CreateDBF(Dir.Path("cp.dbf"), "3", kFields, "UTF-16LE"), EDatabaseError);
}

// Replaces rename with one that always fails with EBUSY. It follows rename's signature and its -1
// return, so EmptyTable's renaming step fails.
int FailingRename(const char*, const char*) {
  errno = EBUSY;
  return -1;
}

TEST_F(DbfTableTest, EmptyingReplacesTheFileByAnEmptyCopyOrLeavesItWhole) {
  T.First();
  T.Edit();
  T.SetValue("NOTE", V::FromText("memo"));
  T.Post();
  T.Close();
  const std::string Table = ReadFile(File), Memo = ReadFile(Dir.Path("t.dbt"));
  // When the rename fails, EmptyTable raises, and the table file, the memo file and the folder
  // listing stay as they were, with no "~bak" file left.
  TDbfTable::SetRenameFunction(&FailingRename);
  EXPECT_THROW(T.EmptyTable(), EDatabaseError);
  EXPECT_EQ(ReadFile(File), Table);
  EXPECT_EQ(ReadFile(Dir.Path("t.dbt")), Memo);
  EXPECT_EQ(TDbfTable::GetTableNames(Dir.Root()), std::vector<std::string>{"t.dbf"});
  EXPECT_FALSE(std::filesystem::exists(File + "~bak"));
  // Passing nullptr puts back the default rename.
  TDbfTable::SetRenameFunction(nullptr);
  T.EmptyTable();
  // EmptyTable leaves the table closed; it must be opened again before use.
  EXPECT_FALSE(T.Active());
  Open(T);
  EXPECT_EQ(T.RecordCount(), 0);
  EXPECT_EQ(T.FieldCount(), 6);
  EXPECT_FALSE(std::filesystem::exists(File + "~bak"));
  EXPECT_FALSE(std::filesystem::exists(Dir.Path("t.dbt~bak")));
  EXPECT_EQ(ReadFile(Dir.Path("t.dbt")).size(), 512u);
  Add(9, "after");
  T.Close();
  Open(T);
  EXPECT_EQ(Ids(T), std::vector<int64_t>{9});
}

TEST_F(DbfTableTest, TableNamesAreRegularDbfFilesInNameOrder) {
  T.Close();
  // "b.DBF" counts despite its upper-case extension; "c.txt" and the directory "folder.dbf" do
  // not.
  for (const char* Name : {"b.DBF", "a.dbf", "c.txt"}) WriteFile(Dir.Path(Name), "x");
  std::filesystem::create_directory(Dir.Path("folder.dbf"));
  EXPECT_EQ(TDbfTable::GetTableNames(Dir.Root()),
            (std::vector<std::string>{"a.dbf", "b.DBF", "t.dbf"}));
  // A folder that does not exist raises an error instead of giving an empty list.
  EXPECT_THROW(TDbfTable::GetTableNames(Dir.Path("none")), EDatabaseError);
}

TEST_F(DbfTableTest, FieldDescriptorsByNumber) {
  // FieldNo and FieldDescriptor number fields from 1, ignore case, and give 0 for an unknown name.
  // So 7 is past the six fields, while FieldDefs() counts from 0. A numeric field without decimals
  // maps to ftInteger, one with decimals to ftBCD.
  EXPECT_EQ(T.FieldNo("price"), 3);
  EXPECT_EQ(T.FieldNo("none"), 0);
  EXPECT_EQ(T.FieldDescriptor(3).Length, 8);
  EXPECT_EQ(T.FieldDescriptor(3).Decimals, 2);
  EXPECT_EQ(T.FieldDescriptor(6).Type, 'M');
  EXPECT_THROW(T.FieldDescriptor(7), EDatabaseError);
  EXPECT_EQ(T.FieldDefs()[0].DataType, ftInteger);
  EXPECT_EQ(T.FieldDefs()[2].DataType, ftBCD);
  EXPECT_EQ(T.FieldDefs()[5].DataType, ftMemo);
}

}  // namespace
