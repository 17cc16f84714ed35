// The spreadsheet, document and directory writers (XLS, SYLK, DIF, WK1, WQ1, RTF, LDIF),
// fed by a DBLink and read back by independent readers: LibreOffice converting to CSV or
// text, xlrd for XLS, python-ldap's parser for LDIF. The readers are slow to start, so the
// files of the table of cases are written and converted once for the whole suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/environment/environment.h"
#include "engine/exports/export_targets.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/dblink_run.h"
#include "libutil/date_time.h"
#include "platform/string_list.h"
#include "tests/engine/exports/export_test_util.h"
#include "tests/engine/jobs/transfer_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

TFieldValue Dec(const char* Text) {
  return TFieldValue::FromDecimal(TDecimal::Parse(Text));
}
TFieldValue Day(int Y, int M, int D) {
  return TFieldValue::FromDateTime(EncodeDate(Y, M, D));
}

constexpr int64_t kTwo53 = int64_t{1} << 53;

// The table of cases: quotes, separators, a line break and Chinese in texts; integers at
// +-2^53 and beyond; decimals; dates before 1900, in the 1900 gap and after 2038; nulls and
// an empty text; a text that looks like a number.
TExportRows CaseRows() {
  const TFieldValue Null;
  return {
      {Text("say \"hi\""), Int(kTwo53), Dec("1.25"), Day(1899, 12, 1)},
      {Text("a;b,c\td"), Int(-kTwo53), Dec("0.1"), Day(2040, 6, 15)},
      {Text("two\nlines"), Int(12345678901234567), Dec("1234567.875"),
       TFieldValue::FromDateTime(EncodeDate(2040, 6, 15) + (13 * 3600 + 45 * 60 + 30) / 86400.0)},
      {Text("中文字符"), Int(0), Dec("-3.5"), Day(1900, 1, 15)},
      {Null, Null, Null, Null},
      {Text(""), Int(42), Dec("100"), Day(2000, 1, 1)},
      {Text("00123"), Int(-7), Dec("2.5"), Day(1900, 3, 1)},
  };
}

// Keeps the messages of the rows that failed.
class TErrorRecorder : public TDBLinkErrorKeeper {
 public:
  void OnError(TDBLink& Link, const std::string& Message, TAbortMode& Mode,
               TRecordSet* Source) override {
    Errors.push_back(Message);
    TDBLinkErrorKeeper::OnError(Link, Message, Mode, Source);
  }
  std::vector<std::string> Errors;
};

// Runs a DBLink from Rows into Target; returns the messages of the rows that failed.
std::vector<std::string> RunLink(const std::shared_ptr<TSMECustomBaseComponent>& Target,
                                 const TExportRows& Rows) {
  RegisterTransferTestClasses();
  TestTables()["src"] =
      MakeTable({{"TXT", ftString}, {"NUM", ftLargeint}, {"DEC", ftBCD}, {"DT", ftDateTime}}, Rows);
  auto Link = NewLinkFromSrc("L1");
  Target->SetName("Out");
  Link->SetDestDataSet(Target);
  Link->SetImportMode(imAppend);
  for (const char* Name : {"TXT", "NUM", "DEC", "DT"})
    Link->GetMappings().Add(std::string(Name) + "=Src." + Name);
  TErrorRecorder Recorder;
  Link->SetNotify(&Recorder);
  // The error data of failed rows (L1.err) goes into a folder of the test's own.
  TTempDir ErrorFolder;
  GlobalEnv().SetDefaultFolder(ErrorFolder.Root() + "/");
  TDBLinkRun Run(*Link);
  Run.Execute();
  GlobalEnv().SetDefaultFolder("");
  return Recorder.Errors;
}

void Configure(TSMECustomBaseComponent& Target, const std::string& FileName) {
  Target.SetFileName(FileName);
  SetColumns(Target, {{"TXT", 20}, {"NUM", 20}, {"DEC", 24}, {"DT", 20}});
  Target.SetAddTitle(true);
  Target.GetHeader().Add("Report head");
  Target.GetFooter().Add("Report foot");
  TSMEDataFormats& F = Target.GetSMEDataFormats();
  F.SetDateOrder(doYMD);
  F.SetDateSeparator('-');
  F.SetTimeSeparator(':');
  F.SetFourDigitYear(true);
  F.SetLeadingZerosInDate(true);
  F.SetDecimalSeparator('.');
  F.SetThousandSeparator(',');
}

std::shared_ptr<TSMECustomBaseComponent> NewTarget(TTableTypeExport Type) {
  switch (Type) {
    case teXLS:
      return std::make_shared<TSMExportToXLS>();
    case teSYLK:
      return std::make_shared<TSMExportToSYLK>();
    case teDIF:
      return std::make_shared<TSMExportToDIF>();
    case teWKS:
      return std::make_shared<TSMExportToWKS>();
    case teQuattro:
      return std::make_shared<TSMExportToQuattro>();
    case teRTF:
      return std::make_shared<TSMExportToRTF>();
    default:
      return std::make_shared<TSMExportToLDIF>();
  }
}

bool HaveProgram(const std::string& Path) {
  return std::filesystem::exists(Path);
}

// Converts Files with LibreOffice headless (a private profile) into Dir; Filter is the
// --convert-to argument.
bool SofficeConvert(const std::vector<std::string>& Files, const std::string& Filter,
                    const std::string& Dir, const std::string& Profile,
                    const std::string& InFilter = {}) {
  // The reader's own locale stays out of the values it gives back (the tests also run under
  // a German locale).
  std::string Command = "LC_ALL=C.UTF-8 LANG=C.UTF-8 soffice -env:UserInstallation=file://" +
                        Profile + " --headless" +
                        (InFilter.empty() ? "" : " --infilter='" + InFilter + "'") +
                        " --convert-to '" + Filter + "' --outdir '" + Dir + "'";
  for (const std::string& File : Files) Command += " '" + File + "'";
  return RunCommand(Command + " > '" + Dir + "/soffice.log' 2>&1") == 0;
}

std::string PythonRead(const std::string& Mode, const std::string& File) {
  const std::string Out = File + "." + Mode + ".out";
  const int Status =
      RunCommand("/usr/bin/python3 '" + std::string(PELMORA_TEST_DATA) +
                 "/exports/sheet_read.py' " + Mode + " '" + File + "' > '" + Out + "' 2>&1");
  std::string Said = ReadFileBytes(Out);
  return Status == 0 ? Said : "status " + std::to_string(Status) + ": " + Said;
}

struct TFormatRun {
  std::string File;
  std::vector<std::string> Errors;
};

class SheetExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = std::make_unique<TTempDir>();
    const std::pair<TTableTypeExport, const char*> Formats[] = {
        {teXLS, "xls.xls"},     {teSYLK, "slk.slk"}, {teDIF, "dif.dif"},   {teWKS, "wk1.wk1"},
        {teQuattro, "wq1.wq1"}, {teRTF, "rtf.rtf"},  {teLDIF, "ldif.ldif"}};
    for (const auto& [Type, Name] : Formats) {
      auto Target = NewTarget(Type);
      Configure(*Target, Dir->Path(Name));
      if (Type == teLDIF) Target->SetTableName("ou=people,dc=example,dc=org");
      Runs()[Type] = {Dir->Path(Name), RunLink(Target, CaseRows())};
    }
    HaveSoffice = HaveProgram("/usr/bin/soffice");
    if (!HaveSoffice) return;
    const std::string Profile = Dir->Path("profile");
    std::filesystem::create_directories(Dir->Path("csv"));
    std::filesystem::create_directories(Dir->Path("txt"));
    // UTF-8 CSV, cells as the files show them.
    // UTF-8 CSV, cells as the files show them. DIF names no code page: its reader is told.
    const std::string Csv = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true";
    SofficeConvert({Runs()[teXLS].File, Runs()[teSYLK].File, Runs()[teWKS].File}, Csv,
                   Dir->Path("csv"), Profile);
    SofficeConvert({Runs()[teDIF].File}, Csv, Dir->Path("csv"), Profile, "DIF:76");
    SofficeConvert({Runs()[teRTF].File}, "txt:Text (encoded):UTF8", Dir->Path("txt"), Profile);
  }
  static void TearDownTestSuite() { Dir.reset(); }

  static std::map<TTableTypeExport, TFormatRun>& Runs() {
    static std::map<TTableTypeExport, TFormatRun> Value;
    return Value;
  }
  static std::string Converted(const std::string& Folder, const std::string& Name) {
    return ReadFileBytes(Dir->Path(Folder + "/" + Name));
  }

  static inline std::unique_ptr<TTempDir> Dir;
  static inline bool HaveSoffice = false;
};

// Lines of a text, without the line ends.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Out.push_back(Line);
  }
  return Out;
}

// The messages name what failed; one per refused row.
void ExpectErrors(const std::vector<std::string>& Errors, std::size_t Count, const char* Part) {
  EXPECT_EQ(Errors.size(), Count);
  for (const std::string& Error : Errors) EXPECT_NE(Error.find(Part), std::string::npos) << Error;
}

// The CSV LibreOffice makes of the spreadsheet files. Cells show as their formats show them:
// LibreOffice shows 15 significant digits, so 2^53 appears as ...990 (the readers below see
// the exact value). The integer beyond 2^53 is a text and keeps all its digits.
const std::vector<std::string> kSheetCsv = {
    "Report head,,,",
    "TXT,NUM,DEC,DT",
    "\"say \"\"hi\"\"\",9007199254740990,1.25,1899-12-01",
    "\"a;b,c\td\",-9007199254740990,0.1,2040-06-15",
    "\"two",
    "lines\",12345678901234567,1234567.875,2040-06-15 13:45:30",
    "中文字符,0,-3.5,1900-01-15",
    ",,,",
    ",42,100,2000-01-01",
    "00123,-7,2.5,1900-03-01",
    "Report foot,,,",
};

// What xlrd and the record reader see: types and exact values. Dates before 1900-03-01 are
// texts, later ones dates; the integer beyond 2^53 is a text.
const std::vector<std::string> kTypedCells = {
    "s:Report head|e:|e:|e:",
    "s:TXT|s:NUM|s:DEC|s:DT",
    "s:say \"hi\"|n:9007199254740992|n:1.25|s:1899-12-01",
    "s:a;b,c\td|n:-9007199254740992|n:0.1|d:2040-06-15 00:00:00",
    "s:two\\nlines|s:12345678901234567|n:1234567.875|d:2040-06-15 13:45:30",
    "s:中文字符|n:0|n:-3.5|s:1900-01-15",
    "e:|e:|e:|e:",
    "e:|n:42|n:100|d:2000-01-01 00:00:00",
    "s:00123|n:-7|n:2.5|d:1900-03-01 00:00:00",
    "s:Report foot|e:|e:|e:",
};

TEST_F(SheetExports, XlsReadByXlrdAndLibreOffice) {
  const TFormatRun& Run = Runs()[teXLS];
  EXPECT_TRUE(Run.Errors.empty());
  std::vector<std::string> Expected = {"sheet Sheet"};
  Expected.insert(Expected.end(), kTypedCells.begin(), kTypedCells.end());
  EXPECT_EQ(Lines(PythonRead("xls", Run.File)), Expected);
  if (!HaveSoffice) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  EXPECT_EQ(Lines(Converted("csv", "xls.csv")), kSheetCsv);
}

TEST_F(SheetExports, SylkReadByLibreOffice) {
  const TFormatRun& Run = Runs()[teSYLK];
  EXPECT_TRUE(Run.Errors.empty());
  // The exact number is in the file.
  EXPECT_NE(ReadFileBytes(Run.File).find(";K9007199254740992\r\n"), std::string::npos);
  if (!HaveSoffice) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  EXPECT_EQ(Lines(Converted("csv", "slk.csv")), kSheetCsv);
}

TEST_F(SheetExports, DifReadByLibreOffice) {
  const TFormatRun& Run = Runs()[teDIF];
  // The line break has no place in DIF: that row fails, the others are written.
  ExpectErrors(Run.Errors, 1, "A DIF value cannot hold a line break (column 1)");
  EXPECT_NE(ReadFileBytes(Run.File).find("\r\n0,9007199254740992\r\nV\r\n"), std::string::npos);
  if (!HaveSoffice) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // Without formats LibreOffice shows large numbers in scientific notation.
  EXPECT_EQ(Lines(Converted("csv", "dif.csv")),
            (std::vector<std::string>{"Report head,,,", "TXT,NUM,DEC,DT",
                                      "\"say \"\"hi\"\"\",9.00719925474099E+015,1.25,1899-12-01",
                                      "\"a;b,c\td\",-9.00719925474099E+015,0.1,2040-06-15",
                                      "中文字符,0,-3.5,1900-01-15", ",,,", ",42,100,2000-01-01",
                                      "00123,-7,2.5,1900-03-01", "Report foot,,,"}));
}

// Lotus labels hold no tab or line break and code page 437 has no Chinese: those three rows
// fail; the record reader sees the others with their exact values.
const std::vector<std::string> kLotusCells = {
    "s:Report head|e:|e:|e:",
    "s:TXT|s:NUM|s:DEC|s:DT",
    "s:say \"hi\"|n:9007199254740992|n:1.25|s:1899-12-01",
    "e:|e:|e:|e:",
    "e:|n:42|n:100|d:2000-01-01 00:00:00",
    "s:00123|n:-7|n:2.5|d:1900-03-01 00:00:00",
    "s:Report foot|e:|e:|e:",
};

TEST_F(SheetExports, Wk1ReadByLibreOfficeAndTheRecordReader) {
  const TFormatRun& Run = Runs()[teWKS];
  ASSERT_EQ(Run.Errors.size(), 3u);
  EXPECT_NE(Run.Errors[0].find("cannot hold a line break, a tab"), std::string::npos);
  EXPECT_NE(Run.Errors[1].find("cannot hold a line break, a tab"), std::string::npos);
  std::vector<std::string> Expected = {"version 0406"};
  Expected.insert(Expected.end(), kLotusCells.begin(), kLotusCells.end());
  EXPECT_EQ(Lines(PythonRead("lotus", Run.File)), Expected);
  if (!HaveSoffice) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // The date format of these files has two-digit years.
  EXPECT_EQ(
      Lines(Converted("csv", "wk1.csv")),
      (std::vector<std::string>{
          "Report head,,,", "TXT,NUM,DEC,DT", "\"say \"\"hi\"\"\",9.0071993E+015,1.25,1899-12-01",
          ",,,", ",42,100,1 January 00", "00123,-7,2.5,1 March 00", "Report foot,,,"}));
}

TEST_F(SheetExports, Wq1ReadByTheRecordReader) {
  // LibreOffice reads no Quattro Pro file of this age correctly; the record reader checks it.
  const TFormatRun& Run = Runs()[teQuattro];
  EXPECT_EQ(Run.Errors.size(), 3u);
  std::vector<std::string> Expected = {"version 5120"};
  Expected.insert(Expected.end(), kLotusCells.begin(), kLotusCells.end());
  EXPECT_EQ(Lines(PythonRead("lotus", Run.File)), Expected);
}

TEST_F(SheetExports, RtfReadByLibreOffice) {
  const TFormatRun& Run = Runs()[teRTF];
  EXPECT_TRUE(Run.Errors.empty());
  if (!HaveSoffice) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // The text export lists a table's cells one a line.
  std::vector<std::string> Got = Lines(Converted("txt", "rtf.txt"));
  ASSERT_FALSE(Got.empty());
  if (Got[0].rfind("\xEF\xBB\xBF", 0) == 0) Got[0].erase(0, 3);
  EXPECT_EQ(Got, (std::vector<std::string>{"Report head",
                                           "TXT",
                                           "NUM",
                                           "DEC",
                                           "DT",
                                           "say \"hi\"",
                                           "9007199254740992",
                                           "1.25",
                                           "1899-12-01",
                                           "a;b,c\td",
                                           "-9007199254740992",
                                           "0.1",
                                           "2040-06-15",
                                           "two",
                                           "lines",
                                           "12345678901234567",
                                           "1234567.875",
                                           "2040-06-15 13:45:30",
                                           "中文字符",
                                           "0",
                                           "-3.5",
                                           "1900-01-15",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "42",
                                           "100",
                                           "2000-01-01",
                                           "00123",
                                           "-7",
                                           "2.5",
                                           "1900-03-01",
                                           "Report foot"}));
}

TEST_F(SheetExports, LdifReadByPythonLdap) {
  const TFormatRun& Run = Runs()[teLDIF];
  // The null row and the empty text have no name.
  ExpectErrors(Run.Errors, 2, "The entry has no name: its first column TXT is empty");
  EXPECT_EQ(
      Lines(PythonRead("ldif", Run.File)),
      (std::vector<std::string>{
          "TXT=say \\\\\"hi\\\\\",ou=people,dc=example,dc=org|DEC=1.25|DT=1899-12-01|"
          "NUM=9007199254740992|TXT=say \"hi\"",
          "TXT=a\\\\;b\\\\,c\td,ou=people,dc=example,dc=org|DEC=0.1|DT=2040-06-15|"
          "NUM=-9007199254740992|TXT=a;b,c\td",
          "TXT=two\\nlines,ou=people,dc=example,dc=org|DEC=1234567.875|"
          "DT=2040-06-15 13:45:30|NUM=12345678901234567|TXT=two\\nlines",
          "TXT=中文字符,ou=people,dc=example,dc=org|DEC=-3.5|DT=1900-01-15|NUM=0|TXT=中文字符",
          "TXT=00123,ou=people,dc=example,dc=org|DEC=2.5|DT=1900-03-01|NUM=-7|TXT=00123"}));
  const std::string Bytes = ReadFileBytes(Run.File);
  EXPECT_EQ(Bytes.rfind("version: 1\n\n# Report head\n", 0), 0u) << Bytes;
  EXPECT_NE(Bytes.find("\n\n# Report foot\n"), std::string::npos) << Bytes;
  // Values that are not safe strings are base64.
  EXPECT_NE(Bytes.find("TXT:: dHdvCmxpbmVz\n"), std::string::npos) << Bytes;
}

}  // namespace

namespace {

TEST(SheetExportParts, RowsPerFileGivesWholeWorkbooks) {
  if (RunCommand("/usr/bin/python3 -c 'import xlrd' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-xlrd is not installed";
  TTempDir Dir;
  auto Target = std::make_shared<TSMExportToXLS>();
  Configure(*Target, Dir.Path("part.xls"));
  Target->SetRowsPerFile(100);
  TExportRows Rows;
  for (int I = 0; I < 250; ++I) Rows.push_back({Int(I), Int(I), Dec("1.5"), Day(2001, 2, 3)});
  EXPECT_TRUE(RunLink(Target, Rows).empty());
  // Each part: header, captions, its rows, footer.
  for (const auto& [Name, Count] : std::vector<std::pair<std::string, int>>{
           {"part.xls", 100}, {"part_2.xls", 100}, {"part_3.xls", 50}}) {
    const std::vector<std::string> Got = Lines(PythonRead("xls", Dir.Path(Name)));
    ASSERT_EQ(Got.size(), static_cast<std::size_t>(Count + 4)) << Name;
    EXPECT_EQ(Got[1], "s:Report head|e:|e:|e:") << Name;
    EXPECT_EQ(Got.back(), "s:Report foot|e:|e:|e:") << Name;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path("part_4.xls")));
}

}  // namespace
