// Object streams as text and back. Both directions work without recursion: an explicit stack
// of open objects and lists keeps deep or hostile input from exhausting the call stack.
#include "persistence/stream_text.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "persistence/value_codes.h"
#include "platform/exceptions.h"

namespace {

// Upper-case digits; HexValue also reads lower case, so hand-written text may use either.
constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr std::size_t ExtendedSize = 10;
constexpr std::size_t MaxShortName = 254;  // a length byte of 255 announces the long form
// Marks a name that the bytes carry in the five-byte length form although it would fit the
// one-byte form, so that the reverse direction can rebuild the same bytes.
constexpr const char* LongPrefix = "long:";

// The decimal form of 0x05 values needs long double to be the x87 type itself; elsewhere
// those values only have their hex form.
constexpr bool ExtendedIsX87 = std::numeric_limits<long double>::digits == 64 &&
                               std::numeric_limits<long double>::max_exponent == 16384 &&
                               sizeof(long double) >= ExtendedSize;

// High nibble first, e.g. 0x3C becomes "3C".
void AppendHexByte(std::string& Out, uint8_t Byte) {
  Out += HexDigits[Byte >> 4];
  Out += HexDigits[Byte & 0x0F];
}

void AppendHex(std::string& Out, const uint8_t* Bytes, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I) AppendHexByte(Out, Bytes[I]);
}

// Returns -1 for anything but an ASCII hex digit, which callers treat as a parse failure.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

bool IsNameStart(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

bool IsNameChar(char C) {
  return IsNameStart(C) || (C >= '0' && C <= '9');
}

// ASCII only and no leading digit: "Caption" and "_x1" stay bare, while "9lives", "a.b", any
// non-ASCII byte and the empty name must be quoted.
bool IsBareName(std::string_view Name) {
  if (Name.empty() || !IsNameStart(Name[0])) return false;
  for (char C : Name)
    if (!IsNameChar(C)) return false;
  return true;
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

// The length of the valid UTF-8 sequence of two to four bytes at Pos, 0 when there is none.
// Overlong forms, surrogates and code points above U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t Pos) {
  const auto Lead = static_cast<uint8_t>(Text[Pos]);
  std::size_t Length;
  uint8_t Low = 0x80, High = 0xBF;  // the range of the second byte
  // C0 and C1 can only start overlong two-byte forms, so two-byte leads begin at C2.
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate (U+D800 to U+DFFF).
    if (Lead == 0xE0) Low = 0xA0;
    if (Lead == 0xED) High = 0x9F;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    // After F0 a second byte below 90 is overlong; after F4 one above 8F would exceed U+10FFFF.
    if (Lead == 0xF0) Low = 0x90;
    if (Lead == 0xF4) High = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of Text is not valid, so its bytes get escaped one by one.
  if (Text.size() - Pos < Length) return 0;
  for (std::size_t I = 1; I < Length; ++I) {
    const auto Byte = static_cast<uint8_t>(Text[Pos + I]);
    // Only the second byte has the narrowed range; the third and fourth just need to be
    // continuation bytes 80 to BF.
    if (Byte < (I == 1 ? Low : 0x80) || Byte > (I == 1 ? High : 0xBF)) return 0;
  }
  return Length;
}

// E.g. a long-form "Top" becomes long:Top, a long-form empty name long:"" and a short "my name"
// "my name".
void AppendName(std::string& Out, std::string_view Name, bool LongForm) {
  // Names of 255 bytes and more only have the long form, so only shorter ones need the mark.
  if (LongForm && Name.size() <= MaxShortName) Out += LongPrefix;
  if (IsBareName(Name))
    Out.append(Name);
  else
    AppendQuotedText(Out, Name);
}

locale_t CLocale() {
  // Created once on the first call; if creation fails the static stays null and every later call
  // throws.
  static const locale_t Locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (!Locale) throw EReadError("cannot create the C locale for reading numbers");
  return Locale;
}

template <class T>
T StrToFloat(const char* Text, char** End) {
  if constexpr (std::is_same_v<T, float>)
    return strtof_l(Text, End, CLocale());
  else if constexpr (std::is_same_v<T, double>)
    return strtod_l(Text, End, CLocale());
  else
    return strtold_l(Text, End, CLocale());
}

// Reads all of Token as a number, whatever the process's locale. A subnormal result is fine;
// overflow to infinity and underflow to zero are not.
template <class T>
bool ParseFloat(std::string_view Token, T& Value) {
  if (Token.empty()) return false;
  // The strto*_l functions need a terminating NUL, which a string_view does not guarantee.
  const std::string Copy(Token);
  char* End = nullptr;
  // Cleared first so that ERANGE can only come from this conversion.
  errno = 0;
  const T Result = StrToFloat<T>(Copy.c_str(), &End);
  if (End != Copy.c_str() + Copy.size()) return false;
  // A subnormal result may also set ERANGE, but it is neither zero nor infinite and so passes; the
  // literal "inf" parses without ERANGE and is accepted.
  if (errno == ERANGE && (std::isinf(Result) || Result == 0)) return false;
  Value = Result;
  return true;
}

// The shortest decimal that reads back to the same bytes, else "x:" and the bytes in hex
// (NaN payloads, x87 encodings that the processor does not produce).
template <class T, std::size_t Size>
std::string FloatText(const uint8_t* Bytes) {
  // For 10-byte values on a platform whose long double is not the x87 type, the memcpy below would
  // not give a meaningful number, so only the hex form is produced.
  if constexpr (ExtendedIsX87 || Size != ExtendedSize) {
    T Value{};
    std::memcpy(&Value, Bytes, Size);
    char Buffer[128];
    const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    T Back{};
    // The decimal is used only if reading it back gives the same Size bytes; a NaN whose payload
    // or sign would be lost fails the comparison and falls through to hex.
    if (Error == std::errc() &&
        ParseFloat(std::string_view(Buffer, static_cast<std::size_t>(End - Buffer)), Back) &&
        std::memcmp(&Back, Bytes, Size) == 0)
      return std::string(Buffer, End);
  }
  // E.g. a 4-byte float becomes "x:" and 8 hex digits, which Float in the reverse direction turns
  // back into the same bytes.
  std::string Out = "x:";
  AppendHex(Out, Bytes, Size);
  return Out;
}

// ---------------------------------------------------------------------------------------------
// Bytes to text

class TStreamToText {
 public:
  // Pos lets the reader start inside larger data; error offsets still count from the start of
  // Bytes.
  explicit TStreamToText(std::string_view Bytes, std::size_t Pos = 0) : FBytes(Bytes), FPos(Pos) {}

  std::string Run() {
    // Reads records back to back until the data ends, so a stream of several TPF0 records becomes
    // several text blocks.
    if (FBytes.empty()) throw EReadError("no object stream");
    while (FPos < FBytes.size()) OneRecord();
    return std::move(FOut);
  }

  // The record at the position the reader was made with; Pos ends up after it.
  std::string RunOne(std::size_t& Pos) {
    // Pos is assigned only after the record is read, so on an exception the caller's Pos is
    // unchanged.
    OneRecord();
    Pos = FPos;
    return std::move(FOut);
  }

 private:
  // frProperties reads name/value pairs until a vaNull, then becomes frChildren, which reads child
  // objects until a vaNull; frList reads values until a vaNull.
  enum TFrame : uint8_t { frProperties, frChildren, frList };

  [[noreturn]] static void Fail(std::size_t Offset, const std::string& Message) {
    throw EReadError("offset " + std::to_string(Offset) + ": " + Message);
  }

  std::size_t Remaining() const { return FBytes.size() - FPos; }

  void OneRecord() {
    // The signature bytes are compared with memcmp, so they need not be NUL-terminated.
    if (Remaining() < sizeof ObjectStreamSignature ||
        std::memcmp(FBytes.data() + FPos, ObjectStreamSignature, sizeof ObjectStreamSignature))
      Fail(FPos, "expected the signature TPF0");
    FPos += sizeof ObjectStreamSignature;
    FOut += "TPF0\n";
    Record();
  }

  // Does not advance; callers increment FPos once they have decided what the byte means.
  uint8_t Peek(const char* Expected) const {
    if (FPos >= FBytes.size())
      Fail(FPos, std::string("the data ends where ") + Expected + " is expected");
    return static_cast<uint8_t>(FBytes[FPos]);
  }

  const uint8_t* Take(std::size_t Count, const char* What) {
    if (Remaining() < Count) Fail(FPos, std::string(What) + " runs past the end of the data");
    const auto* Start = reinterpret_cast<const uint8_t*>(FBytes.data() + FPos);
    FPos += Count;
    return Start;
  }

  template <class T>
  T TakeLE(const char* What) {
    const uint8_t* Bytes = Take(sizeof(T), What);
    // Accumulates unsigned so that no byte is sign-extended, then converts; e.g. FE FF as int16_t
    // gives 0xFFFF, i.e. -2.
    std::make_unsigned_t<T> Value = 0;
    for (std::size_t I = 0; I < sizeof(T); ++I)
      Value |= static_cast<std::make_unsigned_t<T>>(Bytes[I]) << (8 * I);
    return static_cast<T>(Value);
  }

  // Length bytes of a string, block or name whose length field starts at LengthAt. Checked
  // against what is left before anything is copied, so a forged length costs nothing.
  std::string_view TakeCounted(std::size_t LengthAt, int64_t Length, const char* What) {
    // Only the 4-byte length fields can be negative; the one-byte forms arrive here widened from
    // uint8_t.
    if (Length < 0) Fail(LengthAt, std::string("negative ") + What + " " + std::to_string(Length));
    // Checked before substr, so a forged length such as 0x7FFFFFFF fails at once without reading
    // or copying.
    if (static_cast<uint64_t>(Length) > Remaining())
      Fail(LengthAt,
           std::string(What) + " " + std::to_string(Length) + " runs past the end of the data");
    const std::string_view Text = FBytes.substr(FPos, static_cast<std::size_t>(Length));
    FPos += static_cast<std::size_t>(Length);
    return Text;
  }

  void Indent(std::size_t Level) { FOut.append(2 * Level, ' '); }

  // Reads a name string; LongForm tells whether it came in the five-byte length form.
  std::string_view Name(const char* Expected, bool& LongForm) {
    const std::size_t At = FPos;
    const uint8_t Lead = Peek(Expected);
    ++FPos;
    // A lead byte of 0xFF means an int32 length follows; any other lead is the length itself, e.g.
    // 03 41 42 43 is the name ABC.
    LongForm = Lead == 0xFF;
    const int64_t Length = LongForm ? TakeLE<int32_t>("4-byte name length") : Lead;
    return TakeCounted(At, Length, "name length");
  }

  void Push(std::vector<TFrame>& Stack, TFrame Frame, std::size_t At) {
    // Bounds the explicit stack, so deep input fails with a message instead of growing memory
    // without limit.
    if (Stack.size() >= static_cast<std::size_t>(MaxObjectStreamNesting))
      Fail(At, "nesting deeper than " + std::to_string(MaxObjectStreamNesting) + " levels");
    Stack.push_back(Frame);
  }

  // The class and object name of a record, on a line of its own.
  void OpenObject(std::vector<TFrame>& Stack) {
    Push(Stack, frProperties, FPos);
    // Pushed first, so the object line is indented by the number of enclosing frames: 0 for a
    // record's root object, one more for each level of child.
    Indent(Stack.size() - 1);
    FOut += "object ";
    bool LongForm = false;
    const std::string_view ClassName = Name("a class name", LongForm);
    AppendName(FOut, ClassName, LongForm);
    const std::string_view ObjectName = Name("an object name", LongForm);
    // An empty short-form object name writes nothing, which ObjectHeader reads back as the empty
    // short name; an empty long-form name must still be written, as long:"".
    if (!ObjectName.empty() || LongForm) {
      FOut += ' ';
      AppendName(FOut, ObjectName, LongForm);
    }
    FOut += '\n';
  }

  void Value(std::vector<TFrame>& Stack) {
    const std::size_t At = FPos;
    const uint8_t Code = Peek("a value");
    ++FPos;
    // Position of the length field, so that length errors point at it rather than at the code
    // byte.
    const std::size_t LengthAt = FPos;
    std::string Payload;
    switch (Code) {
      case vaList:
        // The list's values follow on later lines; Record reads them through the frList frame.
        Push(Stack, frList, At);
        Payload = "[";
        break;
      case vaInt8:
        Payload = std::to_string(TakeLE<int8_t>("1-byte integer"));
        break;
      case vaInt16:
        Payload = std::to_string(TakeLE<int16_t>("2-byte integer"));
        break;
      case vaInt32:
        Payload = std::to_string(TakeLE<int32_t>("4-byte integer"));
        break;
      case vaInt64:
        Payload = std::to_string(TakeLE<int64_t>("8-byte integer"));
        break;
      case vaExtended:
        Payload =
            FloatText<long double, ExtendedSize>(Take(ExtendedSize, "10-byte extended float"));
        break;
      case vaSingle:
        Payload = FloatText<float, 4>(Take(4, "4-byte float"));
        break;
      case vaDate:
        Payload = FloatText<double, 8>(Take(8, "8-byte double"));
        break;
      case vaString: {
        // A one-byte length allows strings of 0 to 255 bytes.
        const uint8_t Length = TakeLE<uint8_t>("1-byte string length");
        AppendQuotedText(Payload, TakeCounted(LengthAt, Length, "string length"));
        break;
      }
      case vaLString: {
        const int32_t Length = TakeLE<int32_t>("4-byte string length");
        AppendQuotedText(Payload, TakeCounted(LengthAt, Length, "string length"));
        break;
      }
      case vaBinary: {
        const int32_t Count = TakeLE<int32_t>("4-byte binary block size");
        const std::string_view Block = TakeCounted(LengthAt, Count, "binary block size");
        // Every byte becomes two hex digits, e.g. 01 FF gives x:01FF; an empty block gives x:.
        Payload = "x:";
        AppendHex(Payload, reinterpret_cast<const uint8_t*>(Block.data()), Block.size());
        break;
      }
      case vaFalse:
        Payload = "false";
        break;
      case vaTrue:
        Payload = "true";
        break;
      // Fail never returns, so an unknown code produces no output line.
      default: {
        std::string Hex;
        AppendHexByte(Hex, Code);
        Fail(At, "unknown value code 0x" + Hex);
      }
    }
    // The code is written in hex before its payload, keeping the exact value type so that the text
    // rebuilds the same bytes.
    AppendHexByte(FOut, Code);
    FOut += ' ';
    FOut += Payload;
    FOut += '\n';
  }

  void Record() {
    // A record can be the null record instead of an object; it has no frames.
    if (Peek("an object record") == vaNull) {
      ++FPos;
      FOut += "null\n";
      return;
    }
    std::vector<TFrame> Stack;
    OpenObject(Stack);
    while (!Stack.empty()) {
      // Taken before Value may push a list frame, so a property line stays at its object's level
      // while the list's values get one more.
      const std::size_t Level = Stack.size();
      switch (Stack.back()) {
        case frProperties:
          if (Peek("a property or the end of the properties") == vaNull) {
            ++FPos;
            // The vaNull ending the properties produces no text; the next line is either a child
            // object or the end.
            Stack.back() = frChildren;
          } else {
            Indent(Level);
            bool LongForm = false;
            const std::string_view PropName = Name("a property name", LongForm);
            AppendName(FOut, PropName, LongForm);
            FOut += " = ";
            Value(Stack);
          }
          break;
        case frChildren:
          if (Peek("a child object or the end of the children") == vaNull) {
            ++FPos;
            // Popped first, so "end" is indented like the matching object line.
            Stack.pop_back();
            Indent(Stack.size());
            FOut += "end\n";
          } else {
            OpenObject(Stack);
          }
          break;
        case frList:
          if (Peek("a value or the end of the list") == vaNull) {
            ++FPos;
            // Popped first, so "]" lines up with the line that opened the list.
            Stack.pop_back();
            Indent(Stack.size());
            FOut += "]\n";
          } else {
            // List values have no name: just the code and payload.
            Indent(Level);
            Value(Stack);
          }
          break;
      }
    }
  }

  // A view: the caller's bytes must stay alive while the reader runs.
  std::string_view FBytes;
  std::size_t FPos = 0;
  std::string FOut;
};

// ---------------------------------------------------------------------------------------------
// Text to bytes

struct TName {
  std::string Text;
  bool LongForm = false;
  bool Bare = false;  // neither quoted nor marked long: may be a keyword
};

// One line of text, read from left to right.
class TLineCursor {
 public:
  // LineNo is used only in error messages.
  TLineCursor(std::string_view Line, std::size_t LineNo) : FLine(Line), FLineNo(LineNo) {}

  [[noreturn]] void Fail(const std::string& Message) const {
    throw EReadError("line " + std::to_string(FLineNo) + ": " + Message);
  }

  void SkipBlanks() {
    while (FPos < FLine.size() && IsBlank(FLine[FPos])) ++FPos;
  }

  // At the end of the line or at a comment.
  bool AtEnd() const { return FPos >= FLine.size() || FLine[FPos] == '#'; }

  bool Accept(char C) {
    if (FPos < FLine.size() && FLine[FPos] == C) {
      ++FPos;
      return true;
    }
    return false;
  }

  // The characters up to the next blank or comment.
  std::string_view Token() {
    const std::size_t Start = FPos;
    while (FPos < FLine.size() && !IsBlank(FLine[FPos]) && FLine[FPos] != '#') ++FPos;
    return FLine.substr(Start, FPos - Start);
  }

  void ExpectEnd() {
    SkipBlanks();
    // Trailing blanks and a # comment are allowed after a complete line.
    if (!AtEnd()) Fail("unexpected \"" + std::string(Token()) + "\" at the end of the line");
  }

  std::string Quoted() {
    std::string Text;
    // ReadQuotedText reports faults as text; here they become exceptions carrying the line number.
    const std::string Fault = ReadQuotedText(FLine, FPos, Text);
    if (!Fault.empty()) Fail(Fault);
    return Text;
  }

  TName Name(const char* Expected) {
    TName Result;
    // The prefix only marks the byte form; the name that follows may be quoted or bare.
    if (FLine.substr(FPos).starts_with(LongPrefix)) {
      Result.LongForm = true;
      FPos += std::strlen(LongPrefix);
    }
    if (FPos < FLine.size() && FLine[FPos] == '"') {
      Result.Text = Quoted();
      return Result;
    }
    const std::size_t Start = FPos;
    // A bare name needs a letter or _ first, so a leading digit or symbol leaves Start unmoved and
    // fails.
    if (FPos < FLine.size() && IsNameStart(FLine[FPos]))
      while (FPos < FLine.size() && IsNameChar(FLine[FPos])) ++FPos;
    if (FPos == Start) Fail(std::string("expected ") + Expected);
    // A bare name must end at a blank, '=', a comment or the line end, so "a.b" fails at '.'
    // rather than being split.
    if (FPos < FLine.size() && !IsBlank(FLine[FPos]) && FLine[FPos] != '=' && FLine[FPos] != '#')
      Fail("unexpected \"" + std::string(1, FLine[FPos]) +
           "\" in a name; names other than letters, digits and _ are quoted");
    Result.Text = FLine.substr(Start, FPos - Start);
    // Only unprefixed, unquoted names may be keywords, so "end" in quotes or long:end is always a
    // name.
    Result.Bare = !Result.LongForm;
    return Result;
  }

 private:
  std::string_view FLine;
  std::size_t FLineNo;
  std::size_t FPos = 0;
};

class TTextToStream {
 public:
  // FirstLine numbers the first line of Text in messages; OneRecord refuses a second record.
  TTextToStream(std::string_view Text, std::size_t FirstLine, bool OneRecord)
      : FText(Text), FLineNo(FirstLine - 1), FOneRecord(OneRecord) {}

  // Lines are split on '\n' only; blank and comment-only lines are skipped but still counted for
  // messages.
  std::vector<uint8_t> Run() {
    std::size_t Start = 0;
    while (Start < FText.size()) {
      std::size_t End = FText.find('\n', Start);
      if (End == std::string_view::npos) End = FText.size();
      std::string_view Line = FText.substr(Start, End - Start);
      // Without this a CRLF file would leave '\r' at the end of tokens and fail in ExpectEnd or in
      // names.
      if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);  // a CRLF file
      ++FLineNo;
      TLineCursor Cursor(Line, FLineNo);
      Cursor.SkipBlanks();
      if (!Cursor.AtEnd()) {
        // The top frame decides how a line is read: no frame means TPF0 or a record head, a list
        // frame means a value or ], any object frame means a property, object or end.
        if (FStack.empty())
          TopLevelLine(Cursor);
        else if (FStack.back().Kind == frList)
          ListLine(Cursor);
        else
          ObjectLine(Cursor);
      }
      Start = End + 1;
    }
    TLineCursor Last({}, FLineNo == 0 ? 1 : FLineNo);
    if (!FStack.empty())
      Last.Fail(std::string("the text ends inside ") +
                (FStack.back().Kind == frList ? "a list" : "an object") + " opened on line " +
                std::to_string(FStack.back().Line));
    if (FAwaitRecord) Last.Fail("the text ends after TPF0; expected null or an object");
    // An empty or comment-only text is refused, so the result always holds at least one record.
    if (FRecords == 0) Last.Fail("no object stream: expected TPF0");
    return std::move(FOut);
  }

 private:
  enum TFrameKind : uint8_t { frProperties, frChildren, frList };
  // Line records where the frame was opened, for the message when the text ends inside it.
  struct TFrame {
    TFrameKind Kind;
    std::size_t Line;
  };

  void Push(TFrameKind Kind, const TLineCursor& Cursor) {
    if (FStack.size() >= static_cast<std::size_t>(MaxObjectStreamNesting))
      Cursor.Fail("nesting deeper than " + std::to_string(MaxObjectStreamNesting) + " levels");
    FStack.push_back({Kind, FLineNo});
  }

  // Least significant byte first, keeping only the low Count bytes; e.g. -2 with Count 2 emits FE
  // FF.
  void EmitLE(uint64_t Value, std::size_t Count) {
    for (std::size_t I = 0; I < Count; ++I) FOut.push_back(static_cast<uint8_t>(Value >> (8 * I)));
  }

  void EmitBytes(std::string_view Bytes) { FOut.insert(FOut.end(), Bytes.begin(), Bytes.end()); }

  void EmitName(const TName& Name, const TLineCursor& Cursor) {
    // Names of 255 bytes or more take the long form even without the prefix, since a length byte
    // cannot exceed 254 without reading as the 0xFF marker.
    if (Name.LongForm || Name.Text.size() > MaxShortName) {
      if (Name.Text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        Cursor.Fail("the name is too long");
      FOut.push_back(0xFF);
      EmitLE(Name.Text.size(), 4);
    } else {
      FOut.push_back(static_cast<uint8_t>(Name.Text.size()));
    }
    EmitBytes(Name.Text);
  }

  void TopLevelLine(TLineCursor& Cursor) {
    const std::string_view Word = Cursor.Token();
    // Alternates between two states: a TPF0 line emits the signature, then the next line must be
    // the record itself.
    if (!FAwaitRecord) {
      if (Word != "TPF0") Cursor.Fail("expected TPF0, found \"" + std::string(Word) + "\"");
      // Used by TextToObjectRecord, which must yield exactly one record.
      if (FOneRecord && FRecords > 0) Cursor.Fail("one object stream belongs here, not a second");
      Cursor.ExpectEnd();
      EmitBytes(std::string_view(ObjectStreamSignature, sizeof ObjectStreamSignature));
      FAwaitRecord = true;
      return;
    }
    if (Word == "null") {
      Cursor.ExpectEnd();
      FOut.push_back(vaNull);
    } else if (Word == "object") {
      ObjectHeader(Cursor);
    } else {
      Cursor.Fail("expected null or object after TPF0, found \"" + std::string(Word) + "\"");
    }
    // An object record is counted here though its body comes on later lines; Run's stack check
    // catches one left open.
    FAwaitRecord = false;
    ++FRecords;
  }

  // The rest of an "object CLASSNAME [OBJECTNAME]" line.
  void ObjectHeader(TLineCursor& Cursor) {
    Cursor.SkipBlanks();
    const TName ClassName = Cursor.Name("a class name");
    // A zero length byte would read as the null record.
    if (ClassName.Text.empty() && !ClassName.LongForm) Cursor.Fail("empty class name");
    TName ObjectName;
    Cursor.SkipBlanks();
    // With no object name an empty short-form name is emitted, the byte form the reader shows by
    // omitting it.
    if (!Cursor.AtEnd()) ObjectName = Cursor.Name("an object name");
    Cursor.ExpectEnd();
    // The frame is pushed before the names are emitted; Push may fail on depth, which aborts the
    // whole conversion.
    Push(frProperties, Cursor);
    EmitName(ClassName, Cursor);
    EmitName(ObjectName, Cursor);
  }

  void ObjectLine(TLineCursor& Cursor) {
    const TName Name = Cursor.Name("a property (NAME = VALUE), object or end");
    Cursor.SkipBlanks();
    const bool IsProperty = Cursor.Accept('=');
    // "object" and "end" are keywords unless an = follows, so properties may bear those names.
    if (!IsProperty && Name.Bare && (Name.Text == "object" || Name.Text == "end")) {
      // The first object or end of an object also closes its property list with vaNull, e.g.
      // "object A" then "end" gives the names, vaNull and vaNull.
      if (FStack.back().Kind == frProperties) {
        FOut.push_back(vaNull);
        FStack.back().Kind = frChildren;
      }
      if (Name.Text == "object") {
        ObjectHeader(Cursor);
      } else {
        // The second vaNull ends the children and closes the object.
        Cursor.ExpectEnd();
        FOut.push_back(vaNull);
        FStack.pop_back();
      }
      return;
    }
    if (!IsProperty) Cursor.Fail("expected = after the property name");
    // Once the properties' vaNull has been emitted, a further property would be read as a child
    // object.
    if (FStack.back().Kind == frChildren)
      Cursor.Fail("a property after a child object; properties come first");
    // A zero length byte would end the properties.
    if (Name.Text.empty() && !Name.LongForm) Cursor.Fail("empty property name");
    EmitName(Name, Cursor);
    Cursor.SkipBlanks();
    Value(Cursor);
  }

  void ListLine(TLineCursor& Cursor) {
    // ] closes the innermost list with vaNull; nothing but a comment may follow it.
    if (Cursor.Accept(']')) {
      Cursor.ExpectEnd();
      FOut.push_back(vaNull);
      FStack.pop_back();
      return;
    }
    Value(Cursor);
  }

  void Integer(TLineCursor& Cursor, std::string_view Code, std::size_t Size) {
    const std::string_view Token = Cursor.Token();
    int64_t Value = 0;
    // from_chars takes no leading '+', so "+5" fails; out-of-range input is reported separately
    // from non-numbers.
    const auto [End, Error] = std::from_chars(Token.data(), Token.data() + Token.size(), Value);
    if (Token.empty() || End != Token.data() + Token.size() ||
        (Error != std::errc() && Error != std::errc::result_out_of_range))
      Cursor.Fail("expected an integer, found \"" + std::string(Token) + "\"");
    // The largest value of a signed integer of Size bytes, e.g. 127 for 1 byte, so 200 fails for a
    // 1-byte code but passes for 2.
    const int64_t Max =
        Size == 8 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (8 * Size - 1)) - 1;
    if (Error == std::errc::result_out_of_range || Value > Max || Value < -Max - 1)
      Cursor.Fail(std::string(Token) + " is out of range for code " + std::string(Code));
    EmitLE(static_cast<uint64_t>(Value), Size);
  }

  template <class T, std::size_t Size>
  void Float(TLineCursor& Cursor, std::string_view Code) {
    const std::string_view Token = Cursor.Token();
    // Large enough for a full long double, which may be wider than the 10 bytes emitted, so the
    // memcpy below cannot overrun.
    uint8_t Bytes[sizeof(T) > Size ? sizeof(T) : Size] = {};
    if (Token.starts_with("x:")) {
      const std::string_view Hex = Token.substr(2);
      // Exactly two digits per byte: 20 for the 10-byte type, 8 for float, 16 for double.
      if (Hex.size() != 2 * Size)
        Cursor.Fail("code " + std::string(Code) + " takes x: and " + std::to_string(2 * Size) +
                    " hex digits");
      HexBytes(Cursor, Hex, Bytes);
    } else {
      T Value{};
      // The hex form is always accepted, but on such platforms decimal 10-byte values cannot be
      // converted.
      if (!(ExtendedIsX87 || Size != ExtendedSize))
        Cursor.Fail("decimal 05 values cannot be read on this platform; write x: and the bytes");
      if (!ParseFloat(Token, Value))
        Cursor.Fail("expected a number for code " + std::string(Code) + ", found \"" +
                    std::string(Token) + "\"");
      std::memcpy(Bytes, &Value, sizeof(T));
    }
    FOut.insert(FOut.end(), Bytes, Bytes + Size);
  }

  // Callers pass an even number of digits, so Hex[I + 1] is always in range.
  static void HexBytes(const TLineCursor& Cursor, std::string_view Hex, uint8_t* Out) {
    for (std::size_t I = 0; I < Hex.size(); I += 2) {
      const int High = HexValue(Hex[I]), Low = HexValue(Hex[I + 1]);
      if (High < 0 || Low < 0)
        Cursor.Fail("\"" + std::string(Hex.substr(I, 2)) + "\" is not a hex byte");
      Out[I / 2] = static_cast<uint8_t>(High * 16 + Low);
    }
  }

  void Value(TLineCursor& Cursor) {
    const std::string_view Code = Cursor.Token();
    // The code must be exactly two hex digits; the byte it gives is emitted before its payload is
    // checked.
    if (Code.size() != 2 || HexValue(Code[0]) < 0 || HexValue(Code[1]) < 0)
      Cursor.Fail("expected a value (a two-digit code and its payload), found \"" +
                  std::string(Code) + "\"");
    const auto CodeByte = static_cast<uint8_t>(HexValue(Code[0]) * 16 + HexValue(Code[1]));
    FOut.push_back(CodeByte);
    Cursor.SkipBlanks();
    switch (CodeByte) {
      case vaList:
        // The [ must close the line; the list's values come on the following lines, each handled
        // by ListLine.
        if (!Cursor.Accept('[')) Cursor.Fail("expected [ after 01");
        Cursor.ExpectEnd();
        Push(frList, Cursor);
        return;
      case vaInt8:
        Integer(Cursor, Code, 1);
        break;
      case vaInt16:
        Integer(Cursor, Code, 2);
        break;
      case vaInt32:
        Integer(Cursor, Code, 4);
        break;
      case vaInt64:
        Integer(Cursor, Code, 8);
        break;
      case vaExtended:
        Float<long double, ExtendedSize>(Cursor, Code);
        break;
      case vaSingle:
        Float<float, 4>(Cursor, Code);
        break;
      case vaDate:
        Float<double, 8>(Cursor, Code);
        break;
      case vaString: {
        const std::string Text = Cursor.Quoted();
        // A one-byte length holds at most 255.
        if (Text.size() > 255)
          Cursor.Fail("a 06 string holds at most 255 bytes, this one has " +
                      std::to_string(Text.size()) + "; use 0C");
        FOut.push_back(static_cast<uint8_t>(Text.size()));
        EmitBytes(Text);
        break;
      }
      case vaLString: {
        const std::string Text = Cursor.Quoted();
        if (Text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
          Cursor.Fail("the string is too long");
        EmitLE(Text.size(), 4);
        EmitBytes(Text);
        break;
      }
      case vaBinary: {
        const std::string_view Token = Cursor.Token();
        // "x:" is two characters, so an even token length means an even digit count; "x:" alone
        // gives an empty block.
        if (!Token.starts_with("x:") || Token.size() % 2 != 0)
          Cursor.Fail("code 0A takes x: and an even number of hex digits");
        const std::size_t Count = (Token.size() - 2) / 2;
        if (Count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
          Cursor.Fail("the binary block is too long");
        EmitLE(Count, 4);
        // The buffer grows first so that the hex digits are decoded straight into the output.
        FOut.resize(FOut.size() + Count);
        HexBytes(Cursor, Token.substr(2), FOut.data() + FOut.size() - Count);
        break;
      }
      case vaFalse:
      case vaTrue: {
        const std::string_view Word = Cursor.Token();
        const char* Expected = CodeByte == vaTrue ? "true" : "false";
        // The word after the code may be left out; if it is present it must match the code.
        if (!Word.empty() && Word != Expected)
          Cursor.Fail("code " + std::string(Code) + " is " + Expected + ", found \"" +
                      std::string(Word) + "\"");
        break;
      }
      default:
        Cursor.Fail("unknown value code " + std::string(Code));
    }
    Cursor.ExpectEnd();
  }

  std::string_view FText;
  std::vector<uint8_t> FOut;
  std::vector<TFrame> FStack;
  std::size_t FLineNo = 0;
  std::size_t FRecords = 0;
  bool FOneRecord;
  bool FAwaitRecord = false;  // a TPF0 line was read, its record is next
};

}  // namespace

// Every record in Bytes is converted; an empty input throws.
std::string ObjectStreamToText(std::string_view Bytes) {
  return TStreamToText(Bytes).Run();
}

// Line numbers in errors start at 1; any number of records is allowed.
std::vector<uint8_t> TextToObjectStream(std::string_view Text) {
  return TTextToStream(Text, 1, false).Run();
}

// Converts only the record at Pos, leaving any bytes after it for the caller.
std::string ObjectRecordToText(std::string_view Bytes, std::size_t& Pos) {
  return TStreamToText(Bytes, Pos).RunOne(Pos);
}

// Refuses a second TPF0 line, so the result is exactly one record.
std::vector<uint8_t> TextToObjectRecord(std::string_view Text, std::size_t FirstLine) {
  return TTextToStream(Text, FirstLine, true).Run();
}


void AppendQuotedText(std::string& Out, std::string_view Bytes) {
  Out += '"';
  for (std::size_t I = 0; I < Bytes.size();) {
    const auto Byte = static_cast<uint8_t>(Bytes[I]);
    // Bytes of 0x80 and above are taken as whole UTF-8 sequences where valid, e.g. C3 A9 is
    // copied; a lone C3 before 'A' becomes \xC3 and then A.
    if (Byte >= 0x80) {
      // Valid UTF-8 stays readable; anything else (GBK text, binary) is escaped byte by byte.
      const std::size_t Length = Utf8SequenceLength(Bytes, I);
      if (Length == 0) {
        Out += "\\x";
        AppendHexByte(Out, Byte);
        ++I;
      } else {
        Out.append(Bytes.substr(I, Length));
        I += Length;
      }
      continue;
    }
    switch (Byte) {
      case '"':
        Out += "\\\"";
        break;
      case '\\':
        Out += "\\\\";
        break;
      case '\n':
        Out += "\\n";
        break;
      case '\r':
        Out += "\\r";
        break;
      case '\t':
        Out += "\\t";
        break;
      default:
        // Other control bytes and DEL are escaped so that each quoted string stays on one line and
        // shows its bytes.
        if (Byte < 0x20 || Byte == 0x7F) {
          Out += "\\x";
          AppendHexByte(Out, Byte);
        } else {
          Out += static_cast<char>(Byte);
        }
    }
    ++I;
  }
  Out += '"';
}

std::string ReadQuotedText(std::string_view Line, std::size_t& Pos, std::string& Text) {
  // Text is cleared only after the opening quote is found; on failure Pos is left wherever reading
  // stopped.
  if (Pos >= Line.size() || Line[Pos] != '"') return "expected a quoted string";
  ++Pos;
  Text.clear();
  while (true) {
    if (Pos >= Line.size()) return "the string has no closing quote";
    // Raw bytes, including tabs and non-UTF-8, are taken as they are; only the quote and backslash
    // are special.
    const char C = Line[Pos++];
    if (C == '"') return {};
    if (C != '\\') {
      Text += C;
      continue;
    }
    // A backslash at the end of the line leaves the string unclosed.
    if (Pos >= Line.size()) return "the string has no closing quote";
    const char Escape = Line[Pos++];
    switch (Escape) {
      case '"':
        Text += '"';
        break;
      case '\\':
        Text += '\\';
        break;
      case 'n':
        Text += '\n';
        break;
      case 'r':
        Text += '\r';
        break;
      case 't':
        Text += '\t';
        break;
      case 'x': {
        // Exactly two hex digits of either case, e.g. \x41 gives A; one digit fails instead of
        // reading a shorter value.
        const int High = Pos < Line.size() ? HexValue(Line[Pos]) : -1;
        const int Low = Pos + 1 < Line.size() ? HexValue(Line[Pos + 1]) : -1;
        if (High < 0 || Low < 0) return "\\x must be followed by two hex digits";
        Text += static_cast<char>(High * 16 + Low);
        Pos += 2;
        break;
      }
      default:
        return std::string("unknown escape \\") + Escape + " in a string";
    }
  }
}
