// Limits of the spreadsheet formats and the file handling they share with the text writers:
// a workbook longer than a sheet, a string table and an allocation table beyond one sector
// or record, Lotus files split at their row limit, and stopped exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/exports/export_targets.h"
#include "tests/engine/exports/export_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// xlrd's view of an XLS file: "<sheet name> <rows>x<columns>" per sheet, then the cells of
// the rows asked for ("sheet,row" pairs) as xlrd shows them.
std::string XlrdSummary(const std::string& File, const std::string& Cells) {
  const std::string Out = File + ".xlrd";
  const std::string Script =
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "for s in b.sheets(): print(s.name, '%dx%d' % (s.nrows, s.ncols))\n"
      "for p in sys.argv[2].split(';'):\n"
      "    if p:\n"
      "        s, r = map(int, p.split(','))\n"
      "        print('|'.join(str(c.value) for c in b.sheet_by_index(s).row(r)))\n";
  WriteFileBytes(File + ".py", Script);
  const int Status = RunCommand("/usr/bin/python3 '" + File + ".py' '" + File + "' '" + Cells +
                                "' > '" + Out + "' 2>&1");
  return (Status == 0 ? "" : "status " + std::to_string(Status) + ": ") + ReadFileBytes(Out);
}

bool HaveXlrd() {
  return RunCommand("/usr/bin/python3 -c 'import xlrd' > /dev/null 2>&1") == 0;
}

TEST(XlsLimits, LongExportsGoOnInNewSheetsWithTheirCaptions) {
  if (!HaveXlrd()) GTEST_SKIP() << "python3-xlrd is not installed";
  TTempDir Dir;
  TSMExportToXLS Target;
  Target.SetFileName(Dir.Path("long.xls"));
  Target.SetTableName("Data:2024");
  SetColumns(Target, {{"A", 10}, {"B", 10}, {"C", 30}});
  Target.SetAddTitle(true);
  // 140,000 rows: three sheets, and a workbook whose allocation table needs more sectors
  // than the header lists; texts long and wide enough to need continuation records in the
  // string table, cut inside their characters.
  TExportRows Rows;
  const int Count = 140000;
  for (int I = 0; I < Count; ++I) {
    std::string Wide = I % 1000 == 0 ? std::string(3000, 'x') + "中文" + std::to_string(I) : "";
    Rows.push_back({Int(I), TFieldValue::FromReal(I + 0.5),
                    Wide.empty() ? Text(("t" + std::to_string(I % 5000)).c_str())
                                 : TFieldValue::FromText(Wide)});
  }
  RunExport(Target, Rows);
  EXPECT_EQ(Target.GetSheetCount(), 3);
  EXPECT_GT(std::filesystem::file_size(Dir.Path("long.xls")), 109u * 128 * 512);
  // Sheet 1: the caption and 65,535 rows; sheets 2 and 3 start with the caption again.
  EXPECT_EQ(XlrdSummary(Dir.Path("long.xls"), "0,0;0,1;1,0;1,1;0,65535;2,8930;0,1001"),
            "Data_2024 65536x3\n"
            "Data_2024 (2) 65536x3\n"
            "Data_2024 (3) 8931x3\n"
            "A|B|C\n"
            "0.0|0.5|" +
                std::string(3000, 'x') +
                "中文0\n"
                "A|B|C\n"
                "65535.0|65535.5|t535\n"
                "65534.0|65534.5|t534\n"
                "139999.0|139999.5|t4999\n"
                "1000.0|1000.5|" +
                std::string(3000, 'x') + "中文1000\n");
}

TEST(XlsLimits, ATextLongerThanACellFailsItsRowAlone) {
  if (!HaveXlrd()) GTEST_SKIP() << "python3-xlrd is not installed";
  TTempDir Dir;
  TSMExportToXLS Target;
  Target.SetFileName(Dir.Path("t.xls"));
  SetColumns(Target, {{"A", 10}});
  Target.BeginExport({});
  const TFieldValue Long = TFieldValue::FromText(std::string(32768, 'a'));
  const TFieldValue Fits = TFieldValue::FromText(std::string(32767, 'b'));
  EXPECT_THROW(Target.WriteExportRow({&Long}), EConvertError);
  Target.WriteExportRow({&Fits});
  Target.EndExport();
  EXPECT_EQ(XlrdSummary(Dir.Path("t.xls"), ""), "Sheet 1x1\n");
}

TEST(LotusLimits, RowsBeyondASheetGoOnInTheNextFile) {
  for (const bool Quattro : {false, true}) {
    TTempDir Dir;
    std::unique_ptr<TSMExportToWKS> Target;
    if (Quattro)
      Target = std::make_unique<TSMExportToQuattro>();
    else
      Target = std::make_unique<TSMExportToWKS>();
    const std::string Ext = Quattro ? ".wq1" : ".wk1";
    Target->SetFileName(Dir.Path("s" + Ext));
    SetColumns(*Target, {{"A", 10}});
    Target->SetAddTitle(true);
    Target->GetFooter().Add("end");
    TExportRows Rows;
    for (int I = 0; I < 9000; ++I) Rows.push_back({Int(I)});
    RunExport(*Target, Rows);
    // Caption, 8,190 rows and the footer fill the first sheet; the rest go to the second.
    const std::string First = ReadFileBytes(Dir.Path("s" + Ext));
    const std::string Second = ReadFileBytes(Dir.Path("s_2" + Ext));
    auto CountNumbers = [](const std::string& Bytes) {
      int N = 0;
      for (std::size_t At = 0; At + 4 <= Bytes.size();) {
        const int Kind = static_cast<unsigned char>(Bytes[At]) |
                         (static_cast<unsigned char>(Bytes[At + 1]) << 8);
        const int Size = static_cast<unsigned char>(Bytes[At + 2]) |
                         (static_cast<unsigned char>(Bytes[At + 3]) << 8);
        if (Kind == 0x0E) ++N;
        At += 4 + Size;
      }
      return N;
    };
    EXPECT_EQ(CountNumbers(First), 8190) << Ext;
    EXPECT_EQ(CountNumbers(Second), 810) << Ext;
    EXPECT_FALSE(std::filesystem::exists(Dir.Path("s_3" + Ext))) << Ext;
  }
}

TEST(SheetLimits, TooManyColumnsEndTheExportBeforeAnyFile) {
  for (TTableTypeExport Type : {teXLS, teWKS, teQuattro}) {
    TTempDir Dir;
    std::unique_ptr<TSMExportToCellFile> Target;
    if (Type == teXLS)
      Target = std::make_unique<TSMExportToXLS>();
    else if (Type == teWKS)
      Target = std::make_unique<TSMExportToWKS>();
    else
      Target = std::make_unique<TSMExportToQuattro>();
    Target->SetFileName(Dir.Path("c"));
    std::vector<std::pair<std::string, int>> Columns;
    for (int I = 0; I < 257; ++I) Columns.push_back({"C" + std::to_string(I), 5});
    SetColumns(*Target, Columns);
    EXPECT_THROW(Target->BeginExport({}), EWriteError) << Type;
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Root())) << Type;
  }
}

// A stopped export (the DBLink aborts it) and a killed process leave the previous file as it
// was and no file of their own under the target's name.
TEST(SheetLimits, AnAbortedExportKeepsThePreviousFile) {
  const TTableTypeExport Types[] = {teXLS, teSYLK, teDIF, teWKS, teQuattro, teRTF, teLDIF};
  for (const TTableTypeExport Type : Types) {
    TTempDir Dir;
    const std::string Name = Dir.Path("out");
    WriteFileBytes(Name, "previous");
    std::unique_ptr<TSMExportToCellFile> Target;
    switch (Type) {
      case teXLS:
        Target = std::make_unique<TSMExportToXLS>();
        break;
      case teSYLK:
        Target = std::make_unique<TSMExportToSYLK>();
        break;
      case teDIF:
        Target = std::make_unique<TSMExportToDIF>();
        break;
      case teWKS:
        Target = std::make_unique<TSMExportToWKS>();
        break;
      case teQuattro:
        Target = std::make_unique<TSMExportToQuattro>();
        break;
      case teRTF:
        Target = std::make_unique<TSMExportToRTF>();
        break;
      default:
        Target = std::make_unique<TSMExportToLDIF>();
        break;
    }
    Target->SetFileName(Name);
    SetColumns(*Target, {{"A", 10}});
    Target->BeginExport({});
    const TFieldValue Value = Text("v");
    for (int I = 0; I < 1000; ++I) Target->WriteExportRow({&Value});
    Target->AbortExport();
    EXPECT_EQ(ReadFileBytes(Name), "previous") << Type;
    int Files = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Dir.Root()))
      ++Files;
    EXPECT_EQ(Files, 1) << Type;
  }
}

}  // namespace
