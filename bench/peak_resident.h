// The process's peak resident size, for the benchmarks that hold memory to a limit.
#pragma once

#include <charconv>
#include <fstream>
#include <string>

// Starts a new peak of the resident size (Linux: writing 5 to clear_refs).
inline void ResetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident size since the last reset, in MB (VmHWM).
inline double PeakResidentMb() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("VmHWM:", 0) == 0) {
      const std::size_t At = Line.find_first_not_of(" \t", 6);
      long long Kb = 0;
      if (At != std::string::npos) std::from_chars(Line.data() + At, Line.data() + Line.size(), Kb);
      return static_cast<double>(Kb) / 1024.0;
    }
  return 0;
}
