// The application-driven targets: the table of cases through a DBLink into a workbook and a
// document converted by LibreOffice, read back by LibreOffice as CSV and text; a clear
// error without LibreOffice, with a template or when merging into an existing document.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/engine/exports/library_export_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Sets an environment variable for one scope.
class TEnvScope {
 public:
  // Remembers the previous value, if there was one, before overwriting it. The name is kept as a
  // pointer, so the string passed in must outlive the scope.
  TEnvScope(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old, FHad = true;
    ::setenv(Name, Value.c_str(), 1);
  }
  // Puts back the old value, or removes the variable if it had none, so later tests see the
  // environment unchanged.
  ~TEnvScope() {
    if (FHad)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

// Writes the case table into a workbook and into a document, checks that no helper files are left
// beside them, then lets LibreOffice read both back.
TEST(OfficeExport, WorkbookAndDocumentReadBackByLibreOffice) {
  if (!HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  TTempDir Dir;
  CaseSourceRows();
  auto Workbook = std::make_shared<TSMExportToExcel>();
  CaseTarget(*Workbook, Dir.Root() + "/cases.xls");
  auto Link = RunLinkInto(Workbook);
  ASSERT_EQ(Link->GetStatus(), jsOk) << LinkLog(*Link);
  auto Document = std::make_shared<TSMExportToWord>();
  CaseTarget(*Document, Dir.Root() + "/cases.doc");
  Link = RunLinkInto(Document);
  ASSERT_EQ(Link->GetStatus(), jsOk) << LinkLog(*Link);
  // Nothing but the two documents is left beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Root()),
                          std::filesystem::directory_iterator()),
            2);

  ASSERT_TRUE(OfficeConvert(Dir.Root(), {Dir.Root() + "/cases.xls"},
                            "csv:Text - txt - csv (StarCalc):44,34,76,1"))
      << ReadFileBytes(Dir.Root() + "/soffice.log");
  // The CSV must match CaseSheetRows exactly. That covers the header and footer rows, the quoted
  // line break, the digits at 2^53 and the ISO dates.
  const auto Rows = ParseCsv(ReadFileBytes(Dir.Root() + "/out/cases.csv"));
  EXPECT_EQ(Rows, CaseSheetRows());

  // Text from a document has no cell grid, so each value is only looked for. The two-line text
  // shows up as separate line1 and line2.
  ASSERT_TRUE(OfficeConvert(Dir.Root(), {Dir.Root() + "/cases.doc"}, "txt:Text (encoded):UTF8"))
      << ReadFileBytes(Dir.Root() + "/soffice.log");
  std::string Text = ReadFileBytes(Dir.Root() + "/out/cases.txt");
  for (const std::string Expected :
       {"Report head", "He said \"hi\", ok; a|b", "9007199254740992", "12345.6789", "1899-12-01",
        "line1", "line2", "-9007199254740992", "2039-01-19 12:34:56", kChinese,
        "2000-02-29", "00123", "1970-01-01", "Report foot"})
    EXPECT_NE(Text.find(Expected), std::string::npos) << Expected << " in\n" << Text;
}

// Each refusal must end the link with an error whose log names the cause. The existing file must
// keep its content, and only it may remain in the folder.
TEST(OfficeExport, RefusalsAreClearAndLeaveNoFile) {
  TTempDir Dir;
  CaseSourceRows();
  struct TCase {
    const char* Name;
    std::function<std::shared_ptr<TSMECustomBaseComponent>()> Make;
    // When not empty, this is set as PELMORA_SOFFICE for the case. The path given is never
    // created, so the program cannot be found there.
    std::string Office;  // the office program to use
    std::string Said;
  };
  const std::string Existing = Dir.Root() + "/existing.xls";
  WriteFileBytes(Existing, "old");
  const std::vector<TCase> Cases = {
      {"no LibreOffice for a workbook",
       [&] {
         auto T = std::make_shared<TSMExportToExcel>();
         T->SetFileName(Dir.Root() + "/a.xls");
         return T;
       },
       Dir.Root() + "/no-soffice", "install the packages libreoffice-calc-nogui"},
      {"no LibreOffice for a document",
       [&] {
         auto T = std::make_shared<TSMExportToWord>();
         T->SetFileName(Dir.Root() + "/a.doc");
         return T;
       },
       Dir.Root() + "/no-soffice", "libreoffice-writer-nogui"},
      {"a template",
       [&] {
         auto T = std::make_shared<TSMExportToExcel>();
         T->SetFileName(Dir.Root() + "/a.xls");
         T->SetTemplateFile("/some/template.xlt");
         return T;
       },
       "", "template file"},
      {"merging into an existing document",
       [&] {
         auto T = std::make_shared<TSMExportToExcel>();
         T->SetFileName(Existing);
         T->SetSMEOptions(T->GetSMEOptions() | SMOptionBit(soMergeData));
         return T;
       },
       "", "existing document"},
  };
  for (const TCase& Case : Cases) {
    // Held by a pointer so the variable is restored at the end of each pass. Cases with an empty
    // Office leave it as it was.
    std::unique_ptr<TEnvScope> Office;
    if (!Case.Office.empty()) Office = std::make_unique<TEnvScope>("PELMORA_SOFFICE", Case.Office);
    auto Target = Case.Make();
    Target->SetName("Out");
    // Mapping the text column alone is enough to reach the refusal.
    auto Link = RunLinkInto(Target, {"TXT"});
    EXPECT_EQ(Link->GetStatus(), jsError) << Case.Name;
    EXPECT_NE(LinkLog(*Link).find(Case.Said), std::string::npos) << Case.Name << ": " << LinkLog(*Link);
  }
  EXPECT_EQ(ReadFileBytes(Existing), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
