// The engine against an independent reader: tables written by a Python script from the
// published layouts are read as dbfread reads them, and tables the engine writes in each
// format (every field type, empty values, dates before 1900, CP1252 and GBK texts, memos over
// 64 KB) are read by dbfread with the values written.
#include <gtest/gtest.h>

#include "libutil/date_time.h"
#include "datalayer/data_error.h"
#include "tests/datalayer/dbase/dbase_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace dbase_test;
using V = TFieldValue;

// Writes the rows the engine read to a dump file in the temporary folder, then runs the dbfread
// check script on the table and that dump. A nonzero exit code fails the test without stopping the
// caller, and the script's output is attached to the failure so the differing values show.
void ExpectDbfreadAgrees(const TTempDir& Dir, const std::string& Table,
                         const std::vector<std::vector<TFieldValue>>& Rows) {
  const std::string DumpFile = Dir.Path("dump.json");
  WriteFile(DumpFile, Dump(Rows));
  const auto [Code, Output] =
      RunScript("check_with_dbfread.py", {Table, DumpFile}, Dir.Path("check.out"));
  EXPECT_EQ(Code, 0) << Table << ":\n" << Output;
}

TEST(DbfInterop, TablesWrittenByAScriptReadAsDbfreadReadsThem) {
  TTempDir Dir;
  // The script writes every table into the temporary folder; the ASSERT stops here if it failed,
  // since each later open would fail for the same cause.
  const auto [Code, Output] = RunScript("make_tables.py", {Dir.Root()}, Dir.Path("make.out"));
  ASSERT_EQ(Code, 0) << Output;
  // Each name is opened as "<name>.dbf" from the folder, and SCOPED_TRACE tags every failure with
  // the table it came from.
  for (const char* Name : {"db3", "db4", "fox", "gbk", "vfp"}) {
    SCOPED_TRACE(Name);
    TDbfTable T;
    T.SetDatabaseName(Dir.Root());
    T.SetTableName(std::string(Name) + ".dbf");
    T.Open();
    const auto Rows = ReadRows(T);
    // An empty read must not go on to the dbfread comparison, where it would prove nothing.
    ASSERT_FALSE(Rows.empty());
    ExpectDbfreadAgrees(Dir, T.FileName(), Rows);
    if (std::string(Name) == "gbk") {
      EXPECT_EQ(Rows[0][0].AsText(), "中文字");
    }
    if (std::string(Name) == "db3") {
      // Rows[2][6] is a memo longer than 64 KB, and Rows[2][4] is a date well before 1900 that
      // must come back exactly.
      EXPECT_EQ(Rows.size(), 3u);  // the deleted fourth row is not shown
      EXPECT_GT(Rows[2][6].AsText().size(), 65536u);
      EXPECT_EQ(FormatIsoDateTime(Rows[2][4].AsDateTime()), "1752-09-14");
    }
  }
}

// Letter is the format passed to CreateDBF, CodePage the code page the table is created with, and
// Text a sample that only that code page can hold.
struct TFormatCase {
  const char* Letter;
  const char* CodePage;
  const char* Text;  // a text the code page holds
};

class DbfWrittenByEngine : public testing::TestWithParam<TFormatCase> {};

TEST_P(DbfWrittenByEngine, ReadByDbfreadWithTheValuesWritten) {
  TTempDir Dir;
  const std::string File = Dir.Path("t.dbf");
  // One field of each type the engine writes. BIG is 20 wide so that a 17-digit integer fits, and
  // PRICE keeps 2 decimals so that "1234.50" keeps its trailing zero.
  TDbfTable::CreateDBF(File, GetParam().Letter,
                       {{"NAME", 'C', 0, 20, 0},
                        {"QTY", 'N', 0, 5, 0},
                        {"PRICE", 'N', 0, 10, 2},
                        {"BIG", 'N', 0, 20, 0},
                        {"RATE", 'F', 0, 12, 4},
                        {"BORN", 'D', 0, 8, 0},
                        {"OK", 'L', 0, 1, 0},
                        {"NOTE", 'M', 0, 10, 0}},
                       GetParam().CodePage);
  std::string Big;
  // Repeats the sample text with a rising counter and CRLF until the memo reaches 70000 bytes.
  // That crosses 64 KB, and no two lines are alike.
  for (int I = 0; Big.size() < 70000; ++I) Big += GetParam().Text + std::to_string(I) + "\r\n";
  // Row 0 holds typical values, 1899-12-31 and the long memo; row 1 is all nulls; row 2 holds
  // negatives, leading blanks, the date 0001-01-01 and a short memo.
  const std::vector<std::vector<V>> Written = {
      {V::FromText(GetParam().Text), V::FromInteger(12), V::FromDecimal(TDecimal::Parse("1234.50")),
       V::FromInteger(12345678901234567), V::FromReal(0.125),
       V::FromDateTime(EncodeDate(1899, 12, 31)), V::FromBoolean(true), V::FromText(Big)},
      {V(), V(), V(), V(), V(), V(), V(), V()},
      {V::FromText("  lead"), V::FromInteger(-42), V::FromDecimal(TDecimal::Parse("-0.01")),
       V::FromInteger(-1), V::FromReal(-1.5), V::FromDateTime(EncodeDate(1, 1, 1)),
       V::FromBoolean(false), V::FromText(GetParam().Text)},
  };
  {
    // The writing table lives in this block, so it goes out of scope before the file is opened
    // again for reading.
    TDbfTable T;
    T.SetTableName(File);
    T.Open();
    for (const auto& Row : Written) {
      T.Append();
      for (std::size_t I = 0; I < Row.size(); ++I) T.SetValue(static_cast<int>(I), Row[I]);
      T.Post();
    }
  }
  TDbfTable T;
  T.SetTableName(File);
  T.Open();
  const auto Rows = ReadRows(T);
  ASSERT_EQ(Rows.size(), 3u);
  // What the engine reads back is what was written, a null text reading as an empty one.
  EXPECT_EQ(Rows[1][0], V::FromText(""));
  // Every field of the null row except the text reads back as null.
  for (std::size_t I = 1; I < Written[1].size(); ++I) EXPECT_TRUE(Rows[1][I].IsNull()) << I;
  for (const std::size_t R : {0u, 2u})
    for (std::size_t I = 0; I < Written[R].size(); ++I)
      EXPECT_TRUE(SameValue(Rows[R][I], Written[R][I])) << R << "," << I;
  // The decimal keeps the scale it was written with: "1234.50", not "1234.5".
  EXPECT_EQ(Rows[0][2].AsText(), "1234.50");
  // The rows just checked against Written must also be what dbfread reads.
  ExpectDbfreadAgrees(Dir, File, Rows);
}

// Six cases: three formats (3, 4 and F), each with CP1252 and with GBK.
INSTANTIATE_TEST_SUITE_P(
    Formats, DbfWrittenByEngine,
    testing::Values(TFormatCase{"3", "CP1252", "Zoë €"}, TFormatCase{"4", "CP1252", "Zoë €"},
                    TFormatCase{"F", "CP1252", "Zoë €"}, TFormatCase{"3", "GBK", "中文字"},
                    TFormatCase{"4", "GBK", "中文字"}, TFormatCase{"F", "GBK", "中文字"}),
    [](const auto& Info) {
      // Builds the test name from the letter and the code page, e.g. F with GBK gives "FoxProGbk".
      // Any letter other than F or 3 is named DBase4.
      return std::string(Info.param.Letter == std::string("F")   ? "FoxPro"
                         : Info.param.Letter == std::string("3") ? "DBase3"
                                                                 : "DBase4") +
             (Info.param.CodePage == std::string("GBK") ? "Gbk" : "Cp1252");
    });

}  // namespace
