// The text form of object streams: exact text of hand-made streams, exact bytes back, and the
// errors of malformed text and corrupt bytes.
#include "persistence/stream_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

namespace {

// One piece of a hand-made stream: a number is one byte, a string its characters.
struct TPiece {
  // Implicit constructors let one initializer list mix bytes and text. An int keeps only its low
  // eight bits, so 0xFF becomes the single byte FF.
  TPiece(int Byte) : Text(1, static_cast<char>(Byte)) {}
  TPiece(const char* Chars) : Text(Chars) {}
  TPiece(std::string Chars) : Text(std::move(Chars)) {}
  std::string Text;
};

// Joins the pieces in order, with nothing between them.
std::string Bytes(std::initializer_list<TPiece> Pieces) {
  std::string Out;
  for (const TPiece& Piece : Pieces) Out += Piece.Text;
  return Out;
}

// Writes the low Count bytes of Value, least significant first. A negative argument converts to
// its two's-complement uint64_t, so LE(-129, 2) gives 7F FF.
std::string LE(uint64_t Value, int Count) {
  std::string Out;
  for (int I = 0; I < Count; ++I) Out += static_cast<char>(Value >> (8 * I));
  return Out;
}

// A name string in the one-byte length form, and in the five-byte form.
std::string N(std::string_view Name) {
  // The length byte is the name's size cast to char, so this form fits only names of up to 255
  // bytes.
  return static_cast<char>(Name.size()) + std::string(Name);
}
std::string LongN(std::string_view Name) {
  // 0xFF marks the long form with a four-byte length, so a short-form length of 255 cannot occur.
  // The 255-byte name below is stored long yet printed without "long:", while the 254-byte name
  // stored long keeps that prefix.
  return "\xFF" + LE(Name.size(), 4) + std::string(Name);
}

// A stream of one childless object of class T holding Properties.
std::string Obj(std::string_view Class, const std::string& Properties) {
  // After the signature come the class name, an empty object name and Properties; the two trailing
  // zeros end the properties and then the children.
  return "TPF0" + N(Class) + N("") + Properties + Bytes({0, 0});
}

// The text of that stream; Lines are the property lines, indented by two.
std::string ObjText(std::string_view Class, const std::string& Lines) {
  // The object's name is empty, so its object line shows only the class.
  return "TPF0\nobject " + std::string(Class) + "\n" + Lines + "end\n";
}

// A stream whose one property P holds Value; its code byte is at offset 9.
std::string Prop(const std::string& Value) {
  // Offset 9 is 4 signature bytes, plus 2 for N("T"), 1 for the empty name and 2 for N("P"). No
  // closing zeros follow, so the record is unfinished.
  return "TPF0" + N("T") + N("") + N("P") + Value;
}

std::string Repeat(std::string_view Text, int Count) {
  std::string Out;
  for (int I = 0; I < Count; ++I) Out += Text;
  return Out;
}

std::string AsString(const std::vector<uint8_t>& Data) {
  return std::string(Data.begin(), Data.end());
}

// Only EReadError is caught; "(no error)" makes a call that throws nothing show up as a message
// mismatch.
std::string ErrorOf(auto Call) {
  try {
    Call();
  } catch (const EReadError& Error) {
    return Error.what();
  }
  return "(no error)";
}

// LogType holds code 02 with the value 2; Event holds code 06 with length 3 and "abc".
const std::string LogBytes =
    Obj("TXFLog", N("LogType") + Bytes({2, 2}) + N("Event") + Bytes({6, 3, "abc"}));
// Each property line is the name, "=", the value code as two hex digits, then the value.
const std::string LogText = ObjText("TXFLog", "  LogType = 02 2\n  Event = 06 \"abc\"\n");

struct TStreamCase {
  const char* Name;
  std::string Bytes;
  std::string Text;
};

// The rows are laid out like the bytes they describe.
// clang-format off
const std::vector<TStreamCase>& StreamCases() {
  // Integers are signed in their stored width, and that width is kept: code 03 holding 5 stays 03,
  // and 0x80000000 under code 04 prints as -2147483648. Floats print in decimal only where that
  // reads back to the same bits; the unnormal E3 and the NaN with a payload print as x: and their
  // raw bytes. In strings, well-formed UTF-8 stays as it is, while cut, overlong, surrogate and
  // above-U+10FFFF sequences and lone bytes become \xHH escapes.
  static const std::vector<TStreamCase> Cases = {
      {"log", LogBytes, LogText},
      {"stored string list with a list container and a child",
       Bytes({"TPF0", N("TStoredStrList"), N(""), 0, N("TListContainer"), N("List"),
              N("ListType"), 2, 1, N("ListCount"), 2, 1, N("Strings"), 1, 2, 1, 6, 1, "A", 0, 0,
              N("TXFLog"), N("Object_0"), N("LogType"), 2, 2, N("Event"), 6, 3, "abc", 0, 0, 0,
              0}),
       "TPF0\n"
       "object TStoredStrList\n"
       "  object TListContainer List\n"
       "    ListType = 02 1\n"
       "    ListCount = 02 1\n"
       "    Strings = 01 [\n"
       "      02 1\n"
       "      06 \"A\"\n"
       "    ]\n"
       "    object TXFLog Object_0\n"
       "      LogType = 02 2\n"
       "      Event = 06 \"abc\"\n"
       "    end\n"
       "  end\n"
       "end\n"},
      {"null record", Bytes({"TPF0", 0}), "TPF0\nnull\n"},
      {"two records", Bytes({"TPF0", 0}) + LogBytes, "TPF0\nnull\n" + LogText},
      {"integers in every width, also not in their shortest form",
       Obj("TInts", N("A") + Bytes({2, 0xFB}) + N("B") + Bytes({2, 0x7F}) + N("C") + "\x03" +
                        LE(-129, 2) + N("D") + "\x03" + LE(5, 2) + N("E") + "\x04" +
                        LE(70000, 4) + N("F") + "\x04" + LE(0x80000000, 4) + N("G") + "\x13" +
                        LE(5000000000, 8) + N("H") + "\x13" + LE(uint64_t{1} << 63, 8)),
       ObjText("TInts",
               "  A = 02 -5\n  B = 02 127\n  C = 03 -129\n  D = 03 5\n  E = 04 70000\n"
               "  F = 04 -2147483648\n  G = 13 5000000000\n  H = 13 -9223372036854775808\n")},
      {"floating-point values, decimal where it reads back exactly",
       Obj("TFloats",
           N("E1") + "\x05" + LE(0xC000000000000000, 8) + LE(0x3FFF, 2) +  //
           N("E2") + "\x05" + LE(0, 8) + LE(0x8000, 2) +                   //
           N("E3") + "\x05" + LE(0x4000000000000000, 8) + LE(0x3FFF, 2) +  // unnormal
           N("S1") + "\x0F" + LE(0x3DCCCCCD, 4) +                          //
           N("S2") + "\x0F" + LE(0x7FC00001, 4) +                          // NaN payload
           N("D1") + "\x11" + LE(0x40E5F91000000000, 8) +                  //
           N("D2") + "\x11" + LE(0x7FF0000000000000, 8) +                  //
           N("D3") + "\x11" + LE(1, 8)),
       ObjText("TFloats",
               "  E1 = 05 1.5\n  E2 = 05 -0\n  E3 = 05 x:0000000000000040FF3F\n"
               "  S1 = 0F 0.1\n  S2 = 0F x:0100C07F\n"
               "  D1 = 11 45000.5\n  D2 = 11 inf\n  D3 = 11 5e-324\n")},
      {"booleans, strings and binary blocks",
       Obj("TMisc", N("T") + "\x09" + N("F") + "\x08" + N("S") + Bytes({6, 0}) + N("L") + "\x0C" +
                        LE(3, 4) + "abc" + N("S255") + "\x06\xFF" + std::string(255, 'y') +
                        N("L256") + "\x0C" + LE(256, 4) + std::string(256, 'x') + N("B0") +
                        "\x0A" + LE(0, 4) + N("B3") + "\x0A" + LE(3, 4) + "\x01\x02\xFF"),
       ObjText("TMisc", "  T = 09 true\n  F = 08 false\n  S = 06 \"\"\n  L = 0C \"abc\"\n"
                        "  S255 = 06 \"" + std::string(255, 'y') + "\"\n"
                        "  L256 = 0C \"" + std::string(256, 'x') + "\"\n"
                        "  B0 = 0A x:\n  B3 = 0A x:0102FF\n")},
      {"empty and nested lists",
       Obj("TLists", N("Empty") + Bytes({1, 0}) + N("Nested") +
                         Bytes({1, 2, 1, 1, 6, 1, "a", 1, 0, 0, 9, 0})),
       ObjText("TLists",
               "  Empty = 01 [\n"
               "  ]\n"
               "  Nested = 01 [\n"
               "    02 1\n"
               "    01 [\n"
               "      06 \"a\"\n"
               "      01 [\n"
               "      ]\n"
               "    ]\n"
               "    09 true\n"
               "  ]\n")},
      {"names: quoted, long form, 254 and 255 bytes, keywords",
       "TPF0" + N("T Foo") + LongN("") + LongN("Abc") + Bytes({2, 1}) + LongN("a b") +
           Bytes({2, 2}) + LongN(std::string(255, 'a')) + Bytes({2, 3}) +
           N(std::string(254, 'b')) + Bytes({2, 4}) + N("object") + Bytes({2, 5}) + N("end") +
           Bytes({2, 6}) + N("\xE5\x90\x8D") + Bytes({2, 7}) + N("1st") + Bytes({2, 8}) +
           LongN("") + Bytes({2, 9}) + LongN(std::string(254, 'c')) + Bytes({2, 10}) +
           Bytes({0}) + LongN("") + N("Kid") + Bytes({0, 0}) +
           N("T\xFF") + N("_x9") + Bytes({0, 0, 0}),
       "TPF0\n"
       "object \"T Foo\" long:\"\"\n"
       "  long:Abc = 02 1\n"
       "  long:\"a b\" = 02 2\n"
       "  " + std::string(255, 'a') + " = 02 3\n"
       "  " + std::string(254, 'b') + " = 02 4\n"
       "  object = 02 5\n"
       "  end = 02 6\n"
       "  \"\xE5\x90\x8D\" = 02 7\n"
       "  \"1st\" = 02 8\n"
       "  long:\"\" = 02 9\n"
       "  long:" + std::string(254, 'c') + " = 02 10\n"
       "  object long:\"\" Kid\n"
       "  end\n"
       "  object \"T\\xFF\" _x9\n"
       "  end\n"
       "end\n"},
      {"escapes in strings",
       Obj("TEsc", N("S") + Bytes({6, 11, "\"\\\n\r\t", 1, "\x7F" "a#b", 0})),
       ObjText("TEsc", "  S = 06 \"\\\"\\\\\\n\\r\\t\\x01\\x7Fa#b\\x00\"\n")},
      {"UTF-8 stays readable, other bytes are escaped",
       Obj("TText", N("U") + Bytes({6, 6, "\xE4\xB8\xAD\xE6\x96\x87"}) +   // UTF-8
                        N("G") + Bytes({6, 4, "\xD6\xD0\xCE\xC4"}) +        // GBK
                        N("Cut") + Bytes({6, 3, "\xE4\xB8" "a"}) +          //
                        N("Overlong") + Bytes({6, 2, "\xC0\xAF"}) +         //
                        N("Surrogate") + Bytes({6, 3, "\xED\xA0\x80"}) +    //
                        N("TooHigh") + Bytes({6, 4, "\xF4\x90\x80\x80"}) +  //
                        N("Emoji") + Bytes({6, 4, "\xF0\x9F\x98\x80"}) +    //
                        N("Lone") + Bytes({6, 1, 0x80}) +                   //
                        N("End") + Bytes({6, 2, "a\xE4"})),
       ObjText("TText",
               "  U = 06 \"\xE4\xB8\xAD\xE6\x96\x87\"\n"
               "  G = 06 \"\\xD6\\xD0\\xCE\\xC4\"\n"
               "  Cut = 06 \"\\xE4\\xB8a\"\n"
               "  Overlong = 06 \"\\xC0\\xAF\"\n"
               "  Surrogate = 06 \"\\xED\\xA0\\x80\"\n"
               "  TooHigh = 06 \"\\xF4\\x90\\x80\\x80\"\n"
               "  Emoji = 06 \"\xF0\x9F\x98\x80\"\n"
               "  Lone = 06 \"\\x80\"\n"
               "  End = 06 \"a\\xE4\"\n")},
  };
  return Cases;
}
// clang-format on

TEST(StreamTextTest, TextOfHandMadeStreamsAndBack) {
  // Both directions must be exact: the bytes must give this very text, and the text the same
  // bytes.
  for (const TStreamCase& Case : StreamCases()) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ObjectStreamToText(Case.Bytes), Case.Text);
    EXPECT_EQ(AsString(TextToObjectStream(Case.Text)), Case.Bytes);
  }
}

// Whatever a damaged stream turns into, it is either refused with EReadError or its text
// gives back exactly the damaged bytes.
void ExpectRefusedOrExact(const std::string& Data) {
  // The text may be whatever the converter chooses, but turned back it must give exactly the
  // damaged bytes.
  std::string Text;
  try {
    Text = ObjectStreamToText(Data);
  } catch (const EReadError&) {
    return;
  }
  EXPECT_EQ(AsString(TextToObjectStream(Text)), Data);
}

TEST(StreamTextTest, DamagedStreamsAreRefusedOrExact) {
  for (const TStreamCase& Case : StreamCases()) {
    SCOPED_TRACE(Case.Name);
    // A stream with a second "TPF0" past its start holds more than one record, and a prefix ending
    // where a record ends is a valid stream: the first 5 bytes of "two records" are the whole null
    // record. Only single-record prefixes must all be refused.
    const bool OneRecord = Case.Bytes.find("TPF0", 1) == std::string::npos;
    for (std::size_t Length = 0; Length < Case.Bytes.size(); ++Length) {
      const std::string Prefix = Case.Bytes.substr(0, Length);
      if (OneRecord) {
        EXPECT_THROW(ObjectStreamToText(Prefix), EReadError) << "cut at " << Length;
      } else {
        ExpectRefusedOrExact(Prefix);
      }
    }
    for (std::size_t Pos = 0; Pos < Case.Bytes.size(); ++Pos) {
      const auto Old = static_cast<uint8_t>(Case.Bytes[Pos]);
      // Old + 1 and Old - 1 are ints. Stored through char, 0xFF + 1 wraps to 0x00 and 0x00 - 1 to
      // 0xFF, so the neighbors of the extremes repeat other codes.
      for (const int New : {0x00, 0x01, 0x07, 0x0C, 0xFF, Old + 1, Old - 1}) {
        std::string Damaged = Case.Bytes;
        Damaged[Pos] = static_cast<char>(New);
        ExpectRefusedOrExact(Damaged);
      }
    }
  }
}

TEST(StreamTextTest, NestingUpToTheLimitIsKept) {
  // The object is the first level, so 255 lists fit; so do 256 objects.
  const std::string Lists =
      Prop(Repeat("\x01", 255) + Repeat(std::string(1, '\0'), 255)) + Bytes({0, 0});
  // Each object is "T", an empty name and a zero ending its properties; the 256 closing zeros then
  // end the children from the innermost out.
  const std::string Objects =
      "TPF0" + Repeat(N("T") + N("") + Bytes({0}), 256) + Repeat(std::string(1, '\0'), 256);
  // Both streams must survive the trip to text and back unchanged.
  for (const std::string& Data : {Lists, Objects})
    EXPECT_EQ(AsString(TextToObjectStream(ObjectStreamToText(Data))), Data);
}

struct TCorruptCase {
  const char* Name;
  std::string Bytes;
  std::string Error;
};

TEST(StreamTextTest, CorruptStreamsNameTheOffset) {
  // Errors inside a value report offset 10, the byte after the code at 9, while a bad code reports
  // 9 itself. A cut long-name length reports 5, after its 0xFF, but a length too large or negative
  // reports 4, where the name starts. For nesting, the object is level 1 and list k sits at offset
  // 8 + k, so the 256th list, at 264, is one level too deep. Object k starts at 4k, so the 257th
  // starts at 1028.
  const std::vector<TCorruptCase> Cases = {
      {"empty", "", "no object stream"},
      {"no signature", "abcd", "offset 0: expected the signature TPF0"},
      {"short signature", "TP", "offset 0: expected the signature TPF0"},
      {"signature only", "TPF0", "offset 4: the data ends where an object record is expected"},
      {"garbage after a record", Bytes({"TPF0", 0, "x"}), "offset 5: expected the signature TPF0"},
      {"unknown code", Prop("\x07"), "offset 9: unknown value code 0x07"},
      {"code 00 as a value", Prop(std::string(1, '\0')), "offset 9: unknown value code 0x00"},
      {"code FF", Prop("\xFF"), "offset 9: unknown value code 0xFF"},
      {"no value", Prop(""), "offset 9: the data ends where a value is expected"},
      {"cut 02", Prop("\x02"), "offset 10: 1-byte integer runs past the end of the data"},
      {"cut 03", Prop("\x03\x01"), "offset 10: 2-byte integer runs past the end of the data"},
      {"cut 04", Prop("\x04\x01\x02\x03"),
       "offset 10: 4-byte integer runs past the end of the data"},
      {"cut 13", Prop("\x13" + std::string(7, 'x')),
       "offset 10: 8-byte integer runs past the end of the data"},
      {"cut 05", Prop("\x05" + std::string(9, 'x')),
       "offset 10: 10-byte extended float runs past the end of the data"},
      {"cut 0F", Prop("\x0F\x01\x02\x03"), "offset 10: 4-byte float runs past the end of the data"},
      {"cut 11", Prop("\x11" + std::string(7, 'x')),
       "offset 10: 8-byte double runs past the end of the data"},
      {"06 without its length", Prop("\x06"),
       "offset 10: 1-byte string length runs past the end of the data"},
      {"cut 06", Prop(Bytes({6, 5, "ab"})),
       "offset 10: string length 5 runs past the end of the data"},
      {"cut 0C length", Prop(Bytes({0x0C, 1, 0})),
       "offset 10: 4-byte string length runs past the end of the data"},
      {"huge 0C", Prop("\x0C" + LE(4000000, 4) + "abc"),
       "offset 10: string length 4000000 runs past the end of the data"},
      {"negative 0C", Prop("\x0C" + LE(0x80000000, 4)),
       "offset 10: negative string length -2147483648"},
      {"cut 0A count", Prop(Bytes({0x0A, 1})),
       "offset 10: 4-byte binary block size runs past the end of the data"},
      {"huge 0A", Prop("\x0A" + LE(0x7FFFFFFF, 4)),
       "offset 10: binary block size 2147483647 runs past the end of the data"},
      {"negative 0A", Prop("\x0A" + LE(0xFFFFFFFF, 4) + "x"),
       "offset 10: negative binary block size -1"},
      {"cut class name", Bytes({"TPF0", 5, "TX"}),
       "offset 4: name length 5 runs past the end of the data"},
      {"cut long name length", Bytes({"TPF0", 0xFF, 1}),
       "offset 5: 4-byte name length runs past the end of the data"},
      {"huge long name", "TPF0\xFF" + LE(0x7FFFFFFF, 4),
       "offset 4: name length 2147483647 runs past the end of the data"},
      {"negative long name", "TPF0\xFF" + LE(-5, 4) + "abcdef",
       "offset 4: negative name length -5"},
      {"no object name", "TPF0" + N("T"),
       "offset 6: the data ends where an object name is expected"},
      {"cut property name", "TPF0" + N("T") + N("") + Bytes({3, "a"}),
       "offset 7: name length 3 runs past the end of the data"},
      {"properties not ended", "TPF0" + N("T") + N(""),
       "offset 7: the data ends where a property or the end of the properties is expected"},
      {"children not ended", "TPF0" + N("T") + N("") + Bytes({0}),
       "offset 8: the data ends where a child object or the end of the children is expected"},
      {"list not ended", Prop(Bytes({1, 2, 1})),
       "offset 12: the data ends where a value or the end of the list is expected"},
      {"300 nested lists", Prop(Repeat("\x01", 300)), "offset 264: nesting deeper than 256 levels"},
      {"300 nested objects", "TPF0" + Repeat(N("T") + N("") + Bytes({0}), 300),
       "offset 1028: nesting deeper than 256 levels"},
  };
  for (const TCorruptCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Messages must match exactly, offset included.
    EXPECT_EQ(ErrorOf([&] { ObjectStreamToText(Case.Bytes); }), Case.Error);
  }
}

struct TTextCase {
  const char* Name;
  std::string Text;
  std::string Bytes;
};

// Text written by hand may differ from the text the converter writes.
TEST(StreamTextTest, HandWrittenTextIsRead) {
  // "#" starts a comment even right after a value. Blank lines, tabs, CRLF, missing indentation
  // and missing spaces around "=" are all accepted. 08 and 09 may stand alone, numbers may be
  // spelled other ways, and keywords may serve as property names. "long:" on a 300-byte name gives
  // the same long form the name needs anyway.
  const std::vector<TTextCase> Cases = {
      {"comments, blank lines, tabs and CRLF",
       "# head\r\nTPF0 # sig\r\n\r\n\tobject T # c\r\n\t\tA = 02 1#c\r\n  end\r\n",
       Obj("T", N("A") + Bytes({2, 1}))},
      {"no indentation, lower-case hex, no spaces around =",
       "TPF0\nobject T\nA=0a x:ff\nB = 0f x:0000c07f\nend",
       Obj("T", N("A") + "\x0A" + LE(1, 4) + "\xFF" + N("B") + "\x0F" + LE(0x7FC00000, 4))},
      {"booleans without their word", "TPF0\nobject T\nA = 08\nB = 09\nend\n",
       Obj("T", N("A") + "\x08" + N("B") + "\x09")},
      {"other spellings of numbers", "TPF0\nobject T\nA = 05 1.5e0\nB = 0F -0.0\nC = 13 1\nend\n",
       Obj("T", N("A") + "\x05" + LE(0xC000000000000000, 8) + LE(0x3FFF, 2) + N("B") + "\x0F" +
                    LE(0x80000000, 4) + N("C") + "\x13" + LE(1, 8))},
      {"long: on a name that needs the long form anyway",
       "TPF0\nobject T\nlong:" + std::string(300, 'a') + " = 02 1\nend\n",
       Obj("T", LongN(std::string(300, 'a')) + Bytes({2, 1}))},
      {"an empty object name written out", "TPF0\nobject T \"\"\nend\n", Obj("T", "")},
      {"keywords as property names",
       "TPF0\nobject T\nobject = 02 1\nend= 02 2\nnull = 02 3\nTPF0 = 02 4\nend\n",
       Obj("T", N("object") + Bytes({2, 1}) + N("end") + Bytes({2, 2}) + N("null") + Bytes({2, 3}) +
                    N("TPF0") + Bytes({2, 4}))},
      {"lower-case escapes", "TPF0\nobject T\nS = 06 \"\\xe4\\xb8\\xad\"\nend\n",
       Obj("T", N("S") + Bytes({6, 3, "\xE4\xB8\xAD"}))},
  };
  // Only the bytes are checked; this text need not match what the converter would write.
  for (const TTextCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(AsString(TextToObjectStream(Case.Text)), Case.Bytes);
  }
}

struct TBadTextCase {
  const char* Name;
  std::string Text;
  std::string Error;  // the start of the message
};

TEST(StreamTextTest, MalformedTextNamesTheLine) {
  const auto InObject = [](const std::string& Line) {
    return "TPF0\nobject T\n  " + Line + "\nend\n";
  };
  const std::vector<TBadTextCase> Cases = {
      {"empty text", "", "line 1: no object stream"},
      {"only comments", "# x\n\n", "line 2: no object stream"},
      {"no signature", "object T\nend\n", "line 1: expected TPF0"},
      {"signature alone", "TPF0\n", "line 1: the text ends after TPF0"},
      {"object not ended", "TPF0\nobject T\n  A = 02 1\n",
       "line 3: the text ends inside an object opened on line 2"},
      {"list not ended", "TPF0\nobject T\n  A = 01 [\n    02 1\n",
       "line 4: the text ends inside a list opened on line 3"},
      {"end inside a list", "TPF0\nobject T\n  A = 01 [\nend\n", "line 4: expected a value"},
      {"unknown code", InObject("A = 07 1"), "line 3: unknown value code 07"},
      {"code 00", InObject("A = 00"), "line 3: unknown value code 00"},
      {"three-digit code", InObject("A = 002 1"), "line 3: expected a value"},
      {"no value", InObject("A ="), "line 3: expected a value"},
      {"02 out of range", InObject("A = 02 128"), "line 3: 128 is out of range for code 02"},
      {"03 out of range", InObject("A = 03 -32769"), "line 3: -32769 is out of range for code 03"},
      {"04 out of range", InObject("A = 04 2147483648"),
       "line 3: 2147483648 is out of range for code 04"},
      {"13 out of range", InObject("A = 13 9223372036854775808"),
       "line 3: 9223372036854775808 is out of range for code 13"},
      {"not an integer", InObject("A = 02 1.5"), "line 3: expected an integer"},
      {"text after the value", InObject("A = 02 1 2"), "line 3: unexpected \"2\""},
      {"06 too long", InObject("A = 06 \"" + std::string(256, 'x') + "\""),
       "line 3: a 06 string holds at most 255 bytes"},
      {"unknown escape", InObject("A = 06 \"a\\qb\""), "line 3: unknown escape \\q"},
      {"short \\x", InObject("A = 06 \"\\x4\""), "line 3: \\x must be followed by two hex digits"},
      {"no closing quote", InObject("A = 0C \"abc"), "line 3: the string has no closing quote"},
      {"string without quotes", InObject("A = 06 abc"), "line 3: expected a quoted string"},
      {"not a number", InObject("A = 05 abc"), "line 3: expected a number for code 05"},
      {"float overflow", InObject("A = 0F 1e39"), "line 3: expected a number for code 0F"},
      {"short hex float", InObject("A = 11 x:0011"), "line 3: code 11 takes x: and 16 hex digits"},
      {"bad hex byte", InObject("A = 0F x:0011223G"), "line 3: \"3G\" is not a hex byte"},
      {"odd binary", InObject("A = 0A x:123"), "line 3: code 0A takes x: and an even number"},
      {"binary without x:", InObject("A = 0A 0102"), "line 3: code 0A takes x:"},
      {"wrong boolean word", InObject("A = 08 true"), "line 3: code 08 is false"},
      {"list without [", InObject("A = 01"), "line 3: expected [ after 01"},
      {"property after a child", "TPF0\nobject T\n  object U\n  end\n  A = 02 1\nend\n",
       "line 5: a property after a child object"},
      {"end at the top", "TPF0\nnull\nend\n", "line 3: expected TPF0"},
      {"] outside a list", InObject("]"), "line 3: expected a property"},
      {"null inside an object", InObject("null"), "line 3: expected = after the property name"},
      {"empty class name", "TPF0\nobject \"\"\nend\n", "line 2: empty class name"},
      {"no class name", "TPF0\nobject\nend\n", "line 2: expected a class name"},
      {"empty property name", InObject("\"\" = 02 1"), "line 3: empty property name"},
      {"unquoted odd name", "TPF0\nobject T-1\nend\n", "line 2: unexpected \"-\" in a name"},
      {"text after the object name", "TPF0\nobject T U V\nend\n", "line 2: unexpected \"V\""},
      {"text after TPF0", "TPF0 x\nnull\n", "line 1: unexpected \"x\""},
      {"300 nested lists", "TPF0\nobject T\nA = " + Repeat("01 [\n", 300),
       "line 258: nesting deeper than 256 levels"},
      {"300 nested objects", "TPF0\n" + Repeat("object T\n", 300),
       "line 258: nesting deeper than 256 levels"},
  };
  for (const TBadTextCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Error = ErrorOf([&] { TextToObjectStream(Case.Text); });
    // Only the start of the message is compared, so any text after it may vary.
    EXPECT_EQ(Error.substr(0, Case.Error.size()), Case.Error) << Error;
  }
}

// One record inside other data: its text, the position after it, offsets counted from the
// start of the data; a text of more than one record is refused where the second one starts.
TEST(StreamTextTest, OneEmbeddedRecord) {
  // Two stray bytes come before the records and two after them.
  const std::string Data = "ab" + LogBytes + Bytes({"TPF0", 0}) + "cd";
  std::size_t Pos = 2;
  // Each call converts one record starting at Pos and moves Pos to the byte after it.
  EXPECT_EQ(ObjectRecordToText(Data, Pos), LogText);
  EXPECT_EQ(Pos, 2 + LogBytes.size());
  EXPECT_EQ(ObjectRecordToText(Data, Pos), "TPF0\nnull\n");
  EXPECT_EQ(Pos, Data.size() - 2);
  // Pos now points at "cd", so the error names that offset within Data.
  EXPECT_EQ(ErrorOf([&] { ObjectRecordToText(Data, Pos); }),
            "offset " + std::to_string(Pos) + ": expected the signature TPF0");
  Pos = 2;
  // The 13 bytes are "ab", the four signature bytes and the 7-byte N("TXFLog"), so the data ends
  // where the object name begins; the offset counts from the start of Data.
  EXPECT_EQ(ErrorOf([&] { ObjectRecordToText(Data.substr(0, 13), Pos); }),
            "offset 13: the data ends where an object name is expected");

  EXPECT_EQ(AsString(TextToObjectRecord("\n" + LogText, 5)), LogBytes);
  EXPECT_EQ(ErrorOf([&] { TextToObjectRecord("TPF0\nnull\nTPF0\nnull\n", 10); }),
            "line 12: one object stream belongs here, not a second");
  EXPECT_EQ(ErrorOf([&] { TextToObjectRecord("TPF0\nobject T\n  A = 02 x\n", 7); }),
            "line 9: expected an integer, found \"x\"");
  EXPECT_EQ(ErrorOf([&] { TextToObjectRecord("", 7); }),
            "line 6: no object stream: expected TPF0");
}

// A missing file gives an empty string.
std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

// Every golden stream converts to text and back to the same bytes; where a text of the same
// name lies beside it, the text is exactly that.
TEST(StreamTextTest, GoldenStreamsRoundTrip) {
  namespace fs = std::filesystem;
  // Without the folder no files are collected, and the test checks nothing.
  const fs::path Folder = fs::path(PELMORA_TEST_DATA) / "persistence";
  std::vector<fs::path> Files;
  if (fs::is_directory(Folder))
    for (const fs::directory_entry& Entry : fs::directory_iterator(Folder))
      if (Entry.path().extension() == ".bin") Files.push_back(Entry.path());
  // Sorting fixes the order, since directory iteration order is unspecified.
  std::sort(Files.begin(), Files.end());
  for (const fs::path& File : Files) {
    SCOPED_TRACE(File.string());
    const std::string Data = ReadFile(File);
    std::string Text;
    try {
      Text = ObjectStreamToText(Data);
    } catch (const EReadError& Error) {
      // A file that cannot be converted is reported and skipped, so the remaining files are still
      // checked.
      ADD_FAILURE() << Error.what();
      continue;
    }
    EXPECT_EQ(AsString(TextToObjectStream(Text)), Data);
    fs::path TextFile = File;
    TextFile.replace_extension(".txt");
    // A text file beside the stream is optional; without one, only the round trip is checked.
    if (fs::exists(TextFile)) {
      EXPECT_EQ(Text, ReadFile(TextFile));
    }
  }
}

}  // namespace
