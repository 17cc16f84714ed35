// Fuzzes the dBase table reader: the input is a table file and its memo file, which are
// opened, read forwards and backwards, counted, and appended to. Every damaged input must end
// in an exception with a message, never a crash, a hang or a huge allocation.
//
// Input: byte 0 picks the memo file (0 none, 1 ".dbt", 2 ".fpt"), bytes 1-4 give the table
// file's length (little-endian), the table follows and the memo file is the rest.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "datalayer/data_error.h"
#include "datalayer/dbase/dbf_table.h"

namespace {

const std::string& Folder() {
  static const std::string Path = [] {
    // Memory-backed when there is such a folder: every input's table is synced on closing.
    char Shm[] = "/dev/shm/fuzz_dbase_XXXXXX";
    if (const char* Made = ::mkdtemp(Shm)) return std::string(Made);
    char Tmp[] = "/tmp/fuzz_dbase_XXXXXX";
    const char* Made = ::mkdtemp(Tmp);
    if (!Made) std::abort();
    return std::string(Made);
  }();
  return Path;
}

void WriteFile(const std::string& Name, const uint8_t* Data, std::size_t Size) {
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  if (Size < 5) return 0;
  const uint8_t Memo = Data[0] % 3;
  uint32_t TableSize;
  std::memcpy(&TableSize, Data + 1, 4);
  Data += 5;
  Size -= 5;
  if (TableSize > Size) TableSize = static_cast<uint32_t>(Size);
  const std::string Table = Folder() + "/t.dbf";
  ::unlink((Folder() + "/t.dbt").c_str());
  ::unlink((Folder() + "/t.fpt").c_str());
  WriteFile(Table, Data, TableSize);
  if (Memo != 0)
    WriteFile(Folder() + (Memo == 1 ? "/t.dbt" : "/t.fpt"), Data + TableSize, Size - TableSize);

  TDbfTable T;
  T.SetDatabaseName(Folder());
  T.SetTableName("t.dbf");
  int64_t Errors = 0;
  T.SetRowErrorHandler([&](const TRowError&) { ++Errors; });
  try {
    T.Open();
    std::string Sink;
    for (T.First(); !T.Eof(); T.Next())
      for (int I = 0; I < T.FieldCount(); ++I) Sink += T.GetValue(I).AsText();
    for (T.Last(); !T.Bof(); T.Prior()) {
    }
    (void)T.RecordCount();
    T.First();
    std::vector<TFieldValue> Row;
    for (int I = 0; I < T.FieldCount(); ++I) Row.push_back(T.GetValue(I));
    T.Append();
    for (int I = 0; I < T.FieldCount(); ++I) T.SetValue(I, Row[static_cast<std::size_t>(I)]);
    T.Post();
    T.Close();
    T.Open();
    for (T.First(); !T.Eof(); T.Next()) {
    }
  } catch (const Exception&) {
    // A clear error is the expected end of a damaged input.
  }
  return 0;
}
