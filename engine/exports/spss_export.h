// The SPSS system file (TSMExportToSPSS), written by ReadStat. A system file names its row
// count and every variable's kind and string width before its first row, so the rows go to
// an anonymous spool file first and the system file is written from it when the export
// ends: memory stays flat, and each variable gets the kind and width its data needs.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/exports/library_file.h"

// A valid SPSS variable name for Name: ASCII letters, digits and "_.@#$", a letter first,
// no "." last, no reserved word, at most 64 bytes, and not in Used (compared without case).
// The name found is added to Used.
std::string MakeSpssVariableName(const std::string& Name, std::set<std::string>& Used);

class TSMExportToSPSS : public TSMExportToLibraryFile {
 public:
  // Bytes a string value holds.
  static constexpr std::size_t MaxStringBytes = 32767;

  TSMExportToSPSS();
  ~TSMExportToSPSS() override;

 protected:
  void OpenOutput(const std::string& TempName) override;
  void WriteRow(TRowKind Kind, int64_t Row, const std::vector<TCell>& Cells) override;
  void CloseOutput() override;
  void DiscardOutput() override;

 private:
  // What a column's data needs: a number, a date or a string variable, and its width.
  struct TColumnNeed {
    bool AllNumbers = true;  // every value that is not empty is a number
    bool AllDates = true;    // every value that is not empty is a date
    bool AnyTime = false;    // a date has a time of day
    int Scale = 0;           // decimals of the widest decimal number
    std::size_t TextBytes = 1;
  };
  struct TFileCloser {
    void operator()(std::FILE* File) const { std::fclose(File); }
  };

  std::string FTempName;
  std::unique_ptr<std::FILE, TFileCloser> FSpool;
  std::vector<TColumnNeed> FNeeds;
  std::vector<std::string> FNotes;
  int64_t FRows = 0;
};
