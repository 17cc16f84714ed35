// Rows per second and peak resident size of the library-written export formats (XLSX,
// SPSS, PDF) beside the text writer as the reference, one format per run so that each peak
// is its own: library_export_bench FORMAT ROWS FOLDER.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/exports/export_targets.h"
#include "libutil/date_time.h"

// Exits 2 unless there are exactly three arguments and the format is known; the format names both
// the writer and the output file's extension.
int main(int Argc, char** Argv) {
  if (Argc != 4) {
    std::fprintf(stderr, "usage: %s text|xlsx|spss|pdf ROWS FOLDER\n", Argv[0]);
    return 2;
  }
  const std::string Format = Argv[1];
  // atol yields 0 for text that is not a number, which writes no rows.
  const long Rows = std::atol(Argv[2]);
  std::unique_ptr<TSMECustomBaseComponent> Target;
  if (Format == "text") Target = std::make_unique<TSMExportToText>();
  else if (Format == "xlsx") Target = std::make_unique<TSMExportToXLSX>();
  else if (Format == "spss") Target = std::make_unique<TSMExportToSPSS>();
  else if (Format == "pdf") Target = std::make_unique<TSMExportToPDF>();
  else return 2;
  Target->SetFileName(std::string(Argv[3]) + "/bench." + Format);
  for (const char* Name : {"ID", "NAME", "AMOUNT", "DAY"}) Target->GetColumns().AddColumn(Name).SetWidth(15);
  Target->SetIsCustomColumns(true);
  Target->SetAddTitle(true);
  // The timer covers the whole run, from BeginExport to EndExport.
  const auto Start = std::chrono::steady_clock::now();
  Target->BeginExport({});
  // The four values are reused for every row, and Pointers always addresses the same slots, so
  // each row overwrites them before it is written.
  TFieldValue Values[4];
  const std::vector<const TFieldValue*> Pointers = {&Values[0], &Values[1], &Values[2], &Values[3]};
  const double Day = EncodeDate(2024, 1, 1);
  for (long I = 0; I < Rows; ++I) {
    Values[0] = TFieldValue::FromInteger(I);
    Values[1] = TFieldValue::FromText("name " + std::to_string(I));
    Values[2] = TFieldValue::FromReal(static_cast<double>(I) / 7);
    // Dates cycle through 3650 days from 2024-01-01; for example, row 3651 gives 3651 % 3650 = 1,
    // which is 2024-01-02.
    Values[3] = TFieldValue::FromDateTime(Day + static_cast<double>(I % 3650));
    Target->WriteExportRow(Pointers);
  }
  Target->EndExport();
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  rusage Usage{};
  // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
  getrusage(RUSAGE_SELF, &Usage);
  std::uintmax_t Bytes = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Argv[3]))
    if (Entry.path().filename().string().rfind("bench", 0) == 0) Bytes += Entry.file_size();
  std::printf("%-5s rows %ld  %.2f s  %.0f rows/s  peak RSS %ld MiB  output %.1f MiB\n",
              Format.c_str(), Rows, Seconds, Rows / Seconds, Usage.ru_maxrss / 1024,
              static_cast<double>(Bytes) / 1048576);
  return 0;
}
