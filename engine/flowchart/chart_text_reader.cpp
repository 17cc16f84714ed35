// Text to chart files. The fields come in the order the text form writes them; the embedded
// object streams between braces go to the object-stream text reader with their line numbers.
#include <charconv>
#include <cstring>

#include "engine/flowchart/chart_file_text.h"
#include "engine/flowchart/chart_text_layout.h"
#include "persistence/stream_text.h"
#include "platform/exceptions.h"

using namespace chart_text;

namespace {

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

// '.', '-' and ':' count as word characters, so Font.Name, a negative number and Trailing's x:
// prefix each come out as one word.
bool IsWordChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' ||
         C == '.' || C == '-' || C == ':';
}

struct TLine {
  std::string_view Text;  // without the line end
  std::size_t No;         // counted from 1
  std::size_t Offset;     // of its first character in the whole text
};

// One line, read from left to right.
class TCursor {
 public:
  explicit TCursor(const TLine& Line) : FLine(Line.Text), FNo(Line.No) {}

  [[noreturn]] void Fail(const std::string& Message) const {
    throw EReadError("line " + std::to_string(FNo) + ": " + Message);
  }

  void SkipBlanks() {
    while (FPos < FLine.size() && IsBlank(FLine[FPos])) ++FPos;
  }

  // '#' starts a comment, so a line whose rest is a comment counts as ended.
  bool AtEnd() const { return FPos >= FLine.size() || FLine[FPos] == '#'; }

  // Blanks before C are skipped even when C does not follow.
  bool Accept(char C) {
    SkipBlanks();
    if (FPos < FLine.size() && FLine[FPos] == C) {
      ++FPos;
      return true;
    }
    return false;
  }

  // Letters, digits and _ . - : up to the next other character; empty when there is none.
  std::string_view Word() {
    SkipBlanks();
    const std::size_t Start = FPos;
    while (FPos < FLine.size() && IsWordChar(FLine[FPos])) ++FPos;
    return FLine.substr(Start, FPos - Start);
  }

  void ExpectEnd() {
    SkipBlanks();
    if (!AtEnd())
      Fail("unexpected \"" + std::string(FLine.substr(FPos)) + "\" at the end of the line");
  }

  std::string Quoted() {
    SkipBlanks();
    std::string Text;
    // ReadQuotedText reports a fault as a non-empty message, which becomes an error for this line.
    const std::string Fault = ReadQuotedText(FLine, FPos, Text);
    if (!Fault.empty()) Fail(Fault);
    return Text;
  }

  // A decimal number, or 0x and hex digits, from Min to Max.
  int64_t Number(std::string_view What, int64_t Min, int64_t Max) {
    // "0x1F" gives 31. "0x-5" is rejected, because from_chars accepts the sign and the value is
    // then negative. "-0x5" fails because base 10 stops at the x. "Width = 70000" exceeds its Max
    // of 65535.
    const std::string_view Token = Word();
    int64_t Value = 0;
    const bool Hex = Token.starts_with("0x") || Token.starts_with("0X");
    const char* First = Token.data() + (Hex ? 2 : 0);
    const char* Last = Token.data() + Token.size();
    const auto [End, Error] = std::from_chars(First, Last, Value, Hex ? 16 : 10);
    if (Token.empty() || First == Last || End != Last || (Hex && Value < 0) ||
        Error != std::errc() || Value < Min || Value > Max)
      Fail(std::string(What) + " takes a number from " + std::to_string(Min) + " to " +
           std::to_string(Max) + ", found \"" + std::string(Token) + "\"");
    return Value;
  }

 private:
  std::string_view FLine;
  std::size_t FNo;
  std::size_t FPos = 0;
};

class TTextToChart {
 public:
  // Line numbers count from 1. Offset records where each line starts in FText, so EmbeddedStream
  // can pass a raw span on. A final newline adds no empty line, because the loop stops when Start
  // reaches the end.
  explicit TTextToChart(std::string_view Text) : FText(Text) {
    for (std::size_t Start = 0, No = 1; Start < Text.size(); ++No) {
      std::size_t End = Text.find('\n', Start);
      if (End == std::string_view::npos) End = Text.size();
      std::string_view Line = Text.substr(Start, End - Start);
      if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);  // a CRLF file
      FLines.push_back({Line, No, Start});
      Start = End + 1;
    }
  }

  std::vector<uint8_t> Run() {
    TCursor Header = Next("the header");
    // The header is compared as two words joined by one space, so extra blanks between "chart" and
    // "file" are accepted.
    const std::string_view First = Header.Word(), Second = Header.Word();
    if (std::string(First) + " " + std::string(Second) != ChartFileTextHeader)
      Header.Fail("expected \"" + std::string(ChartFileTextHeader) + "\"");
    Header.ExpectEnd();
    std::vector<uint8_t> Objects, Connections;
    // The records are built in buffers of their own, because each count must precede its records
    // and is known only after its blocks are read.
    const std::size_t ObjectCount = Records(ObjectLayout, Objects);
    const std::size_t ConnectionCount = Records(ConnectionLayout, Connections);
    PutLE(FOut, ObjectCount, 2);
    FOut.insert(FOut.end(), Objects.begin(), Objects.end());
    PutLE(FOut, ConnectionCount, 2);
    FOut.insert(FOut.end(), Connections.begin(), Connections.end());
    const std::string_view After = PeekWord();
    // Only Job may follow the connections; an object line here would otherwise be reported as an
    // unknown word.
    if (After == "object") TCursor(FLines[FIndex]).Fail("the objects come before the connections");
    if (!After.empty() && After != "Job")
      TCursor(FLines[FIndex])
          .Fail("expected an object, a connection or Job = ..., found \"" + std::string(After) +
                "\"");
    TCursor Job = Field("Job", "the chart");
    EmbeddedStream(Job, FOut);
    if (SkipToContent()) {
      if (PeekWord() != "Trailing")
        TCursor(FLines[FIndex])
            .Fail("unexpected line after the job; only Trailing = x:... may follow");
      TCursor Trailing = Field("Trailing", "the chart");
      const std::string_view Token = Trailing.Word();
      // Token includes "x:", so an even size means an even number of hex digits: "x:0A1" has size
      // 5 and fails.
      if (!Token.starts_with("x:") || Token.size() % 2 != 0)
        Trailing.Fail("Trailing takes x: and an even number of hex digits");
      for (std::size_t I = 2; I < Token.size(); I += 2) {
        uint8_t Byte = 0;
        const auto [End, Error] = std::from_chars(Token.data() + I, Token.data() + I + 2, Byte, 16);
        if (Error != std::errc() || End != Token.data() + I + 2)
          Trailing.Fail("\"" + std::string(Token.substr(I, 2)) + "\" is not a hex byte");
        FOut.push_back(Byte);
      }
      Trailing.ExpectEnd();
      if (SkipToContent()) TCursor(FLines[FIndex]).Fail("unexpected line after Trailing");
    }
    return std::move(FOut);
  }

 private:
  // The low Size bytes of Value go out low first: 300 with Size 2 gives 2C 01.
  static void PutLE(std::vector<uint8_t>& Out, uint64_t Value, std::size_t Size) {
    for (std::size_t I = 0; I < Size; ++I) Out.push_back(static_cast<uint8_t>(Value >> (8 * I)));
  }

  static bool IsContent(const TLine& Line) {
    std::size_t Pos = 0;
    while (Pos < Line.Text.size() && IsBlank(Line.Text[Pos])) ++Pos;
    // A line of blanks, or of blanks and a comment, is not content.
    return Pos < Line.Text.size() && Line.Text[Pos] != '#';
  }

  // Moves to the next line that holds more than blanks and a comment; false at the end.
  bool SkipToContent() {
    while (FIndex < FLines.size() && !IsContent(FLines[FIndex])) ++FIndex;
    return FIndex < FLines.size();
  }

  [[noreturn]] void FailAtEnd(const std::string& Expected) const {
    // When the text runs out, the error names its last line.
    const std::size_t Last = FLines.empty() ? 1 : FLines.back().No;
    throw EReadError("line " + std::to_string(Last) + ": the text ends where " + Expected +
                     " is expected");
  }

  TCursor Next(const std::string& Expected) {
    if (!SkipToContent()) FailAtEnd(Expected);
    // Next consumes the line; PeekWord below only looks.
    return TCursor(FLines[FIndex++]);
  }

  // The word that the next content line starts with; empty at the end of the text.
  std::string_view PeekWord() {
    if (!SkipToContent()) return {};
    // A temporary cursor reads the word, so FIndex stays on the line.
    return TCursor(FLines[FIndex]).Word();
  }

  // The next line, which must be "Name = ..."; the cursor stands after the "=".
  TCursor Field(std::string_view Name, const std::string& Owner) {
    const std::string Expected = std::string(Name) + " of " + Owner;
    TCursor Cursor = Next(Expected);
    const std::string_view Found = Cursor.Word();
    if (Found != Name)
      Cursor.Fail("expected " + std::string(Name) + " = ... of " + Owner + ", found \"" +
                  std::string(Found) + "\"");
    if (!Cursor.Accept('=')) Cursor.Fail("expected = after " + std::string(Name));
    return Cursor;
  }

  // The "KIND N" blocks, numbered from 0; returns how many there were.
  std::size_t Records(const TRecordLayout& Layout, std::vector<uint8_t>& Out) {
    const std::string_view Kind = Layout.Kind;
    std::size_t Count = 0;
    while (PeekWord() == Kind) {
      TCursor Header(FLines[FIndex++]);
      Header.Word();
      // The limit is checked before the number, so record 65536 fails whatever number it carries.
      if (Count == MaxCount)
        Header.Fail("a chart file holds at most " + std::to_string(MaxCount) + " " +
                    std::string(Kind) + "s");
      const int64_t Index = Header.Number(std::string(Kind) + " number", 0, MaxCount);
      // The numbers only label the records and the bytes hold no index, so they must run 0, 1, 2
      // in order: "object 0" then "object 2" fails, expecting 1.
      if (static_cast<std::size_t>(Index) != Count)
        Header.Fail("expected " + std::string(Kind) + " " + std::to_string(Count) +
                    " (numbered from 0 in order), found " + std::to_string(Index));
      Header.ExpectEnd();
      Record(Layout, std::string(Kind) + " " + std::to_string(Count), Out);
      ++Count;
    }
    return Count;
  }

  static bool NameOf(const TField& Field, std::string_view Name, int64_t& Value) {
    for (std::size_t I = 0; I < Field.Names.size(); ++I)
      if (Field.Names[I] == Name) {
        Value = static_cast<int64_t>(I);
        return true;
      }
    return false;
  }

  // "[NAME ...]": the bits of a set.
  static int64_t SetBits(TCursor& Cursor, const TField& Field) {
    int64_t Bits = 0;
    while (!Cursor.Accept(']')) {
      const std::string_view Name = Cursor.Word();
      int64_t Bit = 0;
      if (Name.empty()) Cursor.Fail("expected a name of " + std::string(Field.Name) + " or ]");
      if (!NameOf(Field, Name, Bit))
        Cursor.Fail("\"" + std::string(Name) + "\" is no name of " + std::string(Field.Name));
      // Bit is an index into Names; a name given twice sets the same bit again.
      Bits |= int64_t{1} << Bit;
    }
    return Bits;
  }

  // A number, a number and its name, or the name alone; a set's names are in brackets.
  static int64_t FieldValueText(TCursor& Cursor, const TField& Field) {
    // Max follows from the width: 7 bits (PointDest) give 127 and 4 bits (PenStyle) give 15.
    const int64_t Max = (int64_t{1} << Field.Bits) - 1;
    const std::string Name(Field.Name);
    if (Field.Kind == fkSet) {
      if (Cursor.Accept('[')) return SetBits(Cursor, Field);
      const int64_t Value = Cursor.Number(Name, 0, Max);
      if (Cursor.Accept('[')) {
        // Only the named bits are compared, matching what the writer lists: for "19 [fsBold
        // fsItalic]", 19 & 15 = 3 is bits 0 and 1.
        const int64_t Known = (int64_t{1} << Field.Names.size()) - 1;
        if (SetBits(Cursor, Field) != (Value & Known))
          Cursor.Fail("the names in brackets do not match " + std::to_string(Value));
      }
      return Value;
    }
    if (Field.Kind == fkEnum) {
      // Probe tries the word as a name without moving Cursor; "fcsEllipse" alone gives 2.
      TCursor Probe = Cursor;
      const std::string_view Word = Probe.Word();
      int64_t Value = 0;
      if (NameOf(Field, Word, Value)) {
        Cursor = Probe;
        return Value;
      }
      // A word that is not a name and does not start like a number is reported as a bad name, not
      // as a bad number.
      if (!Word.empty() && !(Word[0] >= '0' && Word[0] <= '9') && Word[0] != '-')
        Cursor.Fail("\"" + std::string(Word) + "\" is no name of " + Name);
      Value = Cursor.Number(Name, 0, Max);
      Probe = Cursor;
      const std::string_view Given = Probe.Word();
      // A bare number is accepted even when it has no name, as ChartFileToText writes such bytes:
      // "ShapeType = 20" gives 20.
      if (Given.empty()) return Value;
      if (static_cast<std::size_t>(Value) >= Field.Names.size())
        Cursor.Fail(std::to_string(Value) + " has no name in " + Name + ", found \"" +
                    std::string(Given) + "\"");
      if (Given != Field.Names[static_cast<std::size_t>(Value)])
        Cursor.Fail(Name + " " + std::to_string(Value) + " is " +
                    std::string(Field.Names[static_cast<std::size_t>(Value)]) + ", not \"" +
                    std::string(Given) + "\"");
      Cursor = Probe;
      return Value;
    }
    // A 16-bit signed field takes -(65535 + 1) / 2 = -32768 up to 65535 / 2 = 32767.
    if (Field.Kind == fkSigned) return Cursor.Number(Name, -(Max + 1) / 2, Max / 2);
    return Cursor.Number(Name, 0, Max);
  }

  void Fields(std::span<const TField> Table, const std::string& Owner, uint8_t* Fixed) {
    for (const TField& Entry : Table) {
      TCursor Cursor = Field(Entry.Name, Owner);
      // PutFieldValue ORs into Fixed, which starts zeroed, so fields that share a byte
      // (PointSource and PenStyle) combine.
      PutFieldValue(Entry, FieldValueText(Cursor, Entry), Fixed);
      Cursor.ExpectEnd();
    }
  }

  void ShortString(std::string_view Name, const std::string& Owner, std::vector<uint8_t>& Out) {
    TCursor Cursor = Field(Name, Owner);
    const std::string Text = Cursor.Quoted();
    // The limit applies to the decoded bytes, which the u16 length below has to hold.
    if (Text.size() > MaxCount)
      Cursor.Fail(std::string(Name) + " holds at most " + std::to_string(MaxCount) +
                  " bytes, this one has " + std::to_string(Text.size()));
    Cursor.ExpectEnd();
    PutLE(Out, Text.size(), 2);
    Out.insert(Out.end(), Text.begin(), Text.end());
  }

  // The font block when ParentFont is 0 (False); none is allowed otherwise.
  void Font(bool Present, const std::string& Owner, std::vector<uint8_t>& Out) {
    if (!Present) {
      // A Font. line where no block belongs is reported here rather than failing later as an
      // unexpected field.
      if (PeekWord().starts_with("Font."))
        TCursor(FLines[FIndex]).Fail("a font is written only when ParentFont is 0 (False)");
      return;
    }
    // The block is zeroed because PutFieldValue only ORs bits in.
    uint8_t Fixed[FontFixedSize] = {};
    Fields(FontFields, Owner, Fixed);
    Out.insert(Out.end(), Fixed, Fixed + FontFixedSize);
    ShortString("Font.Name", Owner, Out);
  }

  // "null", or "{", the text of one object stream and a line "}".
  void EmbeddedStream(TCursor& Cursor, std::vector<uint8_t>& Out) {
    if (!Cursor.Accept('{')) {
      if (Cursor.Word() != "null") Cursor.Fail("expected { (an object stream follows) or null");
      Cursor.ExpectEnd();
      // null becomes the null object stream: the signature followed by vaNull.
      Out.insert(Out.end(), ObjectStreamSignature, ObjectStreamSignature + 4);
      Out.push_back(vaNull);
      return;
    }
    Cursor.ExpectEnd();
    const std::size_t First = FIndex;
    std::size_t Close = First;
    // The first later line that starts with } (after blanks) closes the block and must hold
    // nothing else.
    for (; Close < FLines.size(); ++Close) {
      TCursor Line(FLines[Close]);
      if (Line.Accept('}')) {
        Line.ExpectEnd();
        break;
      }
    }
    if (Close == FLines.size()) Cursor.Fail("the { has no closing }");
    const std::size_t Start = First < FLines.size() ? FLines[First].Offset : FText.size();
    // The inner text runs from the start of the line after { to the start of the } line. Its first
    // line number is passed on, so errors in it name lines of the whole text.
    const std::vector<uint8_t> Record = TextToObjectRecord(
        FText.substr(Start, FLines[Close].Offset - Start), FLines[First - 1].No + 1);
    Out.insert(Out.end(), Record.begin(), Record.end());
    // Reading goes on after the } line.
    FIndex = Close + 1;
  }

  void Record(const TRecordLayout& Layout, const std::string& Owner, std::vector<uint8_t>& Out) {
    std::vector<uint8_t> Fixed(Layout.FixedSize);
    Fields(Layout.Fields, Owner, Fixed.data());
    std::vector<uint8_t> Items;
    std::size_t Count = 0;
    // Items are read while the next line starts with the item name: three Point lines give a count
    // of 3 and 24 bytes.
    while (PeekWord() == Layout.ItemName) {
      TCursor Cursor = Field(Layout.ItemName, Owner);
      if (Count == MaxCount)
        Cursor.Fail(Owner + " has more than " + std::to_string(MaxCount) + " " +
                    std::string(Layout.ItemsWhat));
      Items.resize(Items.size() + Layout.ItemSize);
      for (const TField& Entry : Layout.ItemFields)
        PutFieldValue(Entry, FieldValueText(Cursor, Entry),
                      Items.data() + Items.size() - Layout.ItemSize);
      Cursor.ExpectEnd();
      ++Count;
    }
    // The count bytes have no field in the tables, so they are filled in from the number of item
    // lines.
    Fixed[Layout.CountAt] = static_cast<uint8_t>(Count);
    Fixed[Layout.CountAt + 1] = static_cast<uint8_t>(Count >> 8);
    Out.insert(Out.end(), Fixed.begin(), Fixed.end());
    Out.insert(Out.end(), Items.begin(), Items.end());
    // The ParentFont value just parsed decides whether a font block must follow.
    Font(Fixed[Layout.ParentFontAt] == 0, Owner, Out);
    for (const std::string_view Name : Layout.Strings) ShortString(Name, Owner, Out);
    TCursor Stream = Field(Layout.StreamName, Owner);
    EmbeddedStream(Stream, Out);
  }

  std::string_view FText;
  std::vector<TLine> FLines;
  std::size_t FIndex = 0;  // the next line to read
  std::vector<uint8_t> FOut;
};

}  // namespace

std::vector<uint8_t> TextToChartFile(std::string_view Text) {
  return TTextToChart(Text).Run();
}
