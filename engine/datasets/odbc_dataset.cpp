// The ODBC and ADO table kinds.
#include "engine/datasets/odbc_dataset.h"

#include "engine/datasets/create_table_sql.h"
#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/database_info.h"
#include "engine/datasets/server_dataset.h"
#include "engine/datasets/table_catalogue.h"
#include "datalayer/connection_routing.h"
#include "datalayer/odbc_connection.h"
#include "platform/string_list.h"

TXFODBCDataSet::TXFODBCDataSet() {
  SetName("ODBC");
}

TXFODBCDataSet::~TXFODBCDataSet() = default;

void TXFODBCDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  // DatabaseType follows the table dataset's properties.
  TXFCustomTableDataSet::EnumrateProperties(Proc, Mode);
  EnumProp<ptString>(Proc, FDatabaseType, "DatabaseType");
}

void TXFODBCDataSet::Assign(const TBaseObject& Source) {
  // DatabaseType is copied only from another ODBC dataset, before the base assignment.
  if (const auto* Other = dynamic_cast<const TXFODBCDataSet*>(&Source))
    FDatabaseType = Other->FDatabaseType;
  TXFCustomTableDataSet::Assign(Source);
}

std::string TXFODBCDataSet::GetObjectName() const {
  return "ODBC DataSet";
}

bool TXFODBCDataSet::EqualTo(const TXFBaseDataSet& Other) const {
  const auto* Odbc = dynamic_cast<const TXFODBCDataSet*>(&Other);
  // The typeid test makes an ADO dataset unequal to a plain ODBC one, even though TXFADODataSet
  // derives from this class.
  return Odbc && typeid(*Odbc) == typeid(*this) && TXFCustomTableDataSet::EqualTo(Other) &&
         FDatabaseType == Odbc->FDatabaseType;
}

TStringList& TXFODBCDataSet::GetSummary() {
  TStringList& Summary = TXFCustomTableDataSet::GetSummary();
  AddInfoToSummary("ODBC Name: " + GetDataBaseInfo().GetAliasName());
  AddInfoToSummary("User Name: " + GetDataBaseInfo().GetUserName());
  AddInfoToSummary("Table Name: " + GetTableName());
  return Summary;
}

void TXFODBCDataSet::AssignMetaDataFrom(const TXFBaseDataSet& Other) {
  const auto* Odbc = dynamic_cast<const TXFODBCDataSet*>(&Other);
  const auto* Custom = dynamic_cast<const TXFCustomDataSet*>(&Other);
  // Non-custom sources, self-assignment and ODBC sources of the same database type need no
  // translation.
  if (!Custom || Custom == this || (Odbc && Odbc->FDatabaseType == FDatabaseType))
    return TXFCustomTableDataSet::AssignMetaDataFrom(Other);
  const std::string_view SourceSystem =
      Odbc ? std::string_view(Odbc->FDatabaseType) : ServerSystemName(Other);
  // The translation runs on a scratch copy, so Other's definitions stay unchanged.
  TXFODBCDataSet Translated;
  Translated.SetFieldDefs(Custom->GetFieldDefs());
  if (Custom->GetIndexDefs()) Translated.SetIndexDefs(*Custom->GetIndexDefs());
  TranslateDataTypes(Translated.GetFieldDefs(), SourceSystem, FDatabaseType);
  TXFCustomTableDataSet::AssignMetaDataFrom(Translated);
}

void TXFODBCDataSet::GetFieldDef() {
  // Both the field and the index definitions are refilled from the catalogue of the connected
  // database for FDatabaseType.
  ReadCatalogueStructure(GetConnection(), GetTableName(), FDatabaseType, GetFieldDefs(),
                         *GetIndexDefs());
}

void TXFODBCDataSet::GetTableNames(TStringList& List) {
  // Names are appended and List is not cleared first.
  for (const std::string& Name : GetConnection().GetTableNames()) List.Add(Name);
}

bool TXFODBCDataSet::TableIsExist() {
  // The access object gets the statement's form of the name before the lookup, so the lookup
  // searches under that same form.
  GetAccess().SetTableName(StatementTableName());
  return GetAccess().TableListedOrFound(GetConnection().GetTableNames());
}

std::string TXFODBCDataSet::GetCreateTableSQL() {
  // The :: prefix selects the free function of the same name, not this member, which would
  // otherwise call itself.
  return ::GetCreateTableSQL(GetConnection(), FDatabaseType, StatementTableName(), GetFieldDefs(),
                             *GetIndexDefs());
}

int64_t TXFODBCDataSet::DeleteRecord(std::string_view KeyFields,
                                     const std::vector<TFieldValue>& KeyValues) {
  return TXFSqlTableDataSet::DeleteRecord(KeyFields, KeyValues);
}

TConnectionParams TXFODBCDataSet::GetConnectionParams() const {
  const TDataBaseInfo& Info = GetDataBaseInfo();
  TConnectionParams Params;
  // The DSN, user name and password come from DataBaseInfo, with the alias serving as the DSN.
  Params.Set("DSN", Info.GetAliasName());
  Params.Set("User_Name", Info.GetUserName());
  Params.Set("Password", Info.GetPassWord());
  return Params;
}

std::string TXFODBCDataSet::GetConnectionString() const {
  return OdbcConnectionString(GetConnectionParams(), true);
}

// PostgreSQL reached through its ODBC driver, or by a libpq connection string, goes native.
std::unique_ptr<TSqlConnection> TXFODBCDataSet::CreateConnection() const {
  return CreateOdbcRoutedConnection(GetConnectionParams());
}

void TXFODBCDataSet::AllDBDataTypeToODBC() {
  // Each type name is turned from FDatabaseType's vocabulary into its ODBC name; null entries are
  // skipped.
  TXFFieldDefs& Defs = GetFieldDefs();
  for (int I = 0; I < Defs.GetCount(); ++I)
    if (TXFFieldDef* Def = Defs.GetObj(I))
      Def->SetDataTypeName(DBDataTypeToODBC(FDatabaseType, Def->GetDataTypeName()));
}

void TXFODBCDataSet::AllODBCToDBDataType() {
  // This is the reverse of AllDBDataTypeToODBC, and it passes size and scale to the mapping.
  TXFFieldDefs& Defs = GetFieldDefs();
  for (int I = 0; I < Defs.GetCount(); ++I)
    if (TXFFieldDef* Def = Defs.GetObj(I))
      Def->SetDataTypeName(
          ODBCToDBDataType(FDatabaseType, Def->GetDataTypeName(), Def->GetSize(), Def->GetScale()));
}

// The :: prefix selects the free function, not this member.
void TXFODBCDataSet::GetAllDataTypes(TStringList& List) const {
  ::GetAllDataTypes(FDatabaseType, List);
}

// ---- ADO ------------------------------------------------------------------------------

TXFADODataSet::TXFADODataSet() {
  // ADO reuses the ODBC kind and keeps the whole connection string in DataBaseInfo's alias.
  SetName("ADO");
}

void TXFADODataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  // When writing, the alias is blanked while the base properties are written and restored on
  // success or on a throw, and the string is then written only as a secret property.
  TDataBaseInfo& Info = GetDatabaseInfo();
  if (Mode == emWrite) {
    // The string may carry a password: DataBaseInfo is written without it.
    std::string Whole = Info.GetAliasName();
    Info.SetAliasName({});
    try {
      TXFODBCDataSet::EnumrateProperties(Proc, Mode);
    } catch (...) {
      Info.SetAliasName(Whole);
      throw;
    }
    Info.SetAliasName(Whole);
    EnumSecretProp(Proc, Whole, "ConnectionString", Mode);
    return;
  }
  TXFODBCDataSet::EnumrateProperties(Proc, Mode);
  // Modes other than read and write stop after the base properties.
  if (Mode != emRead) return;
  // One pass per stored property: the one that reads the sealed string keeps it here, and
  // every pass after (DataBaseInfo's among them) leaves it in AliasName.
  EnumSecretProp(Proc, FSealedString, "ConnectionString", Mode);
  // A pass that did not read the sealed string leaves it empty, and AliasName then keeps the value
  // the earlier passes gave it.
  if (!FSealedString.empty()) GetDatabaseInfo().SetAliasName(FSealedString);
}

std::string TXFADODataSet::GetObjectName() const {
  return "ADO DataSet";
}

TStringList& TXFADODataSet::GetSummary() {
  TStringList& Summary = TXFCustomTableDataSet::GetSummary();
  // Only what names the database: any other attribute of the string may be a secret.
  const std::string& Whole = GetDataBaseInfo().GetAliasName();
  // "DSN" or "Data Source" is tried first, then "Driver": "Driver=X;PWD=y" shows "X".
  std::string Source = ConnectionStringValue(Whole, {"DSN", "Data Source"});
  if (Source.empty()) Source = ConnectionStringValue(Whole, {"Driver"});
  AddInfoToSummary("ODBC Name: " + Source);
  AddInfoToSummary("User Name: " + GetDataBaseInfo().GetUserName());
  AddInfoToSummary("Table Name: " + GetTableName());
  return Summary;
}

std::string TXFADODataSet::GetConnectionString() const {
  // The alias holds the whole connection string and is returned as it is.
  return GetDataBaseInfo().GetAliasName();
}

TConnectionParams TXFADODataSet::GetConnectionParams() const {
  const std::string& Whole = GetDataBaseInfo().GetAliasName();
  TConnectionParams Params;
  // The whole string travels as a single parameter.
  Params.Set("ConnectionString", Whole);
  // Only so that no message shows it.
  Params.Set("Password", ConnectionStringValue(Whole, {"PWD", "Password"}));
  return Params;
}

void GetODBCDataSourceNames(TStringList& List) {
  // One line is added per data source name, and List is not cleared first.
  for (const TOdbcDataSource& Source : GetOdbcDataSources()) List.Add(Source.Name);
}
