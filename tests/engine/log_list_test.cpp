// The log list with its table: the count limit, the size rules, deletion by log mode, paging
// through the table, the log file beside the job file, its template, and entries added from
// several threads.
#include "engine/environment/log_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/environment/environment.h"
#include "engine/environment/log_table.h"
#include "libutil/date_time.h"
#include "datalayer/memory_table.h"
#include "platform/exceptions.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which
// lets the missing-file case compare before and after.
std::string FileBytes(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// A list over its own options and an open, empty log table.
class LogListTest : public testing::Test {
 protected:
  // `Env` and `Table` are declared before `Logs`, so they are built before the list that refers to
  // them and destroyed after it. Log modes start at 0, so no deletion rule acts unless a test sets
  // one.
  LogListTest() : Logs(Env) {
    Env.GetLogOption().SetDelLogModes(0);
    CreateLogTable(Table);
    Logs.SetLogTable(&Table);
  }

  // Adds info entries whose events are "First" to "First + Count - 1" as text.
  void AddNumbered(int Count, int First = 1) {
    for (int I = First; I < First + Count; ++I) Logs.AddLog(ltInfo, Now(), std::to_string(I));
  }

  // Copies the event texts in list order while holding the list's lock.
  std::vector<std::string> Events() const {
    auto Guard = Logs.Lock();
    std::vector<std::string> Result;
    for (int I = 0; I < Logs.GetCount(); ++I) Result.push_back(Logs.GetObj(I)->Event);
    return Result;
  }

  TXFEnvironment Env;
  TMemoryTable Table;
  TXFLogs Logs;
};

// The list keeps the newest `MaxLogs - 1` entries but never fewer than one: 3 keeps "4","5" of
// five, while 1, 0 and -4 keep only the newest.
TEST_F(LogListTest, CountLimitKeepsTheNewestEntries) {
  struct TCase {
    const char* Name;
    int32_t MaxLogs;
    int Adds;
    std::vector<std::string> Expected;
  };
  const std::vector<TCase> Cases = {
      {"MaxLogs 3 keeps two of five", 3, 5, {"4", "5"}},
      {"MaxLogs 1 keeps the newest", 1, 3, {"3"}},
      {"MaxLogs 0 still keeps the newest", 0, 2, {"2"}},
      {"a negative MaxLogs still keeps the newest", -4, 2, {"2"}},
      {"below the limit nothing goes", 500, 3, {"1", "2", "3"}},
  };
  for (const TCase& Case : Cases) {
    // Each case starts from an empty list and a fresh, empty table attached again.
    Logs.Clear();
    CreateLogTable(Table);
    Logs.SetLogTable(&Table);
    Env.SetMaxLogs(Case.MaxLogs);
    AddNumbered(Case.Adds);
    EXPECT_EQ(Events(), Case.Expected) << Case.Name;
    // The table keeps every entry.
    EXPECT_EQ(Table.RecordCount(), Case.Adds) << Case.Name;
  }
}

// Lowering the limit trims nothing at once; the next addition trims to `3 - 1 = 2` entries, "10"
// and "11".
TEST_F(LogListTest, LoweringMaxLogsTrimsAtTheNextAddition) {
  Env.SetMaxLogs(100);
  AddNumbered(10);
  Env.SetMaxLogs(3);
  AddNumbered(1, 11);
  EXPECT_EQ(Events(), (std::vector<std::string>{"10", "11"}));
}

// Entries added without saving follow the same count limit (3 keeps two), but no row is written.
TEST_F(LogListTest, AddingWithoutSaveLeavesTheTableAlone) {
  Env.SetMaxLogs(3);
  for (int I = 1; I <= 4; ++I)
    Logs.AddObjectWithNoSave("", new TXFLog(ltError, 0, std::to_string(I)));
  EXPECT_EQ(Events(), (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(Table.RecordCount(), 0);
}

// The handler runs once per addition, in order, after the trim: with `MaxLogs` 1, the list holds
// one entry whenever the handler reads it.
TEST_F(LogListTest, TheNotificationCarriesTheAddedEntry) {
  Env.SetMaxLogs(1);
  std::vector<std::string> Notified;
  Logs.SetOnLogAdded([&](const TXFLog& Log) {
    Notified.push_back(Log.Event);
    // Called outside the lock: the handler may read the list.
    EXPECT_EQ(Logs.GetCount(), 1);
  });
  Logs.AddLog(ltError, 0, "a");
  Logs.AddLog(ltInfo, 0, "b");
  EXPECT_EQ(Notified, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Events(), std::vector<std::string>{"b"});
}

// The date column holds the day part alone and the time column holds the time of day alone.
TEST_F(LogListTest, RowsHoldDateTimeTypeAndEvent) {
  const TDateTime When = EncodeDateTime(2005, 3, 1, 9, 5, 0, 0);
  Logs.AddLog(ltWarnint, When, "Stopped");
  Table.First();
  EXPECT_EQ(Table.GetValue(LogDateColumn).AsDateTime(), EncodeDate(2005, 3, 1));
  // The split of a day count loses a few bits of the time: far below a millisecond.
  EXPECT_NEAR(Table.GetValue(LogTimeColumn).AsDateTime(), EncodeTime(9, 5, 0, 0), 1e-9);
  EXPECT_EQ(Table.GetValue(LogTypeColumn).AsInteger(), ltWarnint);
  EXPECT_EQ(Table.GetValue(LogEventColumn).AsText(), "Stopped");
}

// Limits are in kilobytes of 1024 bytes; a 100-byte event makes a 136-byte row. With a limit of 1
// (1024 bytes), 7 rows (952 bytes) are kept, while the 8th (1088 bytes) empties the table, itself
// included. A 9th addition starts again at one row. Without the mode, 10 one-mebibyte rows
// (10,486,120 bytes) pass 10000 KB (10,240,000), but 9 rows do not.
TEST_F(LogListTest, SizeRules) {
  struct TCase {
    const char* Name;
    TDelLogModes Modes;
    int32_t DelFileSize;
    std::size_t EventBytes;
    int Adds;
    int64_t ExpectedRows;  // rows in the table after the last addition
    bool Emptied;          // whether "DelTime" moved
  };
  // A row counts nine bytes a value and its text: 36 + the event.
  const std::vector<TCase> Cases = {
      {"above DelFileSize: emptied with the row just added", DelLogModeBit(dlmDelExceedSize), 1,
       100, 8, 0, true},
      {"the next addition starts again", DelLogModeBit(dlmDelExceedSize), 1, 100, 9, 1, true},
      {"at most DelFileSize: kept", DelLogModeBit(dlmDelExceedSize), 1, 100, 7, 7, false},
      {"mode off: DelFileSize does not count", 0, 1, 100, 9, 9, false},
      {"above 10000 kilobytes: emptied whatever the modes", 0, 64, 1024 * 1024, 10, 0, true},
      {"just below 10000 kilobytes: kept", 0, 64, 1024 * 1024, 9, 9, false},
  };
  for (const TCase& Case : Cases) {
    Logs.Clear();
    CreateLogTable(Table);
    Logs.SetLogTable(&Table);
    Env.SetMaxLogs(500);
    Env.GetLogOption().SetDelLogModes(Case.Modes);
    Env.GetLogOption().SetDelFileSize(Case.DelFileSize);
    // 1000 is a marker: any other value afterwards shows the table was emptied and the time of
    // deletion recorded.
    Env.GetLogOption().SetDelTime(1000);
    for (int I = 0; I < Case.Adds; ++I)
      Logs.AddLog(ltError, Now(), std::string(Case.EventBytes, 'e'));
    EXPECT_EQ(Table.RecordCount(), Case.ExpectedRows) << Case.Name;
    EXPECT_EQ(Env.GetLogOption().GetDelTime() != 1000, Case.Emptied) << Case.Name;
    // The entries stay in the list.
    EXPECT_EQ(Logs.GetCount(), Case.Adds) << Case.Name;
  }
}

// Seven rows written straight to the table plus one added through the list make 1088 bytes, over
// 1024, so the size is taken from the table, not from the list.
TEST_F(LogListTest, SizeRulesCountRowsAddedBehindTheListsBack) {
  Env.GetLogOption().SetDelLogModes(DelLogModeBit(dlmDelExceedSize));
  Env.GetLogOption().SetDelFileSize(1);
  for (int I = 0; I < 7; ++I) {
    Table.Append();
    Table.SetValue(LogEventColumn, TFieldValue::FromText(std::string(100, 'x')));
    Table.Post();
  }
  Logs.AddLog(ltError, Now(), std::string(100, 'e'));
  EXPECT_EQ(Table.RecordCount(), 0);
}

// The at-run and at-exit calls return whether they acted and act only when their own bit is set. A
// fill with the every-days bit empties the table once more than `DelLogDays` (1 day) has passed
// since `DelTime`.
TEST_F(LogListTest, DeletionByLogMode) {
  enum TAction { DelAtRun, DelAtExit, Fill };
  struct TCase {
    const char* Name;
    TDelLogModes Modes;
    double DaysSinceDelTime;
    TAction Action;
    bool ListCleared;
    bool TableEmptied;
  };
  const std::vector<TCase> Cases = {
      {"at run, set", DelLogModeBit(dlmDelAtRun), 0, DelAtRun, true, true},
      {"at run, not set", DelLogModeBit(dlmDelAtExit), 0, DelAtRun, false, false},
      {"at exit, set", DelLogModeBit(dlmDelAtExit), 0, DelAtExit, true, true},
      {"at exit, not set", DelLogModeBit(dlmDelAtRun), 0, DelAtExit, false, false},
      {"every days, period passed", DelLogModeBit(dlmDelEverDays), 3, Fill, false, true},
      {"every days, within the period", DelLogModeBit(dlmDelEverDays), 0.5, Fill, false, false},
      {"every days, not set", DelLogModeBit(dlmDelExceedSize), 3, Fill, false, false},
  };
  for (const TCase& Case : Cases) {
    Logs.Clear();
    CreateLogTable(Table);
    Logs.SetLogTable(&Table);
    Env.SetMaxLogs(100);
    Env.GetLogOption().SetDelLogModes(Case.Modes);
    Env.GetLogOption().SetDelLogDays(1);
    AddNumbered(3);
    // Set after the additions, so only the case's age decides the every-days rule.
    Env.GetLogOption().SetDelTime(Now() - Case.DaysSinceDelTime);
    bool Acted = false;
    switch (Case.Action) {
      case DelAtRun:
        Acted = Logs.DeleteAtRun();
        break;
      case DelAtExit:
        Acted = Logs.DeleteAtExit();
        break;
      case Fill:
        Logs.FillFromTable();
        break;
    }
    if (Case.Action != Fill) {
      EXPECT_EQ(Acted, Case.ListCleared) << Case.Name;
    }
    EXPECT_EQ(Table.RecordCount(), Case.TableEmptied ? 0 : 3) << Case.Name;
    // A fill shows what the table holds.
    const int Expected = Case.ListCleared || Case.TableEmptied ? 0 : 3;
    EXPECT_EQ(Logs.GetCount(), Expected) << Case.Name;
    if (Case.TableEmptied) {
      // Emptying records the time of deletion, checked to within one minute of now.
      EXPECT_NEAR(Env.GetLogOption().GetDelTime(), Now(), 1.0 / 86400 * 60) << Case.Name;
    }
  }
}

// A page holds `MaxLogs - 1` rows, three here, and `PageStart` is the row offset of the loaded
// page. Moving past either end returns false and leaves the page as it was.
TEST_F(LogListTest, PagingForwardAndBack) {
  Env.SetMaxLogs(4);  // pages of three rows
  AddNumbered(8);
  EXPECT_EQ(Logs.FillFromTable(), 3);
  EXPECT_EQ(Events(), (std::vector<std::string>{"1", "2", "3"}));

  struct TStep {
    const char* Name;
    bool Forward;
    bool Moved;
    int64_t Start;
    std::vector<std::string> Expected;
  };
  const std::vector<TStep> Steps = {
      {"second page", true, true, 3, {"4", "5", "6"}},
      {"last page, not full", true, true, 6, {"7", "8"}},
      {"nothing after the last page", true, false, 6, {"7", "8"}},
      {"back to the second page", false, true, 3, {"4", "5", "6"}},
      {"back to the first page", false, true, 0, {"1", "2", "3"}},
      {"nothing before the first page", false, false, 0, {"1", "2", "3"}},
  };
  for (const TStep& Step : Steps) {
    EXPECT_EQ(Step.Forward ? Logs.LoadNextLogs() : Logs.LoadPriorLogs(), Step.Moved) << Step.Name;
    EXPECT_EQ(Logs.PageStart(), Step.Start) << Step.Name;
    EXPECT_EQ(Events(), Step.Expected) << Step.Name;
  }
}

// Type, time and event come back in table order, and a time before 1900 survives the split into
// date and time within 1e-9 of a day.
TEST_F(LogListTest, FillRestoresTheEntries) {
  Env.SetMaxLogs(10);
  const TDateTime When = EncodeDateTime(2005, 3, 1, 9, 5, 0, 0);
  const TDateTime Before1900 = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  Logs.AddLog(ltWarnint, When, "later");
  Logs.AddLog(ltError, Before1900, "earlier");
  Logs.FillFromTable();
  ASSERT_EQ(Logs.GetCount(), 2);
  EXPECT_EQ(Logs.GetObj(0)->LogType, ltWarnint);
  EXPECT_NEAR(Logs.GetObj(0)->OccurTime, When, 1e-9);
  EXPECT_NEAR(Logs.GetObj(1)->OccurTime, Before1900, 1e-9);
  EXPECT_EQ(Logs.GetObj(1)->Event, "earlier");
}

// A table whose columns are not the log layout makes the fill throw instead of reading rows.
TEST_F(LogListTest, FillRefusesATableOfAnotherLayout) {
  TMemoryTable Other;
  Other.EditFieldDefs().Add("Name", ftString);
  Other.CreateDataSet();
  Logs.SetLogTable(&Other);
  EXPECT_THROW(Logs.FillFromTable(), EConvertError);
}

// Only the extension after the last point in the file name is replaced by ".xml", or ".xml" is
// added when there is none. The name is refused when the result would be the job file itself, or
// when there is no file name.
TEST(LogFileNameTest, TheJobFilesExtensionBecomesXml) {
  struct TCase {
    const char* Name;
    const char* JobFile;
    const char* Expected;  // null: refused
  };
  const std::vector<TCase> Cases = {
      {"a job file", "/data/jobs/Daily.job", "/data/jobs/Daily.xml"},
      {"another extension", "/data/jobs/Daily.JOB", "/data/jobs/Daily.xml"},
      {"no extension", "/data/jobs/Daily", "/data/jobs/Daily.xml"},
      {"a point in the folder only", "/data/jobs.d/Daily", "/data/jobs.d/Daily.xml"},
      {"several points", "/data/Daily.v2.job", "/data/Daily.v2.xml"},
      {"a short name", "/data/a", "/data/a.xml"},
      {"a relative path", "Daily.job", "Daily.xml"},
      {"a job file named .xml would be its own log", "/data/jobs/Daily.xml", nullptr},
      {"no file name", "/data/jobs/", nullptr},
      {"empty", "", nullptr},
  };
  for (const TCase& Case : Cases) {
    if (Case.Expected) {
      EXPECT_EQ(LogFileNameOfJob(Case.JobFile), Case.Expected) << Case.Name;
    } else {
      EXPECT_THROW(LogFileNameOfJob(Case.JobFile), EFCreateError) << Case.Name;
    }
  }
}

// Four columns: date, time, a small integer type and a memo event.
TEST(LogTableTest, TheTemplateIsAnEmptyLogTable) {
  TMemoryTable Table;
  CreateLogTable(Table);
  EXPECT_TRUE(Table.Active());
  EXPECT_EQ(Table.RecordCount(), 0);
  ASSERT_EQ(Table.FieldDefs().Count(), 4);
  EXPECT_TRUE(IsLogTableLayout(Table));
  EXPECT_EQ(Table.FieldDefs()[LogDateColumn].DataType, ftDate);
  EXPECT_EQ(Table.FieldDefs()[LogTimeColumn].DataType, ftTime);
  EXPECT_EQ(Table.FieldDefs()[LogTypeColumn].DataType, ftSmallint);
  EXPECT_EQ(Table.FieldDefs()[LogEventColumn].DataType, ftMemo);
}

// Round trip: a missing file is created from the template, two entries are saved, and a second
// list loads and fills them back.
TEST(LogTableTest, SavedBesideTheJobFileAndLoadedBack) {
  TTempDir Temp;
  TXFEnvironment Env;
  Env.SetMaxLogs(100);
  const std::string LogFile = LogFileNameOfJob(Temp.Path("Daily.job"));
  EXPECT_EQ(LogFile, Temp.Path("Daily.xml"));

  TMemoryTable Table;
  TXFLogs Logs(Env);
  Logs.SetLogTable(&Table);
  // A missing log file starts as a copy of the template.
  std::string Error;
  ASSERT_TRUE(Logs.LoadTableFromFile(LogFile, &Error)) << Error;
  EXPECT_EQ(FileBytes(LogFile), std::string(LogTableTemplate()));
  const TDateTime When = EncodeDateTime(2024, 2, 29, 23, 59, 59, 0);
  Logs.AddLog(ltError, When, "failed");
  Logs.AddLog(ltInfo, When + 0.5, "finished");
  ASSERT_TRUE(Logs.SaveTableToFile(LogFile, &Error)) << Error;

  TMemoryTable Loaded;
  TXFLogs Reloaded(Env);
  Reloaded.SetLogTable(&Loaded);
  ASSERT_TRUE(Reloaded.LoadTableFromFile(LogFile, &Error)) << Error;
  EXPECT_EQ(Reloaded.FillFromTable(), 2);
  EXPECT_EQ(Reloaded.GetObj(0)->LogType, ltError);
  EXPECT_NEAR(Reloaded.GetObj(0)->OccurTime, When, 1e-9);
  EXPECT_EQ(Reloaded.GetObj(0)->Event, "failed");
  EXPECT_EQ(Reloaded.GetObj(1)->Event, "finished");
}

// For each failure the call returns false with a non-empty message. The table is left as an empty
// table of the log layout, and the file keeps its bytes (a missing one stays missing). The empty
// reason always matches, so the third case relies on the non-empty check.
TEST(LogTableTest, AFileThatCannotBeLoadedLeavesAnEmptyTableAndTheFileAlone) {
  TTempDir Temp;
  TMemoryTable Foreign;
  Foreign.EditFieldDefs().Add("Name", ftString);
  Foreign.CreateDataSet();
  Foreign.SaveToFile(Temp.Path("foreign.xml"));
  std::ofstream(Temp.Path("garbage.xml"), std::ios::binary) << "garbage";
  struct TCase {
    const char* Name;
    std::string File;
    const char* Reason;
  };
  const std::vector<TCase> Cases = {
      {"not a table file", Temp.Path("garbage.xml"), "Cannot load table"},
      {"a table of other columns", Temp.Path("foreign.xml"), "no log table"},
      {"a folder that does not exist", Temp.Path("missing/Daily.xml"), ""},
  };
  for (const TCase& Case : Cases) {
    const std::string Before = FileBytes(Case.File);
    TMemoryTable Table;
    std::string Error;
    EXPECT_FALSE(LoadLogTable(Table, Case.File, &Error)) << Case.Name;
    EXPECT_NE(Error.find(Case.Reason), std::string::npos) << Case.Name << ": " << Error;
    EXPECT_FALSE(Error.empty()) << Case.Name;
    EXPECT_TRUE(IsLogTableLayout(Table)) << Case.Name;
    EXPECT_EQ(Table.RecordCount(), 0) << Case.Name;
    EXPECT_EQ(FileBytes(Case.File), Before) << Case.Name;
  }
}

// A failed save returns false with a message instead of throwing; a list with no table attached
// also fails.
TEST(LogTableTest, SavingErrorsAreReportedNotRaised) {
  TMemoryTable Table;
  CreateLogTable(Table);
  std::string Error;
  EXPECT_FALSE(SaveLogTable(Table, "/nonexistent-folder/Daily.xml", &Error));
  EXPECT_FALSE(Error.empty());
  TXFEnvironment Env;
  TXFLogs Logs(Env);
  EXPECT_FALSE(Logs.SaveTableToFile("/tmp/never.xml", &Error));
}

// `MaxLogs` is 1201, so the list keeps up to 1200 entries and never trims the 4 × 300 added here.
TEST(LogListThreadTest, ConcurrentAddsLoseNoEntry) {
  constexpr int Threads = 4;
  constexpr int PerThread = 300;
  TXFEnvironment Env;
  Env.SetMaxLogs(Threads * PerThread + 1);
  Env.GetLogOption().SetDelLogModes(0);
  TMemoryTable Table;
  CreateLogTable(Table);
  TXFLogs Logs(Env);
  Logs.SetLogTable(&Table);
  std::atomic<int> Notified{0};
  Logs.SetOnLogAdded([&](const TXFLog&) { ++Notified; });

  std::atomic<bool> Done{false};
  // The user-interface side reads the list under its lock while the workers add.
  std::thread Reader([&] {
    int LastCount = 0;
    while (!Done) {
      auto Guard = Logs.Lock();
      const int Count = Logs.GetCount();
      EXPECT_GE(Count, LastCount);
      LastCount = Count;
      if (Count > 0) {
        EXPECT_FALSE(Logs.GetObj(Count - 1)->Event.empty());
      }
    }
  });
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T)
    Workers.emplace_back([&, T] {
      for (int I = 0; I < PerThread; ++I)
        Logs.AddLog(ltInfo, Now(), std::to_string(T) + ":" + std::to_string(I));
    });
  for (std::thread& Worker : Workers) Worker.join();
  Done = true;
  Reader.join();

  ASSERT_EQ(Logs.GetCount(), Threads * PerThread);
  EXPECT_EQ(Table.RecordCount(), Threads * PerThread);
  EXPECT_EQ(Notified, Threads * PerThread);
  // Each event "T:I" is distinct, so 1200 distinct events means none was lost or written twice.
  std::set<std::string> Seen;
  for (int I = 0; I < Logs.GetCount(); ++I) Seen.insert(Logs.GetObj(I)->Event);
  EXPECT_EQ(Seen.size(), static_cast<std::size_t>(Threads * PerThread));
}

}  // namespace
