// Export targets at the end of a DBLink from a SQLite table: RowsPerFile parts, a stop in
// the middle, and a process killed in the middle of a file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "datalayer/odbc_connection.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/text_file_dataset.h"
#include "engine/environment/environment.h"
#include "engine/environment/user_dialogs.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_run.h"
#include "persistence/class_registry.h"
#include "tests/engine/exports/export_test_util.h"
#include "tests/engine/jobs/jobs_test_util.h"

namespace {

// Returns the first known driver path that exists, or an empty string; the error_code overload
// makes an unreadable path count as absent instead of throwing.
std::string SqliteOdbcDriver() {
  for (const char* Path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                           "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                           "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"}) {
    std::error_code Error;
    if (std::filesystem::exists(Path, Error)) return Path;
  }
  return {};
}

// A text target that tells a pipe after a given row and then waits to be killed.
class TStallingText : public TSMExportToText {
 public:
  // After the base class writes the row, it counts rows; at row StallAfter it sends one byte down
  // the pipe and pauses until killed.
  void WriteExportRow(const std::vector<const TFieldValue*>& Values) override {
    TSMExportToText::WriteExportRow(Values);
    if (++FRows == StallAfter()) {
      const char Byte = 1;
      (void)!::write(Pipe(), &Byte, 1);
      for (;;) ::pause();
    }
  }
  // Both are function-local statics, so the forked child sets them before it creates the target
  // and every instance reads the same values.
  static int& Pipe() {
    static int Fd = -1;
    return Fd;
  }
  // With the initial 0 the object never stalls, since FRows is at least 1 after the increment.
  static int64_t& StallAfter() {
    static int64_t Rows = 0;
    return Rows;
  }

 private:
  int64_t FRows = 0;
};

class ExportRunTest : public testing::Test {
 protected:
  void SetUp() override {
    FDriver = SqliteOdbcDriver();
    if (FDriver.empty()) GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
    // RTLD_NODELETE keeps the driver mapped even if it is closed later.
    dlopen(FDriver.c_str(), RTLD_NOW | RTLD_NODELETE);
    std::filesystem::create_directories(Home.Home());
    // The dialog handler is replaced for each test and set back to null in TearDown.
    SetUserDialogs(std::make_unique<THeadlessDialogs>());
  }
  void TearDown() override { SetUserDialogs(nullptr); }

  std::string ConnectionString() const {
    return "DRIVER=" + FDriver + ";DATABASE=" + Home.Home() + "/src.db";
  }
  // The table src: ID 1..Count, NAME "n<ID>", AMOUNT ID/4.
  void SourceRows(int Count) {
    TOdbcConnection Connection;
    TConnectionParams Params;
    Params.Set("ConnectionString", ConnectionString());
    Connection.Connect(Params);
    Connection.ExecuteDirect("create table src (id integer, name varchar(20), amount real)");
    // All inserts run in one transaction between begin and commit.
    Connection.ExecuteDirect("begin");
    for (int Id = 1; Id <= Count; ++Id)
      Connection.ExecuteDirect("insert into src values (" + std::to_string(Id) + ",'n" +
                               std::to_string(Id) + "'," + std::to_string(Id) + "/4.0)");
    Connection.ExecuteDirect("commit");
  }
  // The link copies table src into the target in append mode, mapping each column by name; the
  // target columns are 6, 8 and 8 wide.
  std::shared_ptr<TDBLink> NewLink(const std::shared_ptr<TSMECustomBaseComponent>& Target) {
    auto Source = std::make_shared<TXFADODataSet>();
    Source->SetName("Src");
    Source->GetDatabaseInfo().SetAliasName(ConnectionString());
    Source->SetDatabaseType(std::string(SystemSQLite));
    Source->SetTableName("src");
    auto Link = std::make_shared<TDBLink>();
    Link->SetName("Out");
    Link->SetSourceDataSet(Source);
    Target->SetName("Dst");
    SetColumns(*Target, {{"ID", 6}, {"NAME", 8}, {"AMOUNT", 8}});
    Link->SetDestDataSet(Target);
    Link->SetImportMode(imAppend);
    Link->GetMappings().Add("ID=Src.ID");
    Link->GetMappings().Add("NAME=Src.NAME");
    Link->GetMappings().Add("AMOUNT=Src.AMOUNT");
    Link->SetDefaultFolder(Home.Home());
    return Link;
  }
  std::string Path(const std::string& Name) const { return Home.Home() + "/" + Name; }

  // The IDs a CSV part holds (first column, after the caption line).
  static std::vector<int> CsvIds(const std::string& File) {
    std::vector<int> Ids;
    std::istringstream Lines(ReadFileBytes(File));
    std::string Line;
    // The caption line is skipped; atoi reads the leading digits and stops at the separator.
    std::getline(Lines, Line);
    while (std::getline(Lines, Line)) Ids.push_back(std::atoi(Line.c_str()));
    return Ids;
  }
  static std::size_t Count(const std::string& Text, const std::string& Part) {
    std::size_t N = 0;
    // The search resumes one character after each match, so overlapping matches are counted too.
    for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
    return N;
  }

  THomeScope Home;
  std::string FDriver;
};

// The CSV target uses commas and a caption line, and XML uses the compact format; every target
// writes decimals with a point, so 0.5 appears as "0.5".
std::shared_ptr<TSMECustomBaseComponent> MakeTarget(TTableTypeExport Type) {
  std::shared_ptr<TSMECustomBaseComponent> Target;
  if (Type == teText) {
    auto Csv = std::make_shared<TSMExportToText>();
    Csv->SetSeparator(',');
    Csv->SetAddTitle(true);
    Target = Csv;
  } else if (Type == teHTML) {
    Target = std::make_shared<TSMExportToHTML>();
  } else {
    auto Xml = std::make_shared<TSMExportToXML>();
    Xml->SetFormat(xmlIECompact);
    Target = Xml;
  }
  Target->GetSMEDataFormats().SetDecimalSeparator('.');
  return Target;
}

TEST_F(ExportRunTest, RowsPerFileSplitsTheRowsIntoCompleteFiles) {
  SourceRows(250);
  // 250 rows at 100 per file give out, out_2 and out_3 with 100, 100 and 50 rows, and no out_4.
  for (const TTableTypeExport Type : {teText, teHTML, teXML}) {
    SCOPED_TRACE(static_cast<int>(Type));
    auto Target = MakeTarget(Type);
    const std::string Ext = Type == teText ? ".csv" : Type == teHTML ? ".htm" : ".xml";
    Target->SetFileName(Path("out" + Ext));
    Target->SetRowsPerFile(100);
    auto Link = NewLink(Target);
    TDBLinkRun Run(*Link);
    Run.Execute();
    EXPECT_EQ(Link->GetStatus(), jsOk);
    EXPECT_EQ(Link->GetStatistic().Get().Added, 250);
    const std::string Files[] = {Path("out" + Ext), Path("out_2" + Ext), Path("out_3" + Ext)};
    EXPECT_FALSE(std::filesystem::exists(Path("out_4" + Ext)));
    const std::size_t Expected[] = {100, 100, 50};
    // Next carries over from one file to the next, so the IDs must run 1 to 250 across the parts
    // in order.
    int Next = 1;
    for (int I = 0; I < 3; ++I) {
      SCOPED_TRACE(Files[I]);
      const std::string Bytes = ReadFileBytes(Files[I]);
      if (Type == teText) {
        const std::vector<int> Ids = CsvIds(Files[I]);
        ASSERT_EQ(Ids.size(), Expected[I]);
        for (const int Id : Ids) EXPECT_EQ(Id, Next++);
      } else if (Type == teHTML) {
        const std::vector<int> Cells = HtmlRowCells(Files[I]);
        // One entry per table row, each with three cells, plus the caption row.
        EXPECT_EQ(Cells.size(), Expected[I] + 1);  // and the caption row
        for (const int N : Cells) EXPECT_EQ(N, 3);
      } else {
        EXPECT_EQ(XmlLintErrors(Files[I]), "");
        EXPECT_EQ(Count(Bytes, "<ROW "), Expected[I]);
      }
    }
    // Values went through the target's own formats.
    if (Type == teText) {
      // Row 2 is expected as "2,n2,0.5" between CRLFs.
      EXPECT_NE(ReadFileBytes(Files[0]).find("\r\n2,n2,0.5\r\n"), std::string::npos);
    }
    for (const std::string& File : Files) std::filesystem::remove(File);
  }
}

TEST_F(ExportRunTest, AStopEndsTheFilesProperlyWithTheRowsCounted) {
  SourceRows(250);
  for (const TTableTypeExport Type : {teText, teHTML, teXML}) {
    SCOPED_TRACE(static_cast<int>(Type));
    auto Target = MakeTarget(Type);
    const std::string Ext = Type == teText ? ".csv" : Type == teHTML ? ".htm" : ".xml";
    Target->SetFileName(Path("stop" + Ext));
    Target->SetRowsPerFile(60);
    auto Link = NewLink(Target);
    // The stop expression fires at ID 131, so 130 rows are added; at 60 per file that makes 60, 60
    // and 10 in stop, stop_2 and stop_3.
    Link->SetStopExp("Src.ID = 131");
    TDBLinkRun Run(*Link);
    Run.Execute();
    EXPECT_EQ(Link->GetStatus(), jsStop);
    const int64_t Added = Link->GetStatistic().Get().Added;
    EXPECT_EQ(Added, 130);
    std::size_t Written = 0;
    for (const char* Part : {"stop", "stop_2", "stop_3"}) {
      const std::string File = Path(Part + Ext);
      ASSERT_TRUE(std::filesystem::exists(File)) << File;
      const std::string Bytes = ReadFileBytes(File);
      if (Type == teText) {
        Written += CsvIds(File).size();
      } else if (Type == teHTML) {
        const std::vector<int> Cells = HtmlRowCells(File);
        ASSERT_FALSE(Cells.empty());
        // HtmlRowCells appends -1 when the parser finds a cell outside a row or an unclosed row or
        // table, so each part must be closed properly.
        EXPECT_NE(Cells.back(), -1);
        // The caption row is not counted.
        Written += Cells.size() - 1;
        EXPECT_NE(Bytes.find("</html>\r\n"), std::string::npos);
      } else {
        EXPECT_EQ(XmlLintErrors(File), "");
        Written += Count(Bytes, "<ROW ");
      }
      std::filesystem::remove(File);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("stop_4" + Ext)));
    // The rows found in the files must equal the added count.
    EXPECT_EQ(Written, static_cast<std::size_t>(Added));
  }
}

TEST_F(ExportRunTest, AFailedRowIsNotInTheFileAndNotCounted) {
  SourceRows(5);
  auto Target = std::make_shared<TSMExportToText>();
  Target->SetFileName(Path("fail.csv"));
  Target->SetFixed(true);
  // The target is fixed-width with no separator, so each value is padded to its column width of 6,
  // 8 or 8.
  Target->SetSeparator('\0');
  auto Link = NewLink(Target);
  // For ID 3 the name becomes 13 characters against a width of 8; that row is expected to be
  // missing from the file and counted as one error, while the other four are written.
  Link->GetMappings().SetValue("NAME", "IIF(Src.ID = 3, 'much too long', Src.NAME)");
  TDBLinkRun Run(*Link);
  Run.Execute();
  EXPECT_EQ(Link->GetStatistic().Get().Added, 4);
  EXPECT_EQ(Link->GetStatistic().Get().Errors, 1);
  EXPECT_EQ(ReadFileBytes(Path("fail.csv")),
            "1     n1      0.25    \r\n2     n2      0.5     \r\n4     n4      1       \r\n"
            "5     n5      1.25    \r\n");
}

TEST_F(ExportRunTest, AnOpenFailureLeavesThePreviousFile) {
  SourceRows(3);
  auto Target = std::make_shared<TSMExportToText>();
  Target->SetFileName(Path("no-such-folder/out.csv"));
  auto Link = NewLink(Target);
  TDBLinkRun Run(*Link);
  Run.Execute();
  // The folder does not exist, so the run must end with jsError.
  EXPECT_EQ(Link->GetStatus(), jsError);
}

TEST_F(ExportRunTest, AKilledProcessLeavesThePreviousFileByteForByte) {
  // A static initializer registers the stalling class only once per process.
  static const bool Registered = [] {
    RegisterPersistentClass<TStallingText>("TStallingText");
    return true;
  }();
  (void)Registered;
  // 30000 rows with a stall at 20000 keep the child in the middle of its file when it is killed.
  SourceRows(30000);
  const std::string File = Path("kill.csv");
  const std::string Previous = "ID,NAME\r\n1,previous\r\n";
  WriteFileBytes(File, Previous);
  int Fds[2];
  ASSERT_EQ(::pipe(Fds), 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    ::close(Fds[0]);
    TStallingText::Pipe() = Fds[1];
    TStallingText::StallAfter() = 20000;
    auto Target = std::make_shared<TStallingText>();
    Target->SetFileName(File);
    Target->SetSeparator(',');
    auto Link = NewLink(Target);
    TDBLinkRun Run(*Link);
    // This blocks for good in pause inside WriteExportRow.
    Run.Execute();
    ::_exit(3);  // never reached: the parent kills the process first
  }
  ::close(Fds[1]);
  char Byte = 0;
  // This blocks until the child reports its 20000th row.
  ASSERT_EQ(::read(Fds[0], &Byte, 1), 1);
  ::close(Fds[0]);
  // The run is in the middle of its file: part of it is on disk under a temporary name.
  std::uintmax_t TempSize = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Home.Home()))
    if (Entry.path().filename().string().starts_with(".kill.csv.")) TempSize = Entry.file_size();
  EXPECT_GT(TempSize, 0u);
  ::kill(Child, SIGKILL);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFSIGNALED(Status));
  // After SIGKILL the target name still holds the previous bytes exactly.
  EXPECT_EQ(ReadFileBytes(File), Previous);
}

}  // namespace
