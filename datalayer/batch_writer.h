// Runs one statement with parameters (an INSERT, UPDATE or DELETE) for a stream of rows: rows
// go to the database in arrays through the driver's batch path, and a transaction is committed
// every so many rows. Where the driver sends batches through the server's bulk loader (a COPY,
// a LOAD DATA), rows are gathered into chunks of a larger budget of rows and bytes, since each
// send costs such a loader much and each row little. A row that the database refuses, or holding a
// value the driver cannot send (a date the database cannot hold), is reported and every other row
// is still written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datalayer/field_value.h"

class TSqlConnection;
class TSqlStatement;

// Told about each refused row: its number among the rows added (from 1), its values and the
// database's message. A refused row is final: it is counted as failed and never pending again.
// Raising from the event stops the writer as a failure of the connection does.
using TBatchErrorEvent = std::function<void(int64_t RowNo, const std::vector<TFieldValue>& Row,
                                            const std::string& Message)>;

class TBatchWriter {
 public:
  // Prepares Sql on Connection (EDatabaseError when it cannot). CommitRows (rows per
  // transaction) and ArrayRows (rows sent in one go) are at least 1.
  TBatchWriter(TSqlConnection& Connection, std::string_view Sql, int CommitRows = 10000,
               int ArrayRows = 1000);
  ~TBatchWriter();
  TBatchWriter(const TBatchWriter&) = delete;
  TBatchWriter& operator=(const TBatchWriter&) = delete;

  void SetOnError(TBatchErrorEvent Event) { FOnError = std::move(Event); }
  // Also commits once the rows in the transaction hold about Bytes (their values and the
  // bytes of their texts and blobs), which bounds the memory that rows awaiting their commit
  // take; 0 (the default) counts rows only.
  void SetCommitBytes(std::size_t Bytes) { FCommitBytes = Bytes; }
  // The budget of a bulk loader's chunk: rows (at least ArrayRows) and about bytes (0: rows
  // only); 50,000 rows and 8 MB by default. A commit sends what waits whatever the budget.
  void SetBulkChunk(std::size_t Rows, std::size_t Bytes);

  // Takes a row (one value per parameter, else EDatabaseError); sends the waiting rows once
  // ArrayRows of them (or a bulk chunk's budget, see above) are waiting and commits once
  // CommitRows rows (or the commit bytes) are in the transaction.
  // The first row starts a transaction: EDatabaseError, before anything is written, when the
  // connection is in one of its own already.
  void Add(std::vector<TFieldValue> Row);
  // Sends the waiting rows without committing them: before the caller reads what they change,
  // or runs statements of its own on the connection. A failure is handled as in Add.
  void SendWaiting();
  // Sends what waits and commits. Call it at the end: rows still pending when the writer is
  // destroyed are rolled back.
  void Flush();

  // A failure of the connection (or of the event) rolls the transaction back, leaves its rows
  // pending (those refused before are dropped from it) and raises; rows committed before stay
  // written. Written and Failed count committed and refused rows; RowsAffected is the
  // database's count for the committed rows.
  int64_t Written() const { return FWritten; }
  int64_t Failed() const { return FFailed; }
  int64_t RowsAffected() const { return FRowsAffected; }
  // Rows taken and not committed yet, oldest first, with their numbers.
  const std::vector<std::vector<TFieldValue>>& Pending() const { return FPending; }
  int64_t PendingRowNo(std::size_t Index) const { return FPendingNos.at(Index); }

 private:
  void Send();
  void ChooseChunk();
  void SendInPieces(std::size_t From, std::size_t To);
  void SendRowByRow(std::size_t From, std::size_t To);
  void Abandon();

  TSqlConnection& FConnection;
  std::unique_ptr<TSqlStatement> FStatement;
  std::size_t FCommitRows, FArrayRows;
  std::size_t FBulkRows = 50000, FBulkBytes = std::size_t{8} << 20;
  std::size_t FSendRows, FSendBytes = 0;  // the chunk's budget now (bytes: 0 for none)
  std::size_t FUnsentBytes = 0;
  TBatchErrorEvent FOnError;
  std::vector<std::vector<TFieldValue>> FPending;
  std::vector<int64_t> FPendingNos;
  std::vector<bool> FRefused;  // per pending row
  std::size_t FSent = 0;       // pending rows sent in the open transaction
  std::size_t FCommitBytes = 0;
  std::size_t FPendingBytes = 0;
  bool FOwnTransaction = false;
  int64_t FNextNo = 1;
  int64_t FWritten = 0, FFailed = 0, FRowsAffected = 0, FAffectedInTransaction = 0,
          FRefusedInTransaction = 0;
};
