// The text writer: the byte rules of delimited and fixed-width output as a table of cases,
// and files read back by the project's own text dataset with the same settings.
#include <gtest/gtest.h>

#include <functional>

#include "engine/datasets/text_file_dataset.h"
#include "engine/environment/user_dialogs.h"
#include "platform/string_list.h"
#include "tests/engine/exports/export_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Setup runs after SetColumns, so it can change the columns just made, as the invisible-column
// case does. Columns holds name and width pairs, and width 0 is used in the delimited cases.
struct TTextCase {
  const char* Name;
  std::function<void(TSMExportToText&)> Setup;
  std::vector<std::pair<std::string, int>> Columns;
  TExportRows Rows;
  std::string Expected;
};

void Delimited(char Separator, char Qualifier, TSMETextQualifying Qualifying,
               TSMExportToText& T) {
  T.SetSeparator(Separator);
  T.SetSMETextQualifier(Qualifier);
  T.SetTextQualifying(Qualifying);
}

TEST(TextExport, ByteRules) {
  const std::vector<TTextCase> Cases = {
      {"a doubled qualifier inside a qualified value",
       [](TSMExportToText& T) { Delimited(';', '"', tqAny, T); },
       {{"A", 0}, {"B", 0}},
       {{Text("ab\"c"), Text("x")}},
       "\"ab\"\"c\";\"x\"\r\n"},
      {"fixed widths without a separator",
       [](TSMExportToText& T) {
         // A '\0' separator writes nothing between fields. The next case leaves the separator at
         // its default, and a TAB then appears between the padded fields.
         T.SetFixed(true);
         T.SetSeparator('\0');
       },
       {{"A", 5}, {"B", 3}},
       {{Text("ab"), Text("x")}},
       "ab   x  \r\n"},
      {"fixed widths keep the TAB separator",
       [](TSMExportToText& T) { T.SetFixed(true); },
       {{"A", 5}, {"B", 3}},
       {{Text("ab"), Text("x")}},
       "ab   \tx  \r\n"},
      {"fixed widths count characters, not bytes",
       [](TSMExportToText& T) {
         // "中文" is six bytes but two characters, so width 3 adds one space. "é" is two bytes but
         // one character, so width 2 adds one space.
         T.SetFixed(true);
         T.SetSeparator('\0');
       },
       {{"A", 3}, {"B", 2}},
       {{Text("\xE4\xB8\xAD\xE6\x96\x87"), Text("\xC3\xA9")}},
       "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9 \r\n"},
      {"the padding stands inside the qualifiers",
       [](TSMExportToText& T) {
         // "a'" is two characters and is padded to four. The qualifier inside it is doubled and
         // the whole padded text is wrapped, which gives 'a''  '.
         T.SetFixed(true);
         T.SetSMETextQualifier('\'');
       },
       {{"A", 4}},
       {{Text("a'")}},
       "'a''  '\r\n"},
      {"header and footer lines and the blank row carry no separators",
       [](TSMExportToText& T) {
         Delimited(',', '"', tqAny, T);
         T.GetHeader().Add("Head, one");
         T.GetFooter().Add("End");
         T.SetAddTitle(true);
         // The caption row comes from SetAddTitle and the empty line after it from
         // soBlankRowAfterCaptions. The header and footer lines are written as given, and the
         // comma in "Head, one" is not qualified.
         T.SetSMEOptions(SMOptionBit(soBlankRowAfterCaptions));
       },
       {{"A", 0}, {"B", 0}},
       {{Int(1), Text("x")}},
       "Head, one\r\n\"A\",\"B\"\r\n\r\n\"1\",\"x\"\r\nEnd\r\n"},
      {"string-only qualifying leaves numbers and dates bare",
       [](TSMExportToText& T) {
         Delimited(',', '"', tqStringOnly, T);
         T.GetSMEDataFormats().SetDateSeparator('-');
         T.GetSMEDataFormats().SetDateOrder(doYMD);
         T.GetSMEDataFormats().SetFourDigitYear(true);
         T.GetSMEDataFormats().SetLeadingZerosInDate(true);
       },
       {{"A", 0}, {"B", 0}, {"C", 0}},
       {{Int(7), Text("t"), TFieldValue::FromDateTime(38412)}},
       "7,\"t\",2005-03-01\r\n"},
      {"no-number qualifying qualifies dates but not numbers",
       [](TSMExportToText& T) {
         Delimited(',', '"', tqNoNumber, T);
         T.GetSMEDataFormats().SetDateSeparator('-');
         T.GetSMEDataFormats().SetDateOrder(doYMD);
         T.GetSMEDataFormats().SetFourDigitYear(true);
         T.GetSMEDataFormats().SetLeadingZerosInDate(true);
       },
       {{"A", 0}, {"B", 0}},
       {{TFieldValue::FromReal(2.5), TFieldValue::FromDateTime(38412)}},
       "2.5,\"2005-03-01\"\r\n"},
      {"a number holding the separator is qualified whatever the setting",
       [](TSMExportToText& T) {
         // The decimal separator equals the field separator, so 2.5 prints as "2,5" and must be
         // qualified even though tqStringOnly leaves numbers bare. The integer 3 holds no comma
         // and stays bare.
         Delimited(',', '"', tqStringOnly, T);
         T.GetSMEDataFormats().SetDecimalSeparator(',');
       },
       {{"A", 0}, {"B", 0}},
       {{TFieldValue::FromReal(2.5), Int(3)}},
       "\"2,5\",3\r\n"},
      {"no qualifier and no separator",
       [](TSMExportToText& T) { Delimited('\0', '\0', tqAny, T); },
       {{"A", 0}, {"B", 0}},
       {{Text("a"), Text("b")}},
       "ab\r\n"},
      {"the record separator as set, nulls as nothing",
       [](TSMExportToText& T) {
         // This replaces the default "\r\n" that every other case ends with. The null in the
         // middle of the first row writes nothing between its two separators.
         T.SetSMERecordSeparator("\n");
         T.SetSeparator('|');
       },
       {{"A", 0}, {"B", 0}, {"C", 0}},
       {{Text("a"), TFieldValue::Null(), Text("c")}, {Int(1), Int(2), Int(3)}},
       "a||c\n1|2|3\n"},
      {"an invisible column is not written",
       [](TSMExportToText& T) {
         T.SetSeparator(',');
         // Each row gives only two values for three columns: one for each visible column.
         T.GetColumns().GetObj(1)->SetVisible(false);
       },
       {{"A", 0}, {"B", 0}, {"C", 0}},
       {{Text("a"), Text("c")}},
       "a,c\r\n"},
  };
  for (const TTextCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    TSMExportToText Target;
    Target.SetFileName(Dir.Path("out.csv"));
    SetColumns(Target, Case.Columns);
    Case.Setup(Target);
    // RunExport returns the bytes of the finished file. Each case gets a fresh directory and
    // target, so no setting carries over from one case to the next.
    EXPECT_EQ(RunExport(Target, Case.Rows), Case.Expected);
  }
}

// "abcd" does not fit width 3 and throws, and the row is dropped whole. The next row writes "xy"
// into A (padded to "xy ") and "z" into B (padded to "z "), giving "xy z ".
TEST(TextExport, AValueWiderThanItsFixedColumnFailsItsRowAlone) {
  TTempDir Dir;
  TSMExportToText Target;
  Target.SetFileName(Dir.Path("out.txt"));
  Target.SetFixed(true);
  Target.SetSeparator('\0');
  SetColumns(Target, {{"A", 3}, {"B", 2}});
  Target.BeginExport({});
  const TFieldValue A1 = Text("abc"), B1 = Text("xy"), A2 = Text("abcd"), B2 = Text("z");
  Target.WriteExportRow({&A1, &B1});
  EXPECT_THROW(Target.WriteExportRow({&A2, &B2}), EConvertError);
  Target.WriteExportRow({&B1, &B2});
  Target.EndExport();
  EXPECT_EQ(ReadFileBytes(Target.GetFileName()), "abcxy\r\nxy z \r\n");
}

// ExportIfEmpty starts out true here, so an export with no rows still writes the header lines.
TEST(TextExport, EmptyExports) {
  TTempDir Dir;
  TSMExportToText Target;
  SetColumns(Target, {{"A", 0}});
  Target.SetFileName(Dir.Path("empty.csv"));
  Target.GetHeader().Add("H");
  EXPECT_EQ(RunExport(Target, {}), "H\r\n");
  // Without ExportIfEmpty no file is made and the previous one stays.
  Target.SetExportIfEmpty(false);
  WriteFileBytes(Target.GetFileName(), "previous");
  // RunExport returns what is in the file, so "previous" shows that the file was not replaced.
  EXPECT_EQ(RunExport(Target, {}), "previous");
  Target.SetFileName(Dir.Path("none.csv"));
  RunExport(Target, {});
  EXPECT_FALSE(std::ifstream(Target.GetFileName()).good());
}

// BeginExport with mapped names and no user columns makes one column per name. The caption row
// then uses those names.
TEST(TextExport, WithoutColumnsTheMappedNamesBecomeColumns) {
  TTempDir Dir;
  TSMExportToText Target;
  Target.SetFileName(Dir.Path("out.csv"));
  Target.SetSeparator(',');
  Target.SetAddTitle(true);
  Target.BeginExport({"Id", "Name"});
  EXPECT_EQ(Target.GetExportColumns(), (std::vector<std::string>{"Id", "Name"}));
  Target.EndExport();
  EXPECT_EQ(ReadFileBytes(Target.GetFileName()), "Id,Name\r\n");
  // Columns that were not the user's go again after the export.
  EXPECT_EQ(Target.GetColumns().GetCount(), 0);
}

// ---- read back by the text dataset -------------------------------------------------------

class TextReadBack : public testing::Test {
 protected:
  // The headless dialogs stay installed for the life of the fixture. The destructor clears them,
  // so later tests do not inherit them.
  TextReadBack() { SetUserDialogs(std::make_unique<THeadlessDialogs>()); }
  ~TextReadBack() override { SetUserDialogs(nullptr); }

  // Setup sets the read options before Open. Each record then becomes one row of field texts, in
  // field order.
  std::vector<std::vector<std::string>> ReadBack(const std::string& File,
                                                 const std::function<void(TTextFileDataset&)>& Setup) {
    TTextFileDataset DataSet;
    DataSet.SetTableName(File);
    Setup(DataSet);
    DataSet.Open();
    std::vector<std::vector<std::string>> Rows;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      std::vector<std::string> Row;
      for (int I = 0; I < DataSet.FieldCount(); ++I) Row.push_back(DataSet.AsText(I));
      Rows.push_back(Row);
    }
    return Rows;
  }
  TTempDir Dir;
};

TEST_F(TextReadBack, DelimitedValuesHoldingSeparatorsQualifiersAndLineBreaks) {
  struct TSettings {
    char Separator;
    // The dataset takes its column separator as text, so TAB is given as "<TAB>" while the other
    // two are given as the character itself.
    const char* SeparatorTag;
    char Qualifier;
  };
  const std::vector<std::vector<std::string>> Values = {
      {"plain", "a,b", "say \"hi\""},
      {"a;b", "line\r\nbreak", "only\nLF"},
      {"", "x", "\xE4\xB8\xAD\xE6\x96\x87 multi-byte"},
      {"tab\there", "'single'", "end"},
  };
  for (const TSettings& S : {TSettings{',', ",", '"'}, TSettings{';', ";", '\''},
                             TSettings{'\t', "<TAB>", '"'}}) {
    SCOPED_TRACE(S.SeparatorTag);
    TSMExportToText Target;
    Target.SetFileName(Dir.Path("round.csv"));
    Target.SetSeparator(S.Separator);
    Target.SetSMETextQualifier(S.Qualifier);
    // All values are text, so tqStringOnly qualifies every one. This lets separators, qualifiers,
    // CRLF and lone LF inside values survive the read back.
    Target.SetTextQualifying(tqStringOnly);
    SetColumns(Target, {{"A", 0}, {"B", 0}, {"C", 0}});
    TExportRows Rows;
    for (const auto& Row : Values)
      Rows.push_back({TFieldValue::FromText(Row[0]), TFieldValue::FromText(Row[1]),
                      TFieldValue::FromText(Row[2])});
    RunExport(Target, Rows);
    // The comparison is exact, so line breaks inside values must come back as one field each, not
    // as new records.
    EXPECT_EQ(ReadBack(Target.GetFileName(),
                       [&](TTextFileDataset& D) {
                         D.SetColumnSeperator(S.SeparatorTag);
                         D.SetStringQualifier(std::string(1, S.Qualifier));
                       }),
              Values);
  }
}

TEST_F(TextReadBack, FixedWidthsAndACodePage) {
  const std::vector<std::vector<std::string>> Values = {
      {"ab", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
      {"abcde", "x"},
      {"\xE6\x96\x87", "yz"},
  };
  // The same rows are written and read back once with the empty code page and once with GBK. The
  // widths count characters in both runs.
  for (const char* CodePage : {"", "GBK"}) {
    SCOPED_TRACE(CodePage);
    TSMExportToText Target;
    Target.SetFileName(Dir.Path("fixed.txt"));
    Target.SetFixed(true);
    Target.SetSeparator('\0');
    Target.SetCodePage(CodePage);
    SetColumns(Target, {{"A", 5}, {"B", 3}});
    TExportRows Rows;
    for (const auto& Row : Values)
      Rows.push_back({TFieldValue::FromText(Row[0]), TFieldValue::FromText(Row[1])});
    RunExport(Target, Rows);
    const auto Read = ReadBack(Target.GetFileName(), [&](TTextFileDataset& D) {
      D.SetTextFileType(tftFixedWidths);
      // These widths match the column widths given to SetColumns, so each field is read from
      // exactly where it was written.
      D.SetColumnWidths("5;3");
      D.SetCodePage(CodePage);
    });
    ASSERT_EQ(Read.size(), Values.size());
    for (std::size_t I = 0; I < Values.size(); ++I)
      for (std::size_t J = 0; J < 2; ++J) {
        // The reader keeps the padding, so trailing spaces are cut before comparing. None of the
        // values ends in a space itself, so nothing real is lost.
        std::string Got = Read[I][J];
        while (!Got.empty() && Got.back() == ' ') Got.pop_back();
        EXPECT_EQ(Got, Values[I][J]) << I << "," << J;
      }
  }
}

TEST_F(TextReadBack, GbkDelimitedAndAValueTheCodePageCannotHold) {
  TSMExportToText Target;
  Target.SetFileName(Dir.Path("gbk.csv"));
  Target.SetSeparator(',');
  Target.SetSMETextQualifier('"');
  Target.SetCodePage("GBK");
  SetColumns(Target, {{"A", 0}, {"B", 0}});
  const TFieldValue A = Text("\xE4\xB8\xAD"), B = Text("\xE6\x96\x87,x");
  const TFieldValue Emoji = Text("\xF0\x9F\x98\x80");
  Target.BeginExport({});
  Target.WriteExportRow({&A, &B});
  // A character GBK cannot hold is a row error; nothing of the row is written.
  EXPECT_THROW(Target.WriteExportRow({&A, &Emoji}), EConvertError);
  // A row written after the failed one still goes to the file, so the failure ends only its own
  // row.
  Target.WriteExportRow({&B, &A});
  Target.EndExport();
  // The expected bytes hold only the two good rows, each value qualified. The comma inside B stays
  // inside its qualifiers.
  EXPECT_EQ(ReadFileBytes(Target.GetFileName()),
            "\"\xD6\xD0\",\"\xCE\xC4,x\"\r\n\"\xCE\xC4,x\",\"\xD6\xD0\"\r\n");
  // Reading with the GBK code page gives back the UTF-8 texts, the comma included.
  EXPECT_EQ(ReadBack(Target.GetFileName(),
                     [](TTextFileDataset& D) {
                       D.SetColumnSeperator(",");
                       D.SetCodePage("GBK");
                     }),
            (std::vector<std::vector<std::string>>{{"\xE4\xB8\xAD", "\xE6\x96\x87,x"},
                                                   {"\xE6\x96\x87,x", "\xE4\xB8\xAD"}}));
}

}  // namespace
