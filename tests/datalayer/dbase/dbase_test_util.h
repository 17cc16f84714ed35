// Helpers of the dBase engine tests: the tables' rows as the JSON dump that the dbfread
// checker compares, running the Python scripts of tests/data/dbase, and whole files.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datalayer/dbase/dbf_table.h"
#include "datalayer/field_value.h"

namespace dbase_test {

// PELMORA_TEST_DATA comes from the build; the trailing slash lets a script name be appended
// directly.
inline const std::string kScripts = std::string(PELMORA_TEST_DATA) + "/dbase/";
// Debian's interpreter, which has python3-dbfread.
inline const std::string kPython = "/usr/bin/python3";

inline std::string JsonString(std::string_view S) {
  std::string Out = "\"";
  for (const char C : S) {
    const auto U = static_cast<unsigned char>(C);
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += C;
    } else if (U < 0x20) {
      char Buf[8];
      std::snprintf(Buf, sizeof Buf, "\\u%04x", U);
      Out += Buf;
    } else {
      Out += C;
    }
  }
  return Out + "\"";
}

// Blobs become lowercase hex, two digits per byte, so byte 0x1F gives "1f". The return after the
// switch covers a kind value that no case matches.
inline std::pair<std::string, std::string> KindAndText(const TFieldValue& V) {
  static const char Hex[] = "0123456789abcdef";
  switch (V.Kind()) {
    case vkNull:
      return {"null", ""};
    case vkInteger:
      return {"int", V.AsText()};
    case vkReal:
      return {"real", V.AsText()};
    case vkDecimal:
      return {"decimal", V.AsText()};
    case vkText:
      return {"text", V.AsText()};
    case vkBoolean:
      return {"bool", V.AsBoolean() ? "True" : "False"};
    case vkDateTime:
      return {"date", FormatIsoDateTime(V.AsDateTime())};
    case vkBlob: {
      std::string Out;
      for (const char C : V.Bytes()) {
        Out += Hex[static_cast<unsigned char>(C) >> 4];
        Out += Hex[static_cast<unsigned char>(C) & 15];
      }
      return {"blob", Out};
    }
  }
  return {"null", ""};
}

// Rows of the table in field order.
inline std::vector<std::vector<TFieldValue>> ReadRows(TDbfTable& T) {
  std::vector<std::vector<TFieldValue>> Rows;
  for (T.First(); !T.Eof(); T.Next()) {
    Rows.emplace_back();
    for (int I = 0; I < T.FieldCount(); ++I) Rows.back().push_back(T.GetValue(I));
  }
  return Rows;
}

// Each row goes on its own line as an array of [kind, text] string pairs, for example
// [["int","7"],["text","row"]]. No rows gives "[]" and a newline.
inline std::string Dump(const std::vector<std::vector<TFieldValue>>& Rows) {
  std::string Out = "[";
  for (std::size_t R = 0; R < Rows.size(); ++R) {
    Out += R ? ",\n[" : "\n[";
    for (std::size_t F = 0; F < Rows[R].size(); ++F) {
      const auto [Kind, Text] = KindAndText(Rows[R][F]);
      Out += (F ? ",[" : "[") + JsonString(Kind) + "," + JsonString(Text) + "]";
    }
    Out += "]";
  }
  return Out + "]\n";
}

inline void WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

inline std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Runs a script of tests/data/dbase with arguments (our own temporary paths, each quoted);
// answers the exit status and the output.
inline std::pair<int, std::string> RunScript(const std::string& Script,
                                             const std::vector<std::string>& Args,
                                             const std::string& OutputFile) {
  // The script and each argument are wrapped in single quotes, so spaces in paths survive the
  // shell. Both stdout and stderr go to OutputFile, which is read back as the output.
  std::string Command = kPython + " '" + kScripts + Script + "'";
  for (const std::string& A : Args) Command += " '" + A + "'";
  Command += " > '" + OutputFile + "' 2>&1";
  const int Status = std::system(Command.c_str());
  // A script that does not exit normally, for example one killed by a signal, yields -1.
  const int Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return {Code, ReadFile(OutputFile)};
}

}  // namespace dbase_test
