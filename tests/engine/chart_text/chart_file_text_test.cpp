// The text form of chart files: the exact text of hand-made job files and their exact bytes
// back, damaged files (cut, forged counts, bytes without names) and malformed text.
#include "engine/flowchart/chart_file_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

namespace {

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  EXPECT_TRUE(File.is_open()) << Path;
  return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

std::string AsString(const std::vector<uint8_t>& Data) {
  return std::string(Data.begin(), Data.end());
}

std::string ErrorOf(auto Call) {
  try {
    Call();
  } catch (const EReadError& Error) {
    return Error.what();
  }
  return "(no error)";
}

// The golden file's lines, so that cases can name and change single lines.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  for (std::size_t Start = 0; Start < Text.size();) {
    const std::size_t End = Text.find('\n', Start);
    Result.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Result;
}

std::string Join(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& Line : Lines) Text += Line + '\n';
  return Text;
}

// The 1-based number of the line of Lines that is exactly Line (the first such).
std::size_t LineNo(const std::vector<std::string>& Lines, const std::string& Line) {
  for (std::size_t I = 0; I < Lines.size(); ++I)
    if (Lines[I] == Line) return I + 1;
  ADD_FAILURE() << "no line " << Line;
  return 0;
}

const std::filesystem::path DataFolder = std::filesystem::path(PELMORA_TEST_DATA) / "chart_text";
const std::string Chart = ReadFile(DataFolder / "chart.job");
const std::string ChartText = ReadFile(DataFolder / "chart.txt");
const std::string Empty = ReadFile(DataFolder / "empty.job");
const std::string EmptyText =
    "chart file\n"
    "Job = {\n"
    "  TPF0\n"
    "  object TJob\n"
    "    Name = 06 \"Daily\"\n"
    "    Description = 06 \"Copy \\\"a\\\"\"\n"
    "    Enabled = 09 true\n"
    "  end\n"
    "}\n";

// Offsets into chart.job, from the layout: object 0 starts at 2, its fixed part is 41 bytes,
// its font block (9 bytes and a name of 11) and texts follow.
constexpr std::size_t Object0 = 2;
constexpr std::size_t Object0Font = Object0 + 41;
constexpr std::size_t Object0Text = Object0Font + 9 + 2 + 11;

std::size_t Find(const std::string& Bytes, std::string_view Part) {
  const std::size_t Pos = Bytes.find(Part);
  EXPECT_NE(Pos, std::string::npos) << Part;
  return Pos;
}

// Objects with and without their own font, a union member, a null dataset, a connection with
// bend points, both markers and a DBLink, one with a free end and no DBLink, and the empty
// chart: the golden text, and the same bytes back.
TEST(ChartFileTextTest, GoldenFilesAndBack) {
  EXPECT_EQ(ChartFileToText(Chart), ChartText);
  EXPECT_EQ(AsString(TextToChartFile(ChartText)), Chart);
  EXPECT_EQ(ChartFileToText(Empty), EmptyText);
  EXPECT_EQ(AsString(TextToChartFile(EmptyText)), Empty);
  // The smallest chart file: no items and a null job.
  const std::string Null("\0\0\0\0TPF0\0", 9);
  EXPECT_EQ(ChartFileToText(Null), "chart file\nJob = null\n");
  EXPECT_EQ(AsString(TextToChartFile("chart file\nJob = null\n")), Null);
}

// The chart model's own golden job files (written from the layout by its tests' script) come
// back byte for byte through the text.
TEST(ChartFileTextTest, ChartModelGoldenFilesRoundTrip) {
  namespace fs = std::filesystem;
  const fs::path Folder = fs::path(PELMORA_TEST_DATA) / "flowchart";
  std::vector<fs::path> Files;
  if (fs::is_directory(Folder))
    for (const fs::directory_entry& Entry : fs::directory_iterator(Folder))
      if (Entry.path().extension() == ".job") Files.push_back(Entry.path());
  EXPECT_FALSE(Files.empty());
  for (const fs::path& File : Files) {
    SCOPED_TRACE(File.string());
    const std::string Data = ReadFile(File);
    EXPECT_EQ(AsString(TextToChartFile(ChartFileToText(Data))), Data);
  }
}

// Bytes that a damaged file holds where the layout names values: shown as numbers, never a
// failure, and written back exactly.
TEST(ChartFileTextTest, ValuesWithoutNamesAreShownAsNumbers) {
  struct TCase {
    const char* Name;
    std::size_t Offset;
    uint8_t Byte;
    std::string Line;  // as it replaces the golden line of the same field
    std::string Golden;
  };
  const std::size_t Connection0 = Find(Chart, std::string("\x00\x00\x01\x00\x02\x00", 6));
  const std::size_t Connection1 = Find(Chart, std::string("\x01\x00\xFF\xFF\x00\x00", 6));
  const std::vector<TCase> Cases = {
      {"shape type", Object0 + 36, 200, "  ShapeType = 200", "  ShapeType = 1 fcsRectangle"},
      {"text position", Object0 + 16, 3, "  HorzTextPos = 3", "  HorzTextPos = 1 fchpCenter"},
      {"dataset kind", Object0 + 40, 200, "  DataSetObjType = 200", "  DataSetObjType = 0 dotText"},
      {"transparent", Object0 + 39, 2, "  Transparent = 2", "  Transparent = 0 False"},
      {"font style with unknown bits", Object0Font + 7, 0xF5,
       "  Font.Style = 245 [fsBold fsUnderline]", "  Font.Style = 5 [fsBold fsUnderline]"},
      {"pen style", Connection0 + 10, 0xF6, "  PenStyle = 15", "  PenStyle = 1 psDash"},
      {"line style", Connection0 + 12, 4, "  Style = 4", "  Style = 2 fclRectH"},
      {"marker", Connection1 + 21, 9, "  ArrowDest.ArrowType = 9",
       "  ArrowDest.ArrowType = 3 fcaRectangle"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Bytes = Chart;
    Bytes[Case.Offset] = static_cast<char>(Case.Byte);
    const std::string Text = ChartFileToText(Bytes);
    std::string Expected = ChartText;
    const std::size_t At = Expected.find(Case.Golden + "\n");
    ASSERT_NE(At, std::string::npos);
    Expected.replace(At, Case.Golden.size(), Case.Line);
    EXPECT_EQ(Text, Expected);
    EXPECT_EQ(AsString(TextToChartFile(Text)), Bytes);
  }
  // A ParentFont byte other than 0 means no font block, as for 1.
  std::string Bytes = Chart;
  Bytes[Find(Chart, std::string("\x02\x01\x01\x01\x02\x06\x00Target", 13)) + 2] = 7;
  EXPECT_NE(ChartFileToText(Bytes).find("  ParentFont = 7\n  Transparent = 1 True\n"),
            std::string::npos);
  EXPECT_EQ(AsString(TextToChartFile(ChartFileToText(Bytes))), Bytes);
  // Bytes after the job are kept.
  Bytes = Chart + "\x01\xAB";
  EXPECT_EQ(ChartFileToText(Bytes), ChartText + "Trailing = x:01AB\n");
  EXPECT_EQ(AsString(TextToChartFile(ChartText + "Trailing = x:01AB\n")), Bytes);
}

// Every cut of a golden file ends in an error naming an offset inside it, never a crash.
TEST(ChartFileTextTest, EveryPrefixIsAnError) {
  for (const std::string* File : {&Chart, &Empty}) {
    for (std::size_t Length = 0; Length < File->size(); ++Length) {
      const std::string Error = ErrorOf([&] { ChartFileToText(File->substr(0, Length)); });
      ASSERT_EQ(Error.substr(0, 7), "offset ") << Length << ": " << Error;
      EXPECT_LE(std::stoul(Error.substr(7)), Length) << Error;
    }
  }
}

// Counts and lengths that run past the end, and embedded streams without their signature.
TEST(ChartFileTextTest, CorruptFilesNameTheOffset) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Error;
  };
  auto With = [](std::size_t Offset, std::string_view Part) {
    std::string Bytes = Chart;
    Bytes.replace(Offset, Part.size(), Part);
    return Bytes;
  };
  const std::size_t Connection0 = Find(Chart, std::string("\x00\x00\x01\x00\x02\x00", 6));
  // Object 2's text ends in FF, its CustomData is empty, its dataset null.
  const std::size_t Object2Data = Find(Chart, std::string("\xFF\x00\x00TPF0\x00", 8)) + 3;
  const std::vector<TCase> Cases = {
      // Object 3 is read from the connections' bytes; its text length falls inside the
      // second bend point.
      {"too many objects", With(0, "\xFF\xFF"),
       "offset 343: object 3's Text of 65535 bytes runs past the end of the file"},
      {"union members past the end", With(Object0 + 32, "\xFF\xFF"),
       "offset 34: object 0's union members: 65535 run past the end of the file"},
      {"bend points past the end", With(Connection0 + 4, "\xFF\x7F"),
       "offset " + std::to_string(Connection0 + 4) +
           ": connection 0's bend points: 32767 run past the end of the file"},
      {"text past the end", With(Object0Text, "\xFF\xFF"),
       "offset " + std::to_string(Object0Text) +
           ": object 0's Text of 65535 bytes runs past the end of the file"},
      {"font name past the end", With(Object0Font + 9, std::string("\x00\x10", 2)),
       "offset " + std::to_string(Object0Font + 9) +
           ": object 0's Font.Name of 4096 bytes runs past the end of the file"},
      {"null dataset without its signature", With(Object2Data, "XPF0"),
       "offset " + std::to_string(Object2Data) +
           ": expected the signature TPF0 (in object 2's DataSet)"},
      {"empty file", "",
       "offset 0: the file ends inside the number of objects (2 bytes needed, 0 left)"},
      {"an object stream is no chart file", std::string("TPF0\0", 5),
       "offset 2: the file ends inside object 0's fixed part (41 bytes needed, 3 left)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ErrorOf([&] { ChartFileToText(Case.Bytes); }), Case.Error);
  }
}

// Other spellings of the same values give the same bytes: names alone, hex or decimal,
// comments, blank lines, other indentation and CRLF line ends.
TEST(ChartFileTextTest, HandWrittenTextIsRead) {
  std::vector<std::string> Edited = Lines(ChartText);
  auto Replace = [&](const std::string& From, const std::string& To) {
    Edited[LineNo(Edited, From) - 1] = To;
  };
  Replace("  ShapeType = 1 fcsRectangle", "ShapeType=fcsRectangle   # a box");
  Replace("  BkColor = 0x00C0C0C0", "  BkColor = 12632256");
  Replace("  Width = 120", "  Width = 0x78");
  Replace("  Font.Style = 5 [fsBold fsUnderline]", "  Font.Style = [fsUnderline fsBold]");
  Replace("  PenStyle = 1 psDash", "  PenStyle = psDash");
  Replace("  Font.Style = 15 [fsBold fsItalic fsUnderline fsStrikeOut]", "  Font.Style = 15");
  Edited.insert(Edited.begin() + 1, "# objects first");
  Edited.insert(Edited.begin() + 2, "");
  std::string Text;
  for (const std::string& Line : Edited) Text += Line + "\r\n";
  EXPECT_EQ(AsString(TextToChartFile(Text)), Chart);
}

// Malformed text: an error naming the line, for every kind of line.
TEST(ChartFileTextTest, MalformedTextNamesTheLine) {
  const std::vector<std::string> Golden = Lines(ChartText);
  struct TCase {
    const char* Name;
    std::string Line;   // the golden line to change
    std::string To;     // its replacement; "" removes it
    std::string Error;  // after "line N: ", N being the changed line's number unless AtLine
    int AtLine = 0;     // the line the error names, relative to the changed line
  };
  const std::vector<TCase> Cases = {
      {"header", "chart file", "chart files", "expected \"chart file\""},
      {"field out of order", "  Left = -20", "  Top = -20",
       "expected Left = ... of object 0, found \"Top\""},
      {"missing =", "  Left = -20", "  Left -20", "expected = after Left"},
      {"number out of range", "  Width = 120", "  Width = 70000",
       "Width takes a number from 0 to 65535, found \"70000\""},
      {"negative hex", "  Tag = 7", "  Tag = -0x7",
       "Tag takes a number from -2147483648 to "
       "2147483647, found \"-0x7\""},
      {"signed range", "  Source = 1", "  Source = 32768",
       "Source takes a number from -32768 to 32767, found \"32768\""},
      {"packed bits", "  PointSource = 6", "  PointSource = 16",
       "PointSource takes a number from 0 to 15, found \"16\""},
      {"name against number", "  ShapeType = 1 fcsRectangle", "  ShapeType = 1 fcsEllipse",
       "ShapeType 1 is fcsRectangle, not \"fcsEllipse\""},
      {"name of a number without one", "  ShapeType = 1 fcsRectangle", "  ShapeType = 11 fcsUser",
       "11 has no name in ShapeType, found \"fcsUser\""},
      {"unknown name", "  ShapeType = 1 fcsRectangle", "  ShapeType = fcsCircle",
       "\"fcsCircle\" is no name of ShapeType"},
      {"set names against number", "  Font.Style = 5 [fsBold fsUnderline]",
       "  Font.Style = 5 [fsBold]", "the names in brackets do not match 5"},
      {"unknown set name", "  Font.Style = 5 [fsBold fsUnderline]",
       "  Font.Style = [fsBold fsHeavy]", "\"fsHeavy\" is no name of Font.Style"},
      {"rest of the line", "  Height = 60", "  Height = 60 61",
       "unexpected \"61\" at the end of the line"},
      {"font without ParentFont False", "  ParentFont = 0 False", "  ParentFont = 1 True",
       "a font is written only when ParentFont is 0 (False)", 3},
      {"missing font", "  ParentFont = 1 True", "  ParentFont = 0 False",
       "expected Font.Height = ... of object 1, found \"Text\"", 3},
      {"object numbering", "object 1", "object 5",
       "expected object 1 (numbered from 0 in order), found 5"},
      {"string without closing quote", "  Text = \"copies\"", "  Text = \"copies",
       "the string has no closing quote"},
      {"unquoted string", "  Text = \"copies\"", "  Text = copies", "expected a quoted string"},
      {"bad escape", "  Text = \"copies\"", "  Text = \"co\\pies\"",
       "unknown escape \\p in a string"},
      {"point with one number", "  Point = 150 46", "  Point = 150",
       "Point's Y takes a number from -2147483648 to 2147483647, found \"\""},
      {"stream neither null nor braced", "  DataSet = null", "  DataSet = nothing",
       "expected { (an object stream follows) or null"},
      {"bad line inside a stream", "      FileName = 06 \"in.csv\"", "      FileName = 06 in.csv",
       "expected a quoted string"},
      {"second record in a stream", "    Enabled = 09 true", "  end\n  TPF0\n  null",
       "one object stream belongs here, not a second", 1},
      {"object after the connections", "Job = {", "object 3\nJob = {",
       "the objects come before the connections"},
      {"unknown top-level line", "Job = {", "Jobs = {",
       "expected an object, a connection or Job = ..., found \"Jobs\""},
      {"line after the job", "}", "}\nconnection 2",
       "unexpected line after the job; only "
       "Trailing = x:... may follow",
       1},
      {"bad trailing bytes", "}", "}\nTrailing = x:0G", "\"0G\" is not a hex byte", 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::string> Edited = Golden;
    // The first line that matches; for "}" the last, the job's closing brace.
    const std::size_t Index = Case.Line == "}" ? Golden.size() : LineNo(Golden, Case.Line);
    ASSERT_EQ(Golden[Index - 1], Case.Line);
    Edited[Index - 1] = Case.To;
    const std::string Error = ErrorOf([&] { TextToChartFile(Join(Edited)); });
    EXPECT_EQ(Error, "line " + std::to_string(Index + Case.AtLine) + ": " + Case.Error);
  }
  // Structure that spans lines.
  const std::size_t JobLine = LineNo(Golden, "Job = {");
  std::vector<std::string> Cut = Golden;
  Cut.pop_back();
  EXPECT_EQ(ErrorOf([&] { TextToChartFile(Join(Cut)); }),
            "line " + std::to_string(JobLine) + ": the { has no closing }");
  Cut.back() = "}";  // the job's "end" gone
  EXPECT_EQ(ErrorOf([&] { TextToChartFile(Join(Cut)); }),
            "line " + std::to_string(Golden.size() - 2) +
                ": the text ends inside an object opened on line " + std::to_string(JobLine + 2));
  EXPECT_EQ(ErrorOf([&] { TextToChartFile("chart file\nobject 0\n  Left = 1\n"); }),
            "line 3: the text ends where Top of object 0 is expected");
  EXPECT_EQ(ErrorOf([&] { TextToChartFile(""); }),
            "line 1: the text ends where the header is expected");
  EXPECT_EQ(ErrorOf([&] { TextToChartFile("chart file\n"); }),
            "line 1: the text ends where Job of the chart is expected");
  std::vector<std::string> Long = Golden;
  const std::size_t TextLine = LineNo(Golden, "  Text = \"copies\"");
  Long[TextLine - 1] = "  Text = \"" + std::string(65536, 'a') + "\"";
  EXPECT_EQ(
      ErrorOf([&] { TextToChartFile(Join(Long)); }),
      "line " + std::to_string(TextLine) + ": Text holds at most 65535 bytes, this one has 65536");
}

// Every cut of the golden text at a line end is an error, never a shorter file.
TEST(ChartFileTextTest, EveryLinePrefixOfTheTextIsAnError) {
  const std::vector<std::string> Golden = Lines(ChartText);
  for (std::size_t Count = 0; Count < Golden.size(); ++Count) {
    const std::vector<std::string> Prefix(Golden.begin(), Golden.begin() + Count);
    const std::string Error = ErrorOf([&] { TextToChartFile(Join(Prefix)); });
    EXPECT_EQ(Error.substr(0, 5), "line ") << Count << ": " << Error;
  }
}

}  // namespace
