// TXFLogs: adding under the list's lock, the limits, deletion by log mode, paging through
// the log table and the text form.
#include "engine/environment/log_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/environment/environment.h"
#include "engine/environment/log_table.h"
#include "libutil/date_format.h"
#include "libutil/date_time.h"
#include "datalayer/memory_table.h"
#include "platform/exceptions.h"
#include "platform/file_replace.h"
#include "platform/stream.h"
#include "platform/string_list.h"

namespace {

// The data size DataSize() counts for one row of the log table: nine bytes a value and the
// bytes of the text.
int64_t LogRowBytes(const TXFLog& Log) {
  // Four columns at nine bytes each, plus the text. For example, an event of 10 bytes counts 46.
  return 4 * 9 + static_cast<int64_t>(Log.Event.size());
}

std::string OneLine(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r' || Text[I] == '\n') {
      // A CR LF pair is consumed as one break, so "a\r\nb\nc" becomes "a b c" rather than gaining
      // two blanks.
      if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      Result += ' ';
    } else {
      Result += Text[I];
    }
  }
  return Result;
}

bool TryReadLogType(std::string_view Text, uint8_t& LogType) {
  int Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text must be a number, so "1x" and "" fail. "-1" parses but is then refused by the
  // range check.
  if (Error != std::errc() || End != Text.data() + Text.size()) return false;
  if (Value < 0 || Value >= LogTypeCount) return false;
  LogType = static_cast<uint8_t>(Value);
  return true;
}

}  // namespace

TXFLogs::TXFLogs() : TXFLogs(GlobalEnv()) {}

TXFLogs::TXFLogs(TXFEnvironment& Env) : FEnv(Env) {}

TXFLogs::~TXFLogs() = default;

std::unique_lock<std::recursive_mutex> TXFLogs::Lock() const {
  return std::unique_lock(FLock);
}

TXFLog* TXFLogs::GetObj(int Index) const {
  std::lock_guard Guard(FLock);
  return dynamic_cast<TXFLog*>(GetList().GetObject(Index));
}

void TXFLogs::SetObj(int Index, TBaseObject* Log) {
  // Ownership is taken before locking, so Log is freed if anything below throws before it is
  // stored.
  std::unique_ptr<TBaseObject> Owned(Log);
  std::lock_guard Guard(FLock);
  TObject* Current = GetList().GetObject(Index);
  // When the same object is set again, Old stays null so it is not freed while still stored.
  // Otherwise the old entry is freed at scope end, after the replacement is in place.
  std::unique_ptr<TObject> Old(Current == Log ? nullptr : Current);
  GetList().SetObject(Index, Owned.release());
}

void TXFLogs::SetOnLogAdded(TLogAddedEvent Event) {
  std::lock_guard Guard(FLock);
  FOnLogAdded = std::move(Event);
}

int TXFLogs::Capacity() const {
  const int64_t MaxLogs = FEnv.GetMaxLogs();
  // For example, MaxLogs 100 gives 99, and MaxLogs 1, 0 or a negative value gives 1.
  return static_cast<int>(std::max<int64_t>(MaxLogs - 1, 1));
}

void TXFLogs::AppendEntry(std::string_view Name, std::unique_ptr<TBaseObject> Log) {
  GetList().AddObject(Name, Log.get());
  // Released only after the inner list accepted the pointer, so a throwing AddObject still frees
  // Log.
  Log.release();
}

int TXFLogs::AddObject(std::string_view Name, TBaseObject* Log) {
  std::unique_ptr<TBaseObject> Owned(Log);
  std::unique_ptr<TXFLog> Added;
  TLogAddedEvent Notify;
  int Index;
  {
    std::lock_guard Guard(FLock);
    const auto* Entry = dynamic_cast<const TXFLog*>(Log);
    if (Entry && FOnLogAdded) {
      // The copy is made under the lock: once the lock is released, another thread's addition may
      // trim and free the entry itself.
      Added = std::make_unique<TXFLog>();
      Added->Assign(*Entry);
      Notify = FOnLogAdded;
    }
    AppendEntry(Name, std::move(Owned));
    // Entry is still alive here because trimming only happens after the row is written.
    if (Entry && FLogTable && FLogTable->Active()) InsertRow(*Entry);
    ApplySizeRules();
    ApplyCountLimit();
    // Trimming removes from the front, so the new entry is always the last one.
    Index = GetCount() - 1;
  }
  // The handler runs outside the lock, so it can call back into the list or block without stalling
  // the threads that add logs.
  if (Notify) Notify(*Added);
  return Index;
}

int TXFLogs::AddObjectWithNoSave(std::string_view Name, TBaseObject* Log) {
  std::unique_ptr<TBaseObject> Owned(Log);
  std::lock_guard Guard(FLock);
  AppendEntry(Name, std::move(Owned));
  ApplyCountLimit();
  return GetCount() - 1;
}

void TXFLogs::AddLog(TLogType LogType, TDateTime OccurTime, std::string Event) {
  AddObject("", std::make_unique<TXFLog>(LogType, OccurTime, std::move(Event)).release());
}

void TXFLogs::InsertRow(const TXFLog& Log) {
  TMemoryTable& Table = *FLogTable;
  TableBytes();  // recount first if the table changed behind the list's back
  // Split without the calendar checks of DateOf/TimeOf: an odd time from a stream is stored,
  // not refused.
  const double Day = std::trunc(Log.OccurTime);
  // For a negative time, fabs keeps the part of the day positive. For example, -1.25 gives Day -1
  // and TimeOfDay 0.25, and FillPage rebuilds -1 - 0.25.
  const double TimeOfDay = std::fabs(Log.OccurTime - Day);
  Table.Append();
  try {
    Table.SetValue(LogDateColumn, TFieldValue::FromDateTime(Day));
    Table.SetValue(LogTimeColumn, TFieldValue::FromDateTime(TimeOfDay));
    Table.SetValue(LogTypeColumn, TFieldValue::FromInteger(Log.LogType));
    Table.SetValue(LogEventColumn, TFieldValue::FromText(Log.Event));
    Table.Post();
  } catch (...) {
    // Cancel drops the half-filled appended row, and the counters below stay unchanged.
    Table.Cancel();
    throw;
  }
  // The counters are only updated after a successful Post, so they keep matching RecordCount.
  FTableBytes += LogRowBytes(Log);
  ++FTableRows;
}

int64_t TXFLogs::TableBytes() {
  const int64_t Rows = FLogTable->RecordCount();
  // FTableBytes < 0 is the "unknown" mark. A row count that differs means rows changed elsewhere.
  // In either case DataSize walks the whole table once.
  if (Rows != FTableRows || FTableBytes < 0) {
    FTableBytes = FLogTable->DataSize();
    FTableRows = Rows;
  }
  return FTableBytes;
}

void TXFLogs::ApplySizeRules() {
  if (!FLogTable || !FLogTable->Active()) return;
  const int64_t Bytes = TableBytes();
  const TLogOption& Option = FEnv.GetLogOption();
  if (Option.HasDelLogMode(dlmDelExceedSize) &&
      Bytes > static_cast<int64_t>(Option.GetDelFileSize()) * 1024) {
    EmptyTable();
    return;
  }
  // The fixed limit of 10000 KB (10240000 bytes) applies even when dlmDelExceedSize is not set.
  if (Bytes > MaxLogTableKilobytes * 1024) EmptyTable();
}

void TXFLogs::ApplyCountLimit() {
  // Keeps at least the newest entry, even with "MaxLogs" 1 or less.
  const int Limit = Capacity();
  int Excess = GetCount() - Limit;
  if (Excess <= 0) return;
  // Removed holds the oldest objects, taken from index 0, and frees them when it goes out of
  // scope, after their lines are gone.
  std::vector<std::unique_ptr<TObject>> Removed;
  Removed.reserve(static_cast<std::size_t>(Excess));
  // For example, 101 entries with a limit of 99 delete the two oldest.
  while (Excess-- > 0) {
    Removed.emplace_back(GetList().GetObject(0));
    GetList().Delete(0);
  }
}

void TXFLogs::FreeEntries() {
  std::vector<std::unique_ptr<TObject>> Removed;
  Removed.reserve(static_cast<std::size_t>(GetCount()));
  // The objects are collected before Clear removes the lines; the vector frees them on return.
  for (int I = 0; I < GetCount(); ++I) Removed.emplace_back(GetList().GetObject(I));
  GetList().Clear();
}

void TXFLogs::Clear() {
  std::lock_guard Guard(FLock);
  FreeEntries();
}

void TXFLogs::EmptyTable() {
  if (!FLogTable->Active()) FLogTable->Open();
  FLogTable->EmptyDataSet();
  FTableBytes = 0;
  FTableRows = 0;
  // The page is reset because the rows it pointed at no longer exist.
  FPageStart = 0;
  FPageRows = 0;
  // This restarts the dlmDelEverDays period that FillFromTable measures from DelTime.
  FEnv.GetLogOption().SetDelTime(Now());
}

void TXFLogs::ClearLogFromTable() {
  std::lock_guard Guard(FLock);
  if (FLogTable) EmptyTable();
}

bool TXFLogs::DeleteAtRun() {
  // The mode is checked before the lock; when it is not set, nothing is touched.
  if (!FEnv.GetLogOption().HasDelLogMode(dlmDelAtRun)) return false;
  std::lock_guard Guard(FLock);
  FreeEntries();
  if (FLogTable) EmptyTable();
  return true;
}

bool TXFLogs::DeleteAtExit() {
  if (!FEnv.GetLogOption().HasDelLogMode(dlmDelAtExit)) return false;
  std::lock_guard Guard(FLock);
  FreeEntries();
  if (FLogTable) EmptyTable();
  return true;
}

TMemoryTable* TXFLogs::GetLogTable() const {
  std::lock_guard Guard(FLock);
  return FLogTable;
}

void TXFLogs::SetLogTable(TMemoryTable* Table) {
  std::lock_guard Guard(FLock);
  FLogTable = Table;
  // -1 marks the size as unknown, so the next TableBytes recounts the new table with DataSize.
  FTableBytes = -1;
  FTableRows = -1;
  FPageStart = 0;
  FPageRows = 0;
}

bool TXFLogs::LoadTableFromFile(const std::string& LogFileName, std::string* Error) {
  std::lock_guard Guard(FLock);
  if (!FLogTable) {
    if (Error) *Error = "No log table is assigned to the log list";
    return false;
  }
  const bool Loaded = LoadLogTable(*FLogTable, LogFileName, Error);
  FTableBytes = -1;
  FTableRows = -1;
  FPageStart = 0;
  FPageRows = 0;
  return Loaded;
}

bool TXFLogs::SaveTableToFile(const std::string& LogFileName, std::string* Error) {
  std::lock_guard Guard(FLock);
  if (!FLogTable) {
    if (Error) *Error = "No log table is assigned to the log list";
    return false;
  }
  return SaveLogTable(*FLogTable, LogFileName, Error);
}

int TXFLogs::FillPage(int64_t FirstRow) {
  TMemoryTable& Table = *FLogTable;
  if (!IsLogTableLayout(Table))
    throw EConvertError("The log list's table does not have the columns of a log table");
  FreeEntries();
  const int Limit = Capacity();
  Table.First();
  // Rows are skipped one by one. A FirstRow past the end leaves Eof set, so the page is empty.
  for (int64_t Skipped = 0; Skipped < FirstRow && !Table.Eof(); ++Skipped) Table.Next();
  int Read = 0;
  for (; Read < Limit && !Table.Eof(); ++Read, Table.Next()) {
    const double Day = Table.GetValue(LogDateColumn).AsDateTime();
    const double TimeOfDay = Table.GetValue(LogTimeColumn).AsDateTime();
    // Clamped to a byte: 300 becomes 255 and -5 becomes 0.
    const int64_t LogType = std::clamp<int64_t>(Table.GetValue(LogTypeColumn).AsInteger(), 0, 255);
    auto Log = std::make_unique<TXFLog>();
    Log->LogType = static_cast<uint8_t>(LogType);
    // Reverses the split made in InsertRow, adding the time of day away from zero for negative
    // days.
    Log->OccurTime = Day < 0 ? Day - TimeOfDay : Day + TimeOfDay;
    Log->Event = Table.GetValue(LogEventColumn).AsText();
    AppendEntry("", std::move(Log));
  }
  FPageStart = FirstRow;
  // FPageRows is what LoadNextLogs adds to FPageStart to find the next page.
  FPageRows = Read;
  return Read;
}

int TXFLogs::FillFromTable() {
  std::lock_guard Guard(FLock);
  if (!FLogTable) {
    FreeEntries();
    return 0;
  }
  if (!FLogTable->Active()) FLogTable->Open();
  const TLogOption& Option = FEnv.GetLogOption();
  if (Option.HasDelLogMode(dlmDelEverDays) &&
      Now() - Option.GetDelTime() > static_cast<double>(Option.GetDelLogDays()))
    EmptyTable();
  return FillPage(0);
}

bool TXFLogs::LoadNextLogs() {
  std::lock_guard Guard(FLock);
  if (!FLogTable || !FLogTable->Active()) return false;
  const int64_t Next = FPageStart + FPageRows;
  // For example, a page starting at 0 with 99 rows in a 99-row table has no next page.
  if (Next >= FLogTable->RecordCount()) return false;
  FillPage(Next);
  return true;
}

bool TXFLogs::LoadPriorLogs() {
  std::lock_guard Guard(FLock);
  if (!FLogTable || !FLogTable->Active() || FPageStart == 0) return false;
  // Steps back one capacity, not below the first row. For example, start 150 with capacity 99
  // gives 51, and start 50 gives 0.
  FillPage(std::max<int64_t>(FPageStart - Capacity(), 0));
  return true;
}

int64_t TXFLogs::PageStart() const {
  std::lock_guard Guard(FLock);
  return FPageStart;
}

void TXFLogs::AssignToStrings(TStringList& Strings, const TFormatSettings& Settings) const {
  std::lock_guard Guard(FLock);
  for (int I = 0; I < GetCount(); ++I) {
    const auto* Log = dynamic_cast<const TXFLog*>(GetList().GetObject(I));
    if (!Log) continue;
    std::string When;
    try {
      When = DateTimeToStr(Log->OccurTime, Settings);
    } catch (const EConvertError&) {
      // A time outside the calendar (possible in a stream) has no text form; the line keeps
      // its place with an empty date.
    }
    // For example: "1,   <date and time>,   disk full".
    Strings.Add(std::to_string(Log->LogType) + std::string(LogTextSeparator) + When +
                std::string(LogTextSeparator) + OneLine(Log->Event));
  }
}

void TXFLogs::AssignFromStrings(const TStringList& Strings, const TFormatSettings& Settings) {
  // No lock is held across the loop; each AddObject locks on its own, so other threads' entries
  // may be interleaved.
  for (int I = 0; I < Strings.GetCount(); ++I) {
    const std::string_view Line = Strings.GetString(I);
    const std::size_t First = Line.find(LogTextSeparator);
    if (First == std::string_view::npos) continue;
    const std::string_view TypeText = Line.substr(0, First);
    std::string_view Rest = Line.substr(First + LogTextSeparator.size());
    std::string_view WhenText = Rest;
    std::string_view Event;
    const std::size_t Second = Rest.find(LogTextSeparator);
    // Without a second separator the rest is the date, and the event stays empty.
    if (Second != std::string_view::npos) {
      WhenText = Rest.substr(0, Second);
      Event = Rest.substr(Second + LogTextSeparator.size());
    }
    uint8_t LogType = 0;
    TDateTime When = 0;
    if (!TryReadLogType(TypeText, LogType)) continue;
    // Date and time are tried first, then a date alone. A line written with an empty date fails
    // both and is skipped.
    if (!TryStrToDateTime(WhenText, When, Settings) && !TryStrToDate(WhenText, When, Settings))
      continue;
    AddObject("", std::make_unique<TXFLog>(static_cast<TLogType>(LogType), When, std::string(Event))
                      .release());
  }
}

void TXFLogs::SaveLogsToFile(const std::string& FileName, const TFormatSettings& Settings) const {
  TStringList Lines;
  AssignToStrings(Lines, Settings);
  std::string Text;
  // Every line, the last included, ends with CR LF.
  for (int I = 0; I < Lines.GetCount(); ++I) Text += Lines.GetString(I) + "\r\n";
  ReplaceFile(FileName, Text);
}

void TXFLogs::LoadLogsFromFile(const std::string& FileName, const TFormatSettings& Settings) {
  TStringList Lines;
  Lines.LoadFromFile(FileName);
  AssignFromStrings(Lines, Settings);
}
