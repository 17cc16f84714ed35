// TSqlTableAccess: a table of a SQL connection as a run reads and writes it.
#include "engine/datasets/sql_table_access.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "engine/datasets/base_dataset.h"
#include "engine/datasets/sql_query_record_set.h"
#include "engine/datasets/table_catalogue.h"
#include "platform/ascii_text.h"
#include "datalayer/batch_writer.h"
#include "datalayer/change_resolver.h"
#include "datalayer/data_error.h"
#include "datalayer/memory_table.h"

namespace {

constexpr int32_t DefaultRowsPerBatch = 1000;
// Appends stay in one transaction over many applies and are committed by these budgets (or
// at Finish): a commit costs the database a flush to disk, which per apply of a few hundred
// rows was most of a load's time. The byte budget bounds what waits in memory.
constexpr int AppendCommitRows = 100000;
constexpr std::size_t AppendCommitBytes = std::size_t{16} << 20;

}  // namespace

std::string KeyCondition(const TSqlConnection& Connection, const std::vector<std::string>& Keys) {
  if (Keys.empty()) return {};
  std::string Condition = " where ";
  for (std::size_t I = 0; I < Keys.size(); ++I)
    Condition += (I == 0 ? " " : " and ") + Connection.QuoteIdentifier(Keys[I]) + "=?";
  return Condition;
}

std::string KeyedSelectSQL(const TSqlConnection& Connection, std::string_view Table,
                           const std::vector<std::string>& Keys) {
  return "select * from " + std::string(Table) + " " + KeyCondition(Connection, Keys);
}

std::string KeyedDeleteSQL(const TSqlConnection& Connection, std::string_view Table,
                           const std::vector<std::string>& Keys) {
  return "delete from " + std::string(Table) + " " + KeyCondition(Connection, Keys);
}

TSqlTableAccess::TSqlTableAccess(TXFBaseDataSet& Owner) : FOwner(Owner) {}

TSqlTableAccess::~TSqlTableAccess() {
  try {
    // Rows still waiting in the writer were never committed: they are rolled back with it.
    FWriter.reset();
    FQuery.reset();
    FQueryStatement.reset();
    FSelect.reset();
    FDelete.reset();
    if (FConnection) FConnection->Disconnect();
  } catch (...) {
  }
}

void TSqlTableAccess::Connect(std::unique_ptr<TSqlConnection> Connection,
                              const TConnectionParams& Params) {
  Close();
  FConnection = std::move(Connection);
  FConnection->Connect(Params);
}

void TSqlTableAccess::Close() {
  std::exception_ptr Failure;
  try {
    Finish();
  } catch (...) {
    Failure = std::current_exception();
  }
  if (FQuery) FQuery->ClearStatementSource();
  FQueryStatement.reset();
  FSelect.reset();
  FDelete.reset();
  if (FCache) FCache->Close();
  if (FConnection) FConnection->Disconnect();
  if (Failure) std::rethrow_exception(Failure);
}

bool TSqlTableAccess::Connected() const {
  return FConnection && FConnection->Connected();
}

TSqlConnection& TSqlTableAccess::Connection() const {
  if (!Connected()) throw EDatabaseError("Dataset " + FOwner.GetName() + " is not connected");
  return *FConnection;
}

std::string TSqlTableAccess::QuotedTable() const {
  if (FTableName.empty()) throw EDatabaseError("Dataset " + FOwner.GetName() + " names no table");
  return Connection().QuoteTableName(FTableName);
}

std::shared_ptr<TSqlQueryRecordSet> TSqlTableAccess::SourceQuery(std::string Sql, bool AsGiven) {
  FQueryStatement = AsGiven ? Connection().PrepareAsGiven(Sql) : Connection().Prepare(Sql);
  if (!FQuery) FQuery = std::make_shared<TSqlQueryRecordSet>();
  FQuery->Close();
  FQuery->SetStatementSource([this]() -> TSqlStatement& {
    if (!FQueryStatement) throw EDatabaseError("The query is not connected to a database");
    return *FQueryStatement;
  });
  return FQuery;
}

std::shared_ptr<TMemoryTable> TSqlTableAccess::OpenCache() {
  // The columns as the driver reports them for a row of the table.
  const std::unique_ptr<TRecordSet> Probe =
      Connection().Prepare("select * from " + QuotedTable() + " where 1=0")->Open();
  if (!FCache) FCache = std::make_shared<TMemoryTable>();
  FCache->Close();
  TFieldDefs& Defs = FCache->EditFieldDefs();
  Defs = TFieldDefs();
  FColumns.clear();
  for (int I = 0; I < Probe->FieldCount(); ++I) {
    TFieldDef Def = Probe->FieldDefs()[I];
    Def.Required = false;  // the database decides, and refuses the row it cannot take
    Defs.Add(Def);
    FColumns.push_back(Def.Name);
  }
  FCache->CreateDataSet();
  FCache->SetLogChanges(true);
  return FCache;
}

void TSqlTableAccess::EmptyCache() {
  if (FCache && FCache->Active()) FCache->EmptyDataSet();
}

namespace {

// The key values as the key columns hold them.
std::vector<TFieldValue> KeyParams(const TFieldDefs& Fields, const std::vector<std::string>& Keys,
                                   const std::vector<TFieldValue>& Values) {
  if (Keys.empty()) throw EDatabaseError("No key field to find a row by");
  if (Keys.size() != Values.size())
    throw EDatabaseError(std::to_string(Keys.size()) + " key fields but " +
                         std::to_string(Values.size()) + " key values");
  std::vector<TFieldValue> Params;
  Params.reserve(Values.size());
  for (std::size_t I = 0; I < Keys.size(); ++I) {
    const int Index = Fields.IndexOf(Keys[I]);
    if (Index < 0) throw EDatabaseError("Key field '" + Keys[I] + "' not found");
    if (Values[I].IsNull()) {
      Params.push_back(Values[I]);
      continue;
    }
    try {
      Params.push_back(Fields[Index].Coerce(Values[I]));
    } catch (const EConvertError& E) {
      throw EDatabaseError("Key value does not fit its field: " + std::string(E.what()));
    }
  }
  return Params;
}

}  // namespace

bool TSqlTableAccess::FetchByKey(const std::vector<std::string>& Keys,
                                 const std::vector<TFieldValue>& Values) {
  if (!FCache || !FCache->Active()) OpenCache();
  std::vector<TFieldValue> Params = KeyParams(FCache->FieldDefs(), Keys, Values);
  SendAppends();
  const std::string Sql = KeyedSelectSQL(Connection(), QuotedTable(), Keys);
  if (!FSelect || FSelect->Sql() != Sql) FSelect = Connection().Prepare(Sql);
  FSelect->SetParams(std::move(Params));
  const std::unique_ptr<TRecordSet> Rows = FSelect->Open();
  // Whatever a locate before left unsent is dropped: the DBLink applies after every row.
  FCache->EmptyDataSet();
  FCache->SetLogChanges(false);
  try {
    const int Count = FCache->FieldCount();
    for (; !Rows->Eof(); Rows->Next()) {
      FCache->Append();
      for (int I = 0; I < Count; ++I) FCache->SetValue(I, Rows->GetValue(I));
      FCache->Post();
    }
  } catch (...) {
    FCache->Cancel();
    FCache->EmptyDataSet();
    FCache->SetLogChanges(true);
    throw;
  }
  FCache->SetLogChanges(true);
  FCache->First();
  return FCache->RecordCount() > 0;
}

int64_t TSqlTableAccess::DeleteByKey(const std::vector<std::string>& Keys,
                                     const std::vector<TFieldValue>& Values) {
  if (!FCache || !FCache->Active()) OpenCache();
  std::vector<TFieldValue> Params = KeyParams(FCache->FieldDefs(), Keys, Values);
  SendAppends();
  const std::string Sql = KeyedDeleteSQL(Connection(), QuotedTable(), Keys);
  if (!FDelete || FDelete->Sql() != Sql) FDelete = Connection().Prepare(Sql);
  FDelete->SetParams(std::move(Params));
  return FDelete->Execute();
}

std::string TSqlTableAccess::SelectSQL() const {
  return FSelect ? FSelect->Sql() : std::string();
}

std::string TSqlTableAccess::DeleteSQL() const {
  return FDelete ? FDelete->Sql() : std::string();
}

void TSqlTableAccess::Refused(TUpdateKind Kind, const std::vector<TFieldValue>& Values,
                              const std::string& Message) {
  TDataSetDBLink* Link = FOwner.GetDBLink();
  if (!Link) throw EDatabaseError("Dataset " + FOwner.GetName() + ": " + Message);
  Link->DataSetUpdateError({Kind, FColumns, Values, Message});
}

void TSqlTableAccess::DropWriter() {
  FWriter.reset();
}

void TSqlTableAccess::AppendToWriter(int32_t RowsPerBatch) {
  const int Rows = RowsPerBatch > 0 ? RowsPerBatch : DefaultRowsPerBatch;
  if (!FWriter) {
    std::string Columns, Marks;
    for (std::size_t I = 0; I < FColumns.size(); ++I) {
      Columns += (I ? "," : "") + Connection().QuoteIdentifier(FColumns[I]);
      Marks += I ? ",?" : "?";
    }
    // Kept for the whole run, and its statement prepared with it.
    FWriter = std::make_unique<TBatchWriter>(
        Connection(), "insert into " + QuotedTable() + " (" + Columns + ") values (" + Marks + ")",
        std::max(Rows, AppendCommitRows), Rows);
    FWriter->SetCommitBytes(AppendCommitBytes);
    FWriter->SetOnError([this](int64_t, const std::vector<TFieldValue>& Row,
                               const std::string& Message) { Refused(ukInserted, Row, Message); });
  }
  const int Count = FCache->ChangeCount();
  int Next = 0;
  try {
    for (; Next < Count; ++Next) {
      const TChangeEntry& Entry = FCache->Change(Next);
      // The cache is emptied once the rows are handed over: the writer takes them as they are.
      if (Entry.Kind == ukInserted && Entry.Status == usPending)
        FWriter->Add(FCache->TakeCurrent(Next));
    }
  } catch (const std::exception& E) {
    // Nothing of the open transaction was committed: each row of it, and each row not yet
    // handed over, is reported once; rows refused before were reported already.
    ReportUncommitted(E);
    if (FOwner.GetDBLink()) {
      const std::string Message = E.what();
      for (int I = Next + 1; I < Count; ++I) {
        const TChangeEntry& Entry = FCache->Change(I);
        if (Entry.Kind == ukInserted && Entry.Status == usPending)
          Refused(ukInserted, Entry.Current, Message);
      }
    }
    DropWriter();
    throw;
  }
}

void TSqlTableAccess::Apply(TImportMode Mode, const std::vector<std::string>& Keys,
                            int32_t RowsPerBatch) {
  if (!FCache || !FCache->Active()) return;
  struct TEmptyAfter {
    TSqlTableAccess& Self;
    ~TEmptyAfter() {
      try {
        Self.EmptyCache();
      } catch (...) {
      }
    }
  } EmptyAfter{*this};
  if (FCache->State() != rsBrowse) FCache->Post();
  if (FCache->ChangeCount() == 0) return;
  if (Mode == imAppend || Mode == imCopy) {
    // Sent as arrays before the DBLink goes on, so that each row refused is reported while the
    // row loop still runs; a bulk loader's rows wait for a larger chunk, and their refusals are
    // reported when it goes (by Finish at the latest). Committed by the writer's budgets and at
    // Finish. Rows that a failed commit or connection leaves uncommitted are reported then,
    // once each.
    AppendToWriter(RowsPerBatch);
    return;
  }
  Finish();  // the resolver commits, and the writer's rows with it unseen otherwise
  TChangeResolver Resolver(Connection(), FTableName, Keys);
  if (RowsPerBatch > 0) Resolver.SetBatchSize(RowsPerBatch);
  Resolver.SetOnError([this](const TChangeEntry& Entry, int, const std::string& Message) {
    Refused(Entry.Kind, Entry.Kind == ukDeleted ? Entry.Original : Entry.Current, Message);
  });
  try {
    Resolver.Apply(*FCache);
  } catch (const std::exception& E) {
    if (FOwner.GetDBLink()) {
      const std::string Message = E.what();
      for (int I = 0; I < FCache->ChangeCount(); ++I) {
        const TChangeEntry& Entry = FCache->Change(I);
        if (Entry.Status == usPending)
          Refused(Entry.Kind, Entry.Kind == ukDeleted ? Entry.Original : Entry.Current, Message);
      }
    }
    throw;
  }
}

void TSqlTableAccess::Finish() {
  if (!FWriter) return;
  WithWriter([this] { FWriter->Flush(); });
  DropWriter();
}

void TSqlTableAccess::SendAppends() {
  if (FWriter) WithWriter([this] { FWriter->SendWaiting(); });
}

void TSqlTableAccess::WithWriter(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const std::exception& E) {
    ReportUncommitted(E);
    DropWriter();
    throw;
  }
}

void TSqlTableAccess::ReportUncommitted(const std::exception& E) {
  if (!FOwner.GetDBLink()) return;
  const std::string Message = E.what();
  for (const std::vector<TFieldValue>& Row : FWriter->Pending()) Refused(ukInserted, Row, Message);
}

void TSqlTableAccess::DeleteAll(bool CommitAfter) {
  // Its commit would take the writer's rows along unseen: they are committed by the writer.
  Finish();
  Connection().ExecuteDirect("delete from " + QuotedTable());
  if (CommitAfter) Connection().ExecuteDirect("commit");
  EmptyCache();
}

bool TSqlTableAccess::TableAnswers() {
  SendAppends();
  try {
    Connection().Prepare("select * from " + QuotedTable() + " where 1=0")->Open();
    return true;
  } catch (const EDatabaseError&) {
    return false;
  }
}

bool TSqlTableAccess::TableListedOrFound(const std::vector<std::string>& Names) {
  const std::string Table = Connection().SplitTableName(FTableName).back();
  bool OtherCase = false;
  for (const std::string& Name : Names) {
    if (Name == Table || Name == FTableName) return true;
    OtherCase = OtherCase || SameTextAscii(Name, Table) || SameTextAscii(Name, FTableName);
  }
  // A database that folds the case of names finds it all the same; one that keeps the case
  // holds another table, and the job's table is still to be made.
  return OtherCase && TableAnswers();
}
