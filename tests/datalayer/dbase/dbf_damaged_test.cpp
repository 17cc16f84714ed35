// Damaged tables and memo files: each gives a clear error naming the file (on opening, or as
// a row error for one record), never a crash, a hang or a huge allocation. Run under
// AddressSanitizer and UndefinedBehaviorSanitizer in the sanitizer build.
#include <gtest/gtest.h>

#include <tuple>

#include "datalayer/data_error.h"
#include "tests/datalayer/dbase/dbase_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace dbase_test;
using V = TFieldValue;

// Opens and reads the whole table; answers the error messages met (opening's first, then
// the row errors).
std::vector<std::string> ReadAll(const std::string& File) {
  std::vector<std::string> Messages;
  TDbfTable T;
  T.SetTableName(File);
  T.SetRowErrorHandler([&](const TRowError& E) { Messages.push_back(E.Message); });
  try {
    T.Open();
    for (T.First(); !T.Eof(); T.Next())
      for (int I = 0; I < T.FieldCount(); ++I) (void)T.GetValue(I);
  } catch (const EDatabaseError& E) {
    Messages.push_back(E.what());
  }
  return Messages;
}

class DbfDamagedTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* Letter : {"3", "4", "F"}) {
      const std::string File = Dir.Path(std::string("t") + Letter + ".dbf");
      TDbfTable::CreateDBF(
          File, Letter, {{"NAME", 'C', 0, 8, 0}, {"QTY", 'N', 0, 4, 0}, {"NOTE", 'M', 0, 10, 0}});
      TDbfTable T;
      T.SetTableName(File);
      T.Open();
      for (const char* Note : {"first memo", "second, longer memo text"}) {
        T.Append();
        T.SetValue("NAME", V::FromText("row"));
        T.SetValue("QTY", V::FromInteger(7));
        T.SetValue("NOTE", V::FromText(Note));
        T.Post();
      }
    }
  }
  TTempDir Dir;
};

TEST_F(DbfDamagedTest, EveryPrefixOfATableOpensOrFailsClearly) {
  for (const char* Letter : {"3", "4", "F"}) {
    const std::string File = Dir.Path(std::string("t") + Letter + ".dbf");
    const std::string Whole = ReadFile(File);
    for (std::size_t Size = 0; Size < Whole.size(); ++Size) {
      SCOPED_TRACE(std::string(Letter) + " prefix " + std::to_string(Size));
      WriteFile(File, Whole.substr(0, Size));
      const auto Messages = ReadAll(File);
      // Only the end-of-file mark may be missing from a whole table.
      if (Size + 1 < Whole.size()) {
        ASSERT_EQ(Messages.size(), 1u);
      }
      for (const std::string& M : Messages) EXPECT_NE(M.find(File), std::string::npos) << M;
    }
    WriteFile(File, Whole);
  }
}

TEST_F(DbfDamagedTest, EveryPrefixOfAMemoFileGivesRowsOrClearErrors) {
  for (const auto& [Letter, Ext] : {std::pair{"3", ".dbt"}, {"4", ".dbt"}, {"F", ".fpt"}}) {
    const std::string Memo = Dir.Path(std::string("t") + Letter + Ext);
    const std::string Whole = ReadFile(Memo);
    for (std::size_t Size = 0; Size <= Whole.size(); ++Size) {
      SCOPED_TRACE(std::string(Letter) + " prefix " + std::to_string(Size));
      WriteFile(Memo, Whole.substr(0, Size));
      const auto Messages = ReadAll(Dir.Path(std::string("t") + Letter + ".dbf"));
      for (const std::string& M : Messages) EXPECT_NE(M.find(Memo), std::string::npos) << M;
      // dBase III memos run to their end mark, so a cut one still reads; others must not.
      if (Size < 8) {
        EXPECT_EQ(Messages.size(), 1u);
      }
    }
    WriteFile(Memo, Whole);
  }
}

// A change of some bytes of the dBase IV table and the message it must give.
struct TPatch {
  const char* Name;
  bool Memo;  // patches the memo file instead of the table
  std::size_t At;
  std::string Bytes;
  const char* Message;
};

TEST_F(DbfDamagedTest, DamagedHeadersAndPointers) {
  const std::string File = Dir.Path("t4.dbf"), Memo = Dir.Path("t4.dbt");
  const std::size_t Header = 32 + 3 * 32 + 1, Record = 1 + 8 + 4 + 10;
  const std::size_t FirstNote = Header + 1 + 8 + 4;
  const std::vector<TPatch> Patches = {
      {"record count larger than the file", false, 4, std::string("\x03\0\0\0", 4),
       "counts 3 records but the file holds 2"},
      {"a huge record count", false, 4, "\xFF\xFF\xFF\xFF", "counts 4294967295 records"},
      {"header length past the end", false, 8, "\xFF\xFF", "exceeds the file size"},
      {"header length too small", false, 8, std::string("\x10\0", 2), "is too small"},
      {"record length 0", false, 10, std::string("\0\0", 2), "record length 0"},
      {"field length 0", false, 32 + 16, std::string("\0", 1), "has length 0"},
      {"field length 255", false, 32 + 16, "\xFF", "at most 254"},
      {"field past the record", false, 32 + 32 + 16, "\x40", "runs past the record length"},
      {"memo of the wrong width", false, 32 + 64 + 16, "\x08", "instead of 10"},
      {"unknown field type", false, 32 + 11, "X", "unknown type"},
      {"unknown version", false, 0, "\x77", "unknown version byte 119"},
      {"nameless field", false, 32, std::string("\0", 1), "has no name"},
      {"memo pointer past the end", false, FirstNote, "    999999", "lies past the end"},
      {"memo pointer into the header", false, FirstNote, "         0", ""},
      {"memo pointer that is no number", false, FirstNote, "   12x4567", "is not a block number"},
      {"memo length past the end", true, 512 + 4, "\xFF\xFF\x00\x00", "beyond the end"},
      {"memo length below its header", true, 512 + 4, std::string("\x04\0\0\0", 4), "has length 4"},
      {"memo block size too small", true, 20, std::string("\x04\0", 2), "block size 4"},
  };
  const std::string Table = ReadFile(File), MemoBytes = ReadFile(Memo);
  for (const TPatch& P : Patches) {
    SCOPED_TRACE(P.Name);
    std::string Bytes = P.Memo ? MemoBytes : Table;
    ASSERT_LE(P.At + P.Bytes.size(), Bytes.size());
    Bytes.replace(P.At, P.Bytes.size(), P.Bytes);
    WriteFile(P.Memo ? Memo : File, Bytes);
    const auto Messages = ReadAll(File);
    if (*P.Message == '\0') {
      EXPECT_TRUE(Messages.empty());
    } else {
      ASSERT_EQ(Messages.size(), 1u);
      EXPECT_NE(Messages[0].find(P.Message), std::string::npos) << Messages[0];
      EXPECT_NE(Messages[0].find(P.Memo ? Memo : File), std::string::npos) << Messages[0];
    }
    WriteFile(File, Table);
    WriteFile(Memo, MemoBytes);
  }
  (void)Record;
}

// Found by fuzzing: a next-free block far past the memo file's end made the next memo grow
// the file by gigabytes, which later pointers could then read as one memo.
TEST_F(DbfDamagedTest, NewMemosGoRightAfterTheLastBlockWhateverTheHeaderSays) {
  for (const auto& [Letter, Ext, NextFree] :
       {std::tuple{"4", ".dbt", std::string("\xFF\xFF\xFF\x7F", 4)},
        {"F", ".fpt", std::string("\x7F\xFF\xFF\xFF", 4)},
        {"3", ".dbt", std::string("\x01\0\0\0", 4)}}) {  // one inside the file
    SCOPED_TRACE(Letter);
    const std::string Memo = Dir.Path(std::string("t") + Letter + Ext);
    std::string Bytes = ReadFile(Memo);
    const std::size_t Before = Bytes.size();
    Bytes.replace(0, 4, NextFree);
    WriteFile(Memo, Bytes);
    TDbfTable T;
    T.SetTableName(Dir.Path(std::string("t") + Letter + ".dbf"));
    T.Open();
    T.Append();
    T.SetValue("NOTE", V::FromText("third"));
    T.Post();
    T.Close();
    EXPECT_LE(ReadFile(Memo).size(), Before + 512);
    T.Open();
    std::vector<std::string> Notes;
    for (T.First(); !T.Eof(); T.Next()) Notes.push_back(T.AsText(2));
    EXPECT_EQ(Notes, (std::vector<std::string>{"first memo", "second, longer memo text", "third"}));
  }
}

TEST_F(DbfDamagedTest, MissingMemoFileAndFoldersAreRefusedByName) {
  const std::string File = Dir.Path("tF.dbf");
  std::remove(Dir.Path("tF.fpt").c_str());
  auto Messages = ReadAll(File);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("tF.fpt' of '" + File + "' is missing"), std::string::npos)
      << Messages[0];
  Messages = ReadAll(Dir.Root());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("is not a file"), std::string::npos) << Messages[0];
  Messages = ReadAll(Dir.Path("none.dbf"));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("none.dbf"), std::string::npos) << Messages[0];
}

}  // namespace
