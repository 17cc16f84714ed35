// TTextFileDataset: opening (field definitions, the record list, bad records), the cursor and
// reading a record's values on demand.
#include "engine/datasets/text_file_dataset.h"

#include <algorithm>
#include <optional>

#include "engine/environment/messages.h"
#include "engine/environment/user_dialogs.h"
#include "datalayer/data_error.h"

TTextFileDataset::TTextFileDataset() = default;
TTextFileDataset::~TTextFileDataset() = default;

// Every setter calls this first, so a new setting takes effect only at the next Open. Close drops
// the index, the parser and the row, but not the bad records or skipped rows of the last open.
void TTextFileDataset::Changed() {
  Close();
}

void TTextFileDataset::SetTableName(std::string Value) {
  Changed();
  FTableName = std::move(Value);
}

void TTextFileDataset::SetTextFileType(TTextFileType Value) {
  Changed();
  FTextFileType = Value;
}

void TTextFileDataset::SetColumnSeperator(std::string Value) {
  Changed();
  FColumnSeperator = std::move(Value);
}

void TTextFileDataset::SetRowSeperator(std::string Value) {
  Changed();
  FRowSeperator = std::move(Value);
}

void TTextFileDataset::SetStringQualifier(std::string Value) {
  // The check comes before Changed, so a refused text leaves the set open and the old setting in
  // place; SetColumnWidths and SetSkipRows follow the same order.
  CheckStringQualifierText(Value);
  Changed();
  FStringQualifier = std::move(Value);
}

void TTextFileDataset::SetColumnWidths(std::string Value) {
  CheckColumnWidthsText(Value);
  Changed();
  FColumnWidths = std::move(Value);
}

void TTextFileDataset::SetSkipRows(int32_t Value) {
  if (Value < 0) throw EDatabaseError(STextSkipRowsNegative.Text());
  Changed();
  FSkipRows = Value;
}

void TTextFileDataset::SetExtractColumnNamesFromFirstLine(bool Value) {
  Changed();
  FExtractColumnNames = Value;
}

void TTextFileDataset::SetMaxFieldsWarn(int32_t Value) {
  Changed();
  FMaxFieldsWarn = Value;
}

void TTextFileDataset::SetLoadBadRecords(bool Value) {
  Changed();
  FLoadBadRecords = Value;
}

void TTextFileDataset::SetCodePage(std::string Value) {
  Changed();
  FCodePage = std::move(Value);
}

// ---- opening ----------------------------------------------------------------------------

void TTextFileDataset::Open() {
  if (Active()) return;
  // Any failure while loading or filtering closes the set again before rethrowing, so no
  // half-built index or field list is left behind.
  try {
    Load();
    // FState leaves rsInactive before the filter steps, because FilterChanged ends in First, whose
    // CheckActive throws on rsInactive.
    FState = rsBrowse;
    CompileFilter();
    FilterChanged();
  } catch (...) {
    Close();
    throw;
  }
  // Outside the try: an exception from the handler does not close the set it was told is open.
  if (AfterOpen) AfterOpen();
}

void TTextFileDataset::MakeFieldDefs(const TTextRecordParser& Parser, int64_t Count) {
  FFieldDefs.Clear();
  const auto Names = Parser.Values();
  for (int64_t I = 0; I < Count; ++I) {
    const std::string Number = std::to_string(I + 1);
    std::string Name =
        FExtractColumnNames ? std::string(Names[static_cast<std::size_t>(I)]) : "Field" + Number;
    // The field list needs names that are present and distinct.
    if (Name.empty()) Name = "Field" + Number;
    // A repeated name gets its column number, then underscores until it is unused. Example: a
    // header "a,a,a_3" gives "a", "a_2", then "a_3" taken so "a_3_3".
    if (FFieldDefs.IndexOf(Name) >= 0) Name += "_" + Number;
    while (FFieldDefs.IndexOf(Name) >= 0) Name += "_";
    FFieldDefs.Add(std::move(Name), ftString, ColumnWidth);
  }
}

void TTextFileDataset::Load() {
  FBadRecords.Clear();
  FSkippedRows.clear();
  FIndex.Clear();
  FFieldDefs.Clear();
  const TTextLayout Layout = MakeTextLayout(FTextFileType, FRowSeperator, FColumnSeperator,
                                            FStringQualifier, FColumnWidths);
  // Skipped lines are read as plain lines, not records; running out of file while skipping closes
  // the reader and fails the open.
  FReader.Open(FTableName, FCodePage);
  for (int32_t I = 0; I < FSkipRows; ++I) {
    std::string Line;
    if (!FReader.ReadLine(Line, MaxTextValueBytes)) {
      FReader.Close();
      throw EDatabaseError(STextEofWhileSkipping.Text());
    }
    FSkippedRows.push_back(std::move(Line));
  }
  FParser = std::make_unique<TTextRecordParser>(Layout);
  TTextRecordParser& Parser = *FParser;

  // Field definitions from the first record.
  const int64_t DataStart = FReader.Position();
  int64_t Fields = 0;
  if (Parser.Parse(FReader, FExtractColumnNames ? static_cast<std::size_t>(MaxTextFields) : 0)) {
    Fields = Parser.ValueCount();
    // The user is asked above FMaxFieldsWarn columns; any answer but yes aborts. The hard limit
    // MaxTextFields applies even after a yes.
    if (Fields > FMaxFieldsWarn &&
        UserDialogs().Ask(dkConfirmation, STextDataSetHaveSomeField.Format(Fields), dbsYesNo,
                          dbYes) != dbYes)
      throw EDatabaseError(STextLoadAborted.Text());
    if (Fields > MaxTextFields)
      throw EDatabaseError(STextDataSetTooManyFields.Format(Fields, MaxTextFields));
    if (FExtractColumnNames && Parser.TooLong()) throw EDatabaseError(STextColumnNamesError.Text());
    MakeFieldDefs(Parser, Fields);
    // After the names are copied: the check may move the buffer that they lie in.
    if (FExtractColumnNames && FReader.FindInvalid(DataStart, FReader.Position()) >= 0)
      throw EDatabaseError(STextColumnNamesError.Text());
  }
  // Without column names the first record is data, so the reader goes back and the pass below
  // counts it too; with names, record numbers start after the header.
  if (!FExtractColumnNames) FReader.Seek(DataStart);

  // One pass over the records: where each starts, and which are bad. Whole records inside
  // the buffer are found through the scanner where the layout allows; the parser takes the
  // rest (records across the buffer's edge, the few the scanner cannot decide). Every byte is
  // checked against the code page on the way.
  int64_t Counter = 0;
  // A record at Start with Values values; Invalid is the position of its first byte that is
  // not valid in the code page, or -1.
  auto Found = [&](int64_t Start, bool TooLong, int64_t Values, int64_t Invalid) {
    // Every record, good or bad, takes the next number, so the numbers in FBadRecords are
    // positions among all records after the header.
    ++Counter;
    const bool Readable = !TooLong && Invalid < 0;
    if (Readable && Values == Fields) {
      FIndex.Add(Start);
      return;
    }
    // A wrong count, an overlong value and an invalid byte all land here; only a readable record
    // with a wrong count is still indexed, and only with LoadBadRecords.
    FBadRecords.Add(Counter);
    if (Readable && FLoadBadRecords) {
      FIndex.Add(Start);
      return;
    }
    ReportRowError(Counter, BadRecordMessage(Counter, TooLong, Values, Fields, Invalid));
  };
  std::optional<TDelimitedScanner> Scanner;
  if (Layout.SimpleDelimited()) Scanner.emplace(Layout);
  // Each scan writes at most 4096 records; with no scanner the vector stays empty and every record
  // goes through the parser.
  std::vector<TDelimitedScanner::TRecord> Scanned(Scanner ? 4096 : 0);
  for (;;) {
    if (Scanner && !FReader.AtEnd()) {
      const char* Cur = FReader.Cur();
      const int64_t CurPosition = FReader.Position();
      const auto Scan = Scanner->ScanRecords(Cur, FReader.End(), Scanned.data(), Scanned.size());
      // Positions only from here on: reporting a bad record may refill the buffer.
      const int64_t ScanEnd = CurPosition + (Scan.Next - Cur);
      // The scan saw every byte: only records with bytes above 0x7F need the UTF-8 check.
      int64_t Invalid = Scan.Ascii ? -1 : FReader.FindInvalid(CurPosition, ScanEnd);
      for (std::size_t I = 0; I < Scan.Records; ++I) {
        // A scanned record ends where the next one starts, the last where the scan stopped.
        // Example: starts at 0, 10, 20 and ScanEnd 30 give ends 10, 20, 30.
        const int64_t End =
            I + 1 < Scan.Records ? CurPosition + (Scanned[I + 1].Start - Cur) : ScanEnd;
        int64_t RecordInvalid = -1;
        // Invalid is the first bad byte not yet assigned. Continuing the example, a bad byte at 15
        // misses the first record (end 10), goes to the second (end 20), and the search resumes at
        // 20.
        if (Invalid >= 0 && Invalid < End) {
          RecordInvalid = Invalid;
          Invalid = FReader.FindInvalid(End, ScanEnd);
        }
        Found(CurPosition + (Scanned[I].Start - Cur), false, Scanned[I].Values, RecordInvalid);
      }
      FReader.Seek(ScanEnd);
      // A full batch means more whole records may follow in the buffer, so the scanner runs again;
      // otherwise the parser takes the next record, one crossing the buffer's end or one the
      // scanner left undecided.
      if (Scan.Records == Scanned.size()) continue;
    }
    const int64_t Start = FReader.Position();
    // Parse returns false at the end of the data; an empty file thus leaves Fields 0 and an empty
    // row.
    if (!Parser.Parse(FReader, 0)) break;
    // A record with an overlong value is bad whatever its bytes.
    const int64_t Invalid = Parser.TooLong() ? -1 : FReader.FindInvalid(Start, FReader.Position());
    Found(Start, Parser.TooLong(), Parser.ValueCount(), Invalid);
  }
  FRow.assign(static_cast<std::size_t>(Fields), TFieldValue());
}

std::string TTextFileDataset::BadRecordMessage(int64_t Record, bool TooLong, int64_t Values,
                                               int64_t Fields, int64_t Invalid) {
  // Named with the file: one source may read several files in a run.
  std::string Message = FTableName + ": ";
  // An invalid byte is reported before a length or count problem, since the record's text cannot
  // be trusted to count.
  if (Invalid >= 0) {
    const int64_t Offset = FReader.InvalidFileOffset(Invalid);
    // An empty ConvertedFrom means the bytes were read as UTF-8 without conversion.
    if (FReader.ConvertedFrom().empty()) return Message + STextBadRecordUtf8.Format(Record, Offset);
    return Message + STextBadRecordCodePage.Format(Record, FReader.ConvertedFrom(), Offset);
  }
  if (TooLong)
    return Message + STextBadRecordTooLong.Format(Record, static_cast<int64_t>(MaxTextValueBytes));
  if (Values == 1) return Message + STextBadRecordOneValue.Format(Record, Fields);
  return Message + STextBadRecordValues.Format(Record, Values, Fields);
}

void TTextFileDataset::Close() {
  FState = rsInactive;
  FReader.Close();
  FParser.reset();
  FIndex.Clear();
  FShown = {};
  FUseShown = false;
  FRow.clear();
  FCurrent = -1;
  FEof = FBof = true;
}

void TTextFileDataset::CheckActive() const {
  if (FState == rsInactive)
    throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

// ---- reading records ----------------------------------------------------------------------

void TTextFileDataset::ReadRecord(int64_t Record, std::vector<TFieldValue>& Row) const {
  // Seeking and parsing move the shared reader and parser; a const method can do this because both
  // are mutable.
  FReader.Seek(FIndex.At(Record));
  FParser->ParseInto(FReader, Row);
}

int64_t TTextFileDataset::ShownCount() const {
  return FUseShown ? static_cast<int64_t>(FShown.size()) : FIndex.Count();
}

int64_t TTextFileDataset::ShownRecord(int64_t Position) const {
  return FUseShown ? FShown[static_cast<std::size_t>(Position)] : Position;
}

void TTextFileDataset::MoveTo(int64_t Position) {
  FCurrent = Position;
  if (HasCurrent()) {
    ReadRecord(ShownRecord(Position), FRow);
  } else {
    // Positions -1 and ShownCount() are the spaces before the first and after the last record;
    // there the values read as empty.
    std::fill(FRow.begin(), FRow.end(), TFieldValue());
  }
}

void TTextFileDataset::FilterChanged() {
  if (!Active()) return;
  if (FState != rsBrowse) Cancel();
  FShown = {};
  FUseShown = Filtered();
  if (FUseShown) {
    std::vector<TFieldValue> Row(FRow.size());
    // Every indexed record is read once; FShown grows in file order and stays sorted, which
    // GotoBookmark's binary search needs.
    for (int64_t I = 0; I < FIndex.Count(); ++I) {
      ReadRecord(I, Row);
      if (RowAccepted(Row)) FShown.push_back(I);
    }
  }
  First();
}

void TTextFileDataset::First() {
  CheckActive();
  Post();
  MoveTo(ShownCount() > 0 ? 0 : -1);
  FBof = true;
  FEof = ShownCount() == 0;
}

void TTextFileDataset::Next() {
  CheckActive();
  Post();
  if (FCurrent + 1 < ShownCount()) {
    MoveTo(FCurrent + 1);
    FBof = false;
    FEof = false;
  } else {
    // At the end the cursor stays on the last record and only the flag changes; Prior does the
    // same at the start.
    FEof = true;
  }
}

void TTextFileDataset::Prior() {
  CheckActive();
  Post();
  if (FCurrent > 0) {
    MoveTo(FCurrent - 1);
    FEof = false;
    FBof = false;
  } else {
    FBof = true;
  }
}

void TTextFileDataset::Last() {
  CheckActive();
  Post();
  // An empty set gives position -1, which clears the row.
  MoveTo(ShownCount() - 1);
  FEof = true;
  FBof = ShownCount() == 0;
}

int64_t TTextFileDataset::RecordCount() const {
  CheckActive();
  return ShownCount();
}

int64_t TTextFileDataset::RecNo() const {
  return Active() && HasCurrent() ? FCurrent + 1 : 0;
}

void TTextFileDataset::SetRecNo(int64_t Value) {
  CheckActive();
  if (Value < 0 || Value > ShownCount()) throw EDatabaseError(STextRecNoOutOfRange.Text());
  Post();
  // RecNo counts from 1, positions from 0: 3 moves to position 2, and 0 moves before the first
  // record.
  MoveTo(Value - 1);
  FBof = Value <= 1;
  FEof = ShownCount() == 0;
}

int64_t TTextFileDataset::GetBookmark() const {
  // The bookmark is the record's number in the index, not its position among shown records, so it
  // survives a change of filter.
  return Active() && HasCurrent() ? ShownRecord(FCurrent) : -1;
}

void TTextFileDataset::GotoBookmark(int64_t Bookmark) {
  CheckActive();
  int64_t Position = Bookmark;
  if (FUseShown) {
    const auto It = std::lower_bound(FShown.begin(), FShown.end(), Bookmark);
    // Example: FShown {2, 5, 9} turns bookmark 5 into position 1; bookmark 6 is not shown and
    // gives -1, which raises below.
    Position = It != FShown.end() && *It == Bookmark ? It - FShown.begin() : -1;
  }
  if (Position < 0 || Position >= ShownCount())
    throw EDatabaseError("Bookmark " + std::to_string(Bookmark) + " not found");
  Post();
  MoveTo(Position);
  FBof = FEof = false;
}

void TTextFileDataset::CheckFieldIndex(int Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= FRow.size())
    throw EDatabaseError("Field index " + std::to_string(Index) + " out of range");
}

const TFieldValue& TTextFileDataset::GetValue(int Index) const {
  // Called for every value read: the failures stay out of line.
  if (FState == rsInactive || Index < 0 || static_cast<std::size_t>(Index) >= FRow.size())
      [[unlikely]] {
    CheckActive();
    CheckFieldIndex(Index);
  }
  return FRow[static_cast<std::size_t>(Index)];
}

// ---- edits are accepted and forgotten -------------------------------------------------------

void TTextFileDataset::SetValue(int Index, const TFieldValue&) {
  CheckActive();
  if (FState == rsBrowse) throw EDatabaseError("The dataset is not in edit or insert state");
  // The value is checked but never stored; the row keeps what the file holds.
  CheckFieldIndex(Index);
}

void TTextFileDataset::Append() {
  CheckActive();
  FState = rsInsert;
}

void TTextFileDataset::Edit() {
  CheckActive();
  if (!HasCurrent()) throw EDatabaseError("There is no current record to edit");
  FState = rsEdit;
}

void TTextFileDataset::Post() {
  // Leaving edit or insert state is all a post does; browse and inactive states stay as they are.
  if (FState == rsEdit || FState == rsInsert) FState = rsBrowse;
}

void TTextFileDataset::Cancel() {
  Post();
}

void TTextFileDataset::Delete() {
  CheckActive();
  throw EDatabaseError("A text file dataset is read-only");
}

bool TTextFileDataset::Locate(const std::vector<std::string>& FieldNames,
                              const std::vector<TFieldValue>& Values, TLocateOptions Options) {
  CheckActive();
  if (FieldNames.size() != Values.size())
    throw EDatabaseError("Locate: " + std::to_string(FieldNames.size()) + " fields but " +
                         std::to_string(Values.size()) + " values");
  std::vector<int> Fields;
  for (const auto& Name : FieldNames) Fields.push_back(FieldIndex(Name));
  // Candidates are parsed into a separate row, so the current record and its values stay untouched
  // until a match is found.
  std::vector<TFieldValue> Row(FRow.size());
  for (int64_t Position = 0; Position < ShownCount(); ++Position) {
    ReadRecord(ShownRecord(Position), Row);
    bool Match = true;
    for (std::size_t K = 0; K < Fields.size() && Match; ++K) {
      const TFieldValue& V = Row[static_cast<std::size_t>(Fields[K])];
      // A null search value never matches, whatever the field holds.
      Match = !Values[K].IsNull() && SameValue(V, Values[K], Options.CaseInsensitive);
    }
    if (Match) {
      Post();
      MoveTo(Position);
      FBof = FEof = false;
      return true;
    }
  }
  // No match leaves the cursor where it was.
  return false;
}
