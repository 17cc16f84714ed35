// The process's peak resident size, for the benchmarks that hold memory to a limit.
#pragma once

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
    if (Line.rfind("VmHWM:", 0) == 0) return std::stod(Line.substr(6)) / 1024.0;
  return 0;
}
