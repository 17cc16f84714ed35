// What the database benchmarks share: the test servers' settings, the command line of the read
// benchmarks, and the time and peak resident size of a piece of work.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/peak_resident.h"

// A setting the test servers' environment gives; a clear error when it is missing.
inline std::string ServerEnv(const char* Name) {
  const char* Value = std::getenv(Name);
  if (!Value || !*Value)
    throw std::runtime_error(std::string(Name) +
                             " is not set: start the test servers (`make bench-db`)");
  return Value;
}

inline std::string ReadWholeFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

inline double Seconds(const std::function<void()>& Work) {
  const auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

struct TMeasured {
  double Seconds = 0;
  double PeakMb = 0;  // the peak resident size while the work ran
};

inline TMeasured Measure(const std::function<void()>& Work) {
  ResetPeakResident();
  TMeasured M;
  M.Seconds = Seconds(Work);
  M.PeakMb = PeakResidentMb();
  return M;
}

// The command line of the read benchmarks: [--rows N] [--limit-mb MB] [--drop].
struct TReadBenchArgs {
  int64_t Rows = 5000000;
  double LimitMb = 100;  // the peak resident size a read must stay under
  bool Drop = false;     // remove the tables at the end
};

// False, with the usage line on stderr, for anything else.
inline bool ParseReadBenchArgs(int argc, char** argv, const char* Program, TReadBenchArgs& Args) {
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--rows" && I + 1 < argc) {
      Args.Rows = std::stoll(argv[++I]);
    } else if (Arg == "--limit-mb" && I + 1 < argc) {
      Args.LimitMb = std::stod(argv[++I]);
    } else if (Arg == "--drop") {
      Args.Drop = true;
    } else {
      std::fprintf(stderr, "usage: %s [--rows N] [--limit-mb MB] [--drop]\n", Program);
      return false;
    }
  }
  return true;
}
