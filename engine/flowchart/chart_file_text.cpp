// Chart files to text. Every length and count is checked against what is left before anything
// is read, so forged counts cost nothing and nothing is read out of bounds.
#include "engine/flowchart/chart_file_text.h"

#include <cstdio>

#include "engine/flowchart/chart_text_layout.h"
#include "persistence/stream_text.h"
#include "platform/exceptions.h"

using namespace chart_text;

namespace {

// Walks the bytes once with a single position FPos and appends text to FOut. Run drives the walk,
// and every read goes through Take, which fails before passing the end.
class TChartToText {
 public:
  explicit TChartToText(std::string_view Bytes) : FBytes(Bytes) {}

  std::string Run() {
    FOut.append(ChartFileTextHeader);
    FOut += '\n';
    const std::size_t Objects = Count("the number of objects");
    for (std::size_t I = 0; I < Objects; ++I) Record(ObjectLayout, I);
    const std::size_t Connections = Count("the number of connections");
    for (std::size_t I = 0; I < Connections; ++I) Record(ConnectionLayout, I);
    // Job is a top-level line, hence the empty indent.
    EmbeddedStream("", "Job", "the chart");
    if (FPos < FBytes.size()) {
      // Bytes after the job are no part of the chart; shown so that the file comes back whole.
      FOut += "Trailing = x:";
      for (const char Byte : FBytes.substr(FPos)) AppendHexByte(static_cast<uint8_t>(Byte));
      FOut += '\n';
    }
    return std::move(FOut);
  }

 private:
  [[noreturn]] static void Fail(std::size_t Offset, const std::string& Message) {
    throw EReadError("offset " + std::to_string(Offset) + ": " + Message);
  }

  // FPos only moves after a length check (Take, ShortString), so it never passes FBytes.size() and
  // this subtraction cannot wrap.
  std::size_t Remaining() const { return FBytes.size() - FPos; }

  // With 5 bytes left, a request for 8 fails at the current offset with "8 bytes needed, 5 left".
  const uint8_t* Take(std::size_t Size, const std::string& What) {
    if (Remaining() < Size)
      Fail(FPos, "the file ends inside " + What + " (" + std::to_string(Size) + " bytes needed, " +
                     std::to_string(Remaining()) + " left)");
    const auto* Start = reinterpret_cast<const uint8_t*>(FBytes.data() + FPos);
    FPos += Size;
    return Start;
  }

  static std::size_t U16(const uint8_t* Bytes) {
    // Bytes[1] is promoted to int before the shift, so no bits are lost.
    return static_cast<std::size_t>(Bytes[0] | (Bytes[1] << 8));
  }

  std::size_t Count(const std::string& What) { return U16(Take(2, What)); }

  void AppendHexByte(uint8_t Byte) {
    constexpr char Digits[] = "0123456789ABCDEF";
    FOut += Digits[Byte >> 4];
    FOut += Digits[Byte & 0x0F];
  }

  void Line(const char* Indent, std::string_view Name, const std::string& Value) {
    FOut += Indent;
    FOut.append(Name);
    FOut += " = ";
    FOut += Value;
    FOut += '\n';
  }

  // The decimal value comes first. Colours replace it with hex, enumerations add a name and sets
  // add the names of their bits.
  static std::string FieldText(const TField& Field, const uint8_t* Fixed) {
    const int64_t Value = FieldValue(Field, Fixed);
    std::string Text = std::to_string(Value);
    switch (Field.Kind) {
      case fkUnsigned:
      case fkSigned:
        break;
      case fkColor: {
        char Hex[16];
        // fkColor fields are 32 bits wide, so the value fits unsigned: 0xFF gives "0x000000FF".
        std::snprintf(Hex, sizeof Hex, "0x%08X", static_cast<unsigned>(Value));
        Text = Hex;
        break;
      }
      case fkEnum:
        // A value without a name (a damaged file) stays a bare number.
        if (static_cast<std::size_t>(Value) < Field.Names.size()) {
          Text += ' ';
          Text.append(Field.Names[static_cast<std::size_t>(Value)]);
        }
        break;
      // Only named bits are listed, and the number keeps the rest: a Font.Style byte of 0x13 gives
      // "19 [fsBold fsItalic]", with bit 4 shown only in the number.
      case fkSet: {
        Text += " [";
        const char* Separator = "";
        for (std::size_t Bit = 0; Bit < Field.Names.size(); ++Bit)
          if ((Value >> Bit) & 1) {
            Text += Separator;
            Text.append(Field.Names[Bit]);
            Separator = " ";
          }
        Text += ']';
        break;
      }
    }
    return Text;
  }

  void Fields(std::span<const TField> Table, const uint8_t* Fixed, const char* Indent) {
    for (const TField& Field : Table) Line(Indent, Field.Name, FieldText(Field, Fixed));
  }

  void ShortString(const char* Indent, std::string_view Name, const std::string& Owner) {
    const std::size_t At = FPos;
    // At marks where the length begins, so an overlong string is reported at its length's offset.
    const std::size_t Length = U16(Take(2, Owner + "'s " + std::string(Name) + " length"));
    // A length of 300 with 10 bytes left fails here, before any of the text is read.
    if (Length > Remaining())
      Fail(At, Owner + "'s " + std::string(Name) + " of " + std::to_string(Length) +
                   " bytes runs past the end of the file");
    std::string Quoted;
    AppendQuotedText(Quoted, FBytes.substr(FPos, Length));
    FPos += Length;
    Line(Indent, Name, Quoted);
  }

  // One embedded object stream: "null" for the null record, else its text between braces.
  void EmbeddedStream(const char* Indent, std::string_view Name, const std::string& Owner) {
    std::string Text;
    try {
      // ObjectRecordToText reads one stream starting at FPos and moves FPos past it.
      Text = ObjectRecordToText(FBytes, FPos);
    } catch (const EReadError& Error) {
      // The error is wrapped with its place, e.g. "(in object 2's DataSet)".
      throw EReadError(std::string(Error.what()) + " (in " + Owner + "'s " + std::string(Name) +
                       ")");
    }
    if (Text == "TPF0\nnull\n") {
      Line(Indent, Name, "null");
      return;
    }
    // Each line of the stream's text is copied, newline included, two spaces deeper than the field
    // line.
    Line(Indent, Name, "{");
    for (std::size_t Start = 0; Start < Text.size();) {
      const std::size_t End = Text.find('\n', Start);
      FOut += Indent;
      FOut += "  ";
      FOut.append(Text, Start, End - Start + 1);
      Start = End + 1;
    }
    FOut += Indent;
    FOut += "}\n";
  }

  void Record(const TRecordLayout& Layout, std::size_t Index) {
    const std::string Owner = std::string(Layout.Kind) + " " + std::to_string(Index);
    FOut += Owner + '\n';
    // FixedAt is kept so that a bad item count is reported at the count's own offset, FixedAt +
    // CountAt.
    const std::size_t FixedAt = FPos;
    const uint8_t* Fixed = Take(Layout.FixedSize, Owner + "'s fixed part");
    Fields(Layout.Fields, Fixed, "  ");
    // The count is not printed; it shows as the number of item lines, so 3 gives three UnionMember
    // lines.
    const std::size_t Items = U16(Fixed + Layout.CountAt);
    // Items * ItemSize is at most 65535 * 8, so no overflow. A forged count fails here at once,
    // before any item is read.
    if (Items * Layout.ItemSize > Remaining())
      Fail(FixedAt + Layout.CountAt, Owner + "'s " + std::string(Layout.ItemsWhat) + ": " +
                                         std::to_string(Items) + " run past the end of the file");
    for (std::size_t I = 0; I < Items; ++I) {
      const uint8_t* Item = Take(Layout.ItemSize, std::string(Layout.ItemName));
      std::string Values;
      for (const TField& Field : Layout.ItemFields)
        Values += (Values.empty() ? "" : " ") + FieldText(Field, Item);
      Line("  ", Layout.ItemName, Values);
    }
    // The font block is present only when the ParentFont byte is 0, as in the chart reader.
    if (Fixed[Layout.ParentFontAt] == 0) {
      Fields(FontFields, Take(FontFixedSize, Owner + "'s font"), "  ");
      ShortString("  ", "Font.Name", Owner);
    }
    for (const std::string_view Name : Layout.Strings) ShortString("  ", Name, Owner);
    EmbeddedStream("  ", Layout.StreamName, Owner);
  }

  std::string_view FBytes;
  std::size_t FPos = 0;
  std::string FOut;
};

}  // namespace

std::string ChartFileToText(std::string_view Bytes) {
  return TChartToText(Bytes).Run();
}
