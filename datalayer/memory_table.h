// The in-memory table: rows with a field structure held in memory, a cursor, edit and insert
// states, locate and filter, a change log for cached writing, and its own file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "datalayer/memory_table_rows.h"
#include "datalayer/record_set.h"

class TStream;

enum TUpdateKind : uint8_t { ukInserted, ukModified, ukDeleted };
enum TUpdateStatus : uint8_t { usPending, usApplied, usFailed };

// The net change of one row since the log was last merged.
struct TChangeEntry {
  TUpdateKind Kind = ukInserted;
  TUpdateStatus Status = usPending;
  // Values when the row was last merged: for modified and deleted rows (the keys a resolver
  // finds the row by). Empty for inserted rows.
  std::vector<TFieldValue> Original;
  // Values now: for inserted and modified rows. Empty for deleted rows.
  std::vector<TFieldValue> Current;
  std::string ErrorMessage;  // set by MarkFailed
  uint64_t RowId = 0;        // the row in the table; a deleted row is no longer there
};

class TMemoryTable : public TRecordSet {
 public:
  TMemoryTable() = default;
  ~TMemoryTable() override = default;

  // The structure may change only while the table is closed (else EDatabaseError).
  TFieldDefs& EditFieldDefs();
  const TFieldDefs& FieldDefs() const override { return FFieldDefs; }

  // Drops all rows and the change log, then opens. EDatabaseError without fields or with a
  // field type a row cannot hold.
  void CreateDataSet();
  // Opens over the rows held (they survive Close). EDatabaseError without fields, and when
  // rows are held that were made under fields of another number or kind (the structure
  // changed while the table was closed; CreateDataSet or EmptyDataSet first).
  void Open() override;
  void Close() override;
  TRecordSetState State() const override { return FState; }
  // Drops every row (not logged) and the change log.
  void EmptyDataSet();

  void First() override;
  void Next() override;
  void Prior() override;
  void Last() override;
  bool Eof() const override { return FEof; }
  bool Bof() const override { return FBof; }
  int64_t RecordCount() const override;
  int64_t RecNo() const override;

  const TFieldValue& GetValue(int Index) const override;
  void SetValue(int Index, const TFieldValue& Value) override;
  using TRecordSet::GetValue;
  using TRecordSet::SetValue;

  void Append() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;

  using TRecordSet::Locate;
  bool Locate(const std::vector<std::string>& FieldNames, const std::vector<TFieldValue>& Values,
              TLocateOptions Options = {}) override;

  // Approximate bytes the rows hold (for size limits on log tables).
  int64_t DataSize() const;

  // --- Change log ---------------------------------------------------------------------
  // Off by default (error data and log tables need none); switch on for cached writing.
  // Switching it off keeps entries already made.
  bool LogChanges() const { return FLogChanges; }
  void SetLogChanges(bool Value) { FLogChanges = Value; }
  // Entries in the order their rows were first changed. A resolver walks them, writes each
  // to its database and marks it; failed entries keep their message. An applied entry is
  // what the database holds: changing its row again (before the merge) makes a new entry,
  // a modification or deletion of the row as written, never the applied entry reopened.
  int ChangeCount() const { return static_cast<int>(FChanges.size()); }
  const TChangeEntry& Change(int Index) const;
  // The current values of an entry, moved out of it (it holds none after): for a writer that
  // takes them over and drops the log afterwards, so that they need not be copied.
  std::vector<TFieldValue> TakeCurrent(int Index);
  void MarkApplied(int Index);
  void MarkFailed(int Index, std::string Message);
  // Removes applied entries; pending and failed ones stay for another attempt.
  void MergeApplied();
  // Forgets the whole log: the rows as they are become the base.
  void MergeChangeLog();

  // --- Files ------------------------------------------------------------------------------
  // The structure, the rows and the change log. Saving to a file writes a temporary file
  // beside it and renames it over the target, so a failed save leaves the old file whole.
  // Loading replaces structure, rows and log and opens the table at the first row; a
  // truncated, damaged or foreign file raises EReadError naming the file and the fault, and
  // leaves the table as it was. Saving in edit or insert state posts first; a successful
  // load drops a pending row.
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::string& FileName);
  void LoadFromStream(TStream& Stream, const std::string& SourceName = "stream");
  void LoadFromFile(const std::string& FileName);

 protected:
  void FilterChanged() override;

 private:
  // A row of the table: its id and where its values are in FStore.
  struct TRow {
    uint64_t Id;
    std::size_t Slot;
  };

  void CheckActive() const;
  void CheckBrowse();  // posts a pending row
  std::span<const TFieldValue> RowValues(std::size_t Row) const {
    return FStore.Values(FRows[Row].Slot);
  }
  bool Accepted(std::size_t Row) const { return RowAccepted(RowValues(Row)); }
  // First accepted row at or after From / at or before From; npos when none.
  std::size_t SeekForward(std::size_t From) const;
  std::size_t SeekBackward(std::size_t From) const;
  bool HasCurrent() const { return FCurrent < FRows.size(); }
  // The latest entry of a row still in the table; -1 when it has none.
  int FindChange(uint64_t RowId) const;
  // Where a row is in FRows (ids grow along FRows); npos when it was deleted.
  std::size_t RowIndexOf(uint64_t RowId) const;
  void IndexChanges();
  // Drops the rows and makes the store hold rows of the fields in force.
  void ResetRows();
  void RememberRowKinds();  // the rows held are of the fields in force
  void LogInsert(const TRow& Row);
  void LogModify(const TRow& Row, const std::vector<TFieldValue>& Before);
  void LogDelete(const TRow& Row);

  TFieldDefs FFieldDefs;
  // The kinds of value the rows held were made for: fields changed while the table was
  // closed must not let a row be read as something it is not, or past its end.
  std::vector<std::optional<TValueKind>> FRowKinds;
  std::vector<TRow> FRows;
  TRowStore FStore;
  std::vector<TChangeEntry> FChanges;
  // Row id -> index in FChanges of the row's latest entry, for rows still in the table.
  std::unordered_map<uint64_t, std::size_t> FChangeOfRow;
  uint64_t FNextId = 1;
  std::size_t FCurrent = static_cast<std::size_t>(-1);
  TRecordSetState FState = rsInactive;
  bool FEof = true;
  bool FBof = true;
  bool FLogChanges = false;
  // The row being appended or edited; kept from row to row so that its values keep their
  // storage.
  std::vector<TFieldValue> FBuffer;
};
