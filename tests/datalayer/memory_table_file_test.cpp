// The in-memory table's file: every kind of value round-trips exactly; truncated, damaged
// and foreign files are refused with a clear error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "libutil/date_time.h"
#include "datalayer/memory_table.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "tests/support/full_disk.h"

namespace {

using V = TFieldValue;

// To takes what From saves.
void SaveAndLoad(TMemoryTable& From, TMemoryTable& To) {
  // The stream is rewound to position zero between the save and the load, so that LoadFromStream
  // reads from the first byte written rather than from wherever writing stopped.
  TMemoryStream S;
  From.SaveToStream(S);
  S.SetPosition(0);
  To.LoadFromStream(S);
}

// One field of each stored kind; each row fills one field, the rest stay null.
struct TTypeCase {
  // Used only in failure messages, to tell which case went wrong.
  const char* Name;
  TFieldType Type;
  TFieldValue Value;
};

std::vector<TTypeCase> TypeCases() {
  return {
      {"largeint max", ftLargeint, V::FromInteger(INT64_MAX)},
      {"largeint min", ftLargeint, V::FromInteger(INT64_MIN)},
      {"integer", ftInteger, V::FromInteger(-2147483647 - 1)},
      {"float", ftFloat, V::FromReal(0.1)},
      {"float denormal", ftFloat, V::FromReal(4.9e-324)},
      {"float infinity", ftFloat, V::FromReal(-INFINITY)},
      {"bcd 18 digits", ftBCD, V::FromDecimal(TDecimal::Parse("-9999999999999999.99"))},
      {"fmtbcd 18 digits scale 18", ftFMTBcd, V::FromDecimal(TDecimal::Parse("0.123456789012345678"))},
      {"fmtbcd 38 digits", ftFMTBcd,
       V::FromDecimal(TDecimal::Parse("12345678901234567890123456789012345678"))},
      {"date before 1900", ftDateTime, V::FromDateTime(EncodeDateTime(1066, 10, 14, 9, 30, 0, 1))},
      {"date after 2038", ftDateTime, V::FromDateTime(EncodeDateTime(2199, 12, 31, 23, 59, 59, 999))},
      {"date 0001", ftDate, V::FromDateTime(MinDateTime)},
      {"multi-byte text", ftString, V::FromText("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80")},
      {"empty text", ftString, V::FromText("")},
      {"memo with zero byte", ftMemo, V::FromText(std::string("a\0b", 3))},
      {"blob with zero bytes", ftBlob, V::FromBlob(std::string("\0\x01\0\xFF", 4))},
      {"empty blob", ftVarBytes, V::FromBlob("")},
      {"true", ftBoolean, V::FromBoolean(true)},
      {"false", ftBoolean, V::FromBoolean(false)},
      {"variant holding a decimal", ftVariant, V::FromDecimal(TDecimal::Parse("1.50"))},
  };
}

void FillTable(TMemoryTable& T, const std::vector<TTypeCase>& Cases) {
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    TFieldDef& D = T.EditFieldDefs().Add("F" + std::to_string(I), Cases[I].Type, 20);
    D.Precision = 38;
    D.Scale = 18;
  }
  // All field definitions must be added before this call; once the table is created, EditFieldDefs
  // throws (see RefusesTablesARowCannotHold).
  T.CreateDataSet();
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    T.Append();
    T.SetValue(static_cast<int>(I), Cases[I].Value);
    T.Post();
  }
  // The round-trip test reaches this row after its loop and requires every field of it to be null.
  T.Append();  // one row of nulls only
  T.Post();
}

// Gives each instance its own directory under the system temp directory. The name joins the
// process id, so parallel test processes do not collide, with a static counter that is incremented
// before use (the first instance gets 1), so that several instances in one process differ. The
// destructor removes the directory and everything in it.
class TTempDir {
 public:
  TTempDir() {
    FPath = std::filesystem::temp_directory_path() /
            ("pelmora-data-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter));
    std::filesystem::create_directories(FPath);
  }
  ~TTempDir() { std::filesystem::remove_all(FPath); }
  // Builds a path inside the directory only; no file is created.
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }

 private:
  static inline int Counter = 0;
  std::filesystem::path FPath;
};

TEST(TMemoryTableFileTest, EveryKindOfValueRoundTripsExactly) {
  const auto Cases = TypeCases();
  TMemoryTable Saved;
  FillTable(Saved, Cases);
  TTempDir Dir;
  const std::string Name = Dir.File("types.err");
  Saved.SaveToFile(Name);
  // Expects the temporary file that SaveToFile writes next to the target, named with the ".tmp-"
  // suffix and the process id, to be gone once the save has returned.
  EXPECT_FALSE(std::filesystem::exists(Name + ".tmp-" + std::to_string(::getpid())));

  TMemoryTable Loaded;
  Loaded.LoadFromFile(Name);
  // The field definitions are compared as a whole, so name, type, size, precision, scale and the
  // required flag must all survive the file.
  ASSERT_EQ(Loaded.FieldDefs(), Saved.FieldDefs());
  ASSERT_EQ(Loaded.RecordCount(), static_cast<int64_t>(Cases.size()) + 1);
  Loaded.First();
  for (std::size_t I = 0; I < Cases.size(); ++I, Loaded.Next()) {
    for (int F = 0; F < Loaded.FieldCount(); ++F) {
      const V Expected = F == static_cast<int>(I) ? Cases[I].Value : V();
      EXPECT_EQ(Loaded.GetValue(F), Expected) << Cases[I].Name << ", field " << F;
    }
  }
  for (int F = 0; F < Loaded.FieldCount(); ++F) EXPECT_TRUE(Loaded.IsNull(F));
  // Decimals keep their printed form, not just their value.
  ASSERT_TRUE(Loaded.Locate("F6", {Cases[6].Value}));
  EXPECT_EQ(Loaded.AsText(6), "-9999999999999999.99");
}

// Rows 1 to 3 are added before logging is switched on, so they make no entries. Delete on the
// first row removes ID 1 and leaves the cursor on the following row, ID 2, which the edit then
// changes. The appended row 4 is entry 2, which is marked failed. Kind, original and current
// values, status and error message must all come back through the stream.
TEST(TMemoryTableFileTest, ChangeLogSurvivesTheFile) {
  TMemoryTable T;
  T.EditFieldDefs().Add("ID", ftInteger);
  T.CreateDataSet();
  for (int I = 1; I <= 3; ++I) {
    T.Append();
    T.SetValue(0, V::FromInteger(I));
    T.Post();
  }
  T.SetLogChanges(true);
  T.First();
  T.Delete();  // 1
  T.Edit();
  T.SetValue(0, V::FromInteger(20));
  T.Post();  // 2 -> 20
  T.Append();
  T.SetValue(0, V::FromInteger(4));
  T.Post();
  T.MarkFailed(2, "key violation");
  TMemoryTable L;
  SaveAndLoad(T, L);
  ASSERT_EQ(L.ChangeCount(), 3);
  EXPECT_EQ(L.Change(0).Kind, ukDeleted);
  EXPECT_EQ(L.Change(0).Original[0], V::FromInteger(1));
  EXPECT_EQ(L.Change(1).Kind, ukModified);
  EXPECT_EQ(L.Change(1).Original[0], V::FromInteger(2));
  EXPECT_EQ(L.Change(1).Current[0], V::FromInteger(20));
  EXPECT_EQ(L.Change(2).Kind, ukInserted);
  EXPECT_EQ(L.Change(2).Status, usFailed);
  EXPECT_EQ(L.Change(2).ErrorMessage, "key violation");
  // Further edits of a loaded row still find its entry.
  L.SetLogChanges(true);
  // Editing 20 to 21 must join entry 1 instead of adding a fourth entry: the count stays 3 and the
  // original value stays 2, the value from before the first logged edit.
  ASSERT_TRUE(L.Locate("ID", {V::FromInteger(20)}));
  L.Edit();
  L.SetValue(0, V::FromInteger(21));
  L.Post();
  EXPECT_EQ(L.ChangeCount(), 3);
  EXPECT_EQ(L.Change(1).Original[0], V::FromInteger(2));
}

// Opens a table with the single string field KEEP, then tries to load the given bytes under the
// name "x.err", which the message must quote. Returns the EReadError text, or an empty string when
// the bytes were accepted; callers treat the empty string as a failure. Any other exception type
// escapes and fails the test.
std::string LoadError(const std::vector<uint8_t>& Bytes) {
  TMemoryTable T;
  T.EditFieldDefs().Add("KEEP", ftString);
  T.CreateDataSet();
  TMemoryStream S(Bytes);
  try {
    T.LoadFromStream(S, "x.err");
  } catch (const EReadError& E) {
    // A refused file leaves the table as it was.
    EXPECT_EQ(T.FieldDefs()[0].Name, "KEEP");
    return E.what();
  }
  return {};
}

// Applied entries not merged yet, their rows changed again: the file keeps the later entries,
// whose original values are what the applied ones wrote, one entry per row.
TEST(TMemoryTableFileTest, ChangesAfterAppliedEntriesSurviveTheFile) {
  TMemoryTable T;
  T.EditFieldDefs().Add("ID", ftInteger);
  T.CreateDataSet();
  auto Append = [&](int64_t Id) {
    T.Append();
    T.SetValue(0, V::FromInteger(Id));
    T.Post();
  };
  auto EditTo = [&](int64_t Id, int64_t NewId) {
    ASSERT_TRUE(T.Locate("ID", {V::FromInteger(Id)}));
    T.Edit();
    T.SetValue(0, V::FromInteger(NewId));
    T.Post();
  };
  // Rows 1 and 2 precede logging. Append(3) makes entry 0 (insert) and EditTo(1, 10) makes entry 1
  // (modify from 1), and both are then marked applied. Because entry 0 is applied, editing 3 to 30
  // opens a new entry 2 (modify from 3). Deleting 10 makes entry 3 (delete of 10). That gives four
  // entries, of which only the two unapplied ones are expected after the load.
  Append(1);
  Append(2);
  T.SetLogChanges(true);
  Append(3);
  EditTo(1, 10);
  T.MarkApplied(0);
  T.MarkApplied(1);
  EditTo(3, 30);
  ASSERT_TRUE(T.Locate("ID", {V::FromInteger(10)}));
  T.Delete();
  ASSERT_EQ(T.ChangeCount(), 4);
  TMemoryTable L;
  SaveAndLoad(T, L);
  ASSERT_EQ(L.ChangeCount(), 2);
  EXPECT_EQ(L.Change(0).Kind, ukModified);
  EXPECT_EQ(L.Change(0).Original[0], V::FromInteger(3));
  EXPECT_EQ(L.Change(0).Current[0], V::FromInteger(30));
  EXPECT_EQ(L.Change(1).Kind, ukDeleted);
  EXPECT_EQ(L.Change(1).Original[0], V::FromInteger(10));
  // The loaded log goes on from there: an edit joins the row's entry.
  ASSERT_TRUE(L.Locate("ID", {V::FromInteger(30)}));
  L.Edit();
  L.SetValue(0, V::FromInteger(31));
  L.Post();
  ASSERT_EQ(L.ChangeCount(), 2);
  EXPECT_EQ(L.Change(0).Current[0], V::FromInteger(31));
}

// The saved bytes hold field definitions of every type, a value of every kind and one change entry
// (the delete of the first row), so every prefix from 0 bytes up to one byte short of the whole is
// cut inside some part of the format. rfind with position 0 succeeds only when the message starts
// with the prefix.
TEST(TMemoryTableFileTest, EveryPrefixOfAFileIsRefused) {
  TMemoryTable T;
  FillTable(T, TypeCases());
  T.SetLogChanges(true);
  T.First();
  T.Delete();
  TMemoryStream S;
  T.SaveToStream(S);
  const std::vector<uint8_t>& Full = S.Data();
  for (std::size_t N = 0; N < Full.size(); ++N) {
    const std::string Message = LoadError({Full.begin(), Full.begin() + static_cast<std::ptrdiff_t>(N)});
    ASSERT_FALSE(Message.empty()) << "prefix of " << N << " bytes was accepted";
    ASSERT_EQ(Message.rfind("Cannot load table from \"x.err\": ", 0), 0u) << Message;
  }
  // A single trailing zero byte past a complete file must also be refused, and the message counts
  // the extra bytes.
  std::vector<uint8_t> Longer = Full;
  Longer.push_back(0);
  EXPECT_EQ(LoadError(Longer), "Cannot load table from \"x.err\": 1 bytes of unknown data after the end");
}

TEST(TMemoryTableFileTest, ForeignAndDamagedFilesAreRefused) {
  TMemoryTable T;
  T.EditFieldDefs().Add("N", ftInteger);
  T.CreateDataSet();
  T.Append();
  T.SetValue(0, V::FromInteger(7));
  T.Post();
  TMemoryStream S;
  T.SaveToStream(S);
  const std::vector<uint8_t> Good = S.Data();
  // Layout: signature 13, version 2, field count 4, name length 4 + "N", type 1, size 4,
  // precision 4, scale 4, required 1, row count 8, value kind 1 + 8, change count 8.
  const std::size_t TypeAt = 13 + 2 + 4 + 4 + 1;
  // 24 + 1 (type) + 12 (size, precision and scale, 4 bytes each) + 1 (required flag) = 38. That
  // puts the required flag at TypeAt + 13 = 37, and the first value's kind byte at RowCountAt + 8
  // = 46.
  const std::size_t RowCountAt = TypeAt + 1 + 12 + 1;
  struct TCase {
    const char* Name;
    std::size_t At;
    std::vector<uint8_t> Bytes;
    const char* Message;
  };
  // Each case overwrites Bytes at offset At in a fresh copy of the good file, keeping its length,
  // so exactly one part is damaged. The row-count bytes, read little-endian, form INT64_MAX.
  // Offset 19 (13 + 2 + 4) is the name length, and filling it with 0xFF must be reported as
  // truncation.
  const TCase Cases[] = {
      {"foreign", 0, {'P', 'K', 3, 4}, "not a table file of this program"},
      {"version", 13, {2, 0}, "file version 2 is not supported (expected 1)"},
      {"field type", TypeAt, {99}, "unknown field type 99"},
      {"cursor type", TypeAt, {ftCursor}, "field 'N' has the type cursor, which a table cannot hold"},
      {"required flag", TypeAt + 13, {7}, "bad flag 7 in a field definition"},
      {"row count", RowCountAt, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       "row count 9223372036854775807 exceeds the data"},
      {"value kind", RowCountAt + 8, {vkText}, "a text value in the integer field 'N'"},
      {"unknown kind", RowCountAt + 8, {42}, "unknown value kind 42 in field 'N'"},
      {"name length", 19, {0xFF, 0xFF, 0xFF, 0xFF}, "the data ends inside a field definition (truncated file)"},
  };
  for (const auto& C : Cases) {
    std::vector<uint8_t> Bad = Good;
    // The replacement is copied over existing bytes and never inserted, so the file's length stays
    // the same.
    std::copy(C.Bytes.begin(), C.Bytes.end(), Bad.begin() + static_cast<std::ptrdiff_t>(C.At));
    EXPECT_EQ(LoadError(Bad), std::string("Cannot load table from \"x.err\": ") + C.Message) << C.Name;
  }
}

// A file with other content must be refused with its full path in the message, while a file that
// does not exist raises EFOpenError instead of EReadError. The empty table saved at 298 is the old
// file. The save of the 20000-character row on a full disk must fail, and loading afterwards must
// still find the empty table with 0 rows, so the failed save left the old file untouched.
TEST(TMemoryTableFileTest, FileErrorsNameTheFileAndAFailedSaveKeepsTheOldFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("log.tbl");
  {
    std::ofstream Out(Name, std::ios::binary);
    Out << "<?xml version=\"1.0\"?><DATAPACKET/>";
  }
  TMemoryTable T;
  try {
    T.LoadFromFile(Name);
    ADD_FAILURE();
  } catch (const EReadError& E) {
    EXPECT_EQ(std::string(E.what()),
              "Cannot load table from \"" + Name + "\": not a table file of this program");
  }
  EXPECT_THROW(T.LoadFromFile(Dir.File("missing.tbl")), EFOpenError);

  T.EditFieldDefs().Add("A", ftString);
  T.CreateDataSet();
  T.SaveToFile(Name);
  // A full disk makes the save fail before the rename.
  T.Append();
  T.SetValue(0, V::FromText(std::string(20000, 'n')));
  EXPECT_TRUE(SaveFailsOnAFullDisk([&] { T.SaveToFile(Name); }, 8192));
  TMemoryTable L;
  L.LoadFromFile(Name);
  EXPECT_EQ(L.RecordCount(), 0);
}

}  // namespace
