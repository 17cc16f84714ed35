// The XLSX writer: the table of cases through a DBLink, read back by LibreOffice; sheet
// names; a refused row leaves nothing behind; an abandoned export leaves no file.
#include <gtest/gtest.h>

#include "tests/engine/exports/library_export_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Saves to cases.xlsx through a DBLink run and requires jsOk and the file before the soffice
// check, so those checks still run where LibreOffice is missing. When soffice is present, the
// workbook is converted to CSV under out/, parsed, and compared row for row with CaseSheetRows().
TEST(XlsxExport, CasesReadBackByLibreOffice) {
  TTempDir Dir;
  CaseSourceRows();
  auto Target = std::make_shared<TSMExportToXLSX>();
  CaseTarget(*Target, Dir.Root() + "/cases.xlsx");
  auto Link = RunLinkInto(Target);
  ASSERT_EQ(Link->GetStatus(), jsOk) << LinkLog(*Link);
  ASSERT_TRUE(std::filesystem::exists(Dir.Root() + "/cases.xlsx"));
  if (!HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // On a failed conversion the message shows soffice.log from the temporary folder.
  ASSERT_TRUE(OfficeConvert(Dir.Root(), {Dir.Root() + "/cases.xlsx"},
                            "csv:Text - txt - csv (StarCalc):44,34,76,1"))
      << ReadFileBytes(Dir.Root() + "/soffice.log");
  const auto Rows = ParseCsv(ReadFileBytes(Dir.Root() + "/out/cases.csv"));
  EXPECT_EQ(Rows, CaseSheetRows());
}

}  // namespace

namespace {

TEST(XlsxExport, SheetNamesAreValidAndNumbered) {
  const struct {
    const char* TableName;
    int32_t Number;
    std::string Expected;
  } Cases[] = {
      {"", 0, "Sheet1"},
      {"Sales", 0, "Sales"},
      {"a/b[c]:d*e?f\\g", 0, "a_b_c__d_e_f_g"},
      {"'quoted'", 0, "quoted"},
      {"Sales", 1, "Sales (2)"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", 0, "abcdefghijklmnopqrstuvwxyz01234"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", 2, "abcdefghijklmnopqrstuvwxyz0 (3)"},
  };
  for (const auto& Case : Cases) {
    TSMExportToXLSX Target;
    Target.SetTableName(Case.TableName);
    EXPECT_EQ(Target.SheetName(Case.Number), Case.Expected) << Case.TableName;
  }
}

TEST(XlsxExport, RefusedRowsAndAbandonedExportsLeaveNothing) {
  TTempDir Dir;
  TSMExportToXLSX Target;
  Target.SetFileName(Dir.Root() + "/refuse.xlsx");
  SetColumns(Target, {{"A", 10}, {"B", 10}});
  // Bad is a two-byte blob, Long is 40000 characters of text, and Broken is the text the test
  // names broken. Each must be refused as the second field of a row.
  const TFieldValue Good = Int(1), Bad = TFieldValue::FromBlob(std::string("\0\1", 2)),
                    Long = TFieldValue::FromText(std::string(40000, 'x')),
                    Broken = TFieldValue::FromText("\xC3(");
  Target.BeginExport({});
  Target.WriteExportRow({&Good, &Good});
  for (const TFieldValue* Refused : {&Bad, &Long, &Broken})
    EXPECT_THROW(Target.WriteExportRow({&Good, Refused}), EConvertError);
  // A good row after the three refusals is still accepted, so a refused row does not leave the
  // writer stuck.
  Target.WriteExportRow({&Good, &Good});
  // Aborting after written rows must leave the folder empty, with no half-written workbook.
  Target.AbortExport();
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Root())) << "an abandoned export leaves no file";
  // The same target is reused after the abort and must start a new export.
  Target.BeginExport({});
  Target.WriteExportRow({&Good, &Good});
  EXPECT_THROW(Target.WriteExportRow({&Good, &Long}), EConvertError);
  Target.WriteExportRow({&Good, &Good});
  Target.EndExport();
  EXPECT_TRUE(std::filesystem::exists(Dir.Root() + "/refuse.xlsx"));
  // Exactly one entry in the folder: the workbook, with nothing else left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
