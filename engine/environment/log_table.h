// The per-job log table: one row per log entry with the columns date, time, type and event,
// kept in an in-memory table and saved in the table's own file format beside the job file.
// New log files start as a copy of the empty template compiled into the library.
#pragma once

#include <string>
#include <string_view>

class TMemoryTable;

// Column positions.
inline constexpr int LogDateColumn = 0;   // whole days of the entry's time
inline constexpr int LogTimeColumn = 1;   // the time of day, a fraction of a day
inline constexpr int LogTypeColumn = 2;   // TLogType as an integer
inline constexpr int LogEventColumn = 3;  // the text

// The empty template table ("log.xml"): its file bytes.
std::string_view LogTableTemplate();

// The job file's path with its extension replaced by ".xml" (added when it has none). Raises
// EFCreateError for a path without a file name and for a job file that is itself named
// *.xml, whose log would overwrite it.
std::string LogFileNameOfJob(std::string_view JobFileName);

// Makes Table the empty template table, open.
void CreateLogTable(TMemoryTable& Table);

// Whether Table has the four columns of a log table in their order (further columns are
// allowed): date and time as date-time fields, the type as an integer field, the event as
// text.
bool IsLogTableLayout(const TMemoryTable& Table);

// Loads the log file into Table, open. A missing file is first created as a copy of the
// template. A file that cannot be loaded, or that is no log table, leaves Table as the empty
// template table and returns false with the reason in Error (when given); the file is left
// alone. Failing to create the missing file is reported the same way.
bool LoadLogTable(TMemoryTable& Table, const std::string& LogFileName,
                  std::string* Error = nullptr);

// Saves Table to the log file; false with the reason in Error instead of an exception.
bool SaveLogTable(TMemoryTable& Table, const std::string& LogFileName,
                  std::string* Error = nullptr);
