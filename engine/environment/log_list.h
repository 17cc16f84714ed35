// TXFLogs: a job's (or a DBLink's) list of log entries, with the job's log table behind it,
// the size and count limits, the automatic deletion by log mode, paging through the table
// and the text form of the list.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/environment/log.h"
#include "libutil/format_settings.h"
#include "persistence/stored_str_list.h"

class TMemoryTable;
class TStringList;
class TXFEnvironment;

// Separates the fields of a line of the text form.
inline constexpr std::string_view LogTextSeparator = ",   ";
// A log table above this many kilobytes is emptied whatever the log modes say.
inline constexpr int64_t MaxLogTableKilobytes = 10000;

// Entries are lines with an empty name and an attached TXFLog that the list owns; the newest
// is the last. Worker threads add entries while the user-interface thread reads them: every
// operation of this class takes the list's lock, and readers of the inherited accessors
// (GetCount, GetObj, ...) hold Lock() while they read.
class TXFLogs : public TStoredStrList {
 public:
  // Called after an entry was added, outside the lock, with a copy of that entry: another
  // thread may already have trimmed the entry itself from the list.
  using TLogAddedEvent = std::function<void(const TXFLog& Log)>;

  // Limits and deletion follow GlobalEnv().
  TXFLogs();
  // Limits and deletion follow Env, which must outlive the list.
  explicit TXFLogs(TXFEnvironment& Env);
  ~TXFLogs() override;

  // The entry at Index; null when the line carries no TXFLog.
  TXFLog* GetObj(int Index) const override;
  // Replaces the entry at Index (the list owns Log; the old entry is freed).
  void SetObj(int Index, TBaseObject* Log) override;

  // Adds Log (the list takes it) as the newest entry. When the log table is open and Log is
  // a TXFLog, a row is inserted; then the size rules and the count limit apply. Returns the
  // entry's index after trimming.
  int AddObject(std::string_view Name, TBaseObject* Log) override;
  // Adds the entry and applies the count limit, without touching the table.
  int AddObjectWithNoSave(std::string_view Name, TBaseObject* Log);
  // Creates the entry and adds it with AddObject.
  void AddLog(TLogType LogType, TDateTime OccurTime, std::string Event);

  // Frees every entry (the table is not touched). Hides the inherited Clear, which would
  // leave the entries unfreed.
  void Clear();
  // When a table is assigned: opens it if needed, deletes its rows and sets the log
  // options' "DelTime" to now. The entries are not touched.
  void ClearLogFromTable();

  // The most entries the list keeps after an addition: "MaxLogs" − 1, at least one.
  int Capacity() const;

  // --- Automatic deletion by log mode -----------------------------------------------------
  // dlmDelAtRun, when a job starts or a DBLink opens its datasets: the entries and the
  // table's rows are deleted. Returns whether the mode is set.
  bool DeleteAtRun();
  // dlmDelAtExit, when the main window closes: the same. Returns whether the mode is set.
  bool DeleteAtExit();

  // --- The log table ----------------------------------------------------------------------
  // The job's table (not owned), or null.
  TMemoryTable* GetLogTable() const;
  void SetLogTable(TMemoryTable* Table);
  // Loads the log file into the assigned table (LoadLogTable: a missing file is created from
  // the template, a bad one leaves the table empty). False with the reason in Error.
  bool LoadTableFromFile(const std::string& LogFileName, std::string* Error = nullptr);
  // Saves the assigned table; errors are reported through the result, never raised.
  bool SaveTableToFile(const std::string& LogFileName, std::string* Error = nullptr);

  // --- Filling the list from the table, a page at a time ----------------------------------
  // A page is Capacity() consecutive rows, so that no row read is trimmed away again.
  // FillFromTable first empties the table when dlmDelEverDays is set and more than
  // "DelLogDays" days have passed since "DelTime"; then the list shows the page that starts
  // at the first row. Returns the entries shown.
  int FillFromTable();
  // The page after / before the one shown; false (nothing changed) when there is none.
  bool LoadNextLogs();
  bool LoadPriorLogs();
  // The table row (from 0) at which the page shown starts.
  int64_t PageStart() const;

  // --- Text form --------------------------------------------------------------------------
  // Appends one line per entry: the type as a decimal number, the separator, the date and
  // time in the short date-time format of Settings, the separator and the event, whose line
  // breaks become blanks so that every entry stays one line.
  void AssignToStrings(TStringList& Strings,
                       const TFormatSettings& Settings = DefaultFormatSettings()) const;
  // Reads lines of the text form and adds an entry for each with AddObject. A line whose
  // type (0 to 2) or date cannot be read is skipped. The event is the rest of the line after
  // the second separator.
  void AssignFromStrings(const TStringList& Strings,
                         const TFormatSettings& Settings = DefaultFormatSettings());
  // The text form written to and read from a file, lines separated by CR LF.
  void SaveLogsToFile(const std::string& FileName,
                      const TFormatSettings& Settings = DefaultFormatSettings()) const;
  void LoadLogsFromFile(const std::string& FileName,
                        const TFormatSettings& Settings = DefaultFormatSettings());

  void SetOnLogAdded(TLogAddedEvent Event);

  // Held by readers across several reads of the list.
  std::unique_lock<std::recursive_mutex> Lock() const;

 private:
  // Each with the lock held.
  void AppendEntry(std::string_view Name, std::unique_ptr<TBaseObject> Log);
  void InsertRow(const TXFLog& Log);
  void ApplySizeRules();
  void ApplyCountLimit();
  void FreeEntries();
  void EmptyTable();
  int64_t TableBytes();
  int FillPage(int64_t FirstRow);

  TXFEnvironment& FEnv;
  TMemoryTable* FLogTable = nullptr;  // Not owned.
  mutable std::recursive_mutex FLock;
  TLogAddedEvent FOnLogAdded;
  // The table's data size, kept up to date while rows are added (recounted when the table
  // changed behind the list's back), so that an addition does not walk every row.
  int64_t FTableBytes = -1;
  int64_t FTableRows = -1;
  int64_t FPageStart = 0;
  int64_t FPageRows = 0;
};
