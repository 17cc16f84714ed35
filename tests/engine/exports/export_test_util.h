// Helpers of the writer tests: an export run without a DBLink, files as bytes, and the
// independent readers (xmllint, Python's HTML parser).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/exports/export_targets.h"

using TExportRows = std::vector<std::vector<TFieldValue>>;

inline std::string ReadFileBytes(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

inline void WriteFileBytes(const std::string& Name, const std::string& Bytes) {
  std::ofstream(Name, std::ios::binary) << Bytes;
}

// Columns of the given names and widths; the target keeps them after the export.
inline void SetColumns(TSMECustomBaseComponent& Target,
                       const std::vector<std::pair<std::string, int>>& Columns) {
  Target.GetColumns().Clear();
  for (const auto& [Name, Width] : Columns) Target.GetColumns().AddColumn(Name).SetWidth(Width);
  Target.SetIsCustomColumns(true);
}

// Writes Rows as the DBLink would (one value per visible column) and returns the bytes of
// the target's file.
inline std::string RunExport(TSMECustomBaseComponent& Target, const TExportRows& Rows) {
  Target.BeginExport({});
  for (const std::vector<TFieldValue>& Row : Rows) {
    std::vector<const TFieldValue*> Values;
    for (const TFieldValue& Value : Row) Values.push_back(&Value);
    Target.WriteExportRow(Values);
  }
  Target.EndExport();
  return ReadFileBytes(Target.GetFileName());
}

inline TFieldValue Text(const char* Value) {
  return TFieldValue::FromText(Value);
}

inline TFieldValue Int(int64_t Value) {
  return TFieldValue::FromInteger(Value);
}

// The exit status of a command run through the shell (only fixed test paths go into it).
inline int RunCommand(const std::string& Command) {
  const int Status = std::system(Command.c_str());
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// xmllint --noout on File: an empty text when it is well-formed, else what xmllint said.
inline std::string XmlLintErrors(const std::string& File) {
  const std::string Out = File + ".lint";
  const int Status = RunCommand("xmllint --noout '" + File + "' > '" + Out + "' 2>&1");
  std::string Said = ReadFileBytes(Out);
  std::remove(Out.c_str());
  return Status == 0 ? std::string() : "status " + std::to_string(Status) + ": " + Said;
}

// The number of cells of each table row of an HTML file as Python's HTML parser sees them;
// a -1 at the end when the parser found a cell outside a row or an unclosed row or table.
inline std::vector<int> HtmlRowCells(const std::string& File, const std::string& Encoding = "utf-8") {
  const std::string Out = File + ".cells";
  const char* Python = std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3";
  const int Status = RunCommand(std::string(Python) + " '" + PELMORA_TEST_DATA +
                                "/exports/html_cells.py' '" + File + "' " + Encoding + " > '" +
                                Out + "' 2>&1");
  std::vector<int> Cells;
  std::istringstream Lines(ReadFileBytes(Out));
  std::remove(Out.c_str());
  for (std::string Line; std::getline(Lines, Line);) Cells.push_back(std::atoi(Line.c_str()));
  if (Status != 0) Cells.push_back(-1);
  return Cells;
}
