// The SQL dataset kinds without a database: the statements and bound values the Oracle, DB2
// and SQL Server kinds send (against a recording connection: text only, no server of theirs
// runs here), the connection settings each kind hands the data layer, summaries, comparing,
// copying and the stored form of each kind's own settings. Also a SQL Server connection
// attempt through FreeTDS to a closed port.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/datasets/sql_query_record_set.h"
#include "datalayer/memory_table.h"
#include "platform/string_list.h"
#include "tests/engine/datasets/dataset_doubles.h"
#include "tests/engine/datasets/recording_connection.h"
#include "tests/support/stored_object.h"

namespace {

using V = TFieldValue;

// Every recorded query answers these columns, which give key values a type to be converted into:
// ID and QTY are integers, and LINE is text of up to 20 characters.
std::shared_ptr<TRecording> OrdersLog() {
  auto Log = std::make_shared<TRecording>();
  Log->Columns.Add("ID", ftInteger);
  Log->Columns.Add("LINE", ftString, 20);
  Log->Columns.Add("QTY", ftInteger);
  return Log;
}

// Each summary line is followed by a newline, so every expected summary ends in "\n".
std::string SummaryText(TXFBaseDataSet& DataSet) {
  TStringList& Summary = DataSet.GetSummary();
  std::string Text;
  for (int I = 0; I < Summary.GetCount(); ++I) Text += Summary.GetString(I) + "\n";
  return Text;
}

// A server kind recorded, set up as a run target on the table "orders" keyed by ID;LINE.
template <class TKind>
struct TRecordedTarget {
  // Log is declared before DataSet, so it is already set when DataSet's initializer passes it in.
  // DataSet and every connection it creates share this Log.
  std::shared_ptr<TRecording> Log = OrdersLog();
  TRecorded<TKind> DataSet{Log};
  TFakeDBLink Link;

  explicit TRecordedTarget(TImportMode Mode) {
    DataSet.SetTableName("orders");
    DataSet.SetDatasetKeys("ID;LINE");
    DataSet.SetPurpose(dpTarget);
    Link.ImportMode = Mode;
    DataSet.SetDBLink(&Link);
    // BeforeImport connects and may run statements of its own. Clearing Runs afterwards leaves
    // each test only the statements its own calls send, while Params and Prepared are kept.
    DataSet.BeforeImport();
    Log->Runs.clear();
  }
};

struct TGoldenCase {
  const char* Kind;
  std::string Select;              // the main query of a target
  std::string Delete;              // the keyed DELETE
  // A list, because Oracle and DB2 send a commit after the delete and SQL Server does not.
  std::vector<std::string> Empty;  // EmptyData's statements
};

// Builds the case's run target by kind name.
template <class F>
void WithKind(const std::string& Kind, TImportMode Mode, F&& Body) {
  // Any kind name other than Oracle or DB2 builds the SQL Server kind.
  if (Kind == "Oracle") {
    TRecordedTarget<TXFOracleDataSet> T(Mode);
    // T, and with it the Log, stays alive until Body returns.
    Body(T.DataSet, *T.Log);
  } else if (Kind == "DB2") {
    TRecordedTarget<TXFDB2DataSet> T(Mode);
    Body(T.DataSet, *T.Log);
  } else {
    TRecordedTarget<TXFMSSQLDataSet> T(Mode);
    Body(T.DataSet, *T.Log);
  }
}

// The double spaces around "where" are part of the text the kinds produce, and the comparison is
// exact.
const TGoldenCase kGolden[] = {
    // Oracle names the table upper-cased; DB2 and SQL Server as entered. Names are quoted
    // and key values bound as parameters.
    {"Oracle",
     R"(select * from "ORDERS"  where  "ID"=? and "LINE"=?)",
     R"(delete from "ORDERS"  where  "ID"=? and "LINE"=?)",
     {R"(delete from "ORDERS")", "commit"}},
    {"DB2",
     R"(select * from "orders"  where  "ID"=? and "LINE"=?)",
     R"(delete from "orders"  where  "ID"=? and "LINE"=?)",
     {R"(delete from "orders")", "commit"}},
    {"MSSQL",
     R"(select * from "orders"  where  "ID"=? and "LINE"=?)",
     R"(delete from "orders"  where  "ID"=? and "LINE"=?)",
     {R"(delete from "orders")"}},
};

TEST(SqlDataSetsText, KeyedStatementsAndTheirBoundValues) {
  for (const TGoldenCase& Case : kGolden) {
    SCOPED_TRACE(Case.Kind);
    WithKind(Case.Kind, imUpdate, [&](TXFSqlTableDataSet& DataSet, TRecording& Log) {
      EXPECT_EQ(DataSet.GetSelectSQL(), Case.Select);
      // A key value that is a quote and text stays a value, converted to its column's type.
      ASSERT_FALSE(DataSet.LocateRecord("ID;LINE", {V::FromText("7"), V::FromText("O'Brien")}));
      ASSERT_EQ(Log.Runs.size(), 1u);
      EXPECT_EQ(Log.Runs[0],
                (TRecordedRun{Case.Select, {V::FromInteger(7), V::FromText("O'Brien")}}));
      EXPECT_EQ(DataSet.GetDeleteSQL(), Case.Delete);
    });
    WithKind(Case.Kind, imDelete, [&](TXFSqlTableDataSet& DataSet, TRecording& Log) {
      // Execute returns RowsAffected, so this value is what DeleteRecord must report.
      Log.RowsAffected = 3;
      // The rows the statement deleted; nothing is fetched into the client cache.
      EXPECT_EQ(DataSet.DeleteRecord("ID;LINE", {V::FromInteger(5), V::FromText("x")}), 3);
      ASSERT_EQ(Log.Runs.size(), 1u);
      EXPECT_EQ(Log.Runs[0], (TRecordedRun{Case.Delete, {V::FromInteger(5), V::FromText("x")}}));
      EXPECT_EQ(DataSet.GetDataset()->RecordCount(), 0);
    });
    WithKind(Case.Kind, imCopy, [&](TXFSqlTableDataSet& DataSet, TRecording& Log) {
      DataSet.EmptyData();
      std::vector<std::string> Sent;
      for (const TRecordedRun& Run : Log.Runs) Sent.push_back(Run.Sql);
      // For Oracle and DB2 this is "delete from" followed by "commit"; for SQL Server it is the
      // delete alone.
      EXPECT_EQ(Sent, Case.Empty);
    });
  }
}

TEST(SqlDataSetsText, ASourceSelectsEverythingWithoutACondition) {
  auto Log = OrdersLog();
  TRecorded<TXFOracleDataSet> Source(Log);
  Source.SetTableName("orders");
  Source.SetDatasetKeys("ID;LINE");
  Source.SetPurpose(dpSource);
  TFakeDBLink Link;
  Link.RunSource = &Source;
  Source.SetDBLink(&Link);
  Source.BeforeImport();
  // With no condition, the statement ends in a space after the table name.
  EXPECT_EQ(Source.GetSelectSQL(), R"(select * from "ORDERS" )");
  // Read through a forward-only query that runs when opened.
  auto DataSet = Source.GetDataset();
  ASSERT_NE(dynamic_cast<TSqlQueryRecordSet*>(DataSet.get()), nullptr);
  EXPECT_TRUE(DataSet->ForwardOnly());
  Source.ReopenDataSet();
  // ReopenDataSet runs the select, so the latest run is the query.
  EXPECT_EQ(Log->Runs.back().Sql, R"(select * from "ORDERS" )");
  // The recorded query has no rows, so there is nothing more to read.
  EXPECT_FALSE(Source.NeedMore());
  Source.AfterImport();
}

TEST(SqlDataSetsText, KeyErrorsMakeTheRowAnErrorAndSendNothing) {
  struct TCase {
    const char* Keys;
    std::vector<V> Values;
    const char* Message;
  };
  // The three cases are an unknown key field, a text value that cannot become an integer, and two
  // key fields given only one value.
  const TCase Cases[] = {
      {"ID;NOPE", {V::FromInteger(1), V::FromInteger(2)}, "Key field 'NOPE' not found"},
      {"ID", {V::FromText("seven")}, "Key value does not fit its field"},
      {"ID;LINE", {V::FromInteger(1)}, "2 key fields but 1 key values"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Keys);
    // A fresh target per case keeps each case's recorded runs apart.
    TRecordedTarget<TXFMSSQLDataSet> T(imDelete);
    try {
      T.DataSet.DeleteRecord(Case.Keys, Case.Values);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
      EXPECT_NE(std::string(E.what()).find(Case.Message), std::string::npos) << E.what();
    }
    // Each error is raised before any statement is run.
    EXPECT_TRUE(T.Log->Runs.empty());
  }
}

TEST(SqlDataSetsText, ConnectionSettingsOfEachKind) {
  TDataBaseInfo Info;
  Info.SetServerName("ORCL");
  // The host value carries the port after a colon. The SQL Server and MySQL settings receive the
  // host and the port separately, 1433 in this case.
  Info.SetHostName("db.example:1433");
  Info.SetDataBaseName("sales");
  Info.SetUserName("u");
  Info.SetPassWord("p;w}d");
  Info.SetAliasName("Sales");
  struct TCase {
    TServerKind Kind;
    std::string DriverName;
    std::vector<std::pair<const char*, std::string>> Expected;
  };
  const TCase Cases[] = {
      {skOracle, "", {{"DSN", "ORCL"}, {"User_Name", "u"}, {"Password", "p;w}d"}}},
      {skOracle,
       "Oracle 19 ODBC driver",
       {{"Driver", "Oracle 19 ODBC driver"}, {"Database", "ORCL"}}},
      {skDB2, "", {{"DSN", "ORCL"}, {"User_Name", "u"}}},
      {skMSSQL,
       "",
       {{"Driver", "FreeTDS"},
        {"HostName", "db.example"},
        {"Port", "1433"},
        {"Database", "sales"},
        {"User_Name", "u"}}},
      {skMySQL, "", {{"Host", "db.example"}, {"Port", "1433"}, {"Database", "sales"}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    Info.SetDriverName(Case.DriverName);
    const TConnectionParams Params = ServerConnectionParams(Case.Kind, Info);
    // Only the listed settings are checked; any others the kinds add are not asserted.
    for (const auto& [Name, Value] : Case.Expected) EXPECT_EQ(Params.Get(Name), Value) << Name;
  }

  // An ODBC source with the data source Sales, user u and no password.
  TXFODBCDataSet Odbc;
  Odbc.GetDatabaseInfo().SetAliasName("Sales");
  Odbc.GetDatabaseInfo().SetUserName("u");
  // An empty password adds no PWD attribute at all.
  EXPECT_EQ(Odbc.GetConnectionString(), "DSN=Sales;UID=u");
  // A password cannot add attributes: it is braced.
  Odbc.GetDatabaseInfo().SetPassWord("x;DSN=Other}");
  // The value is wrapped in braces and each "}" inside is doubled, so "x;DSN=Other}" becomes
  // "{x;DSN=Other}}}".
  EXPECT_EQ(Odbc.GetConnectionString(), "DSN=Sales;UID=u;PWD={x;DSN=Other}}}");

  // An ADO string given directly is used exactly as given.
  TXFADODataSet Ado;
  const std::string Whole = "DSN=Sales;UID=u;PWD={a;b}}};Option=3";
  Ado.GetDatabaseInfo().SetAliasName(Whole);
  EXPECT_EQ(Ado.GetConnectionString(), Whole);
  EXPECT_EQ(Ado.GetConnectionParams().Get("ConnectionString"), Whole);
  // The braced "{a;b}}}" reads back as a;b}: the outer braces are dropped and the doubled "}}"
  // becomes one "}".
  EXPECT_EQ(Ado.GetConnectionParams().Password(), "a;b}");

  // Query datasets: an alias goes through its ODBC data source; MySQL by its driver strings.
  TXFQueryDataSet Query;
  Query.GetDatabaseInfo().SetConnectType(ctAlias);
  Query.GetDatabaseInfo().SetAliasName("Sales");
  Query.GetDatabaseInfo().SetUserName("u");
  Query.GetDatabaseInfo().SetPassWord("pw");
  EXPECT_EQ(Query.GetConnectionParams().Get("DSN"), "Sales");
  EXPECT_EQ(Query.GetConnectionParams().Get("User_Name"), "u");
  EXPECT_EQ(Query.GetConnectionParams().Password(), "pw");
  // These driver strings are fixed per server kind and connection type.
  const TServerDriverInfo MySQL = ServerDriverInfo(skMySQL, mcClientLib);
  EXPECT_EQ(MySQL.DriverName, "MySQL (Core Lab)");
  EXPECT_EQ(MySQL.VendorLib, "libmysql.dll");
  EXPECT_EQ(ServerDriverInfo(skOracle).LibraryName, "dbexpora.dll");
}

TEST(SqlDataSetsText, ConnectionStringsAreSplitAsDriversReadThem) {
  // Spaces around a pair are trimmed, so "{a;b}}c} " gives a;b}c. The part "junk", which has no
  // "=", is dropped, while "Empty=" is kept with an empty value.
  const auto Pairs = SplitConnectionString("DSN=Sales; PWD={a;b}}c} ;UID=u;junk;Empty=");
  const std::vector<std::pair<std::string, std::string>> Expected = {
      {"DSN", "Sales"}, {"PWD", "a;b}c"}, {"UID", "u"}, {"Empty", ""}};
  EXPECT_EQ(Pairs, Expected);
  // Names are matched regardless of case, and each name in the list is tried, so "pwd" is found by
  // "PWD".
  EXPECT_EQ(ConnectionStringValue("uid=x;pwd=y", {"PWD", "Password"}), "y");
}

TEST(SqlDataSetsText, SummariesAreExactAndShowNoSecret) {
  struct TCase {
    std::unique_ptr<TXFBaseDataSet> DataSet;
    std::string Expected;
  };
  // Every kind gets every setting, so each summary must pick its own fields, and the password
  // never appears.
  auto Prepare = [](TXFCustomDataSet& D) {
    TDataBaseInfo& I = D.GetDatabaseInfo();
    I.SetServerName("ORCL");
    I.SetHostName("db1");
    I.SetDataBaseName("sales");
    I.SetUserName("scott");
    I.SetPassWord("s3cret");
    I.SetAliasName("Sales");
    D.SetTableName("orders");
    return &D;
  };
  std::vector<TCase> Cases;
  Cases.push_back({std::make_unique<TXFOracleDataSet>(),
                   "Server Name: ORCL\nUser Name: scott\nTable Name: orders\n"});
  Cases.push_back({std::make_unique<TXFDB2DataSet>(),
                   "DB2 Server Name: ORCL\nUser Name: scott\nTable Name: orders\n"});
  Cases.push_back({std::make_unique<TXFMSSQLDataSet>(),
                   "MSSQL Server Name: db1\nUser Name: scott\nTable Name: orders\n"});
  // A MySQL dataset that was never given a connection type summarizes as a direct connection, with
  // host and database.
  Cases.push_back({std::make_unique<TXFMySQLDataSet>(),
                   "Connect Type is : Direct connection\nHost is : db1\nDatabase Name is : "
                   "sales\nUser Name: scott\nTable Name: orders\n"});
  Cases.push_back({std::make_unique<TXFODBCDataSet>(),
                   "ODBC Name: Sales\nUser Name: scott\nTable Name: orders\n"});
  for (TCase& Case : Cases) {
    Prepare(dynamic_cast<TXFCustomDataSet&>(*Case.DataSet));
    EXPECT_EQ(SummaryText(*Case.DataSet), Case.Expected);
  }
  TXFMySQLDataSet Standard;
  Standard.SetMySQLConnType(mcClientLib);
  // The first 39 characters are the standard-connection line plus the first letter of the host
  // line.
  EXPECT_EQ(SummaryText(Standard).substr(0, 39), "Connect Type is : Standard connection\nH");
  TXFMySQLDataSet Embedded;
  Embedded.SetMySQLConnType(mcEmbedServer);
  // An embedded server shows no connect-type line at all.
  EXPECT_EQ(SummaryText(Embedded).find("Connect Type"), std::string::npos);

  TXFADODataSet Ado;
  Prepare(Ado);
  Ado.GetDatabaseInfo().SetAliasName("Driver={PostgreSQL};Server=h;UID=scott;PWD=s3cret;sslkey=k9");
  // The ODBC name comes from Driver= with its braces removed. PWD and sslkey are never shown.
  EXPECT_EQ(SummaryText(Ado), "ODBC Name: PostgreSQL\nUser Name: scott\nTable Name: orders\n");
  Ado.GetDatabaseInfo().SetAliasName("DSN=Sales;PWD=s3cret");
  EXPECT_EQ(SummaryText(Ado), "ODBC Name: Sales\nUser Name: scott\nTable Name: orders\n");

  TXFQueryDataSet Query;
  Prepare(Query);
  Query.GetSQL().Add("select a.x, b.y");
  Query.GetSQL().Add("from a join b on a.id = b.id");
  // A query's summary shows its SQL line by line and no table name.
  EXPECT_EQ(SummaryText(Query),
            "User Name: scott\nSQL Script is Following\nselect a.x, b.y\nfrom a join b on a.id = "
            "b.id\n");
}

TEST(SqlDataSetsText, OwnSettingsAreStoredCopiedAndCompared) {
  // Oracle writes its connection type always; MySQL only when not 0.
  TXFOracleDataSet Oracle;
  // StoredNames lists the names of the properties written when the dataset is stored.
  const auto OracleNames = StoredNames(Oracle);
  EXPECT_NE(std::find(OracleNames.begin(), OracleNames.end(), "OracleConnType"), OracleNames.end());
  TXFMySQLDataSet MySQL;
  auto Names = StoredNames(MySQL);
  // At its default value, MySQL's connection type is not written at all.
  EXPECT_EQ(std::find(Names.begin(), Names.end(), "FMySQLConnType"), Names.end());
  MySQL.SetMySQLConnType(mcClientLib);
  MySQL.GetDatabaseInfo().SetHostName("db1");
  auto MySQLBack = ReadBack<TXFMySQLDataSet>(MySQL);
  ASSERT_TRUE(MySQLBack);
  EXPECT_EQ(MySQLBack->GetMySQLConnType(), mcClientLib);
  EXPECT_TRUE(MySQLBack->EqualTo(MySQL));
  TXFMySQLDataSet Other;
  // CopyGeneralProperty carries both the connection type and the database info.
  Other.CopyGeneralProperty(MySQL);
  EXPECT_EQ(Other.GetMySQLConnType(), mcClientLib);
  EXPECT_EQ(Other.GetDataBaseInfo().GetHostName(), "db1");
  Other.SetMySQLConnType(mtDirect);
  EXPECT_FALSE(Other.EqualTo(MySQL));

  TXFODBCDataSet Odbc;
  Odbc.SetDatabaseType("PostgreSQL 7");
  auto OdbcBack = ReadBack<TXFODBCDataSet>(Odbc);
  ASSERT_TRUE(OdbcBack);
  EXPECT_EQ(OdbcBack->GetDatabaseType(), "PostgreSQL 7");
  EXPECT_TRUE(OdbcBack->EqualTo(Odbc));
  TXFODBCDataSet Copy;
  Copy.Assign(Odbc);
  EXPECT_EQ(Copy.GetDatabaseType(), "PostgreSQL 7");
  Copy.SetDatabaseType("MySQL 3.23");
  EXPECT_FALSE(Copy.EqualTo(Odbc));
  // Another kind with the same settings is another dataset.
  TXFADODataSet Ado;
  // Same name and database type, but another kind, so the two datasets are not equal.
  Ado.SetName("ODBC");
  Ado.SetDatabaseType("PostgreSQL 7");
  EXPECT_FALSE(Ado.EqualTo(Odbc));
  EXPECT_FALSE(TXFDB2DataSet().EqualTo(TXFMSSQLDataSet()));

  TXFQueryDataSet Query;
  Query.SetMySQLConnType(mcEmbedServer);
  Query.GetDatabaseInfo().SetConnectType(ctMySQL);
  Query.GetSQL().Add("select 1");
  auto QueryBack = ReadBack<TXFQueryDataSet>(Query);
  ASSERT_TRUE(QueryBack);
  EXPECT_EQ(QueryBack->GetMySQLConnType(), mcEmbedServer);
  EXPECT_EQ(QueryBack->GetSQL().GetText(), Query.GetSQL().GetText());
  EXPECT_TRUE(QueryBack->EqualTo(Query));
  QueryBack->GetSQL().Add("union select 2");
  EXPECT_FALSE(QueryBack->EqualTo(Query));
  // A query dataset finds nothing by key.
  EXPECT_FALSE(Query.LocateRecord("ID", {V::FromInteger(1)}));
}

TEST(SqlDataSetsText, TheAdoStringIsStoredSealed) {
  TXFADODataSet Ado;
  const std::string Whole = "DSN=Sales;UID=u;PWD=VerySecret42";
  Ado.GetDatabaseInfo().SetAliasName(Whole);
  Ado.GetDatabaseInfo().SetPassWord("OtherSecret77");
  // The stored bytes contain neither password nor the data source name from the ADO string.
  const std::string Bytes = StreamBytes(Ado);
  EXPECT_EQ(Bytes.find("VerySecret42"), std::string::npos);
  EXPECT_EQ(Bytes.find("Sales"), std::string::npos);
  EXPECT_EQ(Bytes.find("OtherSecret77"), std::string::npos);
  // Sealing affects only the stored bytes; the object in memory keeps its plain value.
  EXPECT_EQ(Ado.GetDataBaseInfo().GetAliasName(), Whole);  // unchanged by saving
  auto Back = ReadBack<TXFADODataSet>(Ado);
  ASSERT_TRUE(Back);
  EXPECT_EQ(Back->GetDataBaseInfo().GetAliasName(), Whole);
  EXPECT_EQ(Back->GetDataBaseInfo().GetPassWord(), "OtherSecret77");
  EXPECT_TRUE(Back->EqualTo(Ado));

  // A stored ADO dataset of an older version holds the string in the clear: still read.
  TXFODBCDataSet Old;
  Old.SetName("ADO");
  Old.GetDatabaseInfo().SetAliasName(Whole);
  std::string OldBytes = StreamBytes(Old);
  // Stored class names are prefixed with their length: "TXFODBCDataSet" has 14 characters and
  // "TXFADODataSet" has 13. Swapping one for the other makes bytes that read as an ADO dataset
  // whose string is in the clear.
  const std::string From = std::string(1, '\x0e') + "TXFODBCDataSet";
  const std::size_t At = OldBytes.find(From);
  ASSERT_NE(At, std::string::npos);
  OldBytes.replace(At, From.size(), std::string(1, '\x0d') + "TXFADODataSet");
  auto FromOld = ReadBytes(OldBytes);
  auto* OldAdo = dynamic_cast<TXFADODataSet*>(FromOld.get());
  ASSERT_NE(OldAdo, nullptr);
  EXPECT_EQ(OldAdo->GetDataBaseInfo().GetAliasName(), Whole);
}

TEST(SqlDataSetsText, TypeNamesGoThroughThePivotVocabulary) {
  auto Def = [](TXFCustomDataSet& D, const char* Name, const char* Type) {
    auto F = std::make_unique<TXFFieldDef>();
    F->SetName(Name);
    F->SetDataTypeName(Type);
    D.GetFieldDefs().AddFieldDef(std::move(F));
  };
  // Changing DatabaseType: into the pivot names, then into the new system's.
  TXFODBCDataSet Odbc;
  Odbc.SetDatabaseType("PostgreSQL 7");
  Def(Odbc, "ID", "INTEGER");
  Def(Odbc, "ODD", "NO SUCH TYPE");
  // Under PostgreSQL 7, INTEGER maps to the pivot name SQL_INTEGER.
  Odbc.AllDBDataTypeToODBC();
  EXPECT_EQ(Odbc.GetFieldDefs().GetObj(0)->GetDataTypeName(), "SQL_INTEGER");
  Odbc.SetDatabaseType(std::string(SystemMySQL));
  // The pivot names are then mapped into MySQL's own type names.
  Odbc.AllODBCToDBDataType();
  EXPECT_EQ(Odbc.GetFieldDefs().GetObj(0)->GetDataTypeName(),
            ODBCToDBDataType(SystemMySQL, "SQL_INTEGER", 0, 0));
  EXPECT_NE(Odbc.GetFieldDefs().GetObj(0)->GetDataTypeName(), "SQL_INTEGER");
  // A name no mapping knows stays as it is.
  EXPECT_EQ(Odbc.GetFieldDefs().GetObj(1)->GetDataTypeName(), "NO SUCH TYPE");

  // A server source's names are its own system's: an ODBC target takes them translated.
  TXFOracleDataSet Oracle;
  Def(Oracle, "PRICE", "NUMBER");
  Oracle.GetIndexDefs()->AddIndexDef().SetFieldExpression("PRICE");
  TXFODBCDataSet Target;
  Target.SetDatabaseType("PostgreSQL 7");
  // Oracle's NUMBER goes through the pivot with DBDataTypeToODBC and then into PostgreSQL with
  // ODBCToDBDataType, with size and scale 0.
  Target.AssignMetaDataFrom(Oracle);
  ASSERT_EQ(Target.GetFieldDefs().GetCount(), 1);
  EXPECT_EQ(Target.GetFieldDefs().GetObj(0)->GetDataTypeName(),
            ODBCToDBDataType("PostgreSQL 7", DBDataTypeToODBC(SystemOracle, "NUMBER"), 0, 0));
  EXPECT_EQ(Target.GetIndexDefs()->GetObj(0)->GetFieldExpression(), "PRICE");
  // The same system: copied as they are.
  TXFODBCDataSet Same;
  Same.SetDatabaseType(std::string(SystemMySQL));
  // Odbc was switched to MySQL above, the same system as Same, so its type names are copied
  // without translation.
  Same.AssignMetaDataFrom(Odbc);
  EXPECT_EQ(Same.GetFieldDefs().GetObj(0)->GetDataTypeName(),
            Odbc.GetFieldDefs().GetObj(0)->GetDataTypeName());
}

// The FreeTDS driver of the system's ODBC configuration, or its library where the test
// configuration does not list it.
std::string FreeTdsDriver() {
  // Two fixed library paths are tried; if neither exists the result is empty and the test skips.
  for (const char* Path : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
                           "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so"})
    if (std::filesystem::exists(Path)) return Path;
  return {};
}

TEST(SqlDataSetsText, SqlServerThroughFreeTdsToAClosedPortFailsClearly) {
  const std::string Driver = FreeTdsDriver();
  if (Driver.empty()) GTEST_SKIP() << "FreeTDS (tdsodbc) is not installed: scripts/install-deps.sh";
  struct TCase {
    const char* Password;
    const char* Expected;  // in the message
  };
  const TCase Cases[] = {
      {"Hidden-Pw-4711", "cannot connect to driver"},
      // FreeTDS is not known to read braces as written: such a password is refused before
      // anything is sent, never cut into attributes.
      {"Hidden;Pw=4711}", "password holds a ';'"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Password);
    TXFMSSQLDataSet Server;
    Server.GetDatabaseInfo().SetDriverName(Driver);
    // Port 1 on the local host is assumed to have nothing listening, so the connection attempt
    // must fail.
    Server.GetDatabaseInfo().SetHostName("127.0.0.1:1");
    Server.GetDatabaseInfo().SetDataBaseName("sales");
    Server.GetDatabaseInfo().SetUserName("sa");
    Server.GetDatabaseInfo().SetPassWord(Case.Password);
    try {
      Server.InitDatabase();
      ADD_FAILURE() << "connected to a closed port";
    } catch (const EDatabaseError& E) {
      const std::string Message = E.what();
      EXPECT_NE(Message.find(Case.Expected), std::string::npos) << Message;
      // Neither kind of error message may reveal any part of the password.
      EXPECT_EQ(Message.find("4711"), std::string::npos) << Message;
    }
  }
}

}  // namespace
