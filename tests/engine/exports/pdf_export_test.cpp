// The PDF writer: the table of cases through a DBLink read back by pdftotext (Chinese
// included), captions repeated on every page, the orientation, and a clear error without
// the font file.
#include <gtest/gtest.h>

#include "tests/engine/exports/library_export_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes the text next to the PDF as File.txt. On failure it returns a marker that contains none
// of the expected values, so the checks fail and show it.
std::string PdfText(const std::string& File, const std::string& Options = "") {
  const std::string Out = File + ".txt";
  if (RunCommand("pdftotext " + Options + " '" + File + "' '" + Out + "' 2>/dev/null") != 0)
    return "(pdftotext failed)";
  return ReadFileBytes(Out);
}

// Removes spaces, line breaks and form feeds, but not tabs. This makes wrapped cells and page
// breaks comparable.
std::string WithoutSpace(std::string Text) {
  std::erase_if(Text, [](char C) { return C == ' ' || C == '\n' || C == '\f'; });
  return Text;
}

// The search resumes one character after each match, so overlapping matches count: aa occurs twice
// in aaa.
int Count(const std::string& Text, const std::string& Part) {
  int N = 0;
  for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
  return N;
}

bool HaveFont() {
  return std::ifstream(TSMExportToPDF::DefaultFontFile).good();
}

// Landscape gives the four columns room. A value that still does not fit is wrapped.
TEST(PdfExport, CasesReadBackByPdftotext) {
  if (!HaveFont()) GTEST_SKIP() << "fonts-droid-fallback is not installed";
  TTempDir Dir;
  CaseSourceRows();
  auto Target = std::make_shared<TSMExportToPDF>();
  CaseTarget(*Target, Dir.Root() + "/cases.pdf");
  Target->GetPageSetup().SetOrientation(emLandscape);
  auto Link = RunLinkInto(Target);
  ASSERT_EQ(Link->GetStatus(), jsOk) << LinkLog(*Link);
  // Checked only after the export, so writing is still tested where pdftotext is missing.
  if (!HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  // A value wider than its column wraps onto more lines: compared without white space.
  const std::string Text = WithoutSpace(PdfText(Dir.Root() + "/cases.pdf"));
  for (const std::string Expected :
       {"Report head", "TXT", "NUM", "DEC", "DT", "He said \"hi\", ok; a|b", "9007199254740992",
        "12345.6789", "1899-12-01", "line1", "line2", "-9007199254740992", "-0.5",
        "2039-01-19 12:34:56", kChinese, "3.25", "2000-02-29", "00123", "42", "0.1",
        "1970-01-01", "Report foot"})
    EXPECT_NE(Text.find(WithoutSpace(Expected)), std::string::npos) << Expected << " in\n" << Text;
  // The header comes before the first row's values and the last row comes before the footer. This
  // catches the lines being placed out of order.
  EXPECT_LT(Text.find("Reporthead"), Text.find("12345.6789"));
  EXPECT_LT(Text.find("1970-01-01"), Text.find("Reportfoot"));
}

// 200 rows with 2 cm margins fill several pages. The caption must then appear exactly once on each
// page, so its count equals the page count pdfinfo reports. The page size in points must match the
// orientation: 595 x 842 upright and 842 x 595 turned.
TEST(PdfExport, CaptionsRepeatOnEveryPageInTheChosenOrientation) {
  if (!HaveFont() || !HaveProgram("pdftotext") || !HaveProgram("pdfinfo"))
    GTEST_SKIP() << "fonts-droid-fallback or poppler-utils is not installed";
  TTempDir Dir;
  for (const TSMEOrientation Orientation : {emPortrait, emLandscape}) {
    TSMExportToPDF Target;
    Target.SetFileName(Dir.Root() + "/pages.pdf");
    SetColumns(Target, {{"CAPTIONA", 10}, {"B", 30}});
    Target.SetAddTitle(true);
    Target.GetPageSetup().SetUseDefault(false);
    Target.GetPageSetup().SetMeasure(emCentimeters);
    // Pointers to the four margin setters, so one loop sets every margin to 2.
    for (auto Set : {&TSMEPageSetup::SetTopMargin, &TSMEPageSetup::SetBottomMargin,
                     &TSMEPageSetup::SetLeftMargin, &TSMEPageSetup::SetRightMargin})
      (Target.GetPageSetup().*Set)(2.0f);
    Target.GetPageSetup().SetOrientation(Orientation);
    TExportRows Rows;
    for (int I = 0; I < 200; ++I) Rows.push_back({Int(I), Text("row")});
    RunExport(Target, Rows);
    const std::string File = Dir.Root() + "/pages.pdf";
    RunCommand("pdfinfo '" + File + "' > '" + File + ".info'");
    const std::string Info = ReadFileBytes(File + ".info");
    // Reads the number after the Pages: label of pdfinfo's output.
    const int Pages = std::atoi(Info.substr(Info.find("Pages:") + 6).c_str());
    EXPECT_GT(Pages, 1);
    EXPECT_EQ(Count(PdfText(File), "CAPTIONA"), Pages);
    EXPECT_NE(Info.find(Orientation == emLandscape ? "842 x 595" : "595 x 842"), std::string::npos)
        << Info;
    // The last row's number shows that every row was written.
    EXPECT_NE(PdfText(File).find("199"), std::string::npos);
  }
}

TEST(PdfExport, AMissingFontFileIsAClearError) {
  TTempDir Dir;
  TSMExportToPDF Target;
  Target.SetFileName(Dir.Root() + "/nofont.pdf");
  Target.SetFontFile(Dir.Root() + "/missing.ttf");
  SetColumns(Target, {{"A", 10}});
  // BeginExport must throw, and its message must name the font package to install.
  try {
    Target.BeginExport({});
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("fonts-droid-fallback"), std::string::npos) << E.what();
  }
  // After the abort, the folder must be empty: a failed start leaves no partial PDF behind.
  Target.AbortExport();
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Root()));
}

}  // namespace
