// The record set over a dBase table file.
#include "datalayer/dbase/dbf_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/ascii_text.h"
#include "datalayer/data_error.h"
#include "datalayer/dbase/dbf_io.h"
#include "datalayer/dbase/dbf_memo.h"
#include "datalayer/dbase/dbf_values.h"

namespace {

// Appended rows are written once this many bytes wait, and at every commit point.
constexpr std::size_t kAppendBufferBytes = std::size_t{1} << 20;
// This is the size of the window Record reads from the file. With 100-byte records, one read
// covers 262144/100 = 2621 records.
constexpr std::size_t kReadBufferBytes = std::size_t{256} << 10;

// A single static null value that GetValue returns by reference when no current row is decoded.
const TFieldValue& NullValue() {
  static const TFieldValue Null;
  return Null;
}

}  // namespace

TDbfTable::TDbfTable() = default;

TDbfTable::~TDbfTable() {
  try {
    // Close commits pending writes and can throw. The catch keeps that from leaving the
    // destructor.
    Close();
  } catch (...) {
    // A destructor cannot report; Close already closed the files.
  }
}

void TDbfTable::SetDatabaseName(std::string Value) {
  if (Active()) throw EDatabaseError("Cannot change the folder of an open table");
  FDatabaseName = std::move(Value);
}

void TDbfTable::SetTableName(std::string Value) {
  if (Active()) throw EDatabaseError("Cannot change the name of an open table");
  FTableName = std::move(Value);
}

std::string TDbfTable::FileName() const {
  if (FDatabaseName.empty()) return FTableName;
  // The folder and the table name are joined with exactly one slash.
  return FDatabaseName.back() == '/' ? FDatabaseName + FTableName
                                     : FDatabaseName + "/" + FTableName;
}

const std::string& TDbfTable::CodePage() const {
  return FCodec ? FCodec->CodePage() : FDefaultCodePage;
}

// ---- opening and closing --------------------------------------------------------------

void TDbfTable::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen();
  FFileName = FileName();
  if (FTableName.empty()) throw EDatabaseError("No table name is set");
  try {
    FFd = OpenTableFile(FFileName, FReadOnly);
    const uint64_t Size = FileSizeOf(FFd, FFileName);
    char Prefix[kDbfPrefixSize];
    // The read is limited to the file's size, so a file shorter than 32 bytes reaches
    // DbfHeaderLength, which raises its own message instead of ReadAt's.
    const std::size_t PrefixSize = std::min<uint64_t>(Size, sizeof Prefix);
    ReadAt(FFd, Prefix, PrefixSize, 0, FFileName);
    const uint16_t HeaderLength =
        DbfHeaderLength(std::string_view(Prefix, PrefixSize), Size, FFileName);
    FHeaderBytes.assign(HeaderLength, '\0');
    ReadAt(FFd, FHeaderBytes.data(), HeaderLength, 0, FFileName);
    FHeader = ParseDbfHeader(FHeaderBytes, Size, FFileName);

    std::string CodePage(CodePageOfLanguageDriver(FHeader.LanguageDriver));
    // A language driver of 0, or one with no known code page, falls back to FDefaultCodePage.
    if (CodePage.empty()) CodePage = FDefaultCodePage;
    try {
      FCodec = std::make_unique<TDbfCodec>(CodePage);
    } catch (const Exception& E) {
      // A codec failure is raised again with the table's file name in front.
      throw EDatabaseError("'" + FFileName + "': " + E.what());
    }
    if (FHeader.MemoKind != mkNone) {
      // A table whose version byte names no memo format takes the memo file that is there.
      if (FHeader.Version == 0x03 && IsRegularFile(MemoFileName(FFileName, mkFoxPro)))
        FHeader.MemoKind = mkFoxPro;
      const std::string MemoName = MemoFileName(FFileName, FHeader.MemoKind);
      if (!IsRegularFile(MemoName))
        throw EDatabaseError("The memo file '" + MemoName + "' of '" + FFileName + "' is missing");
      FMemo = std::make_unique<TDbfMemoFile>(MemoName, FHeader.MemoKind, FReadOnly);
    }
    FFieldDefs.Clear();
    FVisible.clear();
    for (std::size_t I = 0; I < FHeader.Fields.size(); ++I) {
      TDbfField& F = FHeader.Fields[I];
      // Hidden descriptors get no field definition. FVisible maps each field definition to its
      // descriptor, so A, _NullFlags, B gives {0, 2}.
      if (F.Hidden) continue;
      if (!IsAsciiText(F.Name)) {
        std::string Name;
        try {
          FCodec->ToUtf8(F.Name, Name);
        } catch (const EConvertError&) {
          throw EDatabaseError("'" + FFileName + "': a field name is not valid in " + CodePage);
        }
        F.Name = std::move(Name);
      }
      FFieldDefs.Add(DataLayerFieldDef(F, FHeader.Format));
      FVisible.push_back(static_cast<int>(I));
    }
    // FRecordCount counts every record, including appended rows still held in memory.
    // FFlushedCount counts only those in the file, and the two are equal on opening.
    FRecordCount = FFlushedCount = FHeader.RecordCount;
    FAppended.clear();
    FHeaderDirty = false;
    FUnsynced = false;
    FBufferCount = 0;
    FValues.assign(FVisible.size(), TFieldValue());
    // FValuesOf = -1 means FValues belongs to no record. FShownCount = -1 below means the count is
    // unknown and RecordCount will compute it.
    FValuesOf = -1;
    FState = rsBrowse;
    FShownCount = -1;
    FReported.clear();
    CompileFilter();
    First();
  } catch (...) {
    // Any failure closes what was opened and leaves the table inactive before the exception goes
    // on.
    CloseFiles();
    FState = rsInactive;
    throw;
  }
  if (AfterOpen) AfterOpen();
}

// Appended rows that were not written are discarded along with the read buffer.
void TDbfTable::CloseFiles() noexcept {
  FMemo.reset();
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FAppended.clear();
  FReadBuffer.clear();
  FBufferCount = 0;
}

void TDbfTable::Close() {
  if (!Active()) return;
  // Edits or inserts not yet posted are discarded, so Commit writes only posted rows. If Commit
  // throws, the files are still closed and the table made inactive first.
  FPending.clear();
  FState = rsBrowse;
  try {
    Commit();
  } catch (...) {
    CloseFiles();
    FState = rsInactive;
    throw;
  }
  CloseFiles();
  FState = rsInactive;
  FCurrent = -1;
  FEof = FBof = true;
}

// ---- reading --------------------------------------------------------------------------

const char* TDbfTable::Record(int64_t Index) {
  const std::size_t Length = FHeader.RecordLength;
  // Rows past FFlushedCount exist only in FAppended. All others come through the read buffer.
  if (Index >= FFlushedCount)
    return FAppended.data() + static_cast<std::size_t>(Index - FFlushedCount) * Length;
  if (Index < FBufferFirst || Index >= FBufferFirst + FBufferCount) {
    const int64_t PerBuffer = std::max<int64_t>(1, kReadBufferBytes / Length);
    // Backward moves read the records before Index, forward moves those after it.
    int64_t First = Index;
    // A backward move fills the window so that it ends at Index. With 2621 records per window and
    // a window starting at 5000, Index 4999 reads 2379..4999.
    if (FBufferCount > 0 && Index < FBufferFirst)
      First = std::max<int64_t>(0, Index - PerBuffer + 1);
    const int64_t Count = std::min(PerBuffer, FFlushedCount - First);
    FReadBuffer.resize(static_cast<std::size_t>(Count) * Length);
    // The count is cleared before the read, so a failing ReadAt leaves the buffer empty instead of
    // half filled.
    FBufferCount = 0;
    ReadAt(FFd, FReadBuffer.data(), FReadBuffer.size(),
           FHeader.HeaderLength + static_cast<uint64_t>(First) * Length, FFileName);
    FBufferFirst = First;
    FBufferCount = Count;
  }
  return FReadBuffer.data() + static_cast<std::size_t>(Index - FBufferFirst) * Length;
}

// Each visible field is decoded into FValues. On failure FValuesOf becomes -1, and unless Quiet
// the row is reported once per record index through FReported. The result tells whether decoding
// succeeded.
bool TDbfTable::DecodeRow(int64_t Index, const char* Bytes, bool Quiet) {
  const TDbfValueContext Context{FHeader.Format, FCodec.get(), FMemo.get()};
  FValuesOf = Index;
  try {
    for (std::size_t I = 0; I < FVisible.size(); ++I) {
      const TDbfField& F = FHeader.Fields[static_cast<std::size_t>(FVisible[I])];
      DecodeDbfValue(F, Bytes + F.Offset, Context, FValues[I]);
    }
    return true;
  } catch (const Exception& E) {
    FValuesOf = -1;
    if (!Quiet && FReported.insert(Index).second)
      ReportRowError(Index + 1,
                     "'" + FFileName + "' record " + std::to_string(Index + 1) + ": " + E.what());
    return false;
  }
}

bool TDbfTable::Shown(int64_t Index, bool Quiet) {
  const char* Bytes = Record(Index);
  // A deletion flag of '*' hides the row. Otherwise the row must decode and pass the filter.
  if (Bytes[0] == '*') return false;
  if (!DecodeRow(Index, Bytes, Quiet)) return false;
  return RowAccepted(FValues);
}

int64_t TDbfTable::SeekForward(int64_t From, bool Quiet) {
  for (int64_t I = std::max<int64_t>(From, 0); I < FRecordCount; ++I)
    if (Shown(I, Quiet)) return I;
  return -1;
}

int64_t TDbfTable::SeekBackward(int64_t From, bool Quiet) {
  for (int64_t I = std::min(From, FRecordCount - 1); I >= 0; --I)
    if (Shown(I, Quiet)) return I;
  return -1;
}

// Seeks decode every row they test into FValues. This puts the current row's values back, or nulls
// when there is no current row.
void TDbfTable::ReloadCurrent() {
  if (FCurrent < 0) {
    for (TFieldValue& V : FValues) V = TFieldValue();
    FValuesOf = -1;
  } else if (FValuesOf != FCurrent) {
    // Quiet, since the seek that reached this row has already reported its errors.
    DecodeRow(FCurrent, Record(FCurrent), true);
    FValuesOf = FCurrent;
  }
}

void TDbfTable::SetCurrent(int64_t Index) {
  FCurrent = Index;
  ReloadCurrent();
}

void TDbfTable::CheckActive(std::string_view Operation) const {
  if (!Active())
    throw EDatabaseError(std::string(Operation) + ": the table '" + FileName() + "' is not open");
}

void TDbfTable::PostPending() {
  if (FState == rsEdit || FState == rsInsert) Post();
}

void TDbfTable::First() {
  CheckActive("First");
  PostPending();
  const int64_t Found = SeekForward(0);
  SetCurrent(Found);
  // FBof is set even when a row is found. FRecNo is 1 for a row and 0 when none is shown.
  FBof = true;
  FEof = Found < 0;
  FRecNo = Found < 0 ? 0 : 1;
}

void TDbfTable::Next() {
  CheckActive("Next");
  PostPending();
  if (FCurrent < 0 || FEof) {
    FEof = true;
    return;
  }
  const int64_t Found = SeekForward(FCurrent + 1);
  if (Found < 0) {
    FEof = true;
    // No further row is shown, so FCurrent stays and the values the scan overwrote are restored.
    ReloadCurrent();
    return;
  }
  SetCurrent(Found);
  FBof = false;
  // A negative FRecNo means the position is unknown, and it stays unknown.
  if (FRecNo >= 0) ++FRecNo;
}

void TDbfTable::Prior() {
  CheckActive("Prior");
  PostPending();
  if (FCurrent < 0) {
    FBof = true;
    return;
  }
  const int64_t Found = SeekBackward(FCurrent - 1);
  if (Found < 0) {
    FBof = true;
    ReloadCurrent();
    return;
  }
  SetCurrent(Found);
  FEof = false;
  if (FRecNo > 0) --FRecNo;
}

void TDbfTable::Last() {
  CheckActive("Last");
  PostPending();
  const int64_t Found = SeekBackward(FRecordCount - 1);
  SetCurrent(Found);
  FEof = true;
  FBof = Found < 0;
  // The position among shown rows is not known here. RecNo counts it when it is asked for.
  FRecNo = -1;
}

int64_t TDbfTable::RecordCount() const {
  if (!Active()) return 0;
  if (FShownCount < 0) {
    // The count is computed once and cached in FShownCount. Without a filter only the deletion
    // flags are checked. With one, each row is decoded quietly, and FValues is saved and restored
    // because Shown overwrites it.
    auto& Self = const_cast<TDbfTable&>(*this);
    const std::vector<TFieldValue> Saved = FValues;
    const int64_t SavedOf = FValuesOf;
    int64_t Count = 0;
    for (int64_t I = 0; I < FRecordCount; ++I) {
      if (!Filtered()) {
        Count += Self.Record(I)[0] != '*';
      } else {
        Count += Self.Shown(I, true);
      }
    }
    Self.FValues = Saved;
    Self.FValuesOf = SavedOf;
    FShownCount = Count;
  }
  return FShownCount;
}

int64_t TDbfTable::RecNo() const {
  if (!Active() || FCurrent < 0) return 0;
  if (FRecNo < 0) {
    auto& Self = const_cast<TDbfTable&>(*this);
    const std::vector<TFieldValue> Saved = FValues;
    const int64_t SavedOf = FValuesOf;
    int64_t Count = 0;
    // Counts the shown rows from the first through FCurrent. If row 0 is deleted and rows 1 and 2
    // are shown, FCurrent = 2 gives 2.
    for (int64_t I = 0; I <= FCurrent; ++I) Count += Self.Shown(I, true);
    Self.FValues = Saved;
    Self.FValuesOf = SavedOf;
    FRecNo = Count;
  }
  return FRecNo;
}

const TFieldValue& TDbfTable::GetValue(int Index) const {
  if (Index < 0 || Index >= FFieldDefs.Count())
    throw EDatabaseError("Field index " + std::to_string(Index) + " out of range");
  // While editing or inserting, the values come from FPending, not from the file.
  if (FState == rsEdit || FState == rsInsert) return FPending[static_cast<std::size_t>(Index)];
  if (FCurrent < 0 || FValuesOf != FCurrent) return NullValue();
  return FValues[static_cast<std::size_t>(Index)];
}

void TDbfTable::SetValue(int Index, const TFieldValue& Value) {
  if (FState != rsEdit && FState != rsInsert)
    throw EDatabaseError("The table '" + FFileName + "' is not in edit or insert state");
  if (Index < 0 || Index >= FFieldDefs.Count())
    throw EDatabaseError("Field index " + std::to_string(Index) + " out of range");
  // The value is converted to the field's type. If Coerce raises, the pending value stays
  // unchanged.
  FPending[static_cast<std::size_t>(Index)] = FFieldDefs[Index].Coerce(Value);
}

// ---- writing --------------------------------------------------------------------------

void TDbfTable::Append() {
  CheckActive("Append");
  PostPending();
  if (FReadOnly) throw EDatabaseError("The table '" + FFileName + "' is read-only");
  // The new row starts with null values and exists only in FPending until Post.
  FPending.assign(FVisible.size(), TFieldValue());
  FState = rsInsert;
}

void TDbfTable::Edit() {
  CheckActive("Edit");
  // Calling Edit again while editing keeps the pending values.
  if (FState == rsEdit || FState == rsInsert) return;
  if (FReadOnly) throw EDatabaseError("The table '" + FFileName + "' is read-only");
  if (FCurrent < 0 || FValuesOf != FCurrent)
    throw EDatabaseError("The table '" + FFileName + "' has no current row to edit");
  FPending = FValues;
  FState = rsEdit;
}

void TDbfTable::Cancel() {
  if (FState == rsEdit || FState == rsInsert) FState = rsBrowse;
  FPending.clear();
}

// At is the offset within the record. Rows not yet flushed are patched in FAppended. Flushed rows
// are written to the file, and their copy in the read buffer is patched so Record does not return
// the old bytes.
void TDbfTable::WriteRecordBytes(int64_t Index, const char* Bytes, std::size_t Size,
                                 std::size_t At) {
  const std::size_t Length = FHeader.RecordLength;
  if (Index >= FFlushedCount) {
    std::memcpy(FAppended.data() + static_cast<std::size_t>(Index - FFlushedCount) * Length + At,
                Bytes, Size);
    return;
  }
  WriteAt(FFd, Bytes, Size, FHeader.HeaderLength + static_cast<uint64_t>(Index) * Length + At,
          FFileName);
  FUnsynced = true;
  if (Index >= FBufferFirst && Index < FBufferFirst + FBufferCount)
    std::memcpy(FReadBuffer.data() + static_cast<std::size_t>(Index - FBufferFirst) * Length + At,
                Bytes, Size);
}

void TDbfTable::Post() {
  if (FState != rsEdit && FState != rsInsert) return;
  const bool Inserting = FState == rsInsert;
  std::string Bytes;
  if (Inserting) {
    // A new row starts as spaces, which include a blank deletion flag, with hidden fields zeroed.
    // An edited row starts from its current bytes, so fields left out keep what is stored.
    Bytes.assign(FHeader.RecordLength, ' ');
    for (const TDbfField& F : FHeader.Fields)
      if (F.Hidden) std::memset(Bytes.data() + F.Offset, 0, F.Length);
  } else {
    Bytes.assign(Record(FCurrent), FHeader.RecordLength);
  }
  const TDbfValueContext Context{FHeader.Format, FCodec.get(), FMemo.get()};
  // Memo blocks are written last, so that a value refused by its field wastes none.
  for (const bool Memos : {false, true})
    for (std::size_t I = 0; I < FVisible.size(); ++I) {
      const TDbfField& F = FHeader.Fields[static_cast<std::size_t>(FVisible[I])];
      if (IsDbfMemoField(F, FHeader.Format) != Memos) continue;
      // A field whose value did not change is left alone, so its memo is not copied into new
      // blocks.
      if (!Inserting && FPending[I] == FValues[I]) continue;  // keeps the memo block
      EncodeDbfValue(F, FPending[I], Context, Bytes.data() + F.Offset);
    }
  if (Inserting) {
    // The header stores the record count in 32 bits.
    if (FRecordCount >= UINT32_MAX)
      throw EDatabaseError("The table '" + FFileName + "' cannot hold more records");
    FAppended += Bytes;
    // The new row takes index FRecordCount and stays in memory. FHeaderDirty makes the next flush
    // write the count.
    FCurrent = FRecordCount++;
    FHeaderDirty = true;
    if (FShownCount >= 0) ++FShownCount;
    FRecNo = -1;
  } else {
    WriteRecordBytes(FCurrent, Bytes.data(), Bytes.size(), 0);
  }
  // The posted values become the current row's decoded values.
  FValues.swap(FPending);
  FValuesOf = FCurrent;
  FPending.clear();
  FState = rsBrowse;
  FEof = FBof = false;
  // Appended rows go to the file once they reach 1 MiB.
  if (FAppended.size() >= kAppendBufferBytes) Flush();
}

void TDbfTable::Delete() {
  CheckActive("Delete");
  // Deleting an insert only discards it. Deleting during an edit discards the edit and then
  // deletes the current row.
  if (FState == rsInsert) return Cancel();
  if (FState == rsEdit) Cancel();
  if (FCurrent < 0 || FValuesOf != FCurrent)
    throw EDatabaseError("The table '" + FFileName + "' has no current row to delete");
  if (FReadOnly) throw EDatabaseError("The table '" + FFileName + "' is read-only");
  // Only the deletion flag at byte 0 is written, and the row's data stays in the file.
  WriteRecordBytes(FCurrent, "*", 1, 0);
  // An unknown count (-1) stays unknown.
  if (FShownCount > 0) --FShownCount;
  FRecNo = -1;
  int64_t Found = SeekForward(FCurrent + 1);
  // The cursor moves to the next shown row, or else to the previous one.
  if (Found < 0) Found = SeekBackward(FCurrent - 1);
  SetCurrent(Found);
  FEof = FBof = Found < 0;
}

void TDbfTable::WriteAppended() {
  if (FAppended.empty()) return;
  FUnsynced = true;
  // The end mark follows the last row. The write starts where the old end mark was, at header
  // length + FFlushedCount × record length, for example 200 + 10×50 = 700.
  FAppended += kDbfEndOfFile;
  WriteAt(FFd, FAppended.data(), FAppended.size(),
          FHeader.HeaderLength + static_cast<uint64_t>(FFlushedCount) * FHeader.RecordLength,
          FFileName);
  FAppended.clear();
  FFlushedCount = FRecordCount;
}

void TDbfTable::WriteRecordCount() {
  if (!FHeaderDirty) return;
  // FFlushedCount is used, so the count never includes rows that are not yet in the file.
  FHeader.RecordCount = static_cast<uint32_t>(FFlushedCount);
  StampToday(FHeader);
  const std::string Prefix = BuildDbfPrefix(FHeader);
  // Only the date and the record count change: the rest stays as the file had it.
  WriteAt(FFd, Prefix.data() + 1, 7, 1, FFileName);
  FHeaderDirty = false;
}

void TDbfTable::Flush() {
  if (!Active() || FReadOnly) return;
  // Memo header, rows and record count are written in that order, without syncing.
  if (FMemo) FMemo->Flush();
  WriteAppended();
  WriteRecordCount();
}

void TDbfTable::Commit() {
  if (!Active() || FReadOnly) return;
  // Memo blocks reach the disk before the rows that point to them.
  if (FMemo) FMemo->Sync();
  if (!FAppended.empty()) FUnsynced = true;
  WriteAppended();
  // The rows reach the disk before the count that makes them part of the table.
  if (FUnsynced) SyncFile(FFd, FFileName);
  FUnsynced = false;
  if (FHeaderDirty) {
    WriteRecordCount();
    SyncFile(FFd, FFileName);
  }
}

bool TDbfTable::Locate(const std::vector<std::string>& FieldNames,
                       const std::vector<TFieldValue>& Values, TLocateOptions Options) {
  CheckActive("Locate");
  PostPending();
  if (FieldNames.size() != Values.size())
    throw EDatabaseError("Locate: " + std::to_string(FieldNames.size()) + " fields but " +
                         std::to_string(Values.size()) + " values");
  std::vector<int> Fields;
  std::vector<TFieldValue> Keys;
  for (std::size_t K = 0; K < FieldNames.size(); ++K) {
    Fields.push_back(FieldIndex(FieldNames[K]));
    try {
      Keys.push_back(FFieldDefs[Fields.back()].Coerce(Values[K]));
    } catch (const EConvertError&) {
      return false;  // no row of this field can hold the value
    }
  }
  // A forward-only table searches from the current row onward, that row included. Any other table
  // searches from the start.
  const int64_t Start = ForwardOnly() ? std::max<int64_t>(FCurrent, 0) : 0;
  for (int64_t R = SeekForward(Start); R >= 0; R = SeekForward(R + 1)) {
    bool Match = true;
    for (std::size_t K = 0; K < Fields.size() && Match; ++K) {
      const TFieldValue& V = FValues[static_cast<std::size_t>(Fields[K])];
      // Two nulls match. A null never matches a value, and two values are compared with SameValue.
      Match = (V.IsNull() && Keys[K].IsNull()) ||
              (!V.IsNull() && !Keys[K].IsNull() && SameValue(V, Keys[K], Options.CaseInsensitive));
    }
    if (Match) {
      // FValues already holds this row, because SeekForward decoded it.
      FCurrent = R;
      FEof = FBof = false;
      FRecNo = -1;
      return true;
    }
  }
  if (ForwardOnly()) {
    // After a failed forward-only search the cursor is past the end, with no current row.
    FEof = true;
    FCurrent = -1;
  }
  ReloadCurrent();
  return false;
}

void TDbfTable::FilterChanged() {
  // The cached count is dropped, and an open table moves to the first row the new filter shows.
  FShownCount = -1;
  if (Active()) First();
}

int TDbfTable::FieldNo(std::string_view Name) const {
  // Field numbers count from 1, so a name that IndexOf does not find gives 0.
  return FFieldDefs.IndexOf(Name) + 1;
}

const TDbfField& TDbfTable::FieldDescriptor(int FieldNo) const {
  if (FieldNo < 1 || FieldNo > static_cast<int>(FVisible.size()))
    throw EDatabaseError("Field number " + std::to_string(FieldNo) + " out of range");
  // The 1-based number goes through FVisible, so hidden descriptors are skipped.
  return FHeader.Fields[static_cast<std::size_t>(FVisible[static_cast<std::size_t>(FieldNo - 1)])];
}
