// The in-memory table: cursor, states, locate, filter and change log.
#include "datalayer/memory_table.h"

#include <algorithm>

#include "datalayer/data_error.h"

namespace {
// All ones marks "no row": FCurrent starts with this value, and SeekForward, SeekBackward and
// RowIndexOf return it when nothing is found.
constexpr std::size_t npos = static_cast<std::size_t>(-1);
// GetValue returns a reference, so it needs a default-constructed value with static storage to
// hand out when there is no current row.
const TFieldValue kNullValue;
}  // namespace

TFieldDefs& TMemoryTable::EditFieldDefs() {
  if (Active()) throw EDatabaseError("Cannot change the fields of an open table");
  return FFieldDefs;
}

void TMemoryTable::CreateDataSet() {
  // Close comes first because Open returns at once on an active table, and the fresh rows must be
  // opened again.
  Close();
  // The field types are all checked before rows or log are dropped, so a rejected type leaves them
  // as they were, though the table stays closed.
  for (int I = 0; I < FFieldDefs.Count(); ++I)
    if (!IsStorableFieldType(FFieldDefs[I].DataType))
      throw EDatabaseError("Field '" + FFieldDefs[I].Name + "': a table cannot hold values of " +
                           "type " + FieldTypeName(FFieldDefs[I].DataType));
  // ResetRows also records the row kinds, so the following Open finds the same shape and does not
  // throw.
  ResetRows();
  FChanges.clear();
  FChangeOfRow.clear();
  Open();
}

void TMemoryTable::ResetRows() {
  FRows.clear();
  // The store is told how many values each row holds.
  FStore.Reset(static_cast<std::size_t>(FFieldDefs.Count()));
  RememberRowKinds();
}

void TMemoryTable::RememberRowKinds() {
  FRowKinds.clear();
  for (int I = 0; I < FFieldDefs.Count(); ++I)
    FRowKinds.push_back(ValueKindOfFieldType(FFieldDefs[I].DataType));
}

void TMemoryTable::Open() {
  if (Active()) return;
  if (FFieldDefs.Count() == 0) throw EDatabaseError("The table has no fields");
  // Only the number of fields and the value kind of each are compared, not names or sizes, so a
  // change that keeps both keeps the rows.
  bool SameShape = FRowKinds.size() == static_cast<std::size_t>(FFieldDefs.Count());
  for (int I = 0; SameShape && I < FFieldDefs.Count(); ++I)
    SameShape =
        FRowKinds[static_cast<std::size_t>(I)] == ValueKindOfFieldType(FFieldDefs[I].DataType);
  if (!SameShape) {
    // Rows or logged changes of other fields would be read by the wrong field or past
    // their end.
    if (!FRows.empty() || !FChanges.empty())
      throw EDatabaseError(
          "The fields changed while the table was closed: the rows it holds were made for "
          "other fields (empty the table or create it again)");
    // With no rows or entries held, the store is silently reshaped to the new fields.
    ResetRows();
  }
  // GetValue, SetValue, Edit and Post index the buffer by field number, so it must have one slot
  // per field.
  FBuffer.resize(static_cast<std::size_t>(FFieldDefs.Count()));
  // The state is set before the filter is compiled and the cursor moved, because First goes
  // through CheckBrowse and CheckActive.
  FState = rsBrowse;
  try {
    CompileFilter();
  } catch (...) {
    // A filter that fails to compile leaves the table inactive instead of open with no filter in
    // force.
    FState = rsInactive;
    throw;
  }
  First();
}

void TMemoryTable::Close() {
  // Rows, store and log survive. A pending edit or insert is not posted, since only the state
  // changes.
  FState = rsInactive;
  FCurrent = npos;
  FEof = FBof = true;
}

void TMemoryTable::EmptyDataSet() {
  // Cancel needs an active table; it runs only in edit or insert state, which implies one.
  // EmptyDataSet itself works open or closed.
  if (FState == rsEdit || FState == rsInsert) Cancel();
  // Nothing is logged for the dropped rows; the log is cleared with them.
  ResetRows();
  FChanges.clear();
  FChangeOfRow.clear();
  FCurrent = npos;
  FEof = FBof = true;
}

void TMemoryTable::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed table");
}

void TMemoryTable::CheckBrowse() {
  CheckActive();
  // Every move and every new edit first posts a pending row, so a failing Post, such as a missing
  // required value, aborts the move.
  if (FState == rsEdit || FState == rsInsert) Post();
}

std::size_t TMemoryTable::SeekForward(std::size_t From) const {
  // A linear scan that tests each row against the filter; a From at or past the row count returns
  // npos.
  for (std::size_t I = From; I < FRows.size(); ++I)
    if (Accepted(I)) return I;
  return npos;
}

std::size_t TMemoryTable::SeekBackward(std::size_t From) const {
  // Rows From-1 down to 0 are tested, with From clamped to the row count: Last passes the row
  // count to start at the last row, Prior passes FCurrent to start just before it, and From 0
  // returns npos at once.
  for (std::size_t I = std::min(From, FRows.size()); I-- > 0;)
    if (Accepted(I)) return I;
  return npos;
}

void TMemoryTable::First() {
  CheckBrowse();
  FCurrent = SeekForward(0);
  // Bof is always set after First; Eof only when no row is accepted.
  FBof = true;
  FEof = FCurrent == npos;
}

void TMemoryTable::Last() {
  CheckBrowse();
  FCurrent = SeekBackward(FRows.size());
  // Eof is set even when a row is found, mirroring First; a following Next then finds nothing and
  // leaves the cursor on it.
  FEof = true;
  FBof = FCurrent == npos;
}

void TMemoryTable::Next() {
  CheckBrowse();
  const std::size_t N = HasCurrent() ? SeekForward(FCurrent + 1) : npos;
  // With no next accepted row the cursor stays where it is and only Eof is set.
  if (N == npos) {
    FEof = true;
  } else {
    FCurrent = N;
    FEof = FBof = false;
  }
}

void TMemoryTable::Prior() {
  CheckBrowse();
  const std::size_t N = HasCurrent() ? SeekBackward(FCurrent) : npos;
  if (N == npos) {
    FBof = true;
  } else {
    FCurrent = N;
    FEof = FBof = false;
  }
}

int64_t TMemoryTable::RecordCount() const {
  CheckActive();
  // With a filter, each call scans every row, so the cost grows with the table.
  if (!Filtered()) return static_cast<int64_t>(FRows.size());
  int64_t N = 0;
  for (std::size_t I = 0; I < FRows.size(); ++I) N += Accepted(I) ? 1 : 0;
  return N;
}

int64_t TMemoryTable::RecNo() const {
  CheckActive();
  // RecNo is 1-based among accepted rows and 0 while inserting or with no current row.
  if (FState == rsInsert || !HasCurrent()) return 0;
  if (!Filtered()) return static_cast<int64_t>(FCurrent) + 1;
  int64_t N = 0;
  // Counts accepted rows up to and including the current one: with rows 0 to 4, a filter accepting
  // 1 and 3 and the cursor on row 3, the result is 2.
  for (std::size_t I = 0; I <= FCurrent; ++I) N += Accepted(I) ? 1 : 0;
  return N;
}

const TFieldValue& TMemoryTable::GetValue(int Index) const {
  CheckActive();
  if (Index < 0 || Index >= FFieldDefs.Count())
    throw EDatabaseError("Field index " + std::to_string(Index) + " out of range");
  const auto I = static_cast<std::size_t>(Index);
  // While editing or inserting, values set but not yet posted are the ones read.
  if (FState == rsEdit || FState == rsInsert) return FBuffer[I];
  return HasCurrent() ? RowValues(FCurrent)[I] : kNullValue;
}

void TMemoryTable::SetValue(int Index, const TFieldValue& Value) {
  CheckActive();
  if (FState != rsEdit && FState != rsInsert)
    throw EDatabaseError("Table is not in edit or insert mode");
  if (Index < 0 || Index >= FFieldDefs.Count())
    throw EDatabaseError("Field index " + std::to_string(Index) + " out of range");
  TFieldValue& Slot = FBuffer[static_cast<std::size_t>(Index)];
  const TFieldDef& Def = FFieldDefs[Index];
  // A value of the field's own kind is copied into the buffer's storage as it is, unless
  // the type has a range to check.
  const auto Kind = ValueKindOfFieldType(Def.DataType);
  // ftSmallint, ftWord and ftInteger always go through Coerce, even for a value of the right kind,
  // so their range is checked; a field type without a value kind takes any value as it is.
  if ((!Kind || Value.Kind() == *Kind) && Def.DataType != ftSmallint && Def.DataType != ftWord &&
      Def.DataType != ftInteger)
    Slot = Value;
  else
    Slot = Def.Coerce(Value);
}

void TMemoryTable::Append() {
  CheckBrowse();
  // Each slot is reset to a default value; FCurrent is kept, so Cancel can return to the row
  // current before the append.
  for (TFieldValue& V : FBuffer) V = TFieldValue();
  FState = rsInsert;
  FEof = FBof = false;
}

void TMemoryTable::Edit() {
  CheckBrowse();
  if (!HasCurrent()) throw EDatabaseError("Cannot edit: the table has no current row");
  // The row and the buffer both hold one value per field, so the copy fills the buffer exactly.
  std::ranges::copy(RowValues(FCurrent), FBuffer.begin());
  FState = rsEdit;
}

void TMemoryTable::Post() {
  CheckActive();
  if (FState == rsBrowse) return;
  // Required fields are checked before anything changes, so a missing value leaves the table in
  // edit or insert state with the buffer intact.
  for (int I = 0; I < FFieldDefs.Count(); ++I)
    if (FFieldDefs[I].Required && FBuffer[static_cast<std::size_t>(I)].IsNull())
      throw EDatabaseError("Field '" + FFieldDefs[I].Name + "' must have a value");
  if (FState == rsInsert) {
    // The slot is taken before the row is added; if push_back throws, the slot is freed again so
    // the store keeps no orphan.
    const std::size_t Slot = FStore.Add();
    try {
      FRows.push_back(TRow{FNextId, Slot});
    } catch (...) {
      FStore.Free(Slot);
      throw;
    }
    // The id advances only once the row is in, and new rows always go to the end, so ids grow
    // along FRows as RowIndexOf's binary search requires.
    ++FNextId;
    std::ranges::move(FBuffer, FStore.Values(Slot).begin());
    // The new row becomes current even when the filter does not accept it.
    FCurrent = FRows.size() - 1;
    LogInsert(FRows.back());
  } else {
    const TRow& Row = FRows[FCurrent];
    const std::span<TFieldValue> Values = FStore.Values(Row.Slot);
    // The values before the change matter only to the change log.
    std::vector<TFieldValue> Before;
    if (FLogChanges) Before.assign(Values.begin(), Values.end());
    // After the swap the row holds the new values and the buffer the old ones, which Append or
    // Edit overwrite before use.
    std::swap_ranges(FBuffer.begin(), FBuffer.end(), Values.begin());
    // Called even with logging off, since an existing unapplied entry must still follow the row.
    LogModify(Row, Before);
  }
  FState = rsBrowse;
  FEof = FBof = false;
}

void TMemoryTable::Cancel() {
  CheckActive();
  const bool WasInsert = FState == rsInsert;
  FState = rsBrowse;
  // In edit state only the buffer is dropped; the cursor and the row are untouched.
  if (WasInsert) {
    // Back to the row that was current before the append, if it still shows.
    if (!HasCurrent() || !Accepted(FCurrent)) FCurrent = SeekForward(0);
    FEof = FBof = FCurrent == npos;
  }
}

void TMemoryTable::Delete() {
  CheckActive();
  // Deleting while inserting just drops the new row; in edit state the edit is dropped and the
  // current row deleted.
  if (FState == rsInsert) return Cancel();
  if (FState == rsEdit) Cancel();
  if (!HasCurrent()) throw EDatabaseError("Cannot delete: the table has no current row");
  // Logged before the erase, because LogDelete reads the row's values from the store.
  LogDelete(FRows[FCurrent]);
  const std::size_t Slot = FRows[FCurrent].Slot;
  FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(FCurrent));
  FStore.Free(Slot);
  // After the erase FCurrent indexes the row that followed. With rows A, B, C, deleting B leaves C
  // at index 1 and finds it; deleting C finds nothing forward and falls back to B.
  std::size_t N = SeekForward(FCurrent);
  if (N == npos) N = SeekBackward(FCurrent);
  FCurrent = N;
  FBof = false;
  FEof = N == npos;
  if (N == npos) FBof = true;
}

bool TMemoryTable::Locate(const std::vector<std::string>& FieldNames,
                          const std::vector<TFieldValue>& Values, TLocateOptions Options) {
  CheckBrowse();
  if (FieldNames.size() != Values.size())
    throw EDatabaseError("Locate: " + std::to_string(FieldNames.size()) + " fields but " +
                         std::to_string(Values.size()) + " values");
  std::vector<int> Fields;
  std::vector<TFieldValue> Keys;
  bool Impossible = false;
  for (std::size_t K = 0; K < FieldNames.size(); ++K) {
    Fields.push_back(FieldIndex(FieldNames[K]));
    TFieldValue Key;
    try {
      // Each key is converted once to its field's type, so rows are compared value to value
      // without converting per row.
      Key = FFieldDefs[Fields.back()].Coerce(Values[K]);
    } catch (const EConvertError&) {
      Impossible = true;  // no row of this field can hold the value
    }
    Keys.push_back(std::move(Key));
  }
  // A key no field value can equal ends the search with no match and the cursor unmoved.
  if (Impossible) return false;
  for (std::size_t R = SeekForward(0); R != npos; R = SeekForward(R + 1)) {
    bool Match = true;
    for (std::size_t K = 0; K < Fields.size() && Match; ++K) {
      const TFieldValue& V = RowValues(R)[static_cast<std::size_t>(Fields[K])];
      // A null key matches only null values, and a null value matches nothing else.
      Match = (V.IsNull() && Keys[K].IsNull()) ||
              (!V.IsNull() && !Keys[K].IsNull() && SameValue(V, Keys[K], Options.CaseInsensitive));
    }
    if (Match) {
      FCurrent = R;
      FEof = FBof = false;
      return true;
    }
  }
  // Without a match the cursor stays where it was.
  return false;
}

void TMemoryTable::FilterChanged() {
  if (!Active()) return;
  // A pending row is dropped, not posted, before the cursor goes back to the first row.
  if (FState == rsEdit || FState == rsInsert) Cancel();
  First();
}

int64_t TMemoryTable::DataSize() const {
  int64_t Size = 0;
  for (std::size_t R = 0; R < FRows.size(); ++R)
    for (const TFieldValue& V : RowValues(R)) {
      // A fixed 9 per value plus the bytes of text, blob and decimal digits: a row with an integer
      // and a 5-byte text counts 9 + 9 + 5 = 23.
      Size += 9;
      if (V.Kind() == vkText || V.Kind() == vkBlob) Size += static_cast<int64_t>(V.AsBlob().size());
      if (V.Kind() == vkDecimal) Size += static_cast<int64_t>(V.AsDecimal().Digits.size());
    }
  return Size;
}

// ---- Change log ------------------------------------------------------------------------

int TMemoryTable::FindChange(uint64_t RowId) const {
  const auto Found = FChangeOfRow.find(RowId);
  // Rows whose latest entry is a deletion are not in the map, so they give -1 as well.
  return Found == FChangeOfRow.end() ? -1 : static_cast<int>(Found->second);
}

std::size_t TMemoryTable::RowIndexOf(uint64_t RowId) const {
  // A binary search by id, valid because ids grow along FRows and erasing a row keeps the order.
  const auto Found = std::lower_bound(FRows.begin(), FRows.end(), RowId,
                                      [](const TRow& Row, uint64_t Id) { return Row.Id < Id; });
  return Found != FRows.end() && Found->Id == RowId
             ? static_cast<std::size_t>(Found - FRows.begin())
             : npos;
}

void TMemoryTable::IndexChanges() {
  FChangeOfRow.clear();
  FChangeOfRow.reserve(FChanges.size());
  for (std::size_t I = 0; I < FChanges.size(); ++I)
    if (FChanges[I].Kind != ukDeleted) FChangeOfRow[FChanges[I].RowId] = I;
}

void TMemoryTable::LogInsert(const TRow& Row) {
  if (!FLogChanges) return;
  TChangeEntry E;
  E.Kind = ukInserted;
  const std::span<const TFieldValue> Values = FStore.Values(Row.Slot);
  // The entry holds its own copy of the values, so later edits of the row do not change it.
  E.Current.assign(Values.begin(), Values.end());
  E.RowId = Row.Id;
  FChangeOfRow[Row.Id] = FChanges.size();
  FChanges.push_back(std::move(E));
}

void TMemoryTable::LogModify(const TRow& Row, const std::vector<TFieldValue>& Before) {
  const int I = FindChange(Row.Id);
  // A pending or failed entry is updated in place: its kind and Original stay, and it returns to
  // pending with no message so it is tried again. This happens even with logging off.
  if (I >= 0 && FChanges[static_cast<std::size_t>(I)].Status != usApplied) {
    // Still an insert, or a modification that keeps the values it first had.
    TChangeEntry& E = FChanges[static_cast<std::size_t>(I)];
    const std::span<const TFieldValue> Values = FStore.Values(Row.Slot);
    E.Current.assign(Values.begin(), Values.end());
    E.Status = usPending;
    E.ErrorMessage.clear();
    return;
  }
  // No entry, or an applied one: the database holds Before.
  if (!FLogChanges) return;
  TChangeEntry E;
  E.Kind = ukModified;
  E.Original = Before;
  const std::span<const TFieldValue> Values = FStore.Values(Row.Slot);
  E.Current.assign(Values.begin(), Values.end());
  E.RowId = Row.Id;
  FChangeOfRow[Row.Id] = FChanges.size();
  FChanges.push_back(std::move(E));
}

void TMemoryTable::LogDelete(const TRow& Row) {
  const int I = FindChange(Row.Id);
  // A deleted row has no latest change left to find.
  FChangeOfRow.erase(Row.Id);
  if (I >= 0 && FChanges[static_cast<std::size_t>(I)].Status != usApplied) {
    const auto At = static_cast<std::size_t>(I);
    TChangeEntry& E = FChanges[At];
    if (E.Kind == ukInserted) {
      // Never reached the database: nothing to undo there. The entries after it move up.
      FChanges.erase(FChanges.begin() + I);
      // Every entry after the erased one moves down by one, so a map index of K + 1 now means K.
      // For entries [insert of row 5, modification of row 2], deleting row 5 moves row 2's index
      // from 1 to 0.
      for (std::size_t K = At; K < FChanges.size(); ++K)
        if (FChanges[K].Kind != ukDeleted) {
          auto Latest = FChangeOfRow.find(FChanges[K].RowId);
          if (Latest != FChangeOfRow.end() && Latest->second == K + 1) Latest->second = K;
        }
    } else {
      // A pending modification becomes a deletion that keeps its Original, the values the database
      // holds.
      E.Kind = ukDeleted;
      E.Current.clear();
      E.Status = usPending;
      E.ErrorMessage.clear();
    }
    return;
  }
  // No entry, or an applied one: the row as the database holds it is to be deleted.
  if (!FLogChanges) return;
  TChangeEntry E;
  E.Kind = ukDeleted;
  const std::span<const TFieldValue> Values = FStore.Values(Row.Slot);
  E.Original.assign(Values.begin(), Values.end());
  E.RowId = Row.Id;
  // The new deletion is not put in the map, matching IndexChanges, which skips deletions.
  FChanges.push_back(std::move(E));
}

const TChangeEntry& TMemoryTable::Change(int Index) const {
  if (Index < 0 || Index >= ChangeCount())
    throw EDatabaseError("Change index " + std::to_string(Index) + " out of range");
  return FChanges[static_cast<std::size_t>(Index)];
}

std::vector<TFieldValue> TMemoryTable::TakeCurrent(int Index) {
  Change(Index);
  // The vector is moved out, so the entry holds no current values afterwards.
  return std::move(FChanges[static_cast<std::size_t>(Index)].Current);
}

void TMemoryTable::MarkApplied(int Index) {
  Change(Index);
  FChanges[static_cast<std::size_t>(Index)].Status = usApplied;
  FChanges[static_cast<std::size_t>(Index)].ErrorMessage.clear();
}

void TMemoryTable::MarkFailed(int Index, std::string Message) {
  Change(Index);
  FChanges[static_cast<std::size_t>(Index)].Status = usFailed;
  FChanges[static_cast<std::size_t>(Index)].ErrorMessage = std::move(Message);
}

void TMemoryTable::MergeApplied() {
  // Erasing shifts the indices of the remaining entries, so the map is rebuilt after it.
  std::erase_if(FChanges, [](const TChangeEntry& E) { return E.Status == usApplied; });
  IndexChanges();
}

void TMemoryTable::MergeChangeLog() {
  FChanges.clear();
  FChangeOfRow.clear();
}
