// The resolver of cached writes: one parameterised statement per kind of change, rows applied
// in batches with each failed row kept apart from the others.
#include "datalayer/change_resolver.h"

#include <algorithm>
#include <memory>

#include "datalayer/sql_connection.h"

namespace {
// Every row's savepoint takes this one name. Each is released before the next row's is set, so no
// two are open at once.
constexpr const char* kRowSavepoint = "pelmora_row";
}  // namespace

// Built once per Apply and shared by all its batches. Each statement is prepared the first time a
// row of its kind comes up, so a log of inserts alone never prepares the UPDATE or DELETE text,
// whose WHERE is empty when no key is given.
struct TChangeResolver::TStatements {
  std::vector<int> Keys;  // field positions of the key fields
  std::string InsertSql, UpdateSql, DeleteSql;
  std::unique_ptr<TSqlStatement> Insert, Update, Delete;
};

TChangeResolver::TChangeResolver(TSqlConnection& Connection, std::string TableName,
                                 std::vector<std::string> KeyFields)
    : FConnection(Connection), FTableName(std::move(TableName)), FKeyFields(std::move(KeyFields)) {}

void TChangeResolver::SetBatchSize(int Value) {
  if (Value < 1) throw EDatabaseError("The batch size must be at least 1");
  FBatchSize = Value;
}

TResolveResult TChangeResolver::Apply(TMemoryTable& Table) {
  const TFieldDefs& Defs = Table.FieldDefs();
  TStatements S;
  for (const std::string& Key : FKeyFields) {
    const int I = Defs.IndexOf(Key);
    if (I < 0)
      throw EDatabaseError("Key field '" + Key + "' is not a field of the changes to " +
                           FTableName);
    S.Keys.push_back(I);
  }
  // Entries not yet applied, both pending and failed, so a failed entry is tried again on every
  // call.
  std::vector<int> Waiting;
  bool NeedsKeys = false;
  for (int I = 0; I < Table.ChangeCount(); ++I) {
    const TChangeEntry& E = Table.Change(I);
    if (E.Status == usApplied) continue;
    Waiting.push_back(I);
    // Only a modified or deleted entry needs keys, so a log of inserts alone can be applied to a
    // table that has no key fields.
    NeedsKeys = NeedsKeys || E.Kind != ukInserted;
  }
  // With nothing to do, the connection is not touched and the log is not merged.
  if (Waiting.empty()) return {};
  if (NeedsKeys && S.Keys.empty())
    throw EDatabaseError("No key field for table " + FTableName +
                         ": changed and deleted rows cannot be found");
  if (FConnection.InTransaction())
    throw EDatabaseError("Changes to " + FTableName +
                         " cannot be applied inside a transaction that is already open");

  // Parameters follow field order. UPDATE sets every field, keys included, and then compares the
  // original keys: for fields id and name with key id it reads UPDATE t SET id = ?, name = ? WHERE
  // id = ?, taking current id, current name and original id.
  const std::string QuotedTable = FConnection.QuoteTableName(FTableName);
  std::string Columns, Marks, Sets, Where;
  for (int I = 0; I < Defs.Count(); ++I) {
    const std::string Col = FConnection.QuoteIdentifier(Defs[I].Name);
    Columns += (I ? ", " : "") + Col;
    Marks += I ? ", ?" : "?";
    Sets += (I ? ", " : "") + Col + " = ?";
  }
  for (std::size_t K = 0; K < S.Keys.size(); ++K)
    Where += (K ? " AND " : "") + FConnection.QuoteIdentifier(Defs[S.Keys[K]].Name) + " = ?";
  S.InsertSql = "INSERT INTO " + QuotedTable + " (" + Columns + ") VALUES (" + Marks + ")";
  S.UpdateSql = "UPDATE " + QuotedTable + " SET " + Sets + " WHERE " + Where;
  S.DeleteSql = "DELETE FROM " + QuotedTable + " WHERE " + Where;

  TResolveResult Result;
  try {
    // Batches of FBatchSize log entries: 1200 waiting entries at 500 give batches of 500, 500 and
    // 200, each committed before the next one starts.
    for (std::size_t From = 0; From < Waiting.size();
         From += static_cast<std::size_t>(FBatchSize)) {
      const std::size_t To = std::min(Waiting.size(), From + static_cast<std::size_t>(FBatchSize));
      ApplyBatch(Table,
                 std::vector<int>(Waiting.begin() + static_cast<std::ptrdiff_t>(From),
                                  Waiting.begin() + static_cast<std::ptrdiff_t>(To)),
                 S, Result);
    }
  } catch (...) {
    Table.MergeApplied();  // the batches committed before stay written
    throw;
  }
  // Entries were marked applied as their batches committed; they are merged only after the last
  // batch.
  Table.MergeApplied();
  return Result;
}

namespace {

// Key values for messages, taken from the original values, for example "id = '7', code = NULL".
std::string KeyText(const TFieldDefs& Defs, const std::vector<int>& Keys,
                    const std::vector<TFieldValue>& Values) {
  std::string R;
  for (std::size_t K = 0; K < Keys.size(); ++K) {
    const auto I = static_cast<std::size_t>(Keys[K]);
    R += (K ? ", " : "") + Defs[Keys[K]].Name + " = " +
         (Values[I].IsNull() ? std::string("NULL") : "'" + Values[I].AsText() + "'");
  }
  return R;
}

}  // namespace

void TChangeResolver::ApplyBatch(TMemoryTable& Table, const std::vector<int>& Entries,
                                 TStatements& S, TResolveResult& Result) {
  // Where the driver keeps savepoints of its own around statements, ours would be dropped.
  bool Savepoints = FConnection.SavepointsAllowed() &&
                    (FForceSavepoints || !FConnection.StatementErrorKeepsTransaction());
  const TFieldDefs& Defs = Table.FieldDefs();
  std::vector<int> Done;
  // Indexed by position in Entries and kept across reruns, so a refused row is skipped from then
  // on and reported once.
  std::vector<bool> Refused(Entries.size(), false);
  int Failed = 0;

  // A row's own problem as a message; empty when it was written. Undo tells that the
  // statement changed rows that must not stay changed. Failures of the connection pass
  // through.
  auto Write = [&](const TChangeEntry& E, bool& Undo) -> std::string {
    Undo = false;
    std::vector<TFieldValue> Values;
    // A null original key could never match "= ?", so the row is refused before any statement is
    // prepared or run.
    if (E.Kind != ukInserted) {
      for (int K : S.Keys)
        if (E.Original[static_cast<std::size_t>(K)].IsNull())
          return "Key field '" + Defs[K].Name + "' is null: the row cannot be found in " +
                 FTableName;
    }
    TSqlStatement* Stmt = nullptr;
    switch (E.Kind) {
      case ukInserted:
        if (!S.Insert) S.Insert = FConnection.Prepare(S.InsertSql);
        Stmt = S.Insert.get();
        Values = E.Current;
        break;
      case ukModified:
        if (!S.Update) S.Update = FConnection.Prepare(S.UpdateSql);
        Stmt = S.Update.get();
        Values = E.Current;
        for (int K : S.Keys) Values.push_back(E.Original[static_cast<std::size_t>(K)]);
        break;
      case ukDeleted:
        if (!S.Delete) S.Delete = FConnection.Prepare(S.DeleteSql);
        Stmt = S.Delete.get();
        for (int K : S.Keys) Values.push_back(E.Original[static_cast<std::size_t>(K)]);
        break;
    }
    try {
      Stmt->SetParams(std::move(Values));
      const int64_t Rows = Stmt->Execute();
      // An UPDATE or DELETE that touches no row is refused; nothing needs undoing.
      if (E.Kind != ukInserted && Rows == 0)
        return "No row of " + FTableName + " has the key " + KeyText(Defs, S.Keys, E.Original);
      if (E.Kind != ukInserted && Rows > 1) {
        // The key is not unique in the table: one cached row must not change several.
        Undo = true;
        return std::to_string(Rows) + " rows of " + FTableName + " have the key " +
               KeyText(Defs, S.Keys, E.Original) + "; the " +
               (E.Kind == ukModified ? "update" : "delete") + " was meant for one";
      }
    } catch (const ESqlError& Err) {
      // Only failures of the connection escape the lambda; they end the batch in the outer
      // handler.
      if (Err.Kind() == sekConnection) throw;
      return Err.what();
    } catch (const EDatabaseError& Err) {
      return Err.what();  // a value the driver cannot send
    }
    return {};
  };

  try {
    // Runs again from the start, without the refused rows, when a row's changes cannot be
    // undone alone (no savepoint was set for it).
    for (bool Again = true; Again;) {
      Again = false;
      // Each pass opens a fresh transaction after the rollback, so rows written in an earlier pass
      // are written again and counted anew.
      Done.clear();
      FConnection.StartTransaction();
      for (std::size_t N = 0; N < Entries.size(); ++N) {
        if (Refused[N]) continue;
        const int Index = Entries[N];
        if (Savepoints) FConnection.Savepoint(kRowSavepoint);
        bool Undo = false;
        const std::string Problem = Write(Table.Change(Index), Undo);
        if (Problem.empty()) {
          if (Savepoints) FConnection.ReleaseSavepoint(kRowSavepoint);
          Done.push_back(Index);
          continue;
        }
        // Rolling back to the savepoint undoes only this row. Releasing it lets the next row reuse
        // the name.
        if (Savepoints) {
          FConnection.RollbackToSavepoint(kRowSavepoint);
          FConnection.ReleaseSavepoint(kRowSavepoint);
        } else if (Undo) {
          // Rolls back every row of the pass, including those already in Done; the batch then runs
          // again from its first entry.
          FConnection.Rollback();
          // From now on each row gets a savepoint where the connection allows one.
          Savepoints = FConnection.SavepointsAllowed();
          Again = true;
        }
        // Marked before the event runs, so that if the event raises, the entry is already failed
        // in the log and skipped by any rerun.
        Refused[N] = true;
        Table.MarkFailed(Index, Problem);
        ++Failed;
        if (FOnError) FOnError(Table.Change(Index), Index, Problem);
        if (Again) break;
      }
      // A pass broken off for a rerun is not committed, since its transaction was already rolled
      // back.
      if (!Again) FConnection.Commit();
    }
  } catch (...) {
    try {
      // A rollback that itself fails is ignored, so the failure raised is the first one.
      if (FConnection.InTransaction()) FConnection.Rollback();
    } catch (const EDatabaseError&) {
      // The connection is gone; its transaction went with it.
    }
    try {
      // Rethrown only to tell its kind. A database error is raised again as a connection error
      // that counts the rolled-back rows, for example "the 3 rows written in the unfinished batch
      // were"; any other exception passes unchanged. The entries in Done stay pending.
      throw;
    } catch (const EDatabaseError& E) {
      const std::string Rows = Done.size() == 1 ? "the 1 row written in the unfinished batch was"
                                                : "the " + std::to_string(Done.size()) +
                                                      " rows written in the unfinished batch were";
      throw ESqlError("Applying changes to " + FTableName + " stopped; " + Rows +
                          " rolled back: " + E.what(),
                      sekConnection);
    }
  }
  // Reached only after the last pass has committed, so no entry is marked applied before its row
  // is.
  for (int Index : Done) Table.MarkApplied(Index);
  Result.Applied += static_cast<int>(Done.size());
  Result.Failed += Failed;
}
