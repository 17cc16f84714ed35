// The server table kinds and their connections.
#include "engine/datasets/server_dataset.h"

#include <typeinfo>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/database_info.h"
#include "engine/datasets/stored_enum.h"
#include "engine/datasets/table_catalogue.h"
#include "libutil/text.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/odbc_connection.h"
#include "platform/string_list.h"

// For Oracle, DB2 and SQL Server the MySQL connection type is ignored. For MySQL, mtDirect, and
// any value outside the enum, falls through to the last return.
TServerDriverInfo ServerDriverInfo(TServerKind Kind, TMySQLConnType MySQLConnType) {
  switch (Kind) {
    case skOracle:
      return {"OracleConnection", "Oracle", "getSQLDriverORACLE", "dbexpora.dll", "oci.dll"};
    case skDB2:
      return {"DB2Connection", "DB2", "getSQLDriverDB2", "dbexpdb2.dll", "db2cli.dll"};
    case skMSSQL:
      return {"MSSQLConnection", "MSSQL", "getSQLDriverMSSQL", "dbexpmss.dll", "oledb"};
    case skMySQL:
      break;
  }
  switch (MySQLConnType) {
    case mcClientLib:
      return {"", "MySQL (Core Lab)", "getSQLDriverMySQL", "dbexpmda.dll", "libmysql.dll"};
    case mcEmbedServer:
      return {"", "MySQL Embedded (Core Lab)", "getSQLDriverMySQLEmbedded", "dbexpmda.dll",
              "libmysqld.dll"};
    case mtDirect:
      break;
  }
  return {"", "MySQL Direct (Core Lab)", "getSQLDriverMySQLDirect", "dbexpmda.dll", "not used"};
}

// The text is split at the last colon only when one or more characters follow it and all of them
// are digits. Example: "db.local:3307" gives the host "db.local" and Port "3307", while
// "db.local:" or "db:abc" is kept whole and no Port is set.
void SetServerHost(TConnectionParams& Params, std::string_view HostKey, std::string_view Host) {
  const std::size_t Colon = Host.rfind(':');
  if (Colon != std::string_view::npos && Colon + 1 < Host.size() &&
      Host.find_first_not_of("0123456789", Colon + 1) == std::string_view::npos) {
    Params.Set(HostKey, std::string(Host.substr(0, Colon)));
    Params.Set("Port", std::string(Host.substr(Colon + 1)));
  } else {
    Params.Set(HostKey, std::string(Host));
  }
}

// Each kind fills its own keys: Oracle and DB2 use a data source or a driver plus a database, SQL
// Server uses HostName and MySQL uses Host. User_Name and Password are added last for every kind.
TConnectionParams ServerConnectionParams(TServerKind Kind, const TDataBaseInfo& Info) {
  TConnectionParams Params;
  switch (Kind) {
    case skOracle:
    case skDB2:
      // The database is a data source of odbc.ini, as the query functions reach it, unless
      // a driver is named.
      if (Info.GetDriverName().empty()) {
        Params.Set("DSN", Info.GetServerName());
      } else {
        Params.Set("Driver", Info.GetDriverName());
        Params.Set("Database", Info.GetServerName());
      }
      break;
    case skMSSQL:
      // An empty DriverName falls back to MSSQLDefaultOdbcDriver; a named one is passed on as it
      // is.
      Params.Set("Driver", Info.GetDriverName().empty() ? std::string(MSSQLDefaultOdbcDriver)
                                                        : Info.GetDriverName());
      SetServerHost(Params, "HostName", Info.GetHostName());
      Params.Set("Database", Info.GetDataBaseName());
      break;
    case skMySQL:
      SetServerHost(Params, "Host", Info.GetHostName());
      Params.Set("Database", Info.GetDataBaseName());
      break;
  }
  Params.Set("User_Name", Info.GetUserName());
  Params.Set("Password", Info.GetPassWord());
  return Params;
}

// Only MySQL uses the native MariaDB client; each other kind gets an ODBC connection.
std::unique_ptr<TSqlConnection> CreateServerConnection(TServerKind Kind) {
  if (Kind == skMySQL) return std::make_unique<TMariaDbConnection>();
  return std::make_unique<TOdbcConnection>();
}

// The result is empty for any adapter that is not a TDBExpressDataSet. The trailing return covers
// a kind value outside the enum.
std::string_view ServerSystemName(const TXFBaseDataSet& DataSet) {
  const auto* Server = dynamic_cast<const TDBExpressDataSet*>(&DataSet);
  if (!Server) return {};
  switch (Server->GetServerKind()) {
    case skOracle:
      return SystemOracle;
    case skDB2:
      return SystemDB2;
    case skMSSQL:
      return SystemMSSQL;
    case skMySQL:
      return SystemMySQL;
  }
  return {};
}

// ---- TDBExpressDataSet ------------------------------------------------------------------

std::string TDBExpressDataSet::GetObjectName() const {
  return "ExpressDataSet";
}

// The exact-class test matters because the same byte means a different enum in each kind. Example:
// MySQL's mcEmbedServer is 2, but Oracle's last valid value is 0, so copying it across would break
// Oracle's range.
void TDBExpressDataSet::Assign(const TBaseObject& Source) {
  // Only a kind's own connection type: another kind's means something else.
  if (const auto* Other = dynamic_cast<const TDBExpressDataSet*>(&Source);
      Other && typeid(*Other) == typeid(*this))
    FConnType = Other->FConnType;
  TXFSqlTableDataSet::Assign(Source);
}

void TDBExpressDataSet::CopyGeneralProperty(const TXFBaseDataSet& Other) {
  TXFSqlTableDataSet::CopyGeneralProperty(Other);
  if (const auto* Server = dynamic_cast<const TDBExpressDataSet*>(&Other);
      Server && typeid(*Server) == typeid(*this))
    FConnType = Server->FConnType;
}

// The typeid test comes first, so the static_cast further on only ever sees an object of this
// exact class.
bool TDBExpressDataSet::EqualTo(const TXFBaseDataSet& Other) const {
  return typeid(Other) == typeid(*this) && TXFCustomTableDataSet::EqualTo(Other) &&
         FConnType == static_cast<const TDBExpressDataSet&>(Other).FConnType;
}

// On reading, the stored byte is checked against Last, so a value beyond the kind's enum is
// handled by CheckStoredEnum and not kept silently.
void TDBExpressDataSet::EnumConnType(TPropProcessor& Proc, TEnumMode Mode, std::string_view Name,
                                     uint8_t Last, bool Always) {
  if (Always)
    EnumProp<ptByte>(Proc, FConnType, Name, true);
  else
    EnumProp<ptByte>(Proc, FConnType, Name);
  if (Mode == emRead) CheckStoredEnum(FConnType, Last, Name);
}

void TDBExpressDataSet::GetFieldDef() {
  ReadServerStructure(GetConnection(), GetServerKind(), GetTableName(),
                      GetDataBaseInfo().GetUserName(), GetFieldDefs(), *GetIndexDefs());
}

void TDBExpressDataSet::GetTableNames(TStringList& List) {
  for (const std::string& Name :
       ServerTableNames(GetConnection(), GetServerKind(), GetDataBaseInfo().GetUserName()))
    List.Add(Name);
}

bool TDBExpressDataSet::TableIsExist() {
  return ServerTableIsExist(GetConnection(), GetServerKind(), GetTableName());
}

// The statement uses StatementTableName, so Oracle's CREATE TABLE gets the upper-cased name, while
// the base TableIsExist passes GetTableName as it was entered.
std::string TDBExpressDataSet::GetCreateTableSQL() {
  return ServerCreateTableSQL(GetConnection(), GetServerKind(), StatementTableName(),
                              GetFieldDefs(), *GetIndexDefs());
}

int64_t TDBExpressDataSet::DeleteRecord(std::string_view KeyFields,
                                        const std::vector<TFieldValue>& KeyValues) {
  return TXFSqlTableDataSet::DeleteRecord(KeyFields, KeyValues);
}

// Each concrete kind overrides this; reaching the root raises the abstract-method error, so
// GetConnectionParams and CreateConnection only work on a concrete kind.
TServerKind TDBExpressDataSet::GetServerKind() const {
  Abstract("GetServerKind");
}

TConnectionParams TDBExpressDataSet::GetConnectionParams() const {
  return ServerConnectionParams(GetServerKind(), GetDataBaseInfo());
}

std::unique_ptr<TSqlConnection> TDBExpressDataSet::CreateConnection() const {
  return CreateServerConnection(GetServerKind());
}

void TDBExpressDataSet::AddUserAndTable() {
  AddInfoToSummary("User Name: " + GetDataBaseInfo().GetUserName());
  AddInfoToSummary("Table Name: " + GetTableName());
}

// ---- Oracle ------------------------------------------------------------------------------

TXFOracleDataSet::TXFOracleDataSet() {
  SetName("ORA");
}

void TXFOracleDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TDBExpressDataSet::EnumrateProperties(Proc, Mode);
  EnumConnType(Proc, Mode, "OracleConnType", OracleConnTypeLast, true);
}

std::string TXFOracleDataSet::GetObjectName() const {
  return "Oracle DataSet";
}

TStringList& TXFOracleDataSet::GetSummary() {
  TStringList& Summary = TDBExpressDataSet::GetSummary();
  AddInfoToSummary("Server Name: " + GetDataBaseInfo().GetServerName());
  AddUserAndTable();
  return Summary;
}

// Example: "orders" becomes "ORDERS".
std::string TXFOracleDataSet::StatementTableName() const {
  return UpperCase(GetTableName());
}

// ---- DB2 ---------------------------------------------------------------------------------

TXFDB2DataSet::TXFDB2DataSet() {
  SetName("DB2");
}

std::string TXFDB2DataSet::GetObjectName() const {
  return "DB2 DataSet";
}

TStringList& TXFDB2DataSet::GetSummary() {
  TStringList& Summary = TDBExpressDataSet::GetSummary();
  AddInfoToSummary("DB2 Server Name: " + GetDataBaseInfo().GetServerName());
  AddUserAndTable();
  return Summary;
}

// ---- SQL Server --------------------------------------------------------------------------

TXFMSSQLDataSet::TXFMSSQLDataSet() {
  SetName("MSSQL");
}

std::string TXFMSSQLDataSet::GetObjectName() const {
  return "MSSQL DataSet";
}

TStringList& TXFMSSQLDataSet::GetSummary() {
  TStringList& Summary = TDBExpressDataSet::GetSummary();
  AddInfoToSummary("MSSQL Server Name: " + GetDataBaseInfo().GetHostName());
  AddUserAndTable();
  return Summary;
}

// ---- MySQL -------------------------------------------------------------------------------

TXFMySQLDataSet::TXFMySQLDataSet() {
  SetName("MySQL");
}

void TXFMySQLDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TDBExpressDataSet::EnumrateProperties(Proc, Mode);
  EnumConnType(Proc, Mode, "FMySQLConnType", MySQLConnTypeLast, false);
}

std::string TXFMySQLDataSet::GetObjectName() const {
  return "MySQL DataSet";
}

TStringList& TXFMySQLDataSet::GetSummary() {
  TStringList& Summary = TDBExpressDataSet::GetSummary();
  // mcEmbedServer, and any other value, adds no connect-type line; the host, database, user and
  // table lines follow in every case.
  if (FConnType == mtDirect) AddInfoToSummary("Connect Type is : Direct connection");
  if (FConnType == mcClientLib) AddInfoToSummary("Connect Type is : Standard connection");
  AddInfoToSummary("Host is : " + GetDataBaseInfo().GetHostName());
  AddInfoToSummary("Database Name is : " + GetDataBaseInfo().GetDataBaseName());
  AddUserAndTable();
  return Summary;
}

bool TXFMySQLDataSet::TableIsExist() {
  // The access object's table name is set first because TableListedOrFound compares the listed
  // names against that name.
  GetAccess().SetTableName(StatementTableName());
  return GetAccess().TableListedOrFound(
      ServerTableNames(GetConnection(), skMySQL, GetDataBaseInfo().GetUserName()));
}
