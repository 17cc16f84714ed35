// Text file record sets: the record rules of delimited and fixed-width files and every failure
// with its text, column names, skipped lines, bad records, the question about wide files, the
// cursor (record numbers, bookmarks, filters), code pages and the byte-order mark.
#include "engine/datasets/text_file_dataset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/datasets/text_record_index.h"
#include "engine/environment/user_dialogs.h"
#include "platform/data/data_error.h"
#include "tests/support/temp_dir.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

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
  TextFileTest() {
    auto Service = std::make_unique<THeadlessDialogs>();
    Dialogs = Service.get();
    SetUserDialogs(std::move(Service));
  }
  ~TextFileTest() override { SetUserDialogs(nullptr); }

  // A record set over a new file holding Bytes.
  TTextFileDataset& Over(const std::string& Bytes, const std::string& Name = "data.txt") {
    WriteFile(Temp.Path(Name), Bytes);
    DataSet.SetTableName(Temp.Path(Name));
    return DataSet;
  }

  TTempDir Temp;
  TTextFileDataset DataSet;
  THeadlessDialogs* Dialogs;  // Not owned.
};

// ---- the record rules, one table ----------------------------------------------------------

struct TRecordCase {
  std::string Name;
  std::string Content;
  std::function<void(TTextFileDataset&)> Setup;  // settings before opening
  TRows Rows;                                    // expected when Error is empty
  std::string Error;                             // the failure text, word for word
};

void Delimited(TTextFileDataset&) {}

std::function<void(TTextFileDataset&)> Fixed(const std::string& Widths) {
  return [Widths](TTextFileDataset& D) {
    D.SetTextFileType(tftFixedWidths);
    D.SetColumnWidths(Widths);
  };
}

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
      {"the end of the file keeps a last field separator in the value",
       "a,b,",
       Delimited,
       {{"a", "b,"}},
       ""},
      {"the end of the file ends a quoted section", "a,\"bc", Delimited, {{"a", "bc"}}, ""},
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
    EXPECT_TRUE(Set.GetBadRecords().empty());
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
  EXPECT_EQ(DataSet.GetStringQualifier(), "<TAB>");
}

TEST(TextTags, DecodeInOrderIgnoringCase) {
  EXPECT_EQ(DecodeTextTags("<cr><lf>"), "\r\n");
  EXPECT_EQ(DecodeTextTags("<Null>x<TAB>"), std::string("\0x\t", 3));
  EXPECT_EQ(DecodeTextTags("a<>b"), "ab");
  // "<>" goes last, so it cannot build a tag out of the text around it.
  EXPECT_EQ(DecodeTextTags("<c<>r>"), "<cr>");
  EXPECT_EQ(DecodeTextTags("<cr"), "<cr");
}

// ---- opening --------------------------------------------------------------------------------

TEST_F(TextFileTest, ColumnsComeFromTheFirstRecord) {
  Over("a,b,c,d\r\n1,2,3,4\r\n").Open();
  EXPECT_EQ(FieldNames(DataSet),
            (std::vector<std::string>{"Field1", "Field2", "Field3", "Field4"}));
  EXPECT_EQ(DataSet.FieldDefs()[0].DataType, ftString);
  EXPECT_EQ(DataSet.FieldDefs()[0].Size, 30);
  EXPECT_FALSE(DataSet.FieldDefs()[0].Required);
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b", "c", "d"}, {"1", "2", "3", "4"}}));

  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_EQ(FieldNames(DataSet), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"1", "2", "3", "4"}}));
}

TEST_F(TextFileTest, ColumnNamesAreKeptUntrimmedAndMadeDistinct) {
  Over(" id ,,id,ID\r\n1,2,3,4\r\n").SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_EQ(FieldNames(DataSet), (std::vector<std::string>{" id ", "Field2", "id", "ID_4"}));
}

TEST_F(TextFileTest, SkippedLinesAreKeptVerbatim) {
  Over("title line\r\n  second \nname,value\r\nx,1\r\n").SetSkipRows(2);
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_EQ(DataSet.GetSkippedRows(), (std::vector<std::string>{"title line", "  second "}));
  EXPECT_EQ(FieldNames(DataSet), (std::vector<std::string>{"name", "value"}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"x", "1"}}));
}

TEST_F(TextFileTest, BadRecordsAreCountedAndOptionallyPadded) {
  // Records 2 (three values) and 4 (five values) do not fit four columns.
  Over("a,b,c,d\r\n1,2,3\r\n1,2,3,4\r\n1,2,3,4,5\r\n");
  DataSet.Open();
  EXPECT_EQ(DataSet.GetBadRecords(), (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b", "c", "d"}, {"1", "2", "3", "4"}}));

  DataSet.SetLoadBadRecords(true);
  DataSet.Open();
  EXPECT_EQ(DataSet.GetBadRecords(), (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(
      ReadAll(DataSet),
      (TRows{
          {"a", "b", "c", "d"}, {"1", "2", "3", ""}, {"1", "2", "3", "4"}, {"1", "2", "3", "4"}}));

  // Numbers count from the record after the column names.
  DataSet.SetLoadBadRecords(false);
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_EQ(DataSet.GetBadRecords(), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(DataSet.RecordCount(), 1);
}

TEST_F(TextFileTest, AnOverlongValueMakesItsRecordBad) {
  std::string Content = "a,b\r\n1," + std::string(MaxTextValueBytes + 10, 'x') + "\r\n2,3\r\n";
  Over(Content).Open();
  EXPECT_EQ(DataSet.GetBadRecords(), (std::vector<int64_t>{2}));
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b"}, {"2", "3"}}));

  // In the column names it is a failure of the open.
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  Over("x," + std::string(MaxTextValueBytes + 1, 'n') + "\r\n1,2\r\n");
  EXPECT_EQ(ErrorOf([&] { DataSet.Open(); }), "Error while retrieving column names");
  EXPECT_FALSE(DataSet.Active());
}

TEST_F(TextFileTest, WideFilesAskTheUserFirst) {
  std::string Header = "c1";
  for (int I = 2; I <= 1000; ++I) Header += ",c" + std::to_string(I);
  Over(Header + "\r\n");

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
  DataSet.SetMaxFieldsWarn(1000);
  DataSet.Open();
  EXPECT_TRUE(Dialogs->Records().empty());
}

TEST_F(TextFileTest, FilesThatCannotBeOpened) {
  DataSet.SetTableName(Temp.Path("missing.txt"));
  EXPECT_EQ(ErrorOf([&] { DataSet.Open(); }), "File does not exist");
  DataSet.SetTableName(Temp.Root());
  EXPECT_EQ(ErrorOf([&] { DataSet.Open(); }), "File does not exist");
  EXPECT_FALSE(DataSet.Active());
}

TEST_F(TextFileTest, AnEmptyFileHasNoColumnsAndNoRecords) {
  Over("").Open();
  EXPECT_EQ(DataSet.FieldCount(), 0);
  EXPECT_EQ(DataSet.RecordCount(), 0);
  EXPECT_TRUE(DataSet.Eof());
  EXPECT_TRUE(DataSet.Bof());
}

TEST_F(TextFileTest, ChangingASettingClosesTheSet) {
  Over("a\r\n").Open();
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
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"caf\xC3\xA9", "\xC3\xBC"}}));

  DataSet.SetCodePage("");
  Over("\xEF\xBB\xBFname,x\r\n");
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_EQ(FieldNames(DataSet), (std::vector<std::string>{"name", "x"}));

  // UTF-16 with its mark: the mark is dropped after conversion.
  DataSet.SetExtractColumnNamesFromFirstLine(false);
  Over(std::string("\xFF\xFE"
                   "a\0,\0b\0",
                   8))
      .SetCodePage("UTF-16LE");
  DataSet.Open();
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"a", "b"}}));

  Over("caf\xE9\r\n").SetCodePage("UTF-8");
  DataSet.Open();  // UTF-8 bytes are taken as they are
  Over("x").SetCodePage("NO-SUCH-CODE-PAGE");
  EXPECT_NE(ErrorOf([&] { DataSet.Open(); }).find("NO-SUCH-CODE-PAGE"), std::string::npos);
  EXPECT_FALSE(DataSet.Active());
}

// ---- the cursor -----------------------------------------------------------------------------

TEST_F(TextFileTest, RecordNumbersAndBookmarks) {
  Over("r1\r\nr2\r\nr3\r\n").Open();
  EXPECT_EQ(DataSet.RecordCount(), 3);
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
  EXPECT_EQ(DataSet.AsText(0), "r3");

  for (const int64_t Bad : {int64_t{-1}, int64_t{4}}) {
    EXPECT_EQ(ErrorOf([&] { DataSet.SetRecNo(Bad); }), "SetRecNo: out of range");
    EXPECT_EQ(DataSet.RecNo(), 3);
  }
  // Record number 0 is before the first record: no current record, every field null.
  DataSet.SetRecNo(0);
  EXPECT_EQ(DataSet.RecNo(), 0);
  EXPECT_TRUE(DataSet.IsNull(0));
  EXPECT_NE(ErrorOf([&] { DataSet.GotoBookmark(7); }), "");

  DataSet.Last();
  EXPECT_EQ(DataSet.AsText(0), "r3");
  EXPECT_TRUE(DataSet.Eof());
}

TEST_F(TextFileTest, EditsAreAcceptedButNothingIsStored) {
  Over("a\r\nb\r\n").Open();
  DataSet.Edit();
  DataSet.SetValue(0, TFieldValue::FromText("changed"));
  DataSet.Post();
  DataSet.Append();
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
  for (const int Index : {-1, 2})
    EXPECT_EQ(ErrorOf([&] { DataSet.GetValue(Index); }),
              "Field index " + std::to_string(Index) + " out of range");
}

TEST_F(TextFileTest, FiltersAndLocate) {
  Over("k,v\r\n1,x\r\n2,y\r\n3,x\r\n");
  DataSet.SetExtractColumnNamesFromFirstLine(true);
  DataSet.Open();
  EXPECT_TRUE(DataSet.Locate("v", {TFieldValue::FromText("y")}));
  EXPECT_EQ(DataSet.RecNo(), 2);
  EXPECT_FALSE(DataSet.Locate("v", {TFieldValue::FromText("z")}));
  EXPECT_EQ(DataSet.RecNo(), 2);

  DataSet.SetFilterText("v = 'x'");
  DataSet.SetFiltered(true);
  EXPECT_EQ(DataSet.RecordCount(), 2);
  EXPECT_EQ(ReadAll(DataSet), (TRows{{"1", "x"}, {"3", "x"}}));
  // Bookmarks stay the record's place in the file.
  DataSet.Last();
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
  ASSERT_GT(Content.size(), 2 * TTextFileReader::BufferSize);
  Over(Content).Open();
  EXPECT_EQ(DataSet.RecordCount(), 40000);
  int64_t Row = 0;
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next(), ++Row) {
    ASSERT_EQ(DataSet.AsText(0), std::to_string(Row));
    ASSERT_EQ(DataSet.AsText(1), Expected[static_cast<std::size_t>(Row)]);
  }
  DataSet.SetRecNo(12345);
  EXPECT_EQ(DataSet.AsText(1), Expected[12344]);
}

TEST(TextRecordIndex, KeepsOffsetsInFourBytesAndWidensForHugeRecords) {
  TTextRecordIndex Index;
  const int64_t Records = 3 * TTextRecordIndex::BlockSize;
  for (int64_t I = 0; I < Records; ++I) Index.Add(I * 100);
  EXPECT_EQ(Index.At(4321), 432100);
  EXPECT_EQ(Index.At(Records - 1), (Records - 1) * 100);
  EXPECT_LT(Index.MemoryBytes(), static_cast<std::size_t>(Records) * 5);
  // A block that spans more than 4 GiB.
  Index.Add(int64_t{1} << 40);
  Index.Add((int64_t{1} << 40) + 7);
  EXPECT_EQ(Index.Count(), Records + 2);
  EXPECT_EQ(Index.At(4999), 499900);
  EXPECT_EQ(Index.At(Records), int64_t{1} << 40);
  EXPECT_EQ(Index.At(Records + 1), (int64_t{1} << 40) + 7);
}

}  // namespace
