// Feeds arbitrary files to the text file reader. The first two bytes choose the layout and the
// settings (fuzz/README.md), the rest is the file. The record parser's fast paths and the open
// pass's scan must find the records of the character rules, and an opened text file dataset
// must show, in order, records that the character rules read, with the same values. Opening and
// reading may fail with an exception; a crash, a hang, a sanitizer report or a disagreement is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/datasets/text_delimited_scanner.h"
#include "engine/datasets/text_file_dataset.h"
#include "engine/datasets/text_file_reader.h"
#include "engine/datasets/text_record_parser.h"
#include "platform/exceptions.h"
#include "tests/support/temp_dir.h"

namespace {

struct TSettings {
  TTextFileType FileType = tftDelimited;
  std::string Row;
  std::string Field;
  std::string Qualifier;
  std::string Widths;
  std::string CodePage;
  int32_t SkipRows = 0;
  bool ColumnNames = false;
  bool LoadBadRecords = false;
};

// First byte: bits 0-1 the record separator, 2-3 the field separator, 4-5 the qualifier (a
// comma shares a byte with the comma separator, which leaves the file to the character
// rules), 6 column names from the first record, 7 fixed widths. Second byte: bits 0-1 lines
// skipped, 2-3 the code page, 4 bad records loaded.
TSettings Decode(uint8_t First, uint8_t Second) {
  static const char* const Rows[] = {"<cr><lf>", "<lf>", "<cr>", ";"};
  static const char* const Fields[] = {",", "<tab>", "|", ""};
  static const char* const Qualifiers[] = {"\"", "'", "", ","};
  static const char* const CodePages[] = {"", "UTF-8", "ISO-8859-1", "UTF-16LE"};
  TSettings S;
  S.Row = Rows[First & 3];
  S.Field = Fields[(First >> 2) & 3];
  S.Qualifier = Qualifiers[(First >> 4) & 3];
  S.ColumnNames = (First & 0x40) != 0;
  if ((First & 0x80) != 0) {
    S.FileType = tftFixedWidths;
    S.Widths = "3;1;0;4";
  }
  S.SkipRows = Second & 3;
  S.CodePage = CodePages[(Second >> 2) & 3];
  S.LoadBadRecords = (Second & 0x10) != 0;
  return S;
}

struct TRecord {
  int64_t Start = 0;  // in the reader's positions
  int64_t Count = 0;
  std::vector<std::string> Values;
  bool TooLong = false;
  bool operator==(const TRecord&) const = default;
};

// The records from In's position, as the parser reads them.
std::vector<TRecord> ParseAll(TTextFileReader& In, const TTextLayout& Layout, bool FastPaths) {
  TTextRecordParser Parser(Layout, FastPaths);
  std::vector<TRecord> Records;
  for (;;) {
    TRecord Record;
    Record.Start = In.Position();
    if (!Parser.Parse(In, static_cast<std::size_t>(MaxTextFields))) break;
    Record.Count = Parser.ValueCount();
    for (const std::string_view Value : Parser.Values()) Record.Values.emplace_back(Value);
    Record.TooLong = Parser.TooLong();
    Records.push_back(std::move(Record));
  }
  return Records;
}

// The open pass's scan of the buffer at In's position against the character rules: the
// records it finds (from any start, up to a few at a time) are theirs, and it stops only at
// the start of one of theirs.
void CheckScan(TTextFileReader& In, const TTextLayout& Layout,
               const std::vector<TRecord>& Expected) {
  if (!Layout.SimpleDelimited() || In.AtEnd()) return;
  const TDelimitedScanner Scanner(Layout);
  const char* Base = In.Cur();
  const int64_t BasePosition = In.Position();
  const int64_t EndPosition = BasePosition + (In.End() - Base);
  std::vector<TDelimitedScanner::TRecord> Out(7);
  std::size_t Next = 0;
  int64_t From = BasePosition;
  while (From < EndPosition) {
    const auto Scan =
        Scanner.ScanRecords(Base + (From - BasePosition), In.End(), Out.data(), Out.size());
    for (std::size_t I = 0; I < Scan.Records; ++I, ++Next) {
      if (Next == Expected.size() || Expected[Next].Start != BasePosition + (Out[I].Start - Base) ||
          Expected[Next].Count != Out[I].Values)
        std::abort();
    }
    From = BasePosition + (Scan.Next - Base);
    if (Scan.Records == Out.size() || From == EndPosition) continue;
    // A record left to the character rules: the scan goes on after it.
    if (Next == Expected.size() || Expected[Next].Start != From) std::abort();
    ++Next;
    From = Next < Expected.size() ? Expected[Next].Start : EndPosition;
  }
}

// The records after the skipped lines by the character rules; aborts unless the fast paths
// agree. One reader serves all: a fresh reader's buffer costs more than the parsing.
std::vector<TRecord> ParseFile(const std::string& Path, const TSettings& S) {
  const TTextLayout Layout = MakeTextLayout(S.FileType, S.Row, S.Field, S.Qualifier, S.Widths);
  TTextFileReader Reader;
  Reader.Open(Path, S.CodePage);
  std::string Line;
  for (int32_t I = 0; I < S.SkipRows; ++I)
    if (!Reader.ReadLine(Line, MaxTextValueBytes)) return {};
  const int64_t Start = Reader.Position();
  std::vector<TRecord> Records = ParseAll(Reader, Layout, false);
  Reader.Seek(Start);
  if (ParseAll(Reader, Layout, true) != Records) std::abort();
  Reader.Seek(Start);
  CheckScan(Reader, Layout, Records);
  return Records;
}

// Whether the dataset's current values are those of Record, cut or padded to its fields.
bool SameValues(const TTextFileDataset& DataSet, const TRecord& Record) {
  for (int K = 0; K < DataSet.FieldCount(); ++K) {
    const auto Slot = static_cast<std::size_t>(K);
    const std::string Want = Slot < Record.Values.size() ? Record.Values[Slot] : "";
    if (DataSet.AsText(K) != Want) return false;
  }
  return true;
}

// Expected null: the values are not checked.
void CheckDataSet(const std::string& Path, const TSettings& S,
                  const std::vector<TRecord>* Expected) {
  TTextFileDataset DataSet;
  DataSet.SetTableName(Path);
  DataSet.SetTextFileType(S.FileType);
  DataSet.SetRowSeperator(S.Row);
  DataSet.SetColumnSeperator(S.Field);
  DataSet.SetStringQualifier(S.Qualifier);
  DataSet.SetColumnWidths(S.Widths);
  DataSet.SetCodePage(S.CodePage);
  DataSet.SetSkipRows(S.SkipRows);
  DataSet.SetExtractColumnNamesFromFirstLine(S.ColumnNames);
  DataSet.SetLoadBadRecords(S.LoadBadRecords);
  DataSet.SetMaxFieldsWarn(INT32_MAX);
  // Records it cannot read are skipped and reported; which ones it skips is not checked here.
  DataSet.SetRowErrorHandler([](const TRowError&) {});
  DataSet.Open();
  // Each record shown is the next one with its values (a greedy match finds any order-keeping
  // match there is).
  std::size_t Next = S.ColumnNames ? 1 : 0;
  int64_t Shown = 0;
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next(), ++Shown) {
    if (!Expected) {
      for (int K = 0; K < DataSet.FieldCount(); ++K) (void)DataSet.AsText(K);
      continue;
    }
    while (Next < Expected->size() && !SameValues(DataSet, (*Expected)[Next])) ++Next;
    if (Next == Expected->size()) std::abort();
    ++Next;
  }
  if (Shown != DataSet.RecordCount()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  static const TTempDir Temp;
  static const std::string Path = Temp.Path("fuzz.txt");
  const TSettings S = Decode(Data[0], Data[1]);
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(Data + 2), static_cast<std::streamsize>(Size - 2));

  std::vector<TRecord> Expected;
  bool Parsed = true;
  try {
    Expected = ParseFile(Path, S);
  } catch (const Exception&) {
    // Bytes the code page refuses: the dataset is only walked.
    Parsed = false;
  }
  try {
    CheckDataSet(Path, S, Parsed ? &Expected : nullptr);
  } catch (const Exception&) {
  }
  return 0;
}
