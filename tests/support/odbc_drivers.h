// Keeps the ODBC drivers of the test configuration loaded for the whole test run.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The ODBC drivers keep small allocations of their own (their configuration cache) until the
// process ends. The driver manager unloads them when the last connection closes, after which
// the leak checker cannot tell whose those are; keeping each driver loaded lets the tests'
// suppressions name them.
inline void KeepOdbcDriversLoaded() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  const char* Folder = std::getenv("ODBCSYSINI");
  if (!Folder) return;
  std::ifstream In(std::string(Folder) + "/odbcinst.ini");
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.starts_with("Driver")) continue;
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    const std::string Path = Line.substr(Line.find_first_not_of(' ', Eq + 1));
    dlopen(Path.c_str(), RTLD_NOW | RTLD_NODELETE);
  }
}

// The SQLite ODBC driver by its file, so that a test needs no configured data source; empty
// when it is not installed.
inline std::string SqliteOdbcDriver() {
  for (const char* Path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                           "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                           "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"}) {
    std::error_code Error;
    if (std::filesystem::exists(Path, Error)) return Path;
  }
  return {};
}
