// Rows per second of the spreadsheet, document and LDIF writers, beside the delimited text
// writer in the same run: each writes the same rows (an integer, a real, a text, a date)
// into a temporary folder.
//
//   sheet_export_bench [--rows N]     (default 200000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/exports/export_targets.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TFormat {
  const char* Name;
  const char* File;
  std::unique_ptr<TSMExportToCellFile> (*Make)();
};

template <class T>
std::unique_ptr<TSMExportToCellFile> Make() {
  return std::make_unique<T>();
}

}  // namespace

int main(int Argc, char** Argv) {
  int64_t Rows = 200000;
  for (int I = 1; I + 1 < Argc; ++I)
    if (std::strcmp(Argv[I], "--rows") == 0) Rows = std::atoll(Argv[I + 1]);
  char Template[] = "/tmp/pelmora-sheet-bench-XXXXXX";
  if (!mkdtemp(Template)) return 1;
  const std::string Dir = Template;
  const TFormat Formats[] = {
      {"text (reference)", "t.csv", &Make<TSMExportToText>},
      {"XLS", "t.xls", &Make<TSMExportToXLS>},
      {"SYLK", "t.slk", &Make<TSMExportToSYLK>},
      {"DIF", "t.dif", &Make<TSMExportToDIF>},
      {"WK1", "t.wk1", &Make<TSMExportToWKS>},
      {"WQ1", "t.wq1", &Make<TSMExportToQuattro>},
      {"RTF", "t.rtf", &Make<TSMExportToRTF>},
      {"LDIF", "t.ldif", &Make<TSMExportToLDIF>},
  };
  std::printf("%-18s %12s %10s\n", "format", "rows/s", "vs text");
  double Reference = 0;
  for (const TFormat& Format : Formats) {
    auto Target = Format.Make();
    Target->SetFileName(Dir + "/" + Format.File);
    for (const char* Name : {"ID", "AMOUNT", "NAME", "DAY"})
      Target->GetColumns().AddColumn(Name).SetWidth(20);
    Target->SetIsCustomColumns(true);
    const auto Start = TClock::now();
    Target->BeginExport({});
    for (int64_t R = 0; R < Rows; ++R) {
      const TFieldValue Id = TFieldValue::FromInteger(R + 1);
      const TFieldValue Amount = TFieldValue::FromReal(R * 1.25);
      // A few thousand distinct names, as real data repeats itself.
      const TFieldValue Name = TFieldValue::FromText("name " + std::to_string(R % 5000));
      const TFieldValue Day = TFieldValue::FromDateTime(40000 + static_cast<double>(R % 3650));
      Target->WriteExportRow({&Id, &Amount, &Name, &Day});
    }
    Target->EndExport();
    const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
    const double PerSecond = static_cast<double>(Rows) / Seconds;
    if (Reference == 0) Reference = PerSecond;
    std::printf("%-18s %12.0f %9.2fx\n", Format.Name, PerSecond, PerSecond / Reference);
  }
  std::filesystem::remove_all(Dir);
  return 0;
}
