// The record-set protocol every dataset adapter drives and every driver (the in-memory
// table, the SQL cursors) implements: a cursor over rows with typed fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datalayer/field_def.h"
#include "datalayer/field_value.h"

class TFilter;

enum TRecordSetState : uint8_t { rsInactive, rsBrowse, rsEdit, rsInsert };

struct TLocateOptions {
  bool CaseInsensitive = false;  // texts compare with ASCII letters folded
};

// A row test: the values of one row, in field order.
using TRowPredicate = std::function<bool(std::span<const TFieldValue> Row)>;

// A row a source could not read: its number in the source (from 1, in reading order, counting
// every row the source holds, read or not) and why, in a message for the user.
struct TRowError {
  int64_t RecordNumber = 0;
  std::string Message;
};
using TRowErrorHandler = std::function<void(const TRowError& Error)>;

// Failures: operations that need an open set raise EDatabaseError ("... is not open");
// field names and positions that do not exist raise EDatabaseError; bad values for a
// field raise EConvertError. A failed operation leaves the cursor and state as they were,
// unless the operation says otherwise.
class TRecordSet {
 public:
  virtual ~TRecordSet();

  // Open makes the first row current (Bof set; Eof set when there is none). Opening an open
  // set does nothing. Close discards a pending append or edit.
  virtual void Open() = 0;
  virtual void Close() = 0;
  bool Active() const { return State() != rsInactive; }
  virtual TRecordSetState State() const = 0;

  // A source read once from start to end: Prior and Last may then raise EDatabaseError and
  // RecordCount may be unknown; drivers use it to stream without caching rows. Set before
  // Open.
  bool ForwardOnly() const { return FForwardOnly; }
  void SetForwardOnly(bool Value) { FForwardOnly = Value; }

  virtual const TFieldDefs& FieldDefs() const = 0;
  int FieldCount() const { return FieldDefs().Count(); }
  // Position (from 0) of a field, ASCII case ignored; -1 when absent.
  int FindField(std::string_view Name) const { return FieldDefs().IndexOf(Name); }
  // The same, raising EDatabaseError "Field 'X' not found".
  int FieldIndex(std::string_view Name) const;

  // Navigation in edit or insert state posts the pending row first. A move that fails
  // leaves the row where it was: Next on the last row sets Eof, Prior on the first sets Bof.
  // First sets Bof; Last sets Eof. An empty set has both set.
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual void Last() = 0;
  virtual bool Eof() const = 0;
  virtual bool Bof() const = 0;
  // Rows the set shows (after the filter); -1 when not known (forward-only sources).
  virtual int64_t RecordCount() const = 0;
  // The current row's number among the rows shown, from 1; 0 with no current row.
  virtual int64_t RecNo() const = 0;

  // The value of a field in the current row, or of the row being appended or edited. With no
  // current row every field reads as null.
  virtual const TFieldValue& GetValue(int Index) const = 0;
  // Only in edit or insert state (else EDatabaseError); the value is converted to the
  // field's type (TFieldDef::Coerce).
  virtual void SetValue(int Index, const TFieldValue& Value) = 0;
  const TFieldValue& GetValue(std::string_view Name) const { return GetValue(FieldIndex(Name)); }
  void SetValue(std::string_view Name, const TFieldValue& Value) {
    SetValue(FieldIndex(Name), Value);
  }
  bool IsNull(int Index) const { return GetValue(Index).IsNull(); }
  int64_t AsInteger(int Index) const { return GetValue(Index).AsInteger(); }
  double AsReal(int Index) const { return GetValue(Index).AsReal(); }
  std::string AsText(int Index) const { return GetValue(Index).AsText(); }
  bool AsBoolean(int Index) const { return GetValue(Index).AsBoolean(); }
  double AsDateTime(int Index) const { return GetValue(Index).AsDateTime(); }

  // Append starts a new row (all null) after the last; Edit copies the current row for
  // changing (EDatabaseError with no current row). Either posts a pending row first.
  // Post stores the pending row (EDatabaseError when a required field is null; the state
  // stays so that the caller can fix or cancel); in browse state it does nothing. Cancel
  // drops it. Delete removes the current row (EDatabaseError with none; in insert state it
  // cancels) and makes the following row current, or the one before when it was the last.
  virtual void Append() = 0;
  virtual void Edit() = 0;
  virtual void Post() = 0;
  virtual void Cancel() = 0;
  virtual void Delete() = 0;

  // Moves to the first row shown whose fields equal the values (exact; null matches only
  // null; a value that cannot be read as the field's type matches nothing). Returns false
  // and leaves the cursor alone when none does. EDatabaseError for an unknown field or a
  // count mismatch. A forward-only set searches from the current row on and, finding none,
  // ends at Eof: the rows it passed cannot be read again.
  virtual bool Locate(const std::vector<std::string>& FieldNames,
                      const std::vector<TFieldValue>& Values, TLocateOptions Options = {}) = 0;
  // Names separated by ";".
  bool Locate(std::string_view FieldNames, const std::vector<TFieldValue>& Values,
              TLocateOptions Options = {});

  // Filtering: while Filtered is on, only rows accepted by the filter text and by the
  // predicate (when set) are shown. The text is compiled when the filter is switched on or
  // the text changes while it is on; a bad text raises EDatabaseError and leaves the filter
  // off. Changing the filter moves to the first row shown.
  const std::string& FilterText() const { return FFilterText; }
  void SetFilterText(std::string Text);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool Value);
  void SetFilterPredicate(TRowPredicate Predicate);

  // Rows the source cannot read (a value the driver cannot represent, a bad record of a text
  // file) are skipped and handed to this handler when the driver meets them, while opening or
  // moving; reading goes on with the next row. With no handler set, such a row raises
  // EDatabaseError instead, so that no row is ever skipped unseen.
  void SetRowErrorHandler(TRowErrorHandler Handler) { FRowErrorHandler = std::move(Handler); }
  bool HasRowErrorHandler() const { return static_cast<bool>(FRowErrorHandler); }

 protected:
  // Drivers call it for each row they skip: hands it to the handler, or raises
  // EDatabaseError(Message) when there is none.
  void ReportRowError(int64_t RecordNumber, std::string Message);
  TRecordSet();
  // Whether a row passes the filter in force (true when none is).
  bool RowAccepted(std::span<const TFieldValue> Row) const;
  // Compiles the filter text against the field definitions in force; drivers whose fields
  // are known only once open call it after opening. EDatabaseError for a bad text.
  void CompileFilter();
  // Called after the filter in force changed; SQL drivers may instead re-query.
  virtual void FilterChanged() = 0;

 private:
  bool FForwardOnly = false;
  std::string FFilterText;
  bool FFiltered = false;
  std::unique_ptr<TFilter> FCompiled;
  TRowPredicate FPredicate;
  TRowErrorHandler FRowErrorHandler;
};
