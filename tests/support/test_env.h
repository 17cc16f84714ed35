// What tests read from their environment: variables (the test servers' settings) and small
// files (the servers' password files).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The variable's value; empty when it is not set.
inline std::string Env(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}
