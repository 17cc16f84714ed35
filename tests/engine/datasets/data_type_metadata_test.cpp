// The data-type metadata: the shipped file against the systems the program offers, the
// consistency of each section's translations, the look-ups, and loading another file.
#include "engine/datasets/data_type_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/datasets/create_table_sql.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/index_defs.h"
#include "libutil/text.h"
#include "datalayer/sqlite_connection.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "tests/support/temp_dir.h"

namespace {

// The database systems of the ODBC dataset dialog, as the dialog names them.
const std::vector<std::string> kDialogSystems = {
    "ADABAS D",
    "ALLBASE/SQL G.1",
    "AS/400",
    "IBM DB2 4.x for MVS/ESA",
    "IBM DB2 5.x for OS/390",
    "IBM DB2 UDB 6 for OS/390",
    "IBM DB2 UDB 7 for OS/390",
    "IBM DB2 UDB 5.x Common Server",
    "IBM DB2 UDB 6.x Common Server",
    "IBM DB2 UDB 7.x Common Server",
    "INFORMIX SQL 7.x",
    "INFORMIX SQL 8.x",
    "INFORMIX SQL 9.x",
    "InterBase 4.0",
    "InterBase 5.x",
    "InterBase 6.x",
    "Microsoft Access 95 &amp; 97",
    "Microsoft Access 2000",
    "Microsoft SQL Server 6.x",
    "Microsoft SQL Server 7.x",
    "Microsoft SQL Server 2000",
    "MySQL 3.22",
    "MySQL 3.23",
    "ODBC 3.0",
    "ORACLE Version 7",
    "ORACLE Version 8",
    "ORACLE Version 8i",
    "ORACLE Version 9i",
    "PostgreSQL 7",
    "Sybase SQL Anywhere 5.5",
    "Sybase AS Anywhere 6",
    "Sybase AS Anywhere 7",
    "Sybase AS Anywhere 8",
    "Sybase AS Enterprise 11.x",
    "Sybase AS Enterprise 12.0",
    "Sybase AS Enterprise 12.5",
    "Sybase AS IQ 12.0",
    "Sybase AS IQ 12.4.3",
    "Teradata",
};

// The pivot vocabulary: every section translates each of these.
const std::vector<std::string> kOdbcTypes = {
    "SQL_CHAR",           "SQL_VARCHAR",   "SQL_LONGVARCHAR",
    "SQL_WCHAR",          "SQL_WVARCHAR",  "SQL_WLONGVARCHAR",
    "SQL_DECIMAL",        "SQL_NUMERIC",   "SQL_SMALLINT",
    "SQL_INTEGER",        "SQL_REAL",      "SQL_FLOAT",
    "SQL_DOUBLE",         "SQL_BIT",       "SQL_TINYINT",
    "SQL_BIGINT",         "SQL_BINARY",    "SQL_VARBINARY",
    "SQL_LONGVARBINARY",  "SQL_TYPE_DATE", "SQL_TYPE_TIME",
    "SQL_TYPE_TIMESTAMP", "SQL_GUID"};

// Key and value of each "key=value" line of an element.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& System,
                                                       std::string_view Element) {
  // Each line is split at its first '=', so "TXT(%n) = SQL_VARCHAR" gives the key "TXT(%n)" and
  // the value "SQL_VARCHAR" once both sides are trimmed. A value that itself holds '=' stays
  // whole.
  std::vector<std::pair<std::string, std::string>> Result;
  for (const std::string& Line : MetadataLines(GetNodeText(System, Element))) {
    const std::size_t Eq = Line.find('=');
    // A line without '=' is reported as a test failure and then skipped, so one bad line still
    // lets the rest of the element be checked.
    EXPECT_NE(Eq, std::string::npos) << System << ": " << Line;
    if (Eq != std::string::npos)
      Result.emplace_back(Trim(Line.substr(0, Eq)), Trim(Line.substr(Eq + 1)));
  }
  return Result;
}

// The mapping document is global and shared by every test, so TearDown reloads the shipped file
// after each one. A test that loads another file or fails part-way cannot leave the next test
// looking at the wrong sections.
class DataTypeMetadataTest : public testing::Test {
 protected:
  void TearDown() override { LoadDefaultDataTypes(); }
};

// The expected list is the dialog's systems in dialog order followed by the embedded database and
// dBase sections, and vector equality also checks that order. The loop then requires each system
// constant the program uses by name to match a dialog entry exactly.
TEST_F(DataTypeMetadataTest, ShippedFileHasASectionPerSystemTheProgramOffers) {
  std::vector<std::string> Expected = kDialogSystems;
  Expected.emplace_back(SystemSQLite);
  Expected.emplace_back(SystemDBase);
  EXPECT_EQ(DataTypeXML()->SystemNames(), Expected);
  for (std::string_view Own : {SystemOracle, SystemDB2, SystemMSSQL, SystemMySQL})
    EXPECT_NE(std::find(kDialogSystems.begin(), kDialogSystems.end(), Own), kDialogSystems.end());
}

// This checks each section in both directions. Every listed type is unique ignoring ASCII case and
// maps to a pivot type. The reverse map covers exactly the pivot vocabulary in order, and each of
// its targets is a listed type that maps back into the pivot.
TEST_F(DataTypeMetadataTest, EverySectionTranslatesBothWaysConsistently) {
  for (const std::string& System : DataTypeXML()->SystemNames()) {
    SCOPED_TRACE(System);
    const std::vector<std::string> Types = MetadataLines(GetNodeText(System, mdDataType));
    ASSERT_FALSE(Types.empty());
    std::set<std::string> TypeSet;
    for (const std::string& Type : Types) {
      // insert's second member is false on a repeat. Upper-casing first makes "Varchar" and
      // "VARCHAR" count as the same type.
      EXPECT_TRUE(TypeSet.insert(UpperCaseAscii(Type)).second) << "listed twice: " << Type;
      // Every type the dialog offers reaches the pivot vocabulary.
      const std::string Odbc = DBDataTypeToODBC(System, Type);
      EXPECT_NE(std::find(kOdbcTypes.begin(), kOdbcTypes.end(), Odbc), kOdbcTypes.end())
          << Type << " -> " << Odbc;
    }
    std::vector<std::string> Translated;
    for (const auto& [Odbc, Type] : Pairs(System, mdODBCMappingDataType)) {
      Translated.push_back(Odbc);
      // The translation is one of the system's types, which leads back to the pivot.
      EXPECT_TRUE(TypeSet.count(UpperCaseAscii(Type))) << Odbc << " -> " << Type;
      EXPECT_NE(std::find(kOdbcTypes.begin(), kOdbcTypes.end(), DBDataTypeToODBC(System, Type)),
                kOdbcTypes.end());
    }
    // Because this is vector equality, a missing, extra, repeated or reordered ODBC key each fails
    // here, not only a wrong set.
    EXPECT_EQ(Translated, kOdbcTypes);
    // The dBase section is held only to the type checks above, not to the template placeholders
    // below.
    if (System == SystemDBase) continue;
    // The table template must carry both the table-name and the column-definition placeholders,
    // and the primary-key template must carry the column-list placeholder.
    const std::string Create = GetNodeText(System, mdCreateTable);
    EXPECT_NE(Create.find("%TABLE%"), std::string::npos);
    EXPECT_NE(Create.find("%TABLDEFN%"), std::string::npos);
    EXPECT_NE(GetNodeText(System, mdPrimaryKeyColumns).find("%PKEYCOLUMNS%"), std::string::npos);
  }
}

TEST_F(DataTypeMetadataTest, DBaseTypesBeginWithTheFieldTypeLetter) {
  const std::string Letters = "CNDLM";
  for (const auto& [Odbc, Type] : Pairs(std::string(SystemDBase), mdODBCMappingDataType)) {
    // This guards the indexing of the first character below: an empty translation would otherwise
    // be read out of range.
    ASSERT_FALSE(Type.empty()) << Odbc;
    EXPECT_NE(Letters.find(Type[0]), std::string::npos) << Odbc << " -> " << Type;
  }
  TStringList Types;
  GetAllDataTypes(SystemDBase, Types);
  // GetAllDataTypes fills the list in section order, and GetText ends every entry, the last one
  // included, with a newline.
  EXPECT_EQ(Types.GetText(), "Character\nNumber\nDate\nLogical\nMemo\n");
}

// Got is computed while the case array is built, so every lookup runs before any comparison, and
// Name labels the failing row.
struct TLookupCase {
  const char* Name;
  std::string Got;
  std::string Expected;
};

// The lookups match type keys and element names without regard to case, but system names only
// exactly. An unknown system or a missing ODBC key passes the input through unchanged, and an
// unknown system or element gives empty text.
TEST_F(DataTypeMetadataTest, LookUps) {
  const TLookupCase Cases[] = {
      {"system type to ODBC", DBDataTypeToODBC("ORACLE Version 9i", "VARCHAR2(%n)"), "SQL_VARCHAR"},
      {"keys ignore case", DBDataTypeToODBC("ORACLE Version 9i", "varchar2(%N)"), "SQL_VARCHAR"},
      {"the bare name as a catalogue reports it", DBDataTypeToODBC("ORACLE Version 9i", "NUMBER"),
       "SQL_DECIMAL"},
      {"ODBC to system type", ODBCToDBDataType("Microsoft SQL Server 2000", "SQL_WVARCHAR", 20, 0),
       "NVARCHAR(%n)"},
      {"ODBC keys ignore case", ODBCToDBDataType("PostgreSQL 7", "sql_bit", 0, 0), "BOOLEAN"},
      {"the embedded database keeps decimals as text",
       ODBCToDBDataType(SystemSQLite, "SQL_DECIMAL", 18, 2), "DECIMAL TEXT(%n,%p)"},
      {"a type missing from the mapping stays", ODBCToDBDataType("MySQL 3.23", "SQL_CURSOR", 0, 0),
       "SQL_CURSOR"},
      {"an unknown system leaves types alone", DBDataTypeToODBC("Nonesuch 1.0", "INT"), "INT"},
      {"system names are exact", DBDataTypeToODBC("oracle version 9i", "VARCHAR2(%n)"),
       "VARCHAR2(%n)"},
      {"the Access 95 name carries the escaped ampersand",
       ODBCToDBDataType("Microsoft Access 95 &amp; 97", "SQL_LONGVARCHAR", 0, 0), "MEMO"},
      {"no text for an unknown system", GetNodeText("Nonesuch 1.0", mdCreateTable), ""},
      {"element names ignore case", Trim(GetNodeText("PostgreSQL 7", "createtable")),
       "CREATE TABLE %TABLE% (%TABLDEFN%)"},
      {"no text for an unknown element", GetNodeText("PostgreSQL 7", "Nothing"), ""},
  };
  for (const TLookupCase& Case : Cases) EXPECT_EQ(Case.Got, Case.Expected) << Case.Name;

  TStringList Types;
  Types.Add("old");
  // The list is emptied even for an unknown system, so the entry already added before the call
  // does not survive.
  GetAllDataTypes("Nonesuch 1.0", Types);
  EXPECT_EQ(Types.GetCount(), 0);
}

// Binary mode keeps the "\n" line ends as written. The temporary stream is flushed and closed at
// the end of the statement, before the file is loaded.
void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

// Loading a file replaces the whole document, so only the section it defines remains. Its lookups,
// type list and table template then drive GetCreateTableSQL until the defaults are loaded again.
TEST_F(DataTypeMetadataTest, AnotherFileReplacesTheShippedOne) {
  TTempDir Dir;
  // Any element names; the first child of the document element holds the sections; a
  // template may name the table twice.
  WriteFile(Dir.Path("own.xdb"),
            "<Root><Types>\n"
            " <DBMSType Name=\"Mine\">\n"
            "  <DataType>\n   TXT(%n)\n   NUM\n  </DataType>\n"
            "  <DataTypeMappingODBC>TXT(%n) = SQL_VARCHAR</DataTypeMappingODBC>\n"
            "  <ODBCMappingDataType><![CDATA[SQL_VARCHAR=TXT(%n)]]></ODBCMappingDataType>\n"
            "  <CreateTable>CREATE TABLE %TABLE% (%TABLDEFN%); COMMENT ON %table%</CreateTable>\n"
            "  <PrimaryKeyColumns>KEY %CONSTNAME% (%PKEYCOLUMNS%)</PrimaryKeyColumns>\n"
            " </DBMSType>\n"
            "</Types></Root>\n");
  LoadDataTypesFromXML(Dir.Path("own.xdb"));
  EXPECT_EQ(DataTypeXML()->SystemNames(), std::vector<std::string>{"Mine"});
  EXPECT_EQ(DBDataTypeToODBC("Mine", "txt(%n)"), "SQL_VARCHAR");
  // The size given here does not expand the placeholder: the translation comes back as the stored
  // text "TXT(%n)".
  EXPECT_EQ(ODBCToDBDataType("Mine", "SQL_VARCHAR", 9, 0), "TXT(%n)");
  TStringList Types;
  GetAllDataTypes("Mine", Types);
  EXPECT_EQ(Types.GetText(), "TXT(%n)\nNUM\n");

  TXFFieldDefs Fields;
  auto Def = std::make_unique<TXFFieldDef>();
  Def->SetName("A");
  Def->SetDataTypeName("TXT(%n)");
  Def->SetSize(9);
  Fields.AddFieldDef(std::move(Def));
  TXFIndexDefs Indexes;
  Indexes.AddIndexDef().SetFieldExpression("A");
  // Traced: the size 9 replaces %n, the connection quotes both names, and the index on A becomes
  // the key named "PK_" plus the table name. The lower-case %table% is filled too, so placeholder
  // matching ignores case.
  EXPECT_EQ(GetCreateTableSQL(TSqliteConnection(), "Mine", "t", Fields, Indexes),
            "CREATE TABLE \"t\" (\"A\" TXT(9),\r\n KEY \"PK_t\" (\"A\")); COMMENT ON \"t\"");

  LoadDefaultDataTypes();
  // Restoring the shipped file brings back the dialog systems plus the two extra sections.
  EXPECT_EQ(DataTypeXML()->SystemNames().size(), kDialogSystems.size() + 2);
}

// A missing file raises EFOpenError, while malformed XML or a document without sections raises
// EReadError. The count check, made before TearDown runs, shows that none of the three failed
// loads replaced the shipped document.
TEST_F(DataTypeMetadataTest, UnreadableFilesAreRefusedAndTheDocumentStays) {
  TTempDir Dir;
  // The DBMSType element is never closed, so the XML itself fails to parse.
  WriteFile(Dir.Path("broken.xdb"), "<Root><Types><DBMSType Name=\"X\"></Types></Root>");
  // The document element has no child to hold the sections.
  WriteFile(Dir.Path("flat.xdb"), "<Root/>");
  EXPECT_THROW(LoadDataTypesFromXML(Dir.Path("missing.xdb")), EFOpenError);
  try {
    LoadDataTypesFromXML(Dir.Path("broken.xdb"));
    ADD_FAILURE() << "a broken file was taken";
  } catch (const EReadError& E) {
    EXPECT_NE(std::string(E.what()).find("DBMetadata: "), std::string::npos) << E.what();
    EXPECT_NE(std::string(E.what()).find("broken.xdb"), std::string::npos) << E.what();
  }
  EXPECT_THROW(LoadDataTypesFromXML(Dir.Path("flat.xdb")), EReadError);
  EXPECT_EQ(DataTypeXML()->SystemNames().size(), kDialogSystems.size() + 2);
}

}  // namespace
