// What the database benchmarks share: the test servers' settings, files read whole, timing.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

// The environment variable Name; raises when the test servers' environment lacks it.
inline std::string Env(const char* Name) {
  const char* Value = std::getenv(Name);
  if (!Value || !*Value)
    throw std::runtime_error(std::string(Name) +
                             " is not set: start the test servers (`make bench-db` does)");
  return Value;
}

inline std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

// The wall-clock seconds Work takes.
inline double Seconds(const std::function<void()>& Work) {
  const auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}
