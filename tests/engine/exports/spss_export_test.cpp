// The SPSS writer: variable names made valid and unique, and the table of cases through a
// DBLink read back by the readstat program (values, labels, string widths).
#include <gtest/gtest.h>

#include "tests/engine/exports/library_export_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// MakeSpssVariableName is given the same set of used names for every case, and the cases run in
// order, so each result depends on the ones before it. For example, "name" comes after "Name" and
// gets "name_2", which shows that clashes are found without regard to case.
TEST(SpssExport, VariableNamesAreValidAndUnique) {
  std::set<std::string> Used;
  // The expected names encode these rules: a name starting with a digit or underscore, an empty
  // name, or a non-ASCII name gets a "V" prefix; each byte that is not allowed becomes "_" ("$" is
  // kept); "BY" gets a trailing underscore; names are cut to 64 characters. A second 70-character
  // name keeps 62 characters so that "_2" still fits.
  const std::pair<std::string, std::string> Cases[] = {
      {"Name", "Name"},
      {"name", "name_2"},
      {"2nd column", "V2nd_column"},
      {"_x", "V_x"},
      {"total.", "total_"},
      {"BY", "BY_"},
      {"price $", "price_$"},
      {"\xE4\xB8\xAD", "V___"},
      {"", "V"},
      {std::string(70, 'a'), std::string(64, 'a')},
      {std::string(70, 'a'), std::string(62, 'a') + "_2"},
  };
  for (const auto& [Name, Expected] : Cases)
    EXPECT_EQ(MakeSpssVariableName(Name, Used), Expected) << Name;
}

// The export runs through a DBLink. The file is then checked twice, first as data converted to CSV
// by readstat, then as metadata by extract_metadata.
TEST(SpssExport, CasesReadBackByReadstat) {
  TTempDir Dir;
  CaseSourceRows();
  auto Target = std::make_shared<TSMExportToSPSS>();
  CaseTarget(*Target, Dir.Root() + "/cases.sav");
  // This caption is expected to appear as a variable label in the metadata checked at the end.
  Target->GetColumns().GetObj(0)->GetTitle().SetCaption("Text with a long caption");
  auto Link = RunLinkInto(Target);
  ASSERT_EQ(Link->GetStatus(), jsOk) << LinkLog(*Link);
  // The check for readstat comes after the export, so the writer and the link still run on
  // machines without readstat.
  if (!HaveProgram("readstat")) GTEST_SKIP() << "readstat is not installed";
  ASSERT_EQ(RunCommand("readstat '" + Dir.Root() + "/cases.sav' '" + Dir.Root() +
                       "/cases.csv' >'" + Dir.Root() + "/log' 2>&1"),
            0)
      << ReadFileBytes(Dir.Root() + "/log");
  // ParseCsv gives the header row of variable names first, then one row per case.
  const auto Rows = ParseCsv(ReadFileBytes(Dir.Root() + "/cases.csv"));
  // readstat writes numbers with six decimals or more and dates as SPSS seconds since
  // 1582-10-14 (1970-01-01 is 12219379200).
  const std::vector<std::vector<std::string>> Expected = {
      {"TXT", "NUM", "DEC", "DT"},
      {"He said \"hi\", ok; a|b", "9007199254740992.000000", "12345.67890000000079",
       "10007712000.000000"},
      {"line1\nline2", "-9007199254740992.000000", "-0.500000", "14398432496.000000"},
      {kChinese, "0.000000", "3.250000", "13171161600.000000"},
      {"", "", "", ""},
      {"00123", "42.000000", "0.100000", "12219379200.000000"}};
  // 9007199254740992 is 2^53, so the whole range of exactly representable integers is checked in
  // both signs. The row of empty strings is a case whose values are all missing.
  EXPECT_EQ(Rows, Expected);
  // This skip comes after the data comparison, so the readstat check still counts when
  // extract_metadata is missing.
  if (!HaveProgram("extract_metadata")) GTEST_SKIP() << "extract_metadata is not installed";
  ASSERT_EQ(RunCommand("extract_metadata '" + Dir.Root() + "/cases.sav' '" + Dir.Root() +
                       "/meta.json' >'" + Dir.Root() + "/log' 2>&1"),
            0)
      << ReadFileBytes(Dir.Root() + "/log");
  const std::string Meta = ReadFileBytes(Dir.Root() + "/meta.json");
  // A plain substring search is enough here: the caption and the date-time format name only have
  // to occur somewhere in the JSON.
  for (const char* Expected : {"\"Text with a long caption\"", "\"DATE_TIME\""})
    EXPECT_NE(Meta.find(Expected), std::string::npos) << Expected << " in " << Meta;
}

}  // namespace
