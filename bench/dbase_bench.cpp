// dBase tables against CSV files, the same rows in the same run: 1,000,000 rows of five
// columns (number, text, decimal, date, logical) written to a .dbf file through the table
// engine and to a CSV file by a plain formatting loop (the tree has no CSV writer yet), then
// each file read back with every value fetched (the .dbf through the engine, the CSV through
// the text dataset's record set), then each moved by a DBLink run into a new .dbf target.
// Reports MB/s and rows/s; the goal is reading .dbf at least as fast as reading the CSV.
//
//   dbase_bench [--rows N] [--dir FOLDER]     (default 1,000,000 rows under /tmp)
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/fixed_text.h"
#include "engine/datasets/file_db_dataset.h"
#include "engine/datasets/text_dataset.h"
#include "engine/environment/environment.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/dblink_run.h"
#include "libutil/date_time.h"
#include "datalayer/dbase/dbf_table.h"
#include "platform/exceptions.h"

namespace {

using TSteady = std::chrono::steady_clock;

// Wall seconds since Since. The steady clock cannot jump, so a change to the system clock during a
// run cannot distort a measurement.
double Seconds(TSteady::time_point Since) {
  return std::chrono::duration<double>(TSteady::now() - Since).count();
}

// CPU seconds of the whole process so far: beside the wall time on a machine shared with
// other work.
double CpuSeconds() {
  // Adds whole seconds and nanoseconds: 2 s and 500,000,000 ns give 2.5.
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

// Wall is the time the work reports for itself; Cpu is measured by Measure around the whole call.
struct TTimed {
  double Wall = 0;
  double Cpu = 0;
};

// Field names shared by the DBLink target's field defs and its mappings, in the column order
// WriteDbf and WriteCsv use.
const char* const kNames[] = {"ID", "NAME", "AMOUNT", "DAY", "OK"};

// The clock covers creating the file, every append and Close, so the time includes finishing the
// file. The last two numbers of each field match the sizes and scales DBLinkInto gives its target.
double WriteDbf(const std::string& File, int64_t Rows) {
  const auto Start = TSteady::now();
  TDbfTable::CreateDBF(File, "3",
                       {{"ID", 'N', 0, 10, 0},
                        {"NAME", 'C', 0, 24, 0},
                        {"AMOUNT", 'N', 0, 12, 2},
                        {"DAY", 'D', 0, 8, 0},
                        {"OK", 'L', 0, 1, 0}});
  TDbfTable T;
  T.SetTableName(File);
  T.Open();
  char Name[32];
  for (int64_t K = 0; K < Rows; ++K) {
    // "customer " plus nine digits is 18 characters, inside the 24-wide NAME field, for any K up
    // to 999,999,999.
    std::snprintf(Name, sizeof Name, "customer %09lld", static_cast<long long>(K));
    T.Append();
    T.SetValue(0, TFieldValue::FromInteger(K));
    T.SetValue(1, TFieldValue::FromText(Name));
    // Same cents as WriteCsv: K = 5 gives 105 with two decimals, which the CSV writes as 1.05.
    T.SetValue(2, TFieldValue::FromDecimal({false, std::to_string(K % 1000000 + 100), 2}));
    // Days cycle through 3,650 consecutive values from 45000, as in WriteCsv, so both files hold
    // the same dates.
    T.SetValue(3, TFieldValue::FromDateTime(45000 + static_cast<double>(K % 3650)));
    T.SetValue(4, TFieldValue::FromBoolean(K % 3 == 0));
    T.Post();
  }
  T.Close();
  return Seconds(Start);
}

double WriteCsv(const std::string& File, int64_t Rows) {
  const auto Start = TSteady::now();
  // Binary mode keeps the \r\n line ends exactly as written on every platform.
  std::FILE* Out = std::fopen(File.c_str(), "wb");
  if (!Out) throw Exception("Cannot create " + File);
  std::fputs("ID,NAME,AMOUNT,DAY,OK\r\n", Out);
  for (int64_t K = 0; K < Rows; ++K) {
    int Y, M, D;
    DecodeDate(45000 + static_cast<double>(K % 3650), Y, M, D);
    const long long Cents = K % 1000000 + 100;
    // K = 5 gives 5,"customer 000000005",1.05,<date>,False. Only multiples of 3 are True, matching
    // the .dbf's logical column.
    std::fprintf(Out, "%lld,\"customer %09lld\",%lld.%02lld,%04d-%02d-%02d,%s\r\n",
                 static_cast<long long>(K), static_cast<long long>(K), Cents / 100, Cents % 100, Y,
                 M, D, K % 3 == 0 ? "True" : "False");
  }
  // Buffered writes can fail only at close, so the close result is checked before the time is
  // reported.
  if (std::fclose(Out) != 0) throw Exception("Cannot write " + File);
  return Seconds(Start);
}

// Opens the record set and fetches every value of every row; answers the seconds.
double ReadAll(TRecordSet& Set, int64_t Rows) {
  const auto Start = TSteady::now();
  // Set before Open, so the set is opened for a single forward pass.
  Set.SetForwardOnly(true);
  Set.Open();
  int64_t Count = 0, Bytes = 0;
  for (; !Set.Eof(); Set.Next(), ++Count)
    for (int I = 0; I < Set.FieldCount(); ++I) Bytes += Set.GetValue(I).Kind();
  Set.Close();
  // The CSV reader takes its header line as column names, so both files must yield exactly Rows
  // data rows.
  if (Count != Rows) throw Exception("Read " + std::to_string(Count) + " rows");
  (void)Bytes;
  return Seconds(Start);
}

// Builds a DBLink from Source into a new .dbf table Target in Folder, with one mapping per column.
// Only the run itself is timed, not the setup. It throws unless every row was added and the status
// is jsOk.
double DBLinkInto(std::shared_ptr<TXFCustomDataSet> Source, const std::string& Folder,
                  const std::string& Target, int64_t Rows) {
  auto Link = std::make_shared<TDBLink>();
  Link->SetName("Bench");
  // Renamed Src because every mapping entry below refers to the source by that name.
  Source->SetName("Src");
  auto Dest = std::make_shared<TXFFileDBDataSet>();
  Dest->SetName("Dst");
  TDataBaseInfo Info;
  Info.SetPath(Folder);
  Dest->SetDataBaseInfo(Info);
  Dest->SetTableName(Target);
  Dest->SetNewTable(true);
  const char* Types[] = {"Number", "Character", "Number", "Date", "Logical"};
  const int Sizes[] = {10, 24, 12, 8, 1}, Decimals[] = {0, 0, 2, 0, 0};
  for (int I = 0; I < 5; ++I) {
    auto Def = std::make_unique<TXFFieldDef>();
    Def->SetName(kNames[I]);
    Def->SetDataTypeName(Types[I]);
    Def->SetSize(Sizes[I]);
    Def->SetScale(Decimals[I]);
    Dest->GetFieldDefs().AddFieldDef(std::move(Def));
    // Pairs each target field with the same-named field of Src, for example AMOUNT=Src.AMOUNT.
    Link->GetMappings().Add(std::string(kNames[I]) + "=Src." + kNames[I]);
  }
  Link->SetSourceDataSet(Source);
  Link->SetDestDataSet(Dest);
  Link->SetImportMode(imAppend);
  // Given to the link as its notify target before the run. The statistic's error count appears in
  // the failure message.
  TDBLinkErrorKeeper Keeper;
  Link->SetNotify(&Keeper);
  const auto Start = TSteady::now();
  TDBLinkRun(*Link).Execute();
  const double Elapsed = Seconds(Start);
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  if (Stat.Added != Rows || Link->GetStatus() != jsOk)
    throw Exception("DBLink run into " + Target + " ended with " + std::to_string(Stat.Added) +
                    " rows added, " + std::to_string(Stat.Errors) + " errors");
  return Elapsed;
}

// Work returns its own wall seconds, so work it does before starting its clock is left out of
// Wall. Cpu spans the whole call, that setup included.
template <class F>
TTimed Measure(F&& Work) {
  const double Cpu = CpuSeconds();
  TTimed T;
  T.Wall = Work();
  T.Cpu = CpuSeconds() - Cpu;
  return T;
}

// Rates use wall time and decimal megabytes: 1,000,000 rows and 50,000,000 bytes in 2 s print
// 500000 rows/s and 25.0 MB/s.
void Report(const char* What, TTimed T, int64_t Rows, int64_t Bytes) {
  std::printf("  %-32s %7s s (cpu %7s s) %10s rows/s %8s MB/s\n", What, Fixed(T.Wall, 3).c_str(),
              Fixed(T.Cpu, 3).c_str(), Fixed(static_cast<double>(Rows) / T.Wall, 0).c_str(),
              Fixed(static_cast<double>(Bytes) / T.Wall / 1e6, 1).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int64_t Rows = 1000000;
  std::string Root = "/tmp";
  // Arguments are read in pairs. An unknown option is skipped with its value, and a trailing lone
  // argument is ignored.
  for (int I = 1; I + 1 < argc; I += 2) {
    if (std::strcmp(argv[I], "--rows") == 0) Rows = std::atoll(argv[I + 1]);
    if (std::strcmp(argv[I], "--dir") == 0) Root = argv[I + 1];
  }
  char Template[4096];
  std::snprintf(Template, sizeof Template, "%s/dbase_bench_XXXXXX", Root.c_str());
  // mkdtemp replaces the XXXXXX with a unique name and creates the folder. On failure nothing
  // exists yet, so the program returns before the try.
  if (!::mkdtemp(Template)) return 1;
  const std::string Folder = Template;
  try {
    GlobalEnv().SetDefaultFolder(Folder);
    const std::string Dbf = Folder + "/rows.dbf", Csv = Folder + "/rows.csv";
    const TTimed WDbf = Measure([&] { return WriteDbf(Dbf, Rows); });
    const TTimed WCsv = Measure([&] { return WriteCsv(Csv, Rows); });
    // These sizes feed the MB/s of every report line, the DBLink lines included, and the header
    // line.
    const auto DbfBytes = static_cast<int64_t>(std::filesystem::file_size(Dbf));
    const auto CsvBytes = static_cast<int64_t>(std::filesystem::file_size(Csv));

    TDbfTable Table;
    Table.SetTableName(Dbf);
    // ReadAll opens the table itself, so only the table name is set here.
    const TTimed RDbf = Measure([&] { return ReadAll(Table, Rows); });
    TTextFileDataset Text;
    Text.SetTableName(Csv);
    Text.SetExtractColumnNamesFromFirstLine(true);
    const TTimed RCsv = Measure([&] { return ReadAll(Text, Rows); });

    auto DbfSource = std::make_shared<TXFFileDBDataSet>();
    TDataBaseInfo Info;
    Info.SetPath(Folder);
    // The source is found through the folder path, so the table name is given relative to it.
    DbfSource->SetDataBaseInfo(Info);
    DbfSource->SetTableName("rows.dbf");
    const TTimed TDbf =
        Measure([&] { return DBLinkInto(DbfSource, Folder, "from_dbf.dbf", Rows); });
    auto CsvSource = std::make_shared<TXFTextDataSet>();
    CsvSource->GetTextFile().SetTableName(Csv);
    CsvSource->GetTextFile().SetExtractColumnNamesFromFirstLine(true);
    const TTimed TCsv =
        Measure([&] { return DBLinkInto(CsvSource, Folder, "from_csv.dbf", Rows); });

    std::printf("dBase and CSV, %lld rows of 5 columns (.dbf %s MB, .csv %s MB)\n",
                static_cast<long long>(Rows), Fixed(static_cast<double>(DbfBytes) / 1e6, 1).c_str(),
                Fixed(static_cast<double>(CsvBytes) / 1e6, 1).c_str());
    Report("write .dbf (table engine)", WDbf, Rows, DbfBytes);
    Report("write .csv (plain fprintf loop)", WCsv, Rows, CsvBytes);
    Report("read .dbf (table engine)", RDbf, Rows, DbfBytes);
    Report("read .csv (text dataset)", RCsv, Rows, CsvBytes);
    Report("DBLink .dbf -> new .dbf", TDbf, Rows, DbfBytes);
    Report("DBLink .csv -> new .dbf", TCsv, Rows, CsvBytes);
    // A value above 1 means reading the .dbf was slower than reading the CSV.
    std::printf(
        "  reading .dbf takes %sx the time of reading the CSV, %sx its cpu time (goal: at "
        "most 1)\n",
        Fixed(RDbf.Wall / RCsv.Wall, 2).c_str(), Fixed(RDbf.Cpu / RCsv.Cpu, 2).c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "dbase_bench: %s\n", E.what());
    // The temporary folder and its files are removed on failure as well as on success.
    std::filesystem::remove_all(Folder);
    return 1;
  }
  std::filesystem::remove_all(Folder);
  return 0;
}
