// The text file adapter: its persisted settings under their short names, copies and
// comparisons, the field definitions it takes after opening, and pattern runs over several
// files in name order.
#include "engine/datasets/text_dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/environment/user_dialogs.h"
#include "expression/db_var_list.h"
#include "persistence/object_stream.h"
#include "persistence/stream_text.h"
#include "platform/stream.h"
#include "platform/string_list.h"
#include "tests/support/stored_object.h"
#include "tests/support/temp_dir.h"

namespace {

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// Settings that differ from every initial value.
void SetAll(TTextFileDataset& Text, const std::string& FileName) {
  Text.SetTableName(FileName);
  Text.SetTextFileType(tftFixedWidths);
  Text.SetColumnSeperator("<tab>");
  Text.SetRowSeperator("<lf>");
  Text.SetStringQualifier("'");
  Text.SetColumnWidths("3;4");
  Text.SetSkipRows(2);
  Text.SetExtractColumnNamesFromFirstLine(true);
  Text.SetMaxFieldsWarn(12);
  Text.SetLoadBadRecords(true);
  Text.SetCodePage("CP1252");
}

TEST(TextDataSet, StartsWithTheInitialSettings) {
  TXFTextDataSet DataSet;
  EXPECT_EQ(DataSet.GetName(), "Text");
  EXPECT_EQ(DataSet.GetObjectName(), "Text File");
  const TTextFileDataset& Text = DataSet.GetTextFile();
  EXPECT_EQ(Text.GetTextFileType(), tftDelimited);
  EXPECT_EQ(Text.GetColumnSeperator(), ",");
  EXPECT_EQ(Text.GetRowSeperator(), "<cr><lf>");
  EXPECT_EQ(Text.GetStringQualifier(), "\"");
  EXPECT_EQ(Text.GetColumnWidths(), "");
  EXPECT_EQ(Text.GetSkipRows(), 0);
  EXPECT_FALSE(Text.GetExtractColumnNamesFromFirstLine());
  EXPECT_EQ(Text.GetMaxFieldsWarn(), 999);
  EXPECT_FALSE(Text.GetLoadBadRecords());
  EXPECT_EQ(Text.GetCodePage(), "");
  EXPECT_EQ(DataSet.GetDataset().get(), &DataSet.GetTextFile());
}

TEST(TextDataSet, SettingsAreStoredUnderShortNamesAndReadBack) {
  TXFTextDataSet DataSet;
  SetAll(DataSet.GetTextFile(), "/data/in.txt");
  DataSet.SetName("Orders");
  DataSet.SaveDataSetInfo();
  TTextFileDatasetInfo Info;
  Info.Assign(DataSet.GetTextFileDatasetInfo());
  EXPECT_EQ(StoredNames(Info),
            (std::vector<std::string>{"MaxFldsWarn", "ColSep", "ColWid", "ExColNFrFLine", "RowSep",
                                      "SkRows", "StrQualifier", "TxtFiType", "LoadBadRec",
                                      "TabName", "CodePage"}));
  const std::vector<std::string> Names = StoredNames(DataSet);
  ASSERT_FALSE(Names.empty());
  EXPECT_EQ(Names.back(), "TextFileDatasetInfo");

  std::unique_ptr<TXFTextDataSet> Read = ReadBack<TXFTextDataSet>(DataSet);
  ASSERT_TRUE(Read);
  EXPECT_TRUE(Read->EqualTo(DataSet));
  EXPECT_EQ(Read->GetTextFile().GetCodePage(), "CP1252");
  EXPECT_EQ(Read->GetTextFile().GetSkipRows(), 2);

  // The settings reach the stream even when nobody copied them into the info object.
  DataSet.GetTextFile().SetColumnWidths("9");
  Read = ReadBack<TXFTextDataSet>(DataSet);
  EXPECT_EQ(Read->GetTextFile().GetColumnWidths(), "9");

  // Zero and empty values whose initial values are not zero survive the round trip.
  TTextFileDataset& Text = DataSet.GetTextFile();
  Text.SetColumnSeperator("");
  Text.SetRowSeperator("");
  Text.SetStringQualifier("");
  Text.SetMaxFieldsWarn(0);
  Read = ReadBack<TXFTextDataSet>(DataSet);
  EXPECT_TRUE(Read->EqualTo(DataSet));
  EXPECT_EQ(Read->GetTextFile().GetTextFileType(), tftFixedWidths);
}

TEST(TextDataSet, CopiesAndComparisons) {
  TXFTextDataSet A;
  SetAll(A.GetTextFile(), "/data/a.txt");
  TXFTextDataSet B;
  EXPECT_FALSE(B.EqualTo(A));
  B.Assign(A);
  EXPECT_TRUE(B.EqualTo(A));
  EXPECT_EQ(B.GetTextFileDatasetInfo().GetTabName(), "/data/a.txt");

  // Every setting and the name take part in the comparison.
  B.GetTextFile().SetSkipRows(3);
  EXPECT_FALSE(B.EqualTo(A));
  B.Assign(A);
  B.SetName("Other");
  EXPECT_FALSE(B.EqualTo(A));

  // The general properties are the settings without the file name.
  TXFTextDataSet C;
  C.GetTextFile().SetTableName("/data/c.txt");
  C.CopyGeneralProperty(A);
  EXPECT_EQ(C.GetTextFile().GetTableName(), "/data/c.txt");
  EXPECT_EQ(C.GetTextFile().GetColumnWidths(), "3;4");
  EXPECT_EQ(C.GetTextFileDatasetInfo().GetColWid(), "3;4");
  EXPECT_EQ(C.GetTextFileDatasetInfo().GetTabName(), "/data/c.txt");
}

TEST(TextDataSet, OpeningPublishesStringFieldsAndTheSummaryNamesTheFile) {
  TTempDir Temp;
  WriteFile(Temp.Path("in.csv"), "id,name\r\n1,Ann\r\n");
  TXFTextDataSet DataSet;
  DataSet.SetTableName(Temp.Path("in.csv"));
  DataSet.GetTextFile().SetTableName(Temp.Path("in.csv"));
  DataSet.GetTextFile().SetExtractColumnNamesFromFirstLine(true);
  DataSet.GoFirst();
  ASSERT_EQ(DataSet.GetFieldDefs().GetCount(), 2);
  EXPECT_EQ(DataSet.GetFieldDefs().GetObj(1)->GetName(), "name");
  EXPECT_EQ(DataSet.GetFieldDefs().GetObj(1)->GetDataTypeName(), FieldTypeName(ftString));
  EXPECT_EQ(DataSet.GetFieldsStr(), "id,name");
  EXPECT_TRUE(DataSet.NeedMore());

  const TStringList& Summary = DataSet.GetSummary();
  ASSERT_EQ(Summary.GetCount(), 1);
  EXPECT_EQ(Summary.GetString(0), "FileName: " + Temp.Path("in.csv"));
}

TEST(TextDataSet, AHundredThousandColumnsArePublishedInLinearTime) {
  // Each field becomes a variable; finding each name in the variable list made this take
  // minutes. "a b" and "a_b" publish the same variable name: the second one replaces it.
  TTempDir Temp;
  std::string Header = "a b,a_b";
  for (int I = 2; I < MaxTextFields; ++I) Header += ",c" + std::to_string(I);
  WriteFile(Temp.Path("wide.csv"), Header + "\r\n" + std::string(MaxTextFields - 1, ',') + "\r\n");
  TXFTextDataSet DataSet;
  DataSet.GetTextFile().SetTableName(Temp.Path("wide.csv"));
  DataSet.GetTextFile().SetExtractColumnNamesFromFirstLine(true);
  DataSet.GetTextFile().SetMaxFieldsWarn(MaxTextFields);
  DataSet.GoFirst();
  EXPECT_EQ(DataSet.GetFieldDefs().GetCount(), MaxTextFields);
  // The record set's own variable, and one per field name.
  EXPECT_EQ(DataSet.GetVarList().GetCount(), MaxTextFields);
  EXPECT_NE(DataSet.GetVarList().GetVarExp("TEXT.c99999"), nullptr);
  EXPECT_NE(DataSet.GetVarList().GetVarExp("Text.a_b"), nullptr);
}

// ---- pattern runs ---------------------------------------------------------------------------

class TextPatternRun : public testing::Test {
 protected:
  // Reads every row of the run as the DBLink would: to the end of each file, then on.
  std::vector<std::string> Run(TXFTextDataSet& DataSet) {
    std::vector<std::string> Rows;
    DataSet.BeforeImport();
    DataSet.GoFirst();
    for (;;) {
      for (; DataSet.NeedMore(); DataSet.GoNext())
        Rows.push_back(DataSet.GetTextFile().AsText(0) + "|" + DataSet.GetTextFile().AsText(1));
      if (!DataSet.OpenNextTable()) break;
    }
    DataSet.AfterImport();
    return Rows;
  }

  TTempDir Temp;
};

TEST_F(TextPatternRun, ReadsEveryMatchingFileInNameOrder) {
  WriteFile(Temp.Path("part2.csv"), "k,v\r\n2,b\r\n");
  WriteFile(Temp.Path("part10.csv"), "k,v\r\n10,c\r\n");
  WriteFile(Temp.Path("part1.csv"), "k,v\r\n1,a\r\n1,aa\r\n");
  WriteFile(Temp.Path("other.csv"), "k,v\r\nno,no\r\n");
  // A folder whose name matches is no table.
  std::filesystem::create_directory(Temp.Path("part3.csv"));

  TXFTextDataSet DataSet;
  const std::string Pattern = Temp.Path("part*.csv");
  DataSet.SetTableName(Pattern);
  DataSet.GetTextFile().SetTableName(Pattern);
  DataSet.GetTextFile().SetExtractColumnNamesFromFirstLine(true);
  EXPECT_EQ(Run(DataSet), (std::vector<std::string>{"1|a", "1|aa", "10|c", "2|b"}));
  EXPECT_EQ(DataSet.GetTextFile().GetTableName(), Pattern);
  EXPECT_EQ(DataSet.GetTableName(), Pattern);
  EXPECT_FALSE(DataSet.GetTextFile().Active());
  EXPECT_TRUE(DataSet.GetPendingFiles().empty());
}

TEST_F(TextPatternRun, BadRecordsAreReportedWithTheirFile) {
  // Record numbers start again in each file, so the message names the file.
  WriteFile(Temp.Path("part1.csv"), "k,v\r\n1,a\r\n1\r\n");
  WriteFile(Temp.Path("part2.csv"), "k,v\r\n2,b,x\r\n2,c\r\n");
  TXFTextDataSet DataSet;
  DataSet.GetTextFile().SetTableName(Temp.Path("part*.csv"));
  DataSet.GetTextFile().SetExtractColumnNamesFromFirstLine(true);
  std::vector<std::string> Errors;
  DataSet.GetDataset()->SetRowErrorHandler([&Errors](const TRowError& Error) {
    Errors.push_back(std::to_string(Error.RecordNumber) + " " + Error.Message);
  });
  EXPECT_EQ(Run(DataSet), (std::vector<std::string>{"1|a", "2|c"}));
  EXPECT_EQ(Errors, (std::vector<std::string>{
                        "2 " + Temp.Path("part1.csv") +
                            ": Record 2 has 1 value where 2 columns were expected",
                        "1 " + Temp.Path("part2.csv") +
                            ": Record 1 has 3 values where 2 columns were expected"}));

  // Without a handler the run stops at the first one.
  DataSet.GetDataset()->SetRowErrorHandler(nullptr);
  DataSet.BeforeImport();
  try {
    DataSet.GoFirst();
    ADD_FAILURE() << "a bad record was skipped unseen";
  } catch (const Exception& E) {
    EXPECT_EQ(std::string(E.what()),
              Temp.Path("part1.csv") + ": Record 2 has 1 value where 2 columns were expected");
  }
  DataSet.AfterImport();
}

TEST_F(TextPatternRun, APlainFileNameIsOneTableAndNoMatchFailsAtOpen) {
  WriteFile(Temp.Path("one.csv"), "x,y\r\n");
  TXFTextDataSet DataSet;
  DataSet.GetTextFile().SetTableName(Temp.Path("one.csv"));
  EXPECT_EQ(Run(DataSet), (std::vector<std::string>{"x|y"}));

  DataSet.GetTextFile().SetTableName(Temp.Path("none*.csv"));
  DataSet.BeforeImport();
  try {
    DataSet.GoFirst();
    ADD_FAILURE() << "opened a file that does not exist";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "File does not exist");
  }
  DataSet.AfterImport();
  EXPECT_EQ(DataSet.GetTextFile().GetTableName(), Temp.Path("none*.csv"));
}

}  // namespace
