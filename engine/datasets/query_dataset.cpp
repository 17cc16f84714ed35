// TXFQueryDataSet: a user's query as a source.
#include "engine/datasets/query_dataset.h"

#include "engine/datasets/sql_query_record_set.h"
#include "engine/datasets/stored_enum.h"
#include "datalayer/connection_routing.h"
#include "platform/string_list.h"

namespace {

TServerKind KindOf(TConnectType Type) {
  switch (Type) {
    case ctOracle:
      return skOracle;
    case ctDB2:
      return skDB2;
    case ctSQLServer:
      return skMSSQL;
    default:
      return skMySQL;
  }
}

bool ThroughDataSource(TConnectType Type) {
  return Type == ctDBParams || Type == ctAlias;
}

}  // namespace

TXFQueryDataSet::TXFQueryDataSet() : FSQL(std::make_unique<TStringList>()) {
  SetName("Query");
}

// The statement is released before the connection it was prepared on; FConnection is declared
// before FStatement, so it is destroyed after it when the members go.
TXFQueryDataSet::~TXFQueryDataSet() {
  SetDataSet(nullptr);
  FQuery.reset();
  FStatement.reset();
}

// On reading, each stored connection-type byte is checked against its enum's last value, and a
// missing SQL list is made again so that GetText and GetCount always have a list to work on.
void TXFQueryDataSet::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFCustomDataSet::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FMySQLConnType, "FMySQLConnType");
  EnumProp<ptByte>(Proc, FOracleConnType, "OracleConnType", true);
  EnumStringsProp(Proc, FSQL, "SQL");
  if (Mode == emRead) {
    CheckStoredEnum(FMySQLConnType, MySQLConnTypeLast, "FMySQLConnType");
    CheckStoredEnum(FOracleConnType, OracleConnTypeLast, "OracleConnType");
    if (!FSQL) FSQL = std::make_unique<TStringList>();
  }
}

void TXFQueryDataSet::Assign(const TBaseObject& Source) {
  // The self-check keeps FSQL from being assigned onto itself. These fields are copied before the
  // parent's Assign runs.
  if (const auto* Other = dynamic_cast<const TXFQueryDataSet*>(&Source); Other && Other != this) {
    FMySQLConnType = Other->FMySQLConnType;
    FOracleConnType = Other->FOracleConnType;
    FSQL->Assign(*Other->FSQL);
  }
  TXFCustomDataSet::Assign(Source);
}

std::string TXFQueryDataSet::GetObjectName() const {
  return "Query DataSet";
}

// The two connection-type bytes and the rest of DataBaseInfo are not compared: two queries with
// the same name, ConnectType and SQL text are equal even when their hosts or users differ.
bool TXFQueryDataSet::EqualTo(const TXFBaseDataSet& Other) const {
  const auto* Query = dynamic_cast<const TXFQueryDataSet*>(&Other);
  return Query && GetName() == Query->GetName() &&
         GetDataBaseInfo().GetConnectType() == Query->GetDataBaseInfo().GetConnectType() &&
         FSQL->GetText() == Query->FSQL->GetText();
}

TStringList& TXFQueryDataSet::GetSummary() {
  TStringList& Summary = TXFCustomDataSet::GetSummary();
  AddInfoToSummary("User Name: " + GetDataBaseInfo().GetUserName());
  AddInfoToSummary("SQL Script is Following");
  // Each line of the SQL text becomes its own summary line, so a three-line query adds three lines
  // after the heading.
  for (int I = 0; I < FSQL->GetCount(); ++I) AddInfoToSummary(FSQL->GetString(I));
  return Summary;
}

// Only the connection types are copied here, beyond the parent's settings; the SQL text of this
// query is left as it was.
void TXFQueryDataSet::CopyGeneralProperty(const TXFBaseDataSet& Other) {
  TXFCustomDataSet::CopyGeneralProperty(Other);
  if (const auto* Query = dynamic_cast<const TXFQueryDataSet*>(&Other)) {
    FMySQLConnType = Query->FMySQLConnType;
    FOracleConnType = Query->FOracleConnType;
  }
}

// A record set the parent already holds is returned as it is; otherwise the query record set is
// made once, kept and installed as the current one.
std::shared_ptr<TRecordSet> TXFQueryDataSet::GetDataset() {
  if (std::shared_ptr<TRecordSet> Current = TXFCustomDataSet::GetDataset()) return Current;
  if (!FQuery) FQuery = std::make_shared<TSqlQueryRecordSet>();
  SetDataSet(FQuery);
  return FQuery;
}

// Example: ctAlias with AliasName "Sales" gives DSN=Sales plus User_Name and Password. Every other
// type is sent to ServerConnectionParams by the kind KindOf picks.
TConnectionParams TXFQueryDataSet::GetConnectionParams() const {
  const TDataBaseInfo& Info = GetDataBaseInfo();
  if (!ThroughDataSource(Info.GetConnectType()))
    return ServerConnectionParams(KindOf(Info.GetConnectType()), Info);
  TConnectionParams Params;
  Params.Set("DSN", Info.GetAliasName());
  Params.Set("User_Name", Info.GetUserName());
  Params.Set("Password", Info.GetPassWord());
  return Params;
}

std::unique_ptr<TSqlConnection> TXFQueryDataSet::CreateConnection() const {
  const TConnectType Type = GetDataBaseInfo().GetConnectType();
  if (ThroughDataSource(Type)) return CreateOdbcRoutedConnection(GetConnectionParams());
  return CreateServerConnection(KindOf(Type));
}

// GetDataset runs first so that FQuery exists before the statement source is bound to it.
// CloseDatabase then drops the old statement and disconnects the old connection before FConnection
// is replaced.
void TXFQueryDataSet::InitDatabase() {
  GetDataset();
  CloseDatabase();
  FConnection = CreateConnection();
  FConnection->Connect(GetConnectionParams());
  // The user's own text: no parameter is looked for in it.
  FStatement = FConnection->PrepareAsGiven(FSQL->GetText());
  // The source reads FStatement at each Open, not when it is bound, so an Open after the statement
  // has been reset raises the error instead of using a released statement.
  FQuery->SetStatementSource([this]() -> TSqlStatement& {
    if (!FStatement) throw EDatabaseError("The query is not connected to a database");
    return *FStatement;
  });
  SetAfterOpenHook(true);
}

// The order is the record set's rows, then the statement they came from, then the connection.
// FConnection is disconnected but kept.
void TXFQueryDataSet::CloseDatabase() {
  if (FQuery) FQuery->ClearStatementSource();
  FStatement.reset();
  if (FConnection) FConnection->Disconnect();
}

bool TXFQueryDataSet::LocateRecord(std::string_view, const std::vector<TFieldValue>&,
                                   TLocateOptions) {
  return false;
}

// A query has no table, so its whole SQL text stands in as the name.
std::string TXFQueryDataSet::GetDataSetTableName() {
  return FSQL->GetText();
}
