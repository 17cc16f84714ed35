// Tests of the UTF-8 helpers: decoding at the edges of well-formedness, counting and locating
// characters, and the conversions between UTF-8 and UTF-16.
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600

TEST(DecodeUtf8Test, WellFormedIllFormedAndCutSequences) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::size_t Offset;
    char32_t CodePoint;
    std::size_t Length;
    TUtf8Status Status;
  };
  // A bad lead byte, or a bad second byte that makes a form overlong, a surrogate or out of range,
  // is reported with Length 1. A sequence cut off by a non-continuation byte consumes its valid
  // prefix, for example 2. usIncomplete appears only when the text ends while the bytes read could
  // still form a valid character, which is why the overlong "\xE0\x80" is usInvalid.
  const std::vector<TCase> Cases = {
      {"ASCII", "a", 0, 'a', 1, usValid},
      {"NUL", std::string(1, '\0'), 0, 0, 1, usValid},
      {"lowest two-byte", "\xC2\x80", 0, 0x80, 2, usValid},
      {"highest two-byte", "\xDF\xBF", 0, 0x7FF, 2, usValid},
      {"lowest three-byte", "\xE0\xA0\x80", 0, 0x800, 3, usValid},
      {"Chinese at an offset", "a中", 1, 0x4E2D, 3, usValid},
      {"last before surrogates", "\xED\x9F\xBF", 0, 0xD7FF, 3, usValid},
      {"first after surrogates", "\xEE\x80\x80", 0, 0xE000, 3, usValid},
      {"lowest four-byte", "\xF0\x90\x80\x80", 0, 0x10000, 4, usValid},
      {"emoji", kEmoji, 0, 0x1F600, 4, usValid},
      {"highest code point", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4, usValid},
      {"lone continuation byte", "\x80", 0, kReplacementChar, 1, usInvalid},
      {"overlong lead C0", "\xC0\xAF", 0, kReplacementChar, 1, usInvalid},
      {"overlong lead C1", "\xC1\xBF", 0, kReplacementChar, 1, usInvalid},
      {"lead above F4", "\xF5\x80\x80\x80", 0, kReplacementChar, 1, usInvalid},
      {"byte FF", "\xFF", 0, kReplacementChar, 1, usInvalid},
      {"overlong three-byte", "\xE0\x9F\xBF", 0, kReplacementChar, 1, usInvalid},
      {"encoded surrogate", "\xED\xA0\x80", 0, kReplacementChar, 1, usInvalid},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0, kReplacementChar, 1, usInvalid},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, kReplacementChar, 1, usInvalid},
      {"broken by a letter", "\xE4\xB8x", 0, kReplacementChar, 2, usInvalid},
      {"broken by a new lead byte", "\xF0\x9F\xE4\xB8\xAD", 0, kReplacementChar, 2, usInvalid},
      {"cut after the lead byte", "\xE4", 0, kReplacementChar, 1, usIncomplete},
      {"cut after two of three", "x\xE4\xB8", 1, kReplacementChar, 2, usIncomplete},
      {"cut after three of four", "\xF0\x9F\x98", 0, kReplacementChar, 3, usIncomplete},
      {"cut, but already overlong", "\xE0\x80", 0, kReplacementChar, 1, usInvalid},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TUtf8Char Got = DecodeUtf8(C.Text, C.Offset);
    EXPECT_EQ(Got.CodePoint, C.CodePoint);
    EXPECT_EQ(Got.Length, C.Length);
    EXPECT_EQ(Got.Status, C.Status);
  }
}

// Every scalar value survives UTF-8 -> decoding, and UTF-8 -> UTF-16 -> UTF-8.
TEST(DecodeUtf8Test, EveryScalarValueRoundTrips) {
  std::string All;
  std::vector<char32_t> CodePoints;
  for (char32_t Cp = 0; Cp <= 0x10FFFF; ++Cp) {
    // Surrogate code points are not scalar values; AppendUtf8 would write the replacement for them
    // instead.
    if (Cp >= 0xD800 && Cp <= 0xDFFF) continue;
    CodePoints.push_back(Cp);
    AppendUtf8(All, Cp);
  }
  std::size_t Offset = 0;
  for (const char32_t Cp : CodePoints) {
    // The characters are decoded back to back, and each Length moves the offset to the next one.
    const TUtf8Char C = DecodeUtf8(All, Offset);
    ASSERT_EQ(C.Status, usValid) << "U+" << std::hex << static_cast<uint32_t>(Cp);
    ASSERT_EQ(C.CodePoint, Cp);
    // The expected sizes: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise
    // four.
    ASSERT_EQ(C.Length, Cp < 0x80 ? 1u : Cp < 0x800 ? 2u : Cp < 0x10000 ? 3u : 4u);
    Offset += C.Length;
  }
  EXPECT_EQ(Offset, All.size());
  EXPECT_TRUE(IsValidUtf8(All));
  EXPECT_EQ(Utf8Length(All), CodePoints.size());
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(All)), All);
}

TEST(AppendUtfTest, NonScalarValuesBecomeReplacement) {
  // Both ends of the surrogate range, the first value above 0x10FFFF, and the largest 32-bit
  // value.
  for (const char32_t Cp :
       {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(static_cast<unsigned>(Cp));
    std::string Utf8;
    AppendUtf8(Utf8, Cp);
    EXPECT_EQ(Utf8, kFFFD);
    std::u16string Utf16;
    AppendUtf16(Utf16, Cp);
    EXPECT_EQ(Utf16, u"\uFFFD");
  }
}

TEST(Utf8MeasureTest, LengthOffsetsAndFirstInvalidByte) {
  constexpr std::size_t npos = std::string_view::npos;
  struct TCase {
    const char* Name;
    std::string Text;
    std::size_t Length;
    std::vector<std::size_t> Offsets;  // of every character, then of the end
    std::size_t FirstInvalid;
  };
  // Each ill-formed unit counts as one character, as long as DecodeUtf8 reports it. "\xE4\xB8" is
  // one unit of two bytes, while the overlong "\xC0\xAF" is decoded one byte at a time and counts
  // as two.
  const std::vector<TCase> Cases = {
      {"empty", "", 0, {0}, npos},
      {"ASCII", "ab", 2, {0, 1, 2}, npos},
      {"Chinese and emoji", "a中" + kEmoji + "é", 4, {0, 1, 4, 8, 10}, npos},
      {"invalid byte is one character", "a\xFFz", 3, {0, 1, 2, 3}, 1},
      {"broken sequence is one character", "\xE4\xB8x", 2, {0, 2, 3}, 0},
      {"cut sequence at the end", "中\xE6\x96", 2, {0, 3, 5}, 3},
      {"overlong form is one per byte", "\xC0\xAF", 2, {0, 1, 2}, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Utf8Length(C.Text), C.Length);
    for (std::size_t I = 0; I < C.Offsets.size(); ++I)
      EXPECT_EQ(Utf8Offset(C.Text, I), C.Offsets[I]);
    // An index past the last character gives the text size rather than failing.
    EXPECT_EQ(Utf8Offset(C.Text, C.Offsets.size() + 5), C.Text.size());
    EXPECT_EQ(FindInvalidUtf8(C.Text), C.FirstInvalid);
    EXPECT_EQ(IsValidUtf8(C.Text), C.FirstInvalid == npos);
  }
}

TEST(Utf8MeasureTest, FitBytesNeverEndsInsideACharacter) {
  const std::string Text = "a中" + kEmoji;  // characters end at 1, 4 and 8
  const std::vector<std::size_t> Expected = {0, 1, 1, 1, 4, 4, 4, 4, 8, 8, 8};
  for (std::size_t Max = 0; Max < Expected.size(); ++Max) {
    SCOPED_TRACE(Max);
    // The result is the largest character boundary not above Max: Max 3 gives 1 because the
    // three-byte character spans bytes 1 to 4.
    EXPECT_EQ(Utf8FitBytes(Text, Max), Expected[Max]);
  }
  // An ill-formed sequence is kept whole too; stray single bytes are cut between.
  EXPECT_EQ(Utf8FitBytes("\xE4\xB8x", 1), 0u);
  EXPECT_EQ(Utf8FitBytes("\xFF\xFF\xFF", 2), 2u);
}

TEST(Utf16Test, ConvertsBothWaysAndReplacesWhatIsIllFormed) {
  struct TCase {
    const char* Name;
    std::string Utf8;
    std::u16string Utf16;
    std::string BackToUtf8;
  };
  const std::vector<TCase> Cases = {
      {"empty", "", u"", ""},
      {"Chinese", "中文", u"\u4E2D\u6587", "中文"},
      {"emoji as a surrogate pair", kEmoji, u"\U0001F600", kEmoji},
      {"one replacement per ill-formed sequence", "\xE4\xB8x\xFF", u"\uFFFDx\uFFFD",
       kFFFD + "x" + kFFFD},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Utf8ToUtf16(C.Utf8), C.Utf16);
    EXPECT_EQ(Utf16ToUtf8(C.Utf16), C.BackToUtf8);
  }
  // A low surrogate with no high one before it, and a high surrogate at the very end, are each
  // replaced.
  const std::u16string Unpaired = {0xDC00, u'a', 0xD83D};
  EXPECT_EQ(Utf16ToUtf8(Unpaired), kFFFD + "a" + kFFFD);
}

}  // namespace
