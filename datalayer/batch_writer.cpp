#include "datalayer/batch_writer.h"

#include <algorithm>
#include <span>

#include "datalayer/sql_connection.h"

namespace {
constexpr std::string_view kArraySavepoint = "pelmora_batch";
constexpr std::string_view kRowSavepoint = "pelmora_batch_row";
constexpr std::string_view kPieceSavepoint = "pelmora_batch_piece";

// What one row brings on itself: the database refusing it, or a value the driver cannot
// bind (a date outside what the database holds, a text that is no number), which drivers
// raise as a plain EDatabaseError or EConvertError. A failure of the connection is not.
// What a row awaiting its commit holds in memory, about.
std::size_t RowBytes(const std::vector<TFieldValue>& Row) {
  std::size_t Bytes = Row.size() * sizeof(TFieldValue);
  for (const TFieldValue& Value : Row) Bytes += Value.Bytes().size();
  return Bytes;
}

bool IsRowRefusal(const Exception& E, const TSqlConnection& Connection) {
  if (const auto* Sql = dynamic_cast<const ESqlError*>(&E)) return Sql->Kind() != sekConnection;
  return (dynamic_cast<const EDatabaseError*>(&E) || dynamic_cast<const EConvertError*>(&E)) &&
         Connection.Connected();
}
}  // namespace

TBatchWriter::TBatchWriter(TSqlConnection& Connection, std::string_view Sql, int CommitRows,
                           int ArrayRows)
    : FConnection(Connection),
      FStatement(Connection.Prepare(Sql)),
      FCommitRows(static_cast<std::size_t>(std::max(1, CommitRows))),
      FArrayRows(static_cast<std::size_t>(std::max(1, ArrayRows))) {
  ChooseChunk();
}

// A bulk chunk's default budget is large enough that the per-send cost (a round trip, the
// loader's start, a savepoint) vanishes beside the rows, small enough that the encoded chunk
// stays a few MB.
void TBatchWriter::SetBulkChunk(std::size_t Rows, std::size_t Bytes) {
  FBulkRows = std::max<std::size_t>(Rows, 1);
  FBulkBytes = Bytes;
  ChooseChunk();
}

// The driver may leave its bulk path during the run (a server refusing LOAD DATA LOCAL), and
// then plain arrays of the caller's size serve better.
void TBatchWriter::ChooseChunk() {
  if (FStatement->BulkBatches()) {
    FSendRows = std::max(FArrayRows, FBulkRows);
    FSendBytes = FBulkBytes;
  } else {
    FSendRows = FArrayRows;
    FSendBytes = 0;
  }
}

TBatchWriter::~TBatchWriter() {
  if (FOwnTransaction && FConnection.Connected() && FConnection.InTransaction()) {
    try {
      FConnection.Rollback();
    } catch (const EDatabaseError&) {
      // Nothing more can be done for rows the caller did not flush.
    }
  }
}

void TBatchWriter::Add(std::vector<TFieldValue> Row) {
  if (static_cast<int>(Row.size()) != FStatement->ParamCount())
    throw EDatabaseError("The row has " + std::to_string(Row.size()) +
                         " values where the statement has " +
                         std::to_string(FStatement->ParamCount()) + " parameters");
  if (FPending.empty()) {
    const std::size_t Expected = std::min<std::size_t>(FCommitRows, 1u << 16);
    FPending.reserve(Expected);
    FPendingNos.reserve(Expected);
  }
  if (FCommitBytes > 0 || FSendBytes > 0) {
    const std::size_t Bytes = RowBytes(Row);
    FPendingBytes += Bytes;
    FUnsentBytes += Bytes;
  }
  FPending.push_back(std::move(Row));
  FPendingNos.push_back(FNextNo++);
  FRefused.push_back(false);
  if (FPending.size() - FSent >= FSendRows || (FSendBytes > 0 && FUnsentBytes >= FSendBytes))
    Send();
  if (FPending.size() >= FCommitRows || (FCommitBytes > 0 && FPendingBytes >= FCommitBytes))
    Flush();
}

void TBatchWriter::SendWaiting() {
  if (FSent < FPending.size()) Send();
}

void TBatchWriter::Flush() {
  if (FPending.empty()) return;
  if (FSent < FPending.size()) Send();
  try {
    FConnection.Commit();
  } catch (...) {
    Abandon();
    throw;
  }
  FOwnTransaction = false;
  FWritten += static_cast<int64_t>(FPending.size()) - FRefusedInTransaction;
  FFailed += FRefusedInTransaction;
  FRowsAffected += FAffectedInTransaction;
  FPending.clear();
  FPendingNos.clear();
  FRefused.clear();
  FSent = 0;
  FPendingBytes = 0;
  FAffectedInTransaction = FRefusedInTransaction = 0;
}

// Sends the rows not sent yet as one array, under a savepoint so that a refused array can be
// undone alone and sent again row by row.
void TBatchWriter::Send() {
  if (!FOwnTransaction) {
    if (FConnection.InTransaction())
      throw EDatabaseError(
          "Rows cannot be written in batches while the connection is in a transaction");
    FConnection.StartTransaction();
    FOwnTransaction = true;
  }
  const std::size_t From = FSent;
  const bool Savepoint = FConnection.SavepointsAllowed();
  try {
    if (Savepoint) FConnection.Savepoint(kArraySavepoint);
    try {
      FAffectedInTransaction += FStatement->ExecuteBatch(std::span(FPending).subspan(From));
    } catch (const Exception& E) {
      if (!IsRowRefusal(E, FConnection)) throw;
      // Which rows of the array were written is not known: undo it and find the refused ones.
      if (Savepoint) {
        FConnection.RollbackToSavepoint(kArraySavepoint);
        if (FConnection.SplitRefusedBatches())
          SendInPieces(From, FPending.size());
        else
          SendRowByRow(From, FPending.size());
      } else {
        // Without a savepoint the whole transaction goes, and every row of it is sent again.
        FConnection.Rollback();
        FConnection.StartTransaction();
        FAffectedInTransaction = 0;
        SendRowByRow(0, FPending.size());
      }
    }
    if (Savepoint) FConnection.ReleaseSavepoint(kArraySavepoint);
  } catch (...) {
    Abandon();
    throw;
  }
  FSent = FPending.size();
  FUnsentBytes = 0;
  ChooseChunk();
}

// The rows [From, To) of a refused array in halves, each under a savepoint: a half the
// database takes stays written, a refused half is split again, down to single rows.
void TBatchWriter::SendInPieces(std::size_t From, std::size_t To) {
  if (To - From <= 1) return SendRowByRow(From, To);
  const std::size_t Middle = From + (To - From) / 2;
  for (const auto& [A, B] : {std::pair(From, Middle), std::pair(Middle, To)}) {
    FConnection.Savepoint(kPieceSavepoint);
    try {
      FAffectedInTransaction += FStatement->ExecuteBatch(std::span(FPending).subspan(A, B - A));
      FConnection.ReleaseSavepoint(kPieceSavepoint);
    } catch (const Exception& E) {
      if (!IsRowRefusal(E, FConnection)) throw;
      FConnection.RollbackToSavepoint(kPieceSavepoint);
      FConnection.ReleaseSavepoint(kPieceSavepoint);
      SendInPieces(A, B);
    }
  }
}

void TBatchWriter::SendRowByRow(std::size_t From, std::size_t To) {
  const bool Savepoints =
      FConnection.SavepointsAllowed() && !FConnection.StatementErrorKeepsTransaction();
  for (std::size_t I = From; I < To; ++I) {
    if (FRefused[I]) continue;  // reported before; a refusal is final
    if (Savepoints) FConnection.Savepoint(kRowSavepoint);
    try {
      FStatement->SetParams(FPending[I]);
      FAffectedInTransaction += FStatement->Execute();
      if (Savepoints) FConnection.ReleaseSavepoint(kRowSavepoint);
    } catch (const Exception& E) {
      if (!IsRowRefusal(E, FConnection)) throw;
      if (Savepoints) {
        FConnection.RollbackToSavepoint(kRowSavepoint);
        FConnection.ReleaseSavepoint(kRowSavepoint);
      }
      FRefused[I] = true;
      ++FRefusedInTransaction;
      if (FOnError) FOnError(FPendingNos[I], FPending[I], E.what());
    }
  }
}

// The transaction failed: roll it back; refused rows were reported and are final, the others
// stay pending for the caller.
void TBatchWriter::Abandon() {
  if (FConnection.Connected() && FConnection.InTransaction()) {
    try {
      FConnection.Rollback();
    } catch (const EDatabaseError&) {
      // The original failure says more.
    }
  }
  FOwnTransaction = false;
  std::size_t Kept = 0;
  for (std::size_t I = 0; I < FPending.size(); ++I) {
    if (FRefused[I]) continue;
    if (Kept != I) {
      FPending[Kept] = std::move(FPending[I]);
      FPendingNos[Kept] = FPendingNos[I];
    }
    ++Kept;
  }
  FFailed += FRefusedInTransaction;
  FPending.resize(Kept);
  FPendingNos.resize(Kept);
  FRefused.assign(Kept, false);
  FSent = 0;
  FPendingBytes = 0;
  if (FCommitBytes > 0 || FSendBytes > 0)
    for (const std::vector<TFieldValue>& Row : FPending) FPendingBytes += RowBytes(Row);
  FUnsentBytes = FPendingBytes;
  FAffectedInTransaction = FRefusedInTransaction = 0;
}
