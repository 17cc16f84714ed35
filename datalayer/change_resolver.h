// Writes the change log of an in-memory table to a table of a SQL connection: INSERT, UPDATE
// and DELETE statements found by key fields, in batches, each batch in one transaction.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datalayer/memory_table.h"

class TSqlConnection;

// Told about each row that the database refused: the entry (still in the log, marked failed),
// its index in the log and the database's message. Raising from it stops the apply: the batch
// in progress is rolled back and nothing of it counts as written.
using TResolveErrorEvent =
    std::function<void(const TChangeEntry& Entry, int Index, const std::string& Message)>;

struct TResolveResult {
  int Applied = 0;
  int Failed = 0;
};

class TChangeResolver {
 public:
  // Key fields find the rows of modified and deleted entries; they name fields of the table
  // whose change log is applied (ASCII case ignored).
  TChangeResolver(TSqlConnection& Connection, std::string TableName,
                  std::vector<std::string> KeyFields);

  int BatchSize() const { return FBatchSize; }
  // Rows per transaction, at least 1.
  void SetBatchSize(int Value);
  void SetOnError(TResolveErrorEvent Event) { FOnError = std::move(Event); }
  // Keep each row apart with a savepoint even where the database would not need it (not
  // where the connection allows no savepoints of ours).
  void SetForceSavepoints(bool Value) { FForceSavepoints = Value; }

  // Applies every pending or failed entry of the log, in log order. A row that the database
  // refuses (a violated key, a bad value, an UPDATE or DELETE that finds no row) is marked
  // failed and reported; the other rows of its batch are still written. So is an UPDATE or
  // DELETE that finds several rows (the key is not unique in the table): what it did is
  // undone, under the row's savepoint or, where none was set, by running the batch again
  // without it. Entries are marked
  // applied only once their batch is committed; applied entries are then merged. A failure
  // of the connection (or of the event) rolls the batch in progress back, leaves its entries
  // pending and raises EDatabaseError; batches committed before stay applied.
  // EDatabaseError before anything is written when a key field is unknown, when modified or
  // deleted entries wait but no key is given, or when the connection is in a transaction.
  TResolveResult Apply(TMemoryTable& Table);

 private:
  struct TStatements;
  void ApplyBatch(TMemoryTable& Table, const std::vector<int>& Entries, TStatements& S,
                  TResolveResult& Result);

  TSqlConnection& FConnection;
  std::string FTableName;
  std::vector<std::string> FKeyFields;
  int FBatchSize = 500;
  bool FForceSavepoints = false;
  TResolveErrorEvent FOnError;
};
