// Text file record sets: the record rules of delimited and fixed-width files and every failure
// with its text, column names, skipped lines, bad records, the question about wide files, the
// cursor (record numbers, bookmarks, filters), code pages and the byte-order mark.
#include "engine/datasets/text_file_dataset.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/datasets/text_record_index.h"
#include "engine/environment/user_dialogs.h"
#include "datalayer/data_error.h"
#include "tests/support/temp_dir.h"

// posix_spawnp below passes the test's own environment to python3 through environ.
extern char** environ;

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Truncates any earlier file of the same name and writes Bytes unchanged, CR and LF included.
void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// Every record the set shows, from the first on, as texts.
TRows ReadAll(TTextFileDataset& DataSet) {
  TRows Rows;
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    std::vector<std::string> Row;
    for (int I = 0; I < DataSet.FieldCount(); ++I) Row.push_back(DataSet.AsText(I));
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

std::vector<std::string> FieldNames(const TTextFileDataset& DataSet) {
  std::vector<std::string> Names;
  for (int I = 0; I < DataSet.FieldCount(); ++I) Names.push_back(DataSet.FieldDefs()[I].Name);
  return Names;
}

// The message of what Action raises, empty when it raises nothing.
std::string ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& E) {
    return E.what();
  }
  return {};
}

class TextFileTest : public testing::Test {
 protected:
  // The headless service answers the set's questions without a user. Dialogs is taken before the
  // unique_ptr is moved, so the test can still set answers and read what was asked.
  TextFileTest() {
    auto Service = std::make_unique<THeadlessDialogs>();
    Dialogs = Service.get();
    SetUserDialogs(std::move(Service));
  }
  // Removes the service, so the next test starts without it.
  ~TextFileTest() override { SetUserDialogs(nullptr); }

  // A record set over a new file holding Bytes.
  TTextFileDataset& Over(const std::string& Bytes, const std::string& Name = "data.txt") {
    WriteFile(Temp.Path(Name), Bytes);
    DataSet.SetTableName(Temp.Path(Name));
    return DataSet;
  }

  // Row errors go to Reported from now on.
  void CollectRowErrors() {
    DataSet.SetRowErrorHandler([this](const TRowError& Error) { Reported.push_back(Error); });
  }
  // The reported errors as "number: message" texts, the file name left out; emptied.
  std::vector<std::string> TakeReported() {
    std::vector<std::string> Texts;
    const std::string Prefix = DataSet.GetTableName() + ": ";
    for (const TRowError& Error : Reported) {
      std::string Message = Error.Message;
      if (Message.starts_with(Prefix)) Message.erase(0, Prefix.size());
      Texts.push_back(std::to_string(Error.RecordNumber) + ": " + Message);
    }
    Reported.clear();
    return Texts;
  }

  // Members are destroyed in reverse order, so DataSet goes before the temporary folder that holds
  // its file.
  TTempDir Temp;
  TTextFileDataset DataSet;
  THeadlessDialogs* Dialogs;  // Not owned.
  std::vector<TRowError> Reported;
};

// The numbers of the bad records of the last open, one by one.
std::vector<int64_t> BadNumbers(const TTextFileDataset& DataSet) {
  std::vector<int64_t> Numbers;
  DataSet.GetBadRecords().ForEachRange([&Numbers](const TTextBadRecords::TRange& Range) {
    for (int64_t N = Range.First; N <= Range.Last; ++N) Numbers.push_back(N);
  });
  return Numbers;
}

// ---- the record rules, one table ----------------------------------------------------------

struct TRecordCase {
  // Setup runs before Open. An empty Error means the open must succeed, show Rows and find no bad
  // records; otherwise it must fail with Error word for word and stay inactive.
  std::string Name;
  std::string Content;
  std::function<void(TTextFileDataset&)> Setup;  // settings before opening
  TRows Rows;                                    // expected when Error is empty
  std::string Error;                             // the failure text, word for word
};

// Keeps the defaults: records end at CR LF, fields at commas, and '"' is the qualifier, as the
// cases below show.
void Delimited(TTextFileDataset&) {}

// Widths is captured by value, so the returned setup outlives the argument.
std::function<void(TTextFileDataset&)> Fixed(const std::string& Widths) {
  return [Widths](TTextFileDataset& D) {
    D.SetTextFileType(tftFixedWidths);
    D.SetColumnWidths(Widths);
  };
}

// Worked example: in "ab\"cd\",e" the text before the opening qualifier is dropped, giving "cd"
// and "e". In "\"ab\"x,y" the x after the closing qualifier is kept, giving "abx".
TEST_F(TextFileTest, RecordRules) {
  const std::vector<TRecordCase> Cases = {
      {"a qualified value keeps its field separator",
       "a,\"b,c\",d\r\n",
       Delimited,
       {{"a", "b,c", "d"}},
       ""},
      {"a doubled qualifier stands for one",
       "\"say \"\"hi\"\"\",x\r\n",
       Delimited,
       {{"say \"hi\"", "x"}},
       ""},
      {"a qualifier pair alone is an empty value", "\"\",x\r\n", Delimited, {{"", "x"}}, ""},
      {"text before an opening qualifier is dropped",
       "ab\"cd\",e\r\n",
       Delimited,
       {{"cd", "e"}},
       ""},
      {"the character after a closing qualifier is kept",
       "\"ab\"x,y\r\n",
       Delimited,
       {{"abx", "y"}},
       ""},
      {"a closing qualifier followed by the record separator",
       "\"a\"\r\nb\r\n",
       Delimited,
       {{"a"}, {"b"}},
       ""},
      {"a CR inside qualifiers and an LF after them end the record",
       "\"a\r\"\nb\r\n",
       Delimited,
       {{"a"}, {"b"}},
       ""},
      {"an LF without CR is data", "a\nb,c\r\n", Delimited, {{"a\nb", "c"}}, ""},
      {"a record separator inside qualifiers is data",
       "\"a\r\nb\",c\r\nd,e\r\n",
       Delimited,
       {{"a\r\nb", "c"}, {"d", "e"}},
       ""},
      {"the end of the file ends a record", "a,b\r\nc,d", Delimited, {{"a", "b"}, {"c", "d"}}, ""},
      {"a field separator at the end of the file ends a value",
       "h1,h2\r\n1,",
       Delimited,
       {{"h1", "h2"}, {"1", ""}},
       ""},
      {"the end of the file ends a quoted section", "a,\"bc", Delimited, {{"a", "bc"}}, ""},
      {"a quoted value ending in the record separator at the end of the file keeps it",
       "1,\"b\r\n\"",
       Delimited,
       {{"1", "b\r\n"}},
       ""},
      {"an unclosed quoted value keeps a record separator at the end of the file",
       "1,\"b\r\n",
       Delimited,
       {{"1", "b\r\n"}},
       ""},
      {"a doubled qualifier at the end of the file is one qualifier",
       "1,\"b\"\"",
       Delimited,
       {{"1", "b\""}},
       ""},
      {"a closing qualifier and a field separator at the end of the file",
       "1,\"b\",",
       Delimited,
       {{"1", "b", ""}},
       ""},
      {"empty fields", ",,\r\nx,,\r\n", Delimited, {{"", "", ""}, {"x", "", ""}}, ""},
      {"an empty line is a record with one empty value",
       "a\r\n\r\nb\r\n",
       Delimited,
       {{"a"}, {""}, {"b"}},
       ""},
      {"values are not trimmed", " a , b \r\n", Delimited, {{" a ", " b "}}, ""},
      {"LF line ends",
       "a,b\nc,d\n",
       [](TTextFileDataset& D) { D.SetRowSeperator("<lf>"); },
       {{"a", "b"}, {"c", "d"}},
       ""},
      {"CR LF read with an LF separator keeps the CR",
       "a,b\r\n",
       [](TTextFileDataset& D) { D.SetRowSeperator("<lf>"); },
       {{"a", "b\r"}},
       ""},
      {"an empty record separator runs to the end of the file",
       "a,b\r\nc",
       [](TTextFileDataset& D) { D.SetRowSeperator("<>"); },
       {{"a", "b\r\nc"}},
       ""},
      {"an empty field separator gives one value",
       "a,b\r\nc\r\n",
       [](TTextFileDataset& D) { D.SetColumnSeperator("<>"); },
       {{"a,b"}, {"c"}},
       ""},
      {"no qualifier reads quotes as data",
       "\"a\",b\r\n",
       [](TTextFileDataset& D) { D.SetStringQualifier("<>"); },
       {{"\"a\"", "b"}},
       ""},
      {"a tab tag separates at TAB",
       "a\tb\r\n",
       [](TTextFileDataset& D) { D.SetColumnSeperator("<tab>"); },
       {{"a", "b"}},
       ""},
      {"tags ignore case",
       "a\tb\r\n",
       [](TTextFileDataset& D) { D.SetColumnSeperator("<TAB>"); },
       {{"a", "b"}},
       ""},
      {"a separator of several characters",
       "a||b|c\r\n",
       [](TTextFileDataset& D) { D.SetColumnSeperator("||"); },
       {{"a", "b|c"}},
       ""},
      {"a single quote as qualifier",
       "'a,b',c\r\n",
       [](TTextFileDataset& D) { D.SetStringQualifier("'"); },
       {{"a,b", "c"}},
       ""},
      {"fixed widths include the record separator",
       "abcde\r\nxyz12\r\n",
       Fixed("3;2"),
       {{"abc", "de"}, {"xyz", "12"}},
       ""},
      {"a short fixed-width line shifts the records after it",
       "abcd\r\nxyz12\r\n",
       Fixed("3;2"),
       {{"abc", "d"}, {"yz1", "2"}},
       ""},
      {"fixed-width values lose blanks and control characters",
       " a  b \r\n",
       Fixed("3;3"),
       {{"a", "b"}},
       ""},
      {"empty width pieces are ignored", "abcde\r\n", Fixed(";3;;2;"), {{"abc", "de"}}, ""},
      {"a fixed-width value starting at the last character read is empty",
       "abcd",
       Fixed("3;1"),
       {{"abc", ""}},
       ""},
      {"fixed widths count characters, not bytes",
       "\xC3\xA4"
       "bcde\r\n",
       Fixed("3;2"),
       {{"\xC3\xA4"
         "bc",
         "de"}},
       ""},
      {"a width that is no number", "abc\r\n", Fixed("99999999999"), {}, "Invalid column widths"},
      {"skipping past the end of the file",
       "one line\r\n",
       [](TTextFileDataset& D) { D.SetSkipRows(2); },
       {},
       "Hit end of file while skipping rows"},
  };
  for (const TRecordCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case gets a fresh set. Only the file, rewritten under the same name, is shared.
    TTextFileDataset Set;
    WriteFile(Temp.Path("case.txt"), Case.Content);
    Set.SetTableName(Temp.Path("case.txt"));
    Case.Setup(Set);
    const std::string Error = ErrorOf([&] { Set.Open(); });
    EXPECT_EQ(Error, Case.Error);
    if (!Case.Error.empty()) {
      EXPECT_FALSE(Set.Active());
      continue;
    }
    EXPECT_EQ(ReadAll(Set), Case.Rows);
    EXPECT_TRUE(Set.GetBadRecords().Empty());
  }
}

// Runs python3 with Args (no shell); its exit status, or -1 when it cannot run. The system's
// own python3 first: a version manager's shim on the path takes seconds to start.
int RunPython(std::vector<std::string> Args) {
  // Falls back to plain "python3", which posix_spawnp looks up on PATH.
  const char* Python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  Args.insert(Args.begin(), Python);
  std::vector<char*> Argv;
  // The pointers point into Args, which lives until waitpid returns. exec needs the nullptr that
  // ends the list.
  for (std::string& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  pid_t Child = 0;
  if (posix_spawnp(&Child, Python, nullptr, nullptr, Argv.data(), environ) != 0) return -1;
  int Status = 0;
  // A child killed by a signal has no exit status, so that case also gives -1.
  if (waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) return -1;
  return WEXITSTATUS(Status);
}

// The values a csv_files.py "N.values" file lists (hexadecimal, "-" for empty).
TRows ReadValuesFile(const std::string& Path) {
  TRows Rows;
  std::ifstream In(Path);
  std::string Line;
  while (std::getline(In, Line)) {
    std::vector<std::string> Row;
    std::istringstream Words(Line);
    std::string Hex;
    while (Words >> Hex) {
      std::string Value;
      for (std::size_t I = 0; Hex != "-" && I + 1 < Hex.size(); I += 2)
        Value.push_back(static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16)));
      Row.push_back(std::move(Value));
    }
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

TEST_F(TextFileTest, FilesWrittenByPythonsCsvModuleWithoutAFinalNewlineReadBackIdentically) {
  // Values full of separators, qualifiers, CR and LF; the last record of every file ends at
  // the end of the file, so its last value meets every rule there.
  constexpr int Files = 500;
  // The script writes N.csv and N.values for each N into the temporary folder. A nonzero exit
  // status stops the test before any file is read.
  ASSERT_EQ(RunPython({std::string(PELMORA_TEST_DATA) + "/text/csv_files.py", Temp.Root(),
                       "20261214", std::to_string(Files)}),
            0)
      << "python3 could not write the files";
  for (int N = 0; N < Files; ++N) {
    SCOPED_TRACE("file " + std::to_string(N));
    const std::string Base = Temp.Path(std::to_string(N));
    TTextFileDataset Set;
    Set.SetTableName(Base + ".csv");
    // Default settings: CR LF records, comma fields and '"' qualifiers.
    Set.Open();
    ASSERT_EQ(ReadAll(Set), ReadValuesFile(Base + ".values"));
  }
}

TEST_F(TextFileTest, SettersRefuseBadValuesAndKeepThePreviousOne) {
  struct TCase {
    std::string Name;
    std::function<void(TTextFileDataset&)> Set;
    std::string Error;
  };
  const std::vector<TCase> Cases = {
      {"width letters", [](TTextFileDataset& D) { D.SetColumnWidths("10;a"); },
       "Only valid chars for ColumnWidths are '0'..'9' and ';'."},
      {"width blanks", [](TTextFileDataset& D) { D.SetColumnWidths("10, 5"); },
       "Only valid chars for ColumnWidths are '0'..'9' and ';'."},
      {"two-character qualifier", [](TTextFileDataset& D) { D.SetStringQualifier("ab"); },
       "StringQualifier should only evaluate to no more than one character."},
      {"two tags as qualifier", [](TTextFileDataset& D) { D.SetStringQualifier("<cr><lf>"); },
       "StringQualifier should only evaluate to no more than one character."},
      {"negative skip", [](TTextFileDataset& D) { D.SetSkipRows(-1); },
       "Skip Rows cannot be negative"},
  };
  // Each case starts from widths "1;2". After a refused setter, the widths, the default '"'
  // qualifier and the skip of 0 must all be unchanged.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTextFileDataset Set;
    Set.SetColumnWidths("1;2");
    EXPECT_EQ(ErrorOf([&] { Case.Set(Set); }), Case.Error);
    EXPECT_EQ(Set.GetColumnWidths(), "1;2");
    EXPECT_EQ(Set.GetStringQualifier(), "\"");
    EXPECT_EQ(Set.GetSkipRows(), 0);
  }
  // A tag that decodes to one character is a valid qualifier.
  DataSet.SetStringQualifier("<TAB>");
  // The setter stores the text as given and does not store it decoded.
  EXPECT_EQ(DataSet.GetStringQualifier(), "<TAB>");
}

TEST(TextTags, DecodeInOrderIgnoringCase) {
  EXPECT_EQ(DecodeTextTags("<cr><lf>"), "\r\n");
  // "<Null>" decodes to a NUL byte, so the expected string is built with an explicit length of 3.
  EXPECT_EQ(DecodeTextTags("<Null>x<TAB>"), std::string("\0x\t", 3));
  EXPECT_EQ(DecodeTextTags("a<>b"), "ab");
  // "<>" goes last, so it cannot build a tag out of the text around it.
  EXPECT_EQ(DecodeTextTags("<c<>r>"), "<cr>");
  // An unclosed tag is left as plain text.
  EXPECT_EQ(DecodeTextTags("<cr"), "<cr");
}

// ---- opening --------------------------------------------------------------------------------

TEST_F(TextFileTest, ColumnsComeFromTheFirstRecord) {
  // Without names from the file, columns are called Field1, Field2 and so on, string fields of
  // size 30 and not required. The first record is data.
  Over("a,b,c,d\r\n1,2,3,4\r\n").Open();
  EXPECT_EQ(FieldNames(DataSet),
            (std::vector<std::string>{"Field1", "Field2", "Field3", "Field4"}));
  EXPECT_EQ(DataSet.FieldDefs()[0].DataType, ftString);
  EXPECT_EQ(DataSet.FieldDefs()[0].Size, 30);
  EXPECT_FALSE(DataSet.FieldDefs()[0].Required);
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b", "c", "d"}, {"1", "2", "3", "4"}}));

  DataSet.SetExtractColumnNamesFromFirstLine(true);
  // The second Open rereads the same file, now taking the first record as column names.
  DataSet.Open();
  EXPECT_EQ(FieldNames(DataSet), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"1", "2", "3", "4"}}));
}

TEST_F(TextFileTest, ColumnNamesAreKeptUntrimmedAndMadeDistinct) {
  // " id " and "id" differ only by blanks and both stay as given. The empty name becomes Field2
  // after its column number. "ID" clashes with "id" ignoring case, so it becomes ID_4.
  Over(" id ,,id,ID\r\n1,2,3,4\r\n").SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_EQ(FieldNames(DataSet), (std::vector<std::string>{" id ", "Field2", "id", "ID_4"}));
}

TEST_F(TextFileTest, SkippedLinesAreKeptVerbatim) {
  // The second skipped line ends at a lone LF, although records here end at CR LF. The skipped
  // lines are stored without their line ends but with their blanks.
  Over("title line\r\n  second \nname,value\r\nx,1\r\n").SetSkipRows(2);
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_EQ(DataSet.GetSkippedRows(), (std::vector<std::string>{"title line", "  second "}));
  EXPECT_EQ(FieldNames(DataSet), (std::vector<std::string>{"name", "value"}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"x", "1"}}));
}

TEST_F(TextFileTest, BadRecordsAreReportedOrOptionallyPadded) {
  // Records 2 (three values) and 4 (five values) do not fit four columns.
  Over("a,b,c,d\r\n1,2,3\r\n1,2,3,4\r\n1,2,3,4,5\r\n");
  // Without a handler a record that is not loaded fails the open: none is skipped unseen.
  EXPECT_EQ(ErrorOf([&] { DataSet.Open(); }),
            Temp.Path("data.txt") + ": Record 2 has 3 values where 4 columns were expected");
  EXPECT_FALSE(DataSet.Active());

  // With a handler each bad record is reported and left out, and its number is kept.
  CollectRowErrors();
  DataSet.Open();
  EXPECT_EQ(TakeReported(),
            (std::vector<std::string>{"2: Record 2 has 3 values where 4 columns were expected",
                                      "4: Record 4 has 5 values where 4 columns were expected"}));
  EXPECT_EQ(BadNumbers(DataSet), (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b", "c", "d"}, {"1", "2", "3", "4"}}));

  // Loaded records are no errors.
  DataSet.SetLoadBadRecords(true);
  DataSet.Open();
  EXPECT_TRUE(TakeReported().empty());
  EXPECT_EQ(BadNumbers(DataSet), (std::vector<int64_t>{2, 4}));
  // Loaded bad records are cut to the column count: the three-value record gets "" and the
  // five-value record loses its fifth value. Both stay in the bad-record list.
  EXPECT_EQ(
      ReadAll(DataSet),
      (TRows{
          {"a", "b", "c", "d"}, {"1", "2", "3", ""}, {"1", "2", "3", "4"}, {"1", "2", "3", "4"}}));

  // Numbers count from the record after the column names.
  DataSet.SetLoadBadRecords(false);
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  // With names taken from record 1, the file's records 2 and 4 become numbers 1 and 3, and only
  // one good record remains.
  EXPECT_EQ(BadNumbers(DataSet), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(TakeReported(),
            (std::vector<std::string>{"1: Record 1 has 3 values where 4 columns were expected",
                                      "3: Record 3 has 5 values where 4 columns were expected"}));
  EXPECT_EQ(DataSet.RecordCount(), 1);
}

TEST_F(TextFileTest, BlankLinesAreRecordsOfOneEmptyValue) {
  // Bad where there are more columns, ordinary records where there is one.
  CollectRowErrors();
  // Here the first record has two values, so each blank line with its one empty value is a bad
  // record.
  Over("a,b\r\n\r\n1,2\r\n\r\n").Open();
  EXPECT_EQ(TakeReported(),
            (std::vector<std::string>{"2: Record 2 has 1 value where 2 columns were expected",
                                      "4: Record 4 has 1 value where 2 columns were expected"}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b"}, {"1", "2"}}));
  Over("a\r\n\r\nb\r\n").Open();
  EXPECT_TRUE(TakeReported().empty());
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a"}, {""}, {"b"}}));
}

TEST_F(TextFileTest, BadRecordsCostNextToNoMemory) {
  // A million blank lines are one range; alternating good and bad records take a few bytes
  // per bad one, where their numbers alone would take eight.
  int64_t Reports = 0;
  DataSet.SetRowErrorHandler([&Reports](const TRowError&) { ++Reports; });
  std::string Content = "a,b\r\n";
  for (int I = 0; I < 1000000; ++I) Content += "\r\n";
  Over(Content).Open();
  EXPECT_EQ(Reports, 1000000);
  EXPECT_EQ(DataSet.GetBadRecords().Count(), 1000000);
  EXPECT_EQ(DataSet.GetBadRecords().Ranges(), (std::vector<TTextBadRecords::TRange>{{2, 1000001}}));
  EXPECT_LT(DataSet.GetBadRecords().MemoryBytes(), 64u);

  // Record 1 is the header; the pairs make records 2 to 400001. Every odd number from 3 to 400001
  // is a blank, bad record, and the 200000 good ones plus the header load.
  Content = "a,b\r\n";
  for (int I = 0; I < 200000; ++I) Content += "1,2\r\n\r\n";
  Over(Content).Open();
  EXPECT_EQ(DataSet.GetBadRecords().Count(), 200000);
  EXPECT_LE(DataSet.GetBadRecords().MemoryBytes(), 4u * 200000);
  EXPECT_EQ(DataSet.RecordCount(), 200001);
  const std::vector<TTextBadRecords::TRange> Ranges = DataSet.GetBadRecords().Ranges();
  EXPECT_EQ(Ranges.front(), (TTextBadRecords::TRange{3, 3}));
  EXPECT_EQ(Ranges.back(), (TTextBadRecords::TRange{400001, 400001}));

  // Far apart numbers keep their distances.
  TTextBadRecords Far;
  // 1 and 2 merge into one range. The gaps of 2^40 and 2^62 come back exactly, and Count adds up
  // the sizes of the ranges.
  Far.Add(1);
  Far.Add(2);
  Far.Add(int64_t{1} << 40);
  Far.Add(int64_t{1} << 62);
  EXPECT_EQ(
      Far.Ranges(),
      (std::vector<TTextBadRecords::TRange>{
          {1, 2}, {int64_t{1} << 40, int64_t{1} << 40}, {int64_t{1} << 62, int64_t{1} << 62}}));
  EXPECT_EQ(Far.Count(), 4);
}

TEST_F(TextFileTest, AnOverlongValueMakesItsRecordBad) {
  // The second value is 10 bytes over MaxTextValueBytes. The message states that limit as 16777216
  // bytes.
  std::string Content = "a,b\r\n1," + std::string(MaxTextValueBytes + 10, 'x') + "\r\n2,3\r\n";
  CollectRowErrors();
  Over(Content).Open();
  EXPECT_EQ(BadNumbers(DataSet), (std::vector<int64_t>{2}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b"}, {"2", "3"}}));
  EXPECT_EQ(TakeReported(),
            (std::vector<std::string>{"2: Record 2 holds a value longer than 16777216 bytes"}));
  // It is never loaded: it is reported all the same.
  DataSet.SetLoadBadRecords(true);
  DataSet.Open();
  // Even with LoadBadRecords only the header and "2,3" load, and the overlong record is still
  // reported.
  EXPECT_EQ(DataSet.RecordCount(), 2);
  EXPECT_EQ(TakeReported().size(), 1u);

  // In the column names it is a failure of the open.
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  // ExtractColumnNamesFromFirstLine stays on from the line above, so this overlong value falls in
  // the names.
  Over("x," + std::string(MaxTextValueBytes + 1, 'n') + "\r\n1,2\r\n");
  EXPECT_EQ(ErrorOf([&] { DataSet.Open(); }), "Error while retrieving column names");
  EXPECT_FALSE(DataSet.Active());
}

TEST_F(TextFileTest, WideFilesAskTheUserFirst) {
  std::string Header = "c1";
  for (int I = 2; I <= 1000; ++I) Header += ",c" + std::to_string(I);
  Over(Header + "\r\n");

  // 1000 columns exceed the default limit. A No answer aborts the open with this text, and exactly
  // one Yes/No question was asked.
  Dialogs->SetAnswer(dbNo);
  EXPECT_EQ(ErrorOf([&] { DataSet.Open(); }), "Load Aborted by User");
  EXPECT_FALSE(DataSet.Active());
  const std::vector<TDialogRecord> Asked = Dialogs->Records();
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(Asked[0].Question);
  EXPECT_EQ(Asked[0].Buttons, dbsYesNo);
  EXPECT_EQ(Asked[0].Text,
            "There are 1000 fields in the current dataset according to the specified "
            "configuration.Do you wish to continue loading?");

  Dialogs->SetAnswer(dbYes);
  DataSet.Open();
  EXPECT_EQ(DataSet.FieldCount(), 1000);

  // At the limit nobody is asked.
  Dialogs->ClearRecords();
  // With a limit equal to the column count nobody is asked; only counts above the limit ask.
  DataSet.SetMaxFieldsWarn(1000);
  DataSet.Open();
  EXPECT_TRUE(Dialogs->Records().empty());
}

TEST_F(TextFileTest, AHundredThousandColumnsOpenInLinearTime) {
  // Names looked up one by one in a list without an index made this take minutes. The second
  // half repeats the first, so every name there is made distinct.
  constexpr int Half = MaxTextFields / 2;
  std::string Header;
  for (int I = 0; I < 2 * Half; ++I) Header += (I ? ",c" : "c") + std::to_string(I % Half);
  // 2 * Half - 1 commas give 2 * Half empty values, one per column. The last record has no line
  // end.
  std::string Record(2 * Half - 1, ',');
  Over(Header + "\r\n" + Record + "\r\n" + Record + "\r\n" + Record);
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.SetMaxFieldsWarn(MaxTextFields);
  DataSet.Open();
  ASSERT_EQ(DataSet.FieldCount(), 2 * Half);
  EXPECT_EQ(DataSet.RecordCount(), 3);
  // FindField ignores case: "C49999" finds "c49999" at index Half - 1.
  EXPECT_EQ(DataSet.FindField("C49999"), Half - 1);
  EXPECT_EQ(DataSet.FieldDefs()[Half].Name, "c0_" + std::to_string(Half + 1));
  EXPECT_EQ(DataSet.FindField("c49999_100000"), 2 * Half - 1);
  DataSet.Last();
  EXPECT_EQ(DataSet.AsText(2 * Half - 1), "");
}

TEST_F(TextFileTest, FilesThatCannotBeOpened) {
  // Anything but a regular file is refused before it is opened (opening a FIFO for reading
  // would wait for a writer), with what it is.
  const std::string Fifo = Temp.Path("pipe");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const std::string Socket = Temp.Path("socket");
  const int SocketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(SocketHandle, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  ASSERT_LT(Socket.size(), sizeof Address.sun_path);
  // The copy includes the terminating NUL. The size check above makes sure the path fits sun_path.
  std::memcpy(Address.sun_path, Socket.c_str(), Socket.size() + 1);
  ASSERT_EQ(::bind(SocketHandle, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
  struct TCase {
    std::string Path;
    std::string Error;
  };
  // A missing file gets a message without the path. Every other kind gets the path and what it is.
  const std::vector<TCase> Cases = {
      {Temp.Path("missing.txt"), "File does not exist"},
      {Temp.Root(), Temp.Root() + " is a folder, not a file"},
      {Fifo, Fifo + " is a FIFO (named pipe), not a file"},
      {"/dev/null", "/dev/null is a device, not a file"},
      {Socket, Socket + " is a socket, not a file"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    DataSet.SetTableName(Case.Path);
    EXPECT_EQ(ErrorOf([&] { DataSet.Open(); }), Case.Error);
    EXPECT_FALSE(DataSet.Active());
  }
  ::close(SocketHandle);
}

TEST_F(TextFileTest, AnEmptyFileHasNoColumnsAndNoRecords) {
  // With no records there are no columns either, and the cursor is at both Bof and Eof.
  Over("").Open();
  EXPECT_EQ(DataSet.FieldCount(), 0);
  EXPECT_EQ(DataSet.RecordCount(), 0);
  EXPECT_TRUE(DataSet.Eof());
  EXPECT_TRUE(DataSet.Bof());
}

TEST_F(TextFileTest, ChangingASettingClosesTheSet) {
  Over("a\r\n").Open();
  // Setting the value already in place still closes the set.
  DataSet.SetSkipRows(0);
  EXPECT_FALSE(DataSet.Active());
  DataSet.Open();
  DataSet.SetCodePage("UTF-8");
  EXPECT_FALSE(DataSet.Active());
}

// ---- encodings ------------------------------------------------------------------------------

TEST_F(TextFileTest, OtherCodePagesAreConvertedAndTheByteOrderMarkIsNoData) {
  // "café,ü" in CP1252.
  Over("caf\xE9,\xFC\r\n").SetCodePage("CP1252");
  DataSet.Open();
  // Both CP1252 characters come back as their two-byte UTF-8 forms.
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"caf\xC3\xA9", "\xC3\xBC"}}));

  // An empty code page goes back to the default, under which the UTF-8 byte-order mark is not part
  // of the first name.
  DataSet.SetCodePage("");
  Over("\xEF\xBB\xBFname,x\r\n");
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_EQ(FieldNames(DataSet), (std::vector<std::string>{"name", "x"}));

  // UTF-16 with its mark: the mark is dropped after conversion.
  DataSet.SetExtractColumnNamesFromFirstLine(false);
  // Eight bytes: the mark FF FE, then 'a', ',' and 'b', each followed by a zero byte. No record
  // separator is needed, because the end of the file ends the record.
  Over(std::string("\xFF\xFE"
                   "a\0,\0b\0",
                   8))
      .SetCodePage("UTF-16LE");
  DataSet.Open();
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b"}}));

  Over("caf\xC3\xA9\r\n").SetCodePage("UTF-8");
  DataSet.Open();  // UTF-8 bytes are taken as they are
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"caf\xC3\xA9"}}));
  Over("x").SetCodePage("NO-SUCH-CODE-PAGE");
  // The failure text names the code page that was asked for.
  EXPECT_NE(ErrorOf([&] { DataSet.Open(); }).find("NO-SUCH-CODE-PAGE"), std::string::npos);
  EXPECT_FALSE(DataSet.Active());
}

TEST_F(TextFileTest, RecordsWithBytesNotValidInTheCodePageAreBad) {
  struct TCase {
    std::string Name;
    std::string Content;
    std::function<void(TTextFileDataset&)> Setup;
    std::vector<std::string> Reported;  // the file name left out
    TRows Rows;
  };
  // Worked offset: in "a,b\r\n1,\xFF" the bytes a , b CR LF 1 , take offsets 0 to 6, so \xFF is at
  // 7. In the CP1252 case the third record's é at 13 - 2 = 11 is valid, and its \x81 at 13 is the
  // one reported.
  const std::vector<TCase> Cases = {
      {"a byte that starts no character",
       "a,b\r\n1,\xFF\r\n2,3\r\n",
       Delimited,
       {"2: Record 2 holds bytes that are not valid UTF-8 at byte offset 7"},
       {{"a", "b"}, {"2", "3"}}},
      {"a character cut by the end of its record",
       "a,b\r\n1,\xC3\r\n2,\xC3\xA9\r\n",
       Delimited,
       {"2: Record 2 holds bytes that are not valid UTF-8 at byte offset 7"},
       {{"a", "b"}, {"2", "\xC3\xA9"}}},
      {"a character cut by the end of the file",
       "a,b\r\n1,\xE2\x82",
       Delimited,
       {"2: Record 2 holds bytes that are not valid UTF-8 at byte offset 7"},
       {{"a", "b"}}},
      {"an encoded surrogate and an overlong form",
       "a,\xED\xA0\x80\r\n\xC0\xAF,b\r\n",
       Delimited,
       {"1: Record 1 holds bytes that are not valid UTF-8 at byte offset 2",
        "2: Record 2 holds bytes that are not valid UTF-8 at byte offset 7"},
       {}},
      {"never loaded as a bad record",
       "a,b\r\n\xFE\r\nc\r\n",
       [](TTextFileDataset& D) { D.SetLoadBadRecords(true); },
       {"2: Record 2 holds bytes that are not valid UTF-8 at byte offset 5"},
       {{"a", "b"}, {"c", ""}}},
      {"offsets count the byte-order mark",
       "\xEF\xBB\xBF"
       "a,b\r\nx,\xFF\r\n",
       Delimited,
       {"2: Record 2 holds bytes that are not valid UTF-8 at byte offset 10"},
       {{"a", "b"}}},
      {"in a quoted value over several lines",
       "a,b\r\n1,\"x\r\n\xFF\"\r\n",
       Delimited,
       {"2: Record 2 holds bytes that are not valid UTF-8 at byte offset 11"},
       {{"a", "b"}}},
      {"fixed widths",
       "ab\r\nc\xFF\r\n",
       Fixed("1;1"),
       {"2: Record 2 holds bytes that are not valid UTF-8 at byte offset 5"},
       {{"a", "b"}}},
      {"another code page: the offset in the file as stored",
       "a,b\r\nx,\x81y\r\n\xE9,\x81\x81\r\n2,3\r\n",
       [](TTextFileDataset& D) { D.SetCodePage("CP1252"); },
       {"2: Record 2 holds bytes that are not valid in code page CP1252 at byte offset 7",
        "3: Record 3 holds bytes that are not valid in code page CP1252 at byte offset 13"},
       {{"a", "b"}, {"2", "3"}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTextFileDataset Set;
    WriteFile(Temp.Path("case.txt"), Case.Content);
    Set.SetTableName(Temp.Path("case.txt"));
    Case.Setup(Set);
    // Without a handler the open fails with the first message, path included. substr(3) removes
    // the "N: " prefix, which is three characters for these one-digit record numbers.
    EXPECT_EQ(ErrorOf([&] { Set.Open(); }),
              Temp.Path("case.txt") + ": " + Case.Reported.front().substr(3));
    std::vector<std::string> Reported;
    Set.SetRowErrorHandler([&](const TRowError& Error) {
      Reported.push_back(std::to_string(Error.RecordNumber) + ": " +
                         Error.Message.substr(Temp.Path("case.txt").size() + 2));
    });
    // Reopened with a handler, invalid records are reported and left out while the rest load.
    Set.Open();
    EXPECT_EQ(Reported, Case.Reported);
    EXPECT_EQ(ReadAll(Set), Case.Rows);
  }

  // Invalid column names fail the open.
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  // The same rule in the names: an invalid byte there fails the whole open.
  Over("a,\xFF\r\n1,2\r\n");
  EXPECT_EQ(ErrorOf([&] { DataSet.Open(); }), "Error while retrieving column names");
}

TEST_F(TextFileTest, CharactersAcrossTheReadBufferAreCheckedWhole) {
  // A two-byte character whose first byte ends the read buffer: in a record that the buffer
  // cuts, and in a record longer than the buffer.
  const auto Edge = static_cast<std::size_t>(TTextFileReader::BufferSize);
  std::string Filler = "a,b\r\n";
  while (Filler.size() + 100 <= Edge - 3) Filler += "x," + std::string(96, 'q') + "\r\n";
  Filler += "x," + std::string(Edge - 3 - Filler.size() - 4, 'q') + "\r\n";
  ASSERT_EQ(Filler.size(), Edge - 3);
  // Checked from its start, the long record's first buffer ends 5 bytes into the file's second.
  const std::string Long = "a,b\r\n1," + std::string(Edge - 3, 'q');
  ASSERT_EQ(Long.size(), Edge + 4);
  CollectRowErrors();
  // With "1," added, the filler is Edge - 1 bytes, so \xC3 is the last byte of the first buffer.
  // In Long, \xC3 sits at Edge + 4, the last byte of a buffer read from record 2's start at offset
  // 5.
  for (const std::string& Before : {Filler + "1,", Long}) {
    SCOPED_TRACE(Before.size());
    Over(Before + "\xC3\xA9\r\n2,3\r\n").Open();
    EXPECT_TRUE(TakeReported().empty());
    DataSet.Last();
    // Last is "2,3", so Prior goes to the record holding the two-byte character.
    DataSet.Prior();
    EXPECT_TRUE(DataSet.AsText(1).ends_with("\xC3\xA9"));
    Over(Before + "\xC3z\r\n2,3\r\n").Open();
    const std::vector<std::string> Errors = TakeReported();
    ASSERT_EQ(Errors.size(), 1u);
    // The offset reported is Before.size(), where the cut character's first byte sits.
    EXPECT_TRUE(
        Errors[0].ends_with("not valid UTF-8 at byte offset " + std::to_string(Before.size())))
        << Errors[0];
  }
}

// ---- the cursor -----------------------------------------------------------------------------

TEST_F(TextFileTest, RecordNumbersAndBookmarks) {
  Over("r1\r\nr2\r\nr3\r\n").Open();
  EXPECT_EQ(DataSet.RecordCount(), 3);
  // RecNo counts from 1.
  EXPECT_EQ(DataSet.RecNo(), 1);
  DataSet.SetRecNo(3);
  EXPECT_EQ(DataSet.AsText(0), "r3");
  const int64_t Mark = DataSet.GetBookmark();
  DataSet.Prior();
  EXPECT_EQ(DataSet.AsText(0), "r2");
  DataSet.GotoBookmark(Mark);
  EXPECT_EQ(DataSet.RecNo(), 3);
  EXPECT_EQ(DataSet.AsText(0), "r3");
  DataSet.Next();
  EXPECT_TRUE(DataSet.Eof());
  // Next past the last record sets Eof but keeps r3 as the current record.
  EXPECT_EQ(DataSet.AsText(0), "r3");

  for (const int64_t Bad : {int64_t{-1}, int64_t{4}}) {
    // Out-of-range numbers raise and leave the cursor where it was.
    EXPECT_EQ(ErrorOf([&] { DataSet.SetRecNo(Bad); }), "SetRecNo: out of range");
    EXPECT_EQ(DataSet.RecNo(), 3);
  }
  // Record number 0 is before the first record: no current record, every field null.
  DataSet.SetRecNo(0);
  EXPECT_EQ(DataSet.RecNo(), 0);
  EXPECT_TRUE(DataSet.IsNull(0));
  // With three records, 7 is not a valid bookmark, so going to it raises.
  EXPECT_NE(ErrorOf([&] { DataSet.GotoBookmark(7); }), "");

  DataSet.Last();
  EXPECT_EQ(DataSet.AsText(0), "r3");
  EXPECT_TRUE(DataSet.Eof());
}

TEST_F(TextFileTest, EditsAreAcceptedButNothingIsStored) {
  Over("a\r\nb\r\n").Open();
  DataSet.Edit();
  DataSet.SetValue(0, TFieldValue::FromText("changed"));
  // Edit and Post raise nothing, yet the file's value stays.
  DataSet.Post();
  DataSet.Append();
  // Append and Post add no record either.
  DataSet.Post();
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a"}, {"b"}}));
  EXPECT_EQ(ErrorOf([&] { DataSet.Delete(); }), "A text file dataset is read-only");
}

TEST_F(TextFileTest, ValuesOutsideTheFieldsOrOfAClosedSetRaise) {
  Over("a,b\r\n");
  EXPECT_EQ(ErrorOf([&] { DataSet.GetValue(0); }),
            "Cannot perform this operation on a closed dataset");
  DataSet.Open();
  EXPECT_EQ(DataSet.GetValue(1).Bytes(), "b");
  // -1 and 2 both lie outside the two fields.
  for (const int Index : {-1, 2})
    EXPECT_EQ(ErrorOf([&] { DataSet.GetValue(Index); }),
              "Field index " + std::to_string(Index) + " out of range");
}

TEST_F(TextFileTest, FiltersAndLocate) {
  Over("k,v\r\n1,x\r\n2,y\r\n3,x\r\n");
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  // Locate moves to the matching record, "2,y", which is RecNo 2.
  EXPECT_TRUE(DataSet.Locate("v", {TFieldValue::FromText("y")}));
  EXPECT_EQ(DataSet.RecNo(), 2);
  // A failed Locate leaves the cursor on its record.
  EXPECT_FALSE(DataSet.Locate("v", {TFieldValue::FromText("z")}));
  EXPECT_EQ(DataSet.RecNo(), 2);

  DataSet.SetFilterText("v = 'x'");
  DataSet.SetFiltered(true);
  EXPECT_EQ(DataSet.RecordCount(), 2);
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"1", "x"}, {"3", "x"}}));
  // Bookmarks stay the record's place in the file.
  DataSet.Last();
  // Last is "3,x", the third data record, and its bookmark is 2. Bookmark 1 is "2,y", hidden by
  // the filter, so going to it raises.
  EXPECT_EQ(DataSet.GetBookmark(), 2);
  EXPECT_NE(ErrorOf([&] { DataSet.GotoBookmark(1); }), "");
  DataSet.SetFiltered(false);
  EXPECT_EQ(DataSet.RecordCount(), 3);
}

TEST_F(TextFileTest, ReadingAcrossTheReadBuffer) {
  // Records and quoted values that straddle the reader's buffer boundary.
  std::string Content;
  std::vector<std::string> Expected;
  for (int I = 0; I < 40000; ++I) {
    const std::string Value =
        "v" + std::to_string(I) + std::string(static_cast<std::size_t>(I % 97), 'q');
    Content += std::to_string(I) + ",\"" + Value + "\"\"\"\r\n";
    Expected.push_back(Value + "\"");
  }
  // The content spans more than two buffers, so records and quoted values cross buffer edges at
  // many places.
  ASSERT_GT(Content.size(), 2 * TTextFileReader::BufferSize);
  Over(Content).Open();
  EXPECT_EQ(DataSet.RecordCount(), 40000);
  int64_t Row = 0;
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next(), ++Row) {
    ASSERT_EQ(DataSet.AsText(0), std::to_string(Row));
    ASSERT_EQ(DataSet.AsText(1), Expected[static_cast<std::size_t>(Row)]);
  }
  DataSet.SetRecNo(12345);
  // RecNo counts from 1, so record 12345 is Expected[12344].
  EXPECT_EQ(DataSet.AsText(1), Expected[12344]);
}

TEST(TextRecordIndex, KeepsOffsetsInFourBytesAndWidensForHugeRecords) {
  TTextRecordIndex Index;
  const int64_t Records = 3 * TTextRecordIndex::BlockSize;
  for (int64_t I = 0; I < Records; ++I) Index.Add(I * 100);
  EXPECT_EQ(Index.At(4321), 432100);
  EXPECT_EQ(Index.At(Records - 1), (Records - 1) * 100);
  // Offsets a hundred bytes apart take under 5 bytes per record.
  EXPECT_LT(Index.MemoryBytes(), static_cast<std::size_t>(Records) * 5);
  // A block that spans more than 4 GiB.
  Index.Add(int64_t{1} << 40);
  Index.Add((int64_t{1} << 40) + 7);
  // The huge offsets widen only their own storage: earlier offsets, such as the one at 4999, still
  // read back.
  EXPECT_EQ(Index.Count(), Records + 2);
  EXPECT_EQ(Index.At(4999), 499900);
  EXPECT_EQ(Index.At(Records), int64_t{1} << 40);
  EXPECT_EQ(Index.At(Records + 1), (int64_t{1} << 40) + 7);
}

}  // namespace
