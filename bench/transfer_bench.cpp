// One DBLink moving rows from an in-memory source into an in-memory target through a mapping of
// four field references and a rounded product, beside the same copy written as a plain loop
// over the same tables in the same run: rows per second, the ratio, and the peak resident size.
//
//   transfer_bench [--rows N]     (default 1,000,000)
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/fixed_text.h"
#include "engine/environment/environment.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_error_keeper.h"
#include "engine/jobs/dblink_run.h"
#include "persistence/kl_string_list.h"
#include "tests/engine/jobs/transfer_test_support.h"

namespace {

using TSteady = std::chrono::steady_clock;

double Seconds(TSteady::time_point Since) {
  return std::chrono::duration<double>(TSteady::now() - Since).count();
}

// The thread's processor time: beside the wall time, it shows what the run costs when other
// processes share the cores.
double CpuSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

struct TTimes {
  double Wall = 0;
  double Cpu = 0;
};

int64_t PeakRssBytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<int64_t>(Usage.ru_maxrss) * 1024;
}

const std::vector<std::pair<std::string, TFieldType>> Fields = {{"ID", ftInteger},
                                                                {"NAME", ftString},
                                                                {"AMOUNT", ftFloat},
                                                                {"DAY", ftDateTime},
                                                                {"N", ftInteger}};

std::shared_ptr<TMemoryTable> MakeSource(int64_t Rows) {
  auto Table = MakeTable(Fields);
  char Name[32];
  for (int64_t K = 0; K < Rows; ++K) {
    std::snprintf(Name, sizeof Name, "customer %09lld", static_cast<long long>(K));
    Table->Append();
    Table->SetValue(0, TFieldValue::FromInteger(K));
    Table->SetValue(1, TFieldValue::FromText(Name));
    Table->SetValue(2, TFieldValue::FromReal(static_cast<double>(K % 100000) / 100));
    Table->SetValue(3, TFieldValue::FromDateTime(45000 + static_cast<double>(K % 3650)));
    Table->SetValue(4, TFieldValue::FromInteger(K % 7));
    Table->Post();
  }
  return Table;
}

// The reference: the same copy and rounding written by hand.
TTimes PlainLoop(TMemoryTable& Source, TMemoryTable& Target) {
  const auto Start = TSteady::now();
  const double CpuStart = CpuSeconds();
  for (Source.First(); !Source.Eof(); Source.Next()) {
    Target.Append();
    Target.SetValue(0, Source.GetValue(0));
    Target.SetValue(1, Source.GetValue(1));
    Target.SetValue(2, TFieldValue::FromReal(std::round(Source.AsReal(2) * 1.1 * 100) / 100));
    Target.SetValue(3, Source.GetValue(3));
    Target.SetValue(4, Source.GetValue(4));
    Target.Post();
  }
  return {Seconds(Start), CpuSeconds() - CpuStart};
}

TTimes DBLinkRun(int64_t Rows) {
  auto Link = NewLinkFromSrc("Bench");
  auto Target = std::make_shared<TTestMemDataSet>();
  Target->SetName("Dst");
  Target->SetTableName("dst");
  Link->SetDestDataSet(Target);
  Link->SetImportMode(imAppend);
  for (const char* Line : {"ID=Src.ID", "NAME=Src.NAME", "DAY=Src.DAY", "N=Src.N",
                           "AMOUNT=Round(Src.AMOUNT * 1.1 * 100) / 100.0"})
    Link->GetMappings().Add(Line);
  TDBLinkErrorKeeper Keeper;
  Link->SetNotify(&Keeper);
  TDBLinkRun Run(*Link);
  const auto Start = TSteady::now();
  const double CpuStart = CpuSeconds();
  Run.Execute();
  const TTimes Elapsed{Seconds(Start), CpuSeconds() - CpuStart};
  const TDBLinkStatisticValues Stat = Link->GetStatistic().Get();
  if (Stat.Added != Rows || Link->GetStatus() != jsOk) {
    std::fprintf(stderr, "transfer_bench: the run ended with status %d, %d rows added, %d errors\n",
                 static_cast<int>(Link->GetStatus()), Stat.Added, Stat.Errors);
    std::exit(1);
  }
  return Elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t Rows = 1000000;
  for (int K = 1; K + 1 < argc; ++K)
    if (std::strcmp(argv[K], "--rows") == 0) Rows = std::atoll(argv[K + 1]);
  RegisterTransferTestClasses();
  // The run's .err file goes beside the other temporary files.
  GlobalEnv().SetDefaultFolder(std::filesystem::temp_directory_path().string() + "/");
  TestTables()["src"] = MakeSource(Rows);
  const int64_t AfterSource = PeakRssBytes();

  // The first pass pays for the allocator's first touch of the memory; the second one is the
  // reference, run right before the DBLink into a target as fresh as its own.
  TestTables()["dst"] = MakeTable(Fields);
  PlainLoop(*TestTables()["src"], *TestTables()["dst"]);
  TestTables()["dst"] = MakeTable(Fields);
  const TTimes Reference = PlainLoop(*TestTables()["src"], *TestTables()["dst"]);
  TestTables()["dst"] = MakeTable(Fields);
  const TTimes Transfer = DBLinkRun(Rows);

  const double RefRate = Rows / Reference.Wall;
  const double Rate = Rows / Transfer.Wall;
  const double RefCpuRate = Rows / Reference.Cpu;
  const double CpuRate = Rows / Transfer.Cpu;
  std::printf("engine only, %lld rows, in-memory source and target, 5-entry mapping\n",
              static_cast<long long>(Rows));
  std::printf("  plain loop (reference) %10s s %12s rows/s\n", Fixed(Reference.Wall, 3).c_str(),
              Fixed(RefRate, 0).c_str());
  std::printf(
      "  DBLink run             %10s s %12s rows/s  (%sx the plain loop; goal "
      ">= 1,000,000 rows/s: %s)\n",
      Fixed(Transfer.Wall, 3).c_str(), Fixed(Rate, 0).c_str(), Fixed(Rate / RefRate, 2).c_str(),
      Rate >= 1e6 ? "met" : "missed");
  std::printf("  processor time: plain loop %s s (%s rows/s), DBLink %s s (%s rows/s, %sx)\n",
              Fixed(Reference.Cpu, 3).c_str(), Fixed(RefCpuRate, 0).c_str(),
              Fixed(Transfer.Cpu, 3).c_str(), Fixed(CpuRate, 0).c_str(),
              Fixed(CpuRate / RefCpuRate, 2).c_str());
  std::printf("  peak resident %lld MB (source table alone %lld MB)\n",
              static_cast<long long>(PeakRssBytes() >> 20),
              static_cast<long long>(AfterSource >> 20));
  return 0;
}
