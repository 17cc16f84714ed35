// The dBase file adapter: its stored format byte, summary, the fields it publishes with
// widths, decimals and dBase type names, table creation that never touches an existing file,
// pattern sources over several files (a matching folder is no table), and DBLink runs that
// copy between files, empty a target, and end in an error that leaves the target whole when
// the emptied copy cannot be renamed into place.
#include "engine/datasets/file_db_dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/odbc_dataset.h"
#include "engine/datasets/text_dataset.h"
#include "engine/environment/environment.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_run.h"
#include "datalayer/data_error.h"
#include "datalayer/dbase/dbf_table.h"
#include "platform/string_list.h"
#include "tests/support/stored_object.h"
#include "tests/support/temp_dir.h"

namespace {

using V = TFieldValue;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Adds a column by its dBase type name, width and decimals; the field's data type is left unset.
void AddDef(TXFCustomDataSet& DataSet, const char* Name, const char* Type, int Size, int Decimals) {
  auto Def = std::make_unique<TXFFieldDef>();
  Def->SetName(Name);
  Def->SetDataTypeName(Type);
  Def->SetSize(Size);
  Def->SetScale(Decimals);
  DataSet.GetFieldDefs().AddFieldDef(std::move(Def));
}

// A table of the given rows (NAME C(10), QTY N(6)).
void MakeTable(const std::string& File, const std::vector<std::pair<std::string, int>>& Rows) {
  // Creates the file with two columns and appends one record per row. With no rows, the file holds
  // only the table structure.
  TDbfTable::CreateDBF(File, "3", {{"NAME", 'C', 0, 10, 0}, {"QTY", 'N', 0, 6, 0}});
  TDbfTable T;
  T.SetTableName(File);
  T.Open();
  for (const auto& [Name, Qty] : Rows) {
    T.Append();
    T.SetValue(0, V::FromText(Name));
    T.SetValue(1, V::FromInteger(Qty));
    T.Post();
  }
}

// Returns each record as "NAME|QTY", in file order.
std::vector<std::string> TableRows(const std::string& File) {
  TDbfTable T;
  T.SetTableName(File);
  T.Open();
  std::vector<std::string> Rows;
  for (T.First(); !T.Eof(); T.Next()) Rows.push_back(T.AsText(0) + "|" + T.AsText(1));
  return Rows;
}

TEST(FileDBDataSet, StoresItsFormatOnlyWhenNotDBase3) {
  TXFFileDBDataSet DataSet;
  DataSet.SetTableName("a.dbf");
  const auto Names = StoredNames(DataSet);
  // With the default dtDB3 format, DbfType is absent from the stored properties, yet it reads back
  // as dtDB3.
  EXPECT_EQ(std::find(Names.begin(), Names.end(), "DbfType"), Names.end());
  auto Read = ReadBack<TXFFileDBDataSet>(DataSet);
  ASSERT_TRUE(Read);
  EXPECT_EQ(Read->GetDbfType(), dtDB3);
  DataSet.SetDbfType(dtFoxpro);
  Read = ReadBack<TXFFileDBDataSet>(DataSet);
  EXPECT_EQ(Read->GetDbfType(), dtFoxpro);
  // EqualTo ignores the format, so a copy switched to dtDB4 below still compares equal.
  EXPECT_TRUE(Read->EqualTo(DataSet));
  TXFFileDBDataSet Copy;
  Copy.Assign(DataSet);
  EXPECT_EQ(Copy.GetDbfType(), dtFoxpro);
  EXPECT_EQ(Copy.GetTableName(), "a.dbf");
  Copy.SetDbfType(dtDB4);
  EXPECT_TRUE(Copy.EqualTo(DataSet));  // the format is not compared
  TXFFileDBDataSet General;
  // CopyGeneralProperty carries the format over as well.
  General.CopyGeneralProperty(DataSet);
  EXPECT_EQ(General.GetDbfType(), dtFoxpro);
}

TEST(FileDBDataSet, SummaryNamesFolderUserAndTable) {
  TXFFileDBDataSet DataSet;
  TDataBaseInfo Info;
  Info.SetPath("/data");
  DataSet.SetDataBaseInfo(Info);
  DataSet.SetTableName("a.dbf");
  TStringList& Summary = DataSet.GetSummary();
  // This guard comes before N - 3 is used as an index, so a short summary cannot yield a negative
  // position.
  ASSERT_GE(Summary.GetCount(), 3);
  const int N = Summary.GetCount();
  EXPECT_EQ(Summary.GetString(N - 3), "Path: /data");
  EXPECT_EQ(Summary.GetString(N - 2), "User Name: ");
  EXPECT_EQ(Summary.GetString(N - 1), "Table Name: a.dbf");
}

TEST(FileDBDataSet, TakesOverColumnsInTheDBaseVocabulary) {
  // From an ODBC table of a known system: through the pivot names.
  TXFODBCDataSet Odbc;
  // Setting a known database type lets the ODBC type names such as VARCHAR and DECIMAL be mapped
  // to dBase names.
  Odbc.SetDatabaseType(std::string(SystemMySQL));
  AddDef(Odbc, "A B", "VARCHAR", 20, 0);
  AddDef(Odbc, "N", "DECIMAL", 10, 2);
  AddDef(Odbc, "D", "DATETIME", 0, 0);
  TXFFileDBDataSet Target;
  Target.AssignMetaDataFrom(Odbc);
  ASSERT_EQ(Target.GetFieldDefs().GetCount(), 3);
  // The space in "A B" is removed, giving AB.
  EXPECT_EQ(Target.GetFieldDefs().GetObj(0)->GetName(), "AB");  // spaces removed
  EXPECT_EQ(Target.GetFieldDefs().GetObj(0)->GetDataTypeName(), "Character");
  EXPECT_EQ(Target.GetFieldDefs().GetObj(1)->GetDataTypeName(), "Number");
  EXPECT_EQ(Target.GetFieldDefs().GetObj(2)->GetDataTypeName(), "Date");

  // From a text source, whose type names no system knows: by the fields' data types.
  TXFTextDataSet Text;
  auto Def = std::make_unique<TXFFieldDef>();
  Def->SetName("T");
  Def->SetDataType(ftString);
  Def->SetDataTypeName("string");
  Def->SetSize(30);
  Text.GetFieldDefs().AddFieldDef(std::move(Def));
  // The earlier three columns are replaced, leaving one. The text type name is unknown, so
  // ftString decides the mapping to Character, and the width of 30 is kept.
  Target.AssignMetaDataFrom(Text);
  ASSERT_EQ(Target.GetFieldDefs().GetCount(), 1);
  EXPECT_EQ(Target.GetFieldDefs().GetObj(0)->GetDataTypeName(), "Character");
  EXPECT_EQ(Target.GetFieldDefs().GetObj(0)->GetSize(), 30);

  // From another dBase adapter: as they are.
  TXFFileDBDataSet Other;
  AddDef(Other, "M", "Memo", 10, 0);
  // Columns from another dBase adapter keep their type names as they are.
  Target.AssignMetaDataFrom(Other);
  EXPECT_EQ(Target.GetFieldDefs().GetObj(0)->GetDataTypeName(), "Memo");
}

// Points the global default folder at a temporary directory for each test. TearDown restores the
// folder and clears the rename hook, so a failing rename installed by one test does not affect
// later tests.
class FileDBTest : public testing::Test {
 protected:
  void SetUp() override {
    OldDefaultFolder = GlobalEnv().GetDefaultFolder();
    GlobalEnv().SetDefaultFolder(Dir.Root());
  }
  void TearDown() override {
    GlobalEnv().SetDefaultFolder(OldDefaultFolder);
    TDbfTable::SetRenameFunction(nullptr);
  }
  // Builds an adapter for Table in Folder. It is shared because the DBLink holds its datasets by
  // shared pointer.
  std::shared_ptr<TXFFileDBDataSet> Adapter(const std::string& Folder, const std::string& Table) {
    auto DataSet = std::make_shared<TXFFileDBDataSet>();
    TDataBaseInfo Info;
    Info.SetPath(Folder);
    DataSet->SetDataBaseInfo(Info);
    DataSet->SetTableName(Table);
    return DataSet;
  }
  // A DBLink from Source into Target with NAME and QTY mapped.
  std::shared_ptr<TDBLink> Run(std::shared_ptr<TXFCustomDataSet> Source,
                               std::shared_ptr<TXFCustomDataSet> Target, TImportMode Mode) {
    // The source must be named Src because the mappings refer to Src.NAME and Src.QTY. The run
    // executes before Run returns, so the link's status and statistics can be checked right away.
    auto Link = std::make_shared<TDBLink>();
    Link->SetName("L");
    Source->SetName("Src");
    Target->SetName("Dst");
    Link->SetSourceDataSet(Source);
    Link->SetDestDataSet(Target);
    Link->SetImportMode(Mode);
    Link->GetMappings().Add("NAME=Src.NAME");
    Link->GetMappings().Add("QTY=Src.QTY");
    TDBLinkRun(*Link).Execute();
    return Link;
  }
  TTempDir Dir;
  std::string OldDefaultFolder;
};

TEST_F(FileDBTest, CreatesTheFileFromItsColumnsAndNeverTouchesAnExistingOne) {
  // With or without a trailing separator, the adapter must resolve the same file name. The second
  // pass calls CreateTable on the file the first pass made.
  for (const std::string& Folder : {Dir.Root(), Dir.Root() + "/"}) {
    SCOPED_TRACE(Folder);
    auto Target = Adapter(Folder, "orders.dbf");
    EXPECT_EQ(Target->GetFileName(), Dir.Path("orders.dbf"));
    Target->SetDbfType(dtDB4);
    AddDef(*Target, "NAME", "Character", 12, 0);
    AddDef(*Target, "PRICE", "Number", 10, 2);
    AddDef(*Target, "DAY", "Date", 0, 0);
    AddDef(*Target, "OK", "Logical", 0, 0);
    AddDef(*Target, "NOTE", "Memo", 0, 0);
    Target->CreateTable();
    EXPECT_TRUE(Target->TableIsExist());
  }
  const std::string Bytes = ReadBytes(Dir.Path("orders.dbf"));
  EXPECT_EQ(static_cast<uint8_t>(Bytes[0]), 0x8B);  // dBase IV with a memo file
  EXPECT_TRUE(std::filesystem::exists(Dir.Path("orders.dbt")));

  auto Source = Adapter(Dir.Root(), "orders.dbf");
  Source->InitDatabase();
  Source->OpenDataSet();
  const TXFFieldDefs& Defs = Source->GetFieldDefs();
  ASSERT_EQ(Defs.GetCount(), 5);
  const std::vector<std::tuple<std::string, int, int>> Want = {
      {"Character", 12, 0}, {"Number", 10, 2}, {"Date", 8, 0}, {"Logical", 1, 0}, {"Memo", 10, 0}};
  for (int I = 0; I < 5; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Defs.GetObj(I)->GetDataTypeName(), std::get<0>(Want[I]));
    EXPECT_EQ(Defs.GetObj(I)->GetSize(), std::get<1>(Want[I]));
    EXPECT_EQ(Defs.GetObj(I)->GetScale(), std::get<2>(Want[I]));
  }
  Source->CloseDatabase();

  // Columns that differ from the file's: the file stays as it is.
  const std::string Before = ReadBytes(Dir.Path("orders.dbf"));
  auto Other = Adapter(Dir.Root(), "orders.dbf");
  AddDef(*Other, "X", "Character", 3, 0);
  Other->CreateTable();
  // CreateTable with other columns must not rewrite an existing file, so its bytes stay identical.
  EXPECT_EQ(ReadBytes(Dir.Path("orders.dbf")), Before);
}

TEST_F(FileDBTest, GetFieldDefReadsTheColumnsAndLeavesTheTableAsItWas) {
  MakeTable(Dir.Path("stock.dbf"), {{"a", 1}});
  auto DataSet = Adapter(Dir.Root(), "stock.dbf");
  // On a closed table, GetFieldDef reads the columns and leaves the table closed.
  DataSet->GetFieldDef();
  EXPECT_FALSE(DataSet->GetTable().Active());
  const TXFFieldDefs& Defs = DataSet->GetFieldDefs();
  ASSERT_EQ(Defs.GetCount(), 2);
  EXPECT_EQ(Defs.GetObj(0)->GetName(), "NAME");
  EXPECT_EQ(Defs.GetObj(0)->GetDataTypeName(), "Character");
  EXPECT_EQ(Defs.GetObj(0)->GetSize(), 10);
  EXPECT_EQ(Defs.GetObj(1)->GetName(), "QTY");
  EXPECT_EQ(Defs.GetObj(1)->GetDataTypeName(), "Number");
  EXPECT_EQ(Defs.GetObj(1)->GetSize(), 6);

  DataSet->InitDatabase();
  DataSet->OpenDataSet();
  // Moving past the only record reaches Eof; GetFieldDef must then keep the table open and at that
  // position.
  DataSet->GetTable().Next();
  DataSet->GetFieldDef();  // an open table keeps its place
  EXPECT_TRUE(DataSet->GetTable().Active());
  EXPECT_TRUE(DataSet->GetTable().Eof());
  DataSet->CloseDatabase();

  // A table file that does not exist makes GetFieldDef throw.
  EXPECT_THROW(Adapter(Dir.Root(), "missing.dbf")->GetFieldDef(), std::exception);
}

TEST_F(FileDBTest, APatternSourceReadsEveryMatchingFileInNameOrder) {
  // sales2 is created before sales1 so that the rows prove files are read in name order, not
  // creation order.
  MakeTable(Dir.Path("sales2.dbf"), {{"c", 3}});
  MakeTable(Dir.Path("sales1.dbf"), {{"a", 1}, {"b", 2}});
  MakeTable(Dir.Path("stock.dbf"), {{"no", 9}});
  // This directory matches sales*.dbf but must be skipped. stock.dbf does not match, so the total
  // is the 3 rows of the two sales files.
  std::filesystem::create_directory(Dir.Path("sales3.dbf"));
  auto Source = Adapter(Dir.Root(), "sales*.dbf");
  auto Target = Adapter(Dir.Root(), "all.dbf");
  Target->SetNewTable(true);
  Target->SetDbfType(dtFoxpro);
  AddDef(*Target, "NAME", "Character", 10, 0);
  AddDef(*Target, "QTY", "Number", 6, 0);
  auto Link = Run(Source, Target, imAppend);
  EXPECT_EQ(Link->GetStatus(), jsOk);
  EXPECT_EQ(Link->GetStatistic().Get().Added, 3);
  EXPECT_EQ(TableRows(Dir.Path("all.dbf")), (std::vector<std::string>{"a|1", "b|2", "c|3"}));
  // After the run the adapter still shows the pattern as its table name and has no files left to
  // read.
  EXPECT_EQ(Source->GetTableName(), "sales*.dbf");
  EXPECT_TRUE(Source->GetPendingFiles().empty());
}

TEST_F(FileDBTest, CopyModeEmptiesTheTargetByARenamedCopy) {
  MakeTable(Dir.Path("src.dbf"), {{"new", 5}});
  MakeTable(Dir.Path("dst.dbf"), {{"old1", 1}, {"old2", 2}});
  auto Link = Run(Adapter(Dir.Root(), "src.dbf"), Adapter(Dir.Root(), "dst.dbf"), imCopy);
  EXPECT_EQ(Link->GetStatus(), jsOk);
  EXPECT_EQ(TableRows(Dir.Path("dst.dbf")), std::vector<std::string>{"new|5"});
  // Only the two tables remain, and the loop below checks that no "~bak" file was left behind.
  EXPECT_EQ(TDbfTable::GetTableNames(Dir.Root()), (std::vector<std::string>{"dst.dbf", "src.dbf"}));
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Root()))
    EXPECT_EQ(Entry.path().string().find("~bak"), std::string::npos) << Entry.path();
}

// Stands in for the rename call: it sets errno to EACCES and reports failure with -1.
int FailingRename(const char*, const char*) {
  errno = EACCES;
  return -1;
}

TEST_F(FileDBTest, CopyModeWithAFailedRenameEndsInErrorAndKeepsTheTarget) {
  MakeTable(Dir.Path("src.dbf"), {{"new", 5}});
  MakeTable(Dir.Path("dst.dbf"), {{"old1", 1}, {"old2", 2}});
  const std::string Before = ReadBytes(Dir.Path("dst.dbf"));
  // Every rename of the table now fails until TearDown clears the hook.
  TDbfTable::SetRenameFunction(&FailingRename);
  auto Link = Run(Adapter(Dir.Root(), "src.dbf"), Adapter(Dir.Root(), "dst.dbf"), imCopy);
  EXPECT_EQ(Link->GetStatus(), jsError);
  EXPECT_EQ(Link->GetStatistic().Get().Added, 0);
  // The target's bytes are unchanged, and no backup copy remains.
  EXPECT_EQ(ReadBytes(Dir.Path("dst.dbf")), Before);
  EXPECT_FALSE(std::filesystem::exists(Dir.Path("dst.dbf~bak")));
}

TEST_F(FileDBTest, AValueTheCodePageCannotHoldIsARowError) {
  const std::string Csv = Dir.Path("in.csv");
  // Three data rows. The row with 中文 is the one expected to fail, since the target cannot hold it,
  // while café and € are stored.
  std::ofstream(Csv, std::ios::binary) << "NAME,QTY\r\ncafé,1\r\n中文,2\r\n€,3\r\n";
  auto Source = std::make_shared<TXFTextDataSet>();
  Source->GetTextFile().SetTableName(Csv);
  Source->GetTextFile().SetExtractColumnNamesFromFirstLine(true);
  auto Target = Adapter(Dir.Root(), "out.dbf");
  Target->SetNewTable(true);
  AddDef(*Target, "NAME", "Character", 10, 0);
  AddDef(*Target, "QTY", "Number", 6, 0);
  auto Link = Run(Source, Target, imAppend);
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  EXPECT_EQ(Stat.Added, 2);
  // The failing row counts as one error and does not stop the other two rows from being added.
  EXPECT_EQ(Stat.Errors, 1);
  EXPECT_EQ(TableRows(Dir.Path("out.dbf")), (std::vector<std::string>{"café|1", "€|3"}));
}

TEST_F(FileDBTest, TableListAndExistence) {
  MakeTable(Dir.Path("b.dbf"), {});
  MakeTable(Dir.Path("a.dbf"), {});
  std::filesystem::create_directory(Dir.Path("c.dbf"));
  auto DataSet = Adapter(Dir.Root(), "a.dbf");
  TStringList List;
  // The stale entry must be cleared by GetTableNames, leaving exactly two names.
  List.Add("stale");
  DataSet->GetTableNames(List);
  ASSERT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetString(0), "a.dbf");
  EXPECT_EQ(List.GetString(1), "b.dbf");
  // c.dbf is a directory, so it is neither listed nor reported as an existing table.
  EXPECT_TRUE(DataSet->TableIsExist());
  DataSet->SetTableName("c.dbf");
  EXPECT_FALSE(DataSet->TableIsExist());
  DataSet->SetTableName("missing.dbf");
  // InitDatabase succeeds for a missing file; the EDatabaseError comes only when the table is
  // opened.
  DataSet->InitDatabase();
  EXPECT_THROW(DataSet->OpenDataSet(), EDatabaseError);
}

}  // namespace
