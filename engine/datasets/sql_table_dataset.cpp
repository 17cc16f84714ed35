// TXFSqlTableDataSet: the run of a table on a SQL connection, for the ODBC, ADO and server
// kinds.
#include "engine/datasets/sql_table_dataset.h"

#include "engine/datasets/create_table_sql.h"
#include "engine/datasets/sql_query_record_set.h"
#include "engine/environment/messages.h"
#include "expression/db_var_list.h"
#include "libutil/text.h"
#include "platform/ascii_text.h"
#include "datalayer/data_error.h"
#include "datalayer/memory_table.h"

// Holds one TSqlTableAccess and routes the dataset's run through it. BeforeImport picks the path:
// a run source gets the access's main query as its record set, while a target gets the client
// cache, after the table is created when NewTable asks for it. ApplyUpdate sends the cache,
// CommitUpdate finishes the batch writer, and CloseDatabase closes the record set and then the
// access. GetConnection connects on first use through InitDatabase. SplitConnectionString and
// ConnectionStringValue read ODBC-style attribute strings.
TXFSqlTableDataSet::TXFSqlTableDataSet() : FAccess(*this) {}

TXFSqlTableDataSet::~TXFSqlTableDataSet() {
  // The record set may be the cache or the query, which the access owns with the connection.
  SetDataSet(nullptr);
}

bool TXFSqlTableDataSet::IsRunSource() const {
  if (const TDataSetDBLink* Link = GetDBLink()) return Link->GetRunSourceDataSet() == this;
  return (GetPurpose() & dpTarget) == 0;
}

std::vector<std::string> TXFSqlTableDataSet::Keys() const {
  return SplitKeyFields(GetDatasetKeys());
}

std::string TXFSqlTableDataSet::StatementTableName() const {
  return GetTableName();
}

void TXFSqlTableDataSet::InitDatabase() {
  // The name is set before connecting because QuotedTable and every statement the access builds
  // read it.
  FAccess.SetTableName(StatementTableName());
  FAccess.Connect(CreateConnection(), GetConnectionParams());
  FAccess.Connection().SetOnNotice([this](const std::string& Text) {
    // The DBLink is looked up at each notice, so a notice that arrives while there is none is
    // dropped.
    if (TDataSetDBLink* Link = GetDBLink()) Link->DataSetNotice(Text);
  });
}

void TXFSqlTableDataSet::CloseDatabase() {
  std::shared_ptr<TRecordSet> DataSet = GetDataset();
  if (DataSet) DataSet->Close();
  // The access finishes the writer before it disconnects and rethrows that failure only after the
  // connection is closed.
  FAccess.Close();
}

TSqlConnection& TXFSqlTableDataSet::GetConnection() {
  if (!FAccess.Connected()) InitDatabase();
  return FAccess.Connection();
}

void TXFSqlTableDataSet::BeforeImport() {
  TXFCustomDataSet::BeforeImport();
  if (ReadsErrorData()) return;
  SetBeforeOpenHook(false);
  SetAfterOpenHook(true);
  if (IsRunSource()) {
    // Rows come straight from the server, one at a time.
    SetDataSet(FAccess.SourceQuery(GetSelectSQL()));
    return;
  }
  // This must run before OpenCache, whose "where 1=0" probe reads the columns from the table as it
  // exists.
  if (GetNewTable()) CreateTable();
  std::shared_ptr<TMemoryTable> Cache = FAccess.OpenCache();
  SetDataSet(Cache);
  DataSetAfterOpen(Cache);
}

void TXFSqlTableDataSet::DataSetAfterOpen(const std::shared_ptr<TRecordSet>& DataSet) {
  // Field definitions stay as designed: they are what CREATE TABLE and the mapping use. A
  // dataset designed without any takes the record set's.
  if (GetFieldDefs().GetCount() == 0) return TXFCustomDataSet::DataSetAfterOpen(DataSet);
  // The designed definitions are copied before the base call and restored after it, which undoes
  // the base's replacement by the record set's fields.
  TXFFieldDefs Designed;
  Designed.Assign(GetFieldDefs());
  TXFCustomDataSet::DataSetAfterOpen(DataSet);
  SetFieldDefs(Designed);
}

void TXFSqlTableDataSet::DataSetAfterClose(TRecordSet&) {
  GetVarList().Clear();
}

void TXFSqlTableDataSet::ApplyUpdate() {
  // GetPostRecords is the batch size; for appends a value of zero or less falls back to 1000 rows.
  FAccess.Apply(GetImportMode(), Keys(), GetPostRecords());
}

void TXFSqlTableDataSet::CommitUpdate() {
  FAccess.Finish();
}

void TXFSqlTableDataSet::EmptyData() {
  // The name is refreshed even when already connected, because GetConnection calls InitDatabase
  // only without a connection.
  FAccess.SetTableName(StatementTableName());
  GetConnection();
  FAccess.DeleteAll(CommitAfterDelete());
}

bool TXFSqlTableDataSet::LocateRecord(std::string_view KeyFields,
                                      const std::vector<TFieldValue>& KeyValues, TLocateOptions) {
  // Unlike DeleteRecord, a locate never connects: it answers false instead.
  if (!FAccess.Connected()) return false;
  return FAccess.FetchByKey(SplitKeyFields(KeyFields), KeyValues);
}

int64_t TXFSqlTableDataSet::DeleteRecord(std::string_view KeyFields,
                                         const std::vector<TFieldValue>& KeyValues) {
  GetConnection();
  return FAccess.DeleteByKey(SplitKeyFields(KeyFields), KeyValues);
}

void TXFSqlTableDataSet::CreateTable() {
  if (TableIsExist()) return;
  std::string Sql;
  try {
    // When this throws, Sql is still empty, so the error message carries an empty statement.
    Sql = GetCreateTableSQL();
  } catch (const std::exception& E) {
    // A definition that cannot be written fails as the statement would.
    throw EDatabaseError(SCreateTableError.Format(GetTableName(), std::string(E.what()), Sql));
  }
  ExecuteCreateTable(GetConnection(), GetTableName(), Sql, CommitAfterCreate());
}

std::string TXFSqlTableDataSet::GetDataSetTableName() {
  return GetTableName();
}

std::string TXFSqlTableDataSet::GetSelectSQL() {
  TSqlConnection& Connection = GetConnection();
  const std::string Table = FAccess.QuotedTable();
  // Only a target finds its rows by key.
  if ((GetPurpose() & dpTarget) == 0 || IsRunSource()) return "select * from " + Table + " ";
  return KeyedSelectSQL(Connection, Table, Keys());
}

std::string TXFSqlTableDataSet::GetDeleteSQL() {
  TSqlConnection& Connection = GetConnection();
  const std::string Table = FAccess.QuotedTable();
  if ((GetPurpose() & dpTarget) == 0) return "delete from " + Table + " ";
  return KeyedDeleteSQL(Connection, Table, Keys());
}

// Traced on "DRIVER={A}}B};x=1": the braced value reads "A}B" and stops at the lone "}", the text
// up to the next ";" is skipped, and the result is ("DRIVER","A}B") then ("x","1").
std::vector<std::pair<std::string, std::string>> SplitConnectionString(std::string_view Text) {
  std::vector<std::pair<std::string, std::string>> Pairs;
  std::size_t I = 0;
  while (I < Text.size()) {
    const std::size_t Eq = Text.find('=', I);
    const std::size_t Semi = Text.find(';', I);
    // The piece up to the next ";" has no "=", so it is skipped; with no ";" left, the rest of the
    // text is dropped.
    if (Eq == std::string_view::npos || (Semi != std::string_view::npos && Semi < Eq)) {
      // A piece without "=" carries nothing.
      if (Semi == std::string_view::npos) break;
      I = Semi + 1;
      continue;
    }
    std::string Key(Trim(Text.substr(I, Eq - I)));
    std::string Value;
    std::size_t J = Eq + 1;
    while (J < Text.size() && Text[J] == ' ') ++J;
    if (J < Text.size() && Text[J] == '{') {
      for (++J; J < Text.size(); ++J) {
        if (Text[J] == '}') {
          if (J + 1 < Text.size() && Text[J + 1] == '}') {
            Value += '}';
            ++J;
            continue;
          }
          ++J;
          break;
        }
        Value += Text[J];
      }
      const std::size_t End = Text.find(';', J);
      I = End == std::string_view::npos ? Text.size() : End + 1;
    } else {
      const std::size_t End = Text.find(';', J);
      // With no ";" left, substr with npos takes the rest of the text.
      Value = std::string(Trim(Text.substr(J, End == std::string_view::npos ? End : End - J)));
      I = End == std::string_view::npos ? Text.size() : End + 1;
    }
    Pairs.emplace_back(std::move(Key), std::move(Value));
  }
  return Pairs;
}

std::string ConnectionStringValue(std::string_view Text,
                                  std::initializer_list<std::string_view> Keys) {
  // Pairs are searched in text order, so when a key appears twice, or several wanted keys are
  // present, the attribute written first wins whatever the order of Keys.
  for (const auto& [Key, Value] : SplitConnectionString(Text))
    for (std::string_view Wanted : Keys)
      if (SameTextAscii(Key, Wanted)) return Value;
  return {};
}
