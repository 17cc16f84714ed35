// Helpers of the library-written and application-driven writer tests: the shared table of
// cases written through a DBLink, the independent readers run on fixed test paths, and a
// small CSV parser for what LibreOffice writes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/environment/log_list.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_run.h"
#include "libutil/date_time.h"
#include "platform/string_list.h"
#include "tests/engine/exports/export_test_util.h"
#include "tests/engine/jobs/transfer_test_support.h"

// The source rows every format writes: texts with quotes, separators, line breaks and
// Chinese, integers at +-2^53, decimals, dates before 1900 and after 2038, empty and null.
// Fields TXT (string), NUM (large integer), DEC (decimal), DT (date-time).
inline constexpr const char* kChinese = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95";
inline void CaseSourceRows() {
  TestTables()["src"] = MakeTable(
      {{"TXT", ftString}, {"NUM", ftLargeint}, {"DEC", ftFMTBcd}, {"DT", ftDateTime}},
      {{TFieldValue::FromText("He said \"hi\", ok; a|b"), TFieldValue::FromInteger(9007199254740992),
        TFieldValue::FromDecimal(TDecimal::Parse("12345.6789")),
        TFieldValue::FromDateTime(EncodeDate(1899, 12, 1))},
       {TFieldValue::FromText("line1\nline2"), TFieldValue::FromInteger(-9007199254740992),
        TFieldValue::FromDecimal(TDecimal::Parse("-0.5")),
        TFieldValue::FromDateTime(EncodeDateTime(2039, 1, 19, 12, 34, 56, 0))},
       {TFieldValue::FromText(kChinese), TFieldValue::FromInteger(0),
        TFieldValue::FromDecimal(TDecimal::Parse("3.25")),
        TFieldValue::FromDateTime(EncodeDate(2000, 2, 29))},
       {TFieldValue::FromText(""), TFieldValue::Null(), TFieldValue::Null(), TFieldValue::Null()},
       {TFieldValue::FromText("00123"), TFieldValue::FromInteger(42),
        TFieldValue::FromDecimal(TDecimal::Parse("0.1")),
        TFieldValue::FromDateTime(EncodeDate(1970, 1, 1))}});
}

// The case table as a spreadsheet of it reads back as CSV: the header line, the caption
// row, the rows, the footer line.
inline std::vector<std::vector<std::string>> CaseSheetRows() {
  return {{"Report head", "", "", ""},
          {"TXT", "NUM", "DEC", "DT"},
          {"He said \"hi\", ok; a|b", "9007199254740992", "12345.6789", "1899-12-01"},
          {"line1\nline2", "-9007199254740992", "-0.5", "2039-01-19 12:34:56"},
          {kChinese, "0", "3.25", "2000-02-29"},
          {"", "", "", ""},
          {"00123", "42", "0.1", "1970-01-01"},
          {"Report foot", "", "", ""}};
}

// Date formats that read back unambiguously: yyyy-mm-dd, hh:nn:ss.
inline void IsoDates(TSMECustomBaseComponent& Target) {
  TSMEDataFormats& F = Target.GetSMEDataFormats();
  F.SetDateOrder(doYMD);
  F.SetDateSeparator('-');
  F.SetTimeSeparator(':');
  F.SetFourDigitYear(true);
  F.SetLeadingZerosInDate(true);
  F.SetDecimalSeparator('.');
  F.SetThousandSeparator(',');
}

// The case table's target set-up: a title row, a header and a footer line.
inline void CaseTarget(TSMECustomBaseComponent& Target, const std::string& FileName) {
  Target.SetName("Out");
  Target.SetFileName(FileName);
  SetColumns(Target, {{"TXT", 30}, {"NUM", 20}, {"DEC", 12}, {"DT", 20}});
  Target.SetAddTitle(true);
  Target.GetHeader().Add("Report head");
  Target.GetFooter().Add("Report foot");
  IsoDates(Target);
}

// Runs a DBLink from the table "src" into Target with a mapping of each of Fields; returns
// the link (its status and logs say how it ended).
inline std::shared_ptr<TDBLink> RunLinkInto(std::shared_ptr<TXFBaseDataSet> Target,
                                            const std::vector<std::string>& Fields = {"TXT", "NUM",
                                                                                      "DEC", "DT"}) {
  RegisterTransferTestClasses();
  auto Link = NewLinkFromSrc("L1");
  Link->SetDestDataSet(std::move(Target));
  for (const std::string& Field : Fields) Link->GetMappings().Add(Field + "=Src." + Field);
  TDBLinkRun Run(*Link);
  Run.Execute();
  return Link;
}

// The log lines of a link, for failure messages.
inline std::string LinkLog(TDBLink& Link) {
  auto Lock = Link.GetLogs().Lock();
  std::string Text;
  for (int I = 0; I < Link.GetLogs().GetCount(); ++I) Text += Link.GetLogs().GetObj(I)->Event + "\n";
  return Text;
}

inline bool HaveProgram(const char* Name) {
  return RunCommand(std::string("command -v ") + Name + " >/dev/null 2>&1") == 0;
}

// Converts each of Files with LibreOffice headless (one call, a private profile in Folder) to
// Filter ("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false" or "txt");
// the converted files land in Folder/out. False when LibreOffice failed.
inline bool OfficeConvert(const std::string& Folder, const std::vector<std::string>& Files,
                          const std::string& Filter) {
  // The reader's own locale stays out of the values it gives back (the tests also run under
  // a German locale).
  std::string Command = "cd '" + Folder + "' && LC_ALL=C.UTF-8 LANG=C.UTF-8 soffice -env:UserInstallation=file://" + Folder +
                        "/profile --headless --norestore --convert-to '" + Filter +
                        "' --outdir '" + Folder + "/out'";
  for (const std::string& File : Files) Command += " '" + File + "'";
  return RunCommand(Command + " >'" + Folder + "/soffice.log' 2>&1") == 0;
}

// The rows of a CSV text with "," and '"' (quoted fields may hold line breaks).
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& Text) {
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::string> Row;
  std::string Field;
  bool Quoted = false, Any = false;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (Quoted) {
      if (C == '"' && I + 1 < Text.size() && Text[I + 1] == '"') {
        Field += '"';
        ++I;
      } else if (C == '"') {
        Quoted = false;
      } else {
        Field += C;
      }
    } else if (C == '"') {
      Quoted = Any = true;
    } else if (C == ',') {
      Row.push_back(Field);
      Field.clear();
      Any = true;
    } else if (C == '\n' || C == '\r') {
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      Row.push_back(Field);
      Rows.push_back(Row);
      Row.clear();
      Field.clear();
      Any = false;
    } else {
      Field += C;
      Any = true;
    }
  }
  if (Any || !Field.empty()) {
    Row.push_back(Field);
    Rows.push_back(Row);
  }
  return Rows;
}
