// The fast paths of delimited text files (the bit-mask scan of the open pass and the parser's
// path for whole records in the buffer) against the character rules, on random files made of
// the characters those rules turn on: separators, qualifiers, doubled qualifiers, lone CRs and
// LFs, and long plain runs that carry records and quoted text across 64-byte blocks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/datasets/text_file_dataset.h"
#include "engine/datasets/text_file_reader.h"
#include "engine/datasets/text_record_parser.h"
#include "platform/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

struct TParsedRecord {
  int64_t Start = 0;
  int64_t Count = 0;
  std::vector<std::string> Values;
  bool operator==(const TParsedRecord&) const = default;
};

// Parses the whole file through one parser, fast paths on or off, until Parse returns false. Each
// value is copied out of its string_view into an owned std::string, so the records stay valid
// after later Parse calls.
std::vector<TParsedRecord> ParseAll(const std::string& Path, const TTextLayout& Layout,
                                    bool FastPaths) {
  TTextFileReader Reader;
  Reader.Open(Path);
  TTextRecordParser Parser(Layout, FastPaths);
  std::vector<TParsedRecord> Records;
  for (;;) {
    TParsedRecord Record;
    // Start is taken before Parse, so it is the offset where this record begins. The opened-set
    // test cuts each record's bytes from one Start to the next.
    Record.Start = Reader.Position();
    if (!Parser.Parse(Reader, 100000)) break;
    Record.Count = Parser.ValueCount();
    for (const std::string_view Value : Parser.Values()) Record.Values.emplace_back(Value);
    Records.push_back(std::move(Record));
  }
  return Records;
}

struct TLayoutCase {
  const char* Name;
  // In tag notation, as a dataset is set up.
  std::string Row;
  std::string Field;
  std::string Qualifier;
  // What random files are made of (repeated pieces come up more often).
  std::vector<std::string> Pieces;
};

// Each layout mixes its own separators and qualifier with characters that are data under it.
// Examples: the lone "\r" and "\n" of the CR LF case, the "\n" of the CR-only case, and the '"' of
// the case without a qualifier. The fast path must tell these apart exactly as the character rules
// do.
const std::vector<TLayoutCase> LayoutCases = {
    {"CrLfCommaQuote",
     "<cr><lf>",
     ",",
     "\"",
     {"a", "bc", ",", ",", "\"", "\"", "\"\"", "\r", "\n", "\r\n", "\r\n", "\"ab\"", ",\"x,y\""}},
    {"LfCommaQuote",
     "<lf>",
     ",",
     "\"",
     {"a", "bc", ",", ",", "\"", "\"", "\"\"", "\r", "\n", "\n", "\"a\nb\"", "\r\n"}},
    {"CrOnlyPipeApostrophe", "<cr>", "|", "'", {"a", "|", "|", "'", "''", "\r", "\r", "\n", "'x'"}},
    {"LfTabNoQualifier", "<lf>", "<tab>", "", {"a", "bcd", "\t", "\t", "\"", "\r", "\n", "\r\n"}},
    {"SemicolonRowsNoFieldSeparator", ";", "", "'", {"a", "b", ";", ";", "'", "''", "\n", "'x;y'"}},
    // Characters of several bytes, and bytes that are not UTF-8, that make their records bad.
    {"CrLfCommaQuoteUtf8",
     "<cr><lf>",
     ",",
     "\"",
     {"a", "\xC3\xA9", "\xE2\x82\xAC", ",", ",", "\"", "\"\"", "\r\n", "\r\n", "\r\n", "\xFF",
      "\xC3"}},
};

// gtest calls this to print a parameter, so a failing case shows its Name rather than its raw
// bytes.
void PrintTo(const TLayoutCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// The same Seed always gives the same text, because mt19937 is deterministic. The loop stops only
// once Bytes is reached, so the text can overrun by up to one piece or 159 'x's. Pieces must not
// be empty, since Pick's upper bound is size() - 1.
std::string RandomText(uint32_t Seed, const std::vector<std::string>& Pieces, std::size_t Bytes) {
  std::mt19937 Random(Seed);
  std::uniform_int_distribution<std::size_t> Pick(0, Pieces.size() - 1);
  std::string Text;
  while (Text.size() < Bytes) {
    // About one step in 24 appends a run of 0 to 159 plain 'x's. A long run pushes the pieces
    // around it across 64-byte blocks.
    if (Random() % 24 == 0)
      Text.append(Random() % 160, 'x');
    else
      Text += Pieces[Pick(Random)];
  }
  return Text;
}

class TextFastPathsTest : public testing::TestWithParam<TLayoutCase> {
 protected:
  // The random file of Seed, Bytes long or a little longer.
  std::string MakeFile(uint32_t Seed, std::size_t Bytes) {
    // Each seed gets its own file name, so the files of one test never overwrite each other.
    const std::string Path = Temp.Path("random" + std::to_string(Seed) + ".txt");
    // Binary mode writes every "\r" and "\n" byte exactly as generated.
    std::ofstream(Path, std::ios::binary) << RandomText(Seed, GetParam().Pieces, Bytes);
    return Path;
  }
  TTextLayout Layout() const {
    const TLayoutCase& Case = GetParam();
    return MakeTextLayout(tftDelimited, Case.Row, Case.Field, Case.Qualifier, "");
  }

  TTempDir Temp;
};

TEST_P(TextFastPathsTest, ParserAgreesWithTheCharacterRules) {
  // Every layout in the table must report SimpleDelimited. One that does not fails here, before
  // any file is made.
  ASSERT_TRUE(Layout().SimpleDelimited());
  // The largest file spans three read buffers, so records also cross the buffer's edges.
  for (const auto& [Seed, Bytes] :
       std::vector<std::pair<uint32_t, std::size_t>>{{1, 50000}, {2, 50000}, {3, 2500000}}) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    const std::string Path = MakeFile(Seed, Bytes);
    // The parse without fast paths, which follows the character rules, is the reference the fast
    // parse must match.
    const auto Expected = ParseAll(Path, Layout(), false);
    const auto Fast = ParseAll(Path, Layout(), true);
    // Guards against a random file too uniform to exercise the separators: each seed must yield
    // more than 100 records.
    ASSERT_GT(Expected.size(), 100u);
    ASSERT_EQ(Fast.size(), Expected.size());
    // The first differing record stops the test, and its Start offset gives the place in the file
    // to look.
    for (std::size_t I = 0; I < Expected.size(); ++I)
      ASSERT_EQ(Fast[I], Expected[I]) << "record " << I << " at " << Expected[I].Start;
  }
}

TEST_P(TextFastPathsTest, OpenedSetAgreesWithTheCharacterRules) {
  const TLayoutCase& Case = GetParam();
  for (const auto& [Seed, Bytes] :
       std::vector<std::pair<uint32_t, std::size_t>>{{4, 60000}, {5, 2500000}}) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    const std::string Path = MakeFile(Seed, Bytes);
    const auto Expected = ParseAll(Path, Layout(), false);
    ASSERT_FALSE(Expected.empty());
    // Whether each record's bytes are UTF-8.
    std::string Content;
    {
      std::ifstream In(Path, std::ios::binary);
      Content.assign(std::istreambuf_iterator<char>(In), {});
    }
    std::vector<bool> Valid;
    // A record's bytes run from its Start to the next record's Start, or to the end of the file
    // for the last one. So each record includes the separator that ends it.
    for (std::size_t I = 0; I < Expected.size(); ++I) {
      const auto Start = static_cast<std::size_t>(Expected[I].Start);
      const std::size_t End = I + 1 < Expected.size()
                                  ? static_cast<std::size_t>(Expected[I + 1].Start)
                                  : Content.size();
      Valid.push_back(IsValidUtf8(std::string_view(Content).substr(Start, End - Start)));
    }

    TTextFileDataset DataSet;
    DataSet.SetTableName(Path);
    DataSet.SetRowSeperator(Case.Row);
    DataSet.SetColumnSeperator(Case.Field);
    DataSet.SetStringQualifier(Case.Qualifier);
    // LoadBadRecords keeps records with the wrong value count. A MaxFieldsWarn this high means no
    // wide-file question is asked.
    DataSet.SetLoadBadRecords(true);
    DataSet.SetMaxFieldsWarn(INT32_MAX);
    std::vector<int64_t> Reported;
    DataSet.SetRowErrorHandler(
        [&Reported](const TRowError& Error) { Reported.push_back(Error.RecordNumber); });
    DataSet.Open();

    // The open takes its column count from the first record, as the parse without fast paths
    // counted it.
    const int64_t Fields = Expected[0].Count;
    ASSERT_EQ(DataSet.FieldCount(), Fields);
    TTextBadRecords Bad;
    std::vector<int64_t> Unreadable;
    std::vector<std::size_t> Loaded;
    for (std::size_t I = 0; I < Expected.size(); ++I) {
      const auto Number = static_cast<int64_t>(I) + 1;
      // Records are numbered from 1. A record is bad when its count differs from the first
      // record's or its bytes are not UTF-8; only the invalid ones are left out and reported.
      if (Expected[I].Count != Fields || !Valid[I]) Bad.Add(Number);
      if (Valid[I])
        Loaded.push_back(I);
      else
        Unreadable.push_back(Number);
    }
    EXPECT_EQ(DataSet.GetBadRecords().Ranges(), Bad.Ranges());
    EXPECT_EQ(Reported, Unreadable);
    ASSERT_EQ(DataSet.RecordCount(), static_cast<int64_t>(Loaded.size()));

    // Loaded maps each dataset row to its parsed record. Values a short record lacks are expected
    // as "", and values past FieldCount are never read.
    std::size_t Row = 0;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next(), ++Row) {
      const TParsedRecord& Record = Expected[Loaded[Row]];
      for (int K = 0; K < DataSet.FieldCount(); ++K) {
        const auto Slot = static_cast<std::size_t>(K);
        const std::string Want = Slot < Record.Values.size() ? Record.Values[Slot] : "";
        ASSERT_EQ(DataSet.AsText(K), Want) << "record " << Loaded[Row] + 1 << ", field " << K + 1;
      }
    }
    // The cursor must give exactly one row per loaded record, no more.
    EXPECT_EQ(Row, Loaded.size());
  }
}

// Names the instances after each case's Name, so a failure reads as, for example,
// .../CrOnlyPipeApostrophe.
INSTANTIATE_TEST_SUITE_P(Layouts, TextFastPathsTest, testing::ValuesIn(LayoutCases),
                         [](const testing::TestParamInfo<TLayoutCase>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
