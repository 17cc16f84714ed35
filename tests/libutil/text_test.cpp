// Tests of the text helpers: Unicode case mapping that keeps multi-byte characters whole,
// ASCII-only forms, trimming, and the character-counting Wide forms.
#include "libutil/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600

// The compare functions only promise a sign, so results are reduced to -1, 0 or 1. For example,
// Sign(-42) is 0 - 1 = -1.
int Sign(int Value) {
  return (Value > 0) - (Value < 0);
}

TEST(CaseMappingTest, UpperAndLowerCaseEveryCharacter) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Upper;
    std::string Lower;
  };
  // The rows use simple one-to-one case mapping. ß has no single-character upper case and stays ß,
  // and Σ lower-cases to σ, never back to ς. "three bytes to two" and "two bytes to one" show that
  // the output can have a different byte length from the input. The NUL row shows that mapping
  // does not stop at a zero byte.
  const std::vector<TCase> Cases = {
      {"empty", "", "", ""},
      {"Chinese stays intact", "abc中文ä", "ABC中文Ä", "abc中文ä"},
      {"Latin-1 letters", "Äöü éÈ", "ÄÖÜ ÉÈ", "äöü éè"},
      {"title-case digraph", "ǅ", "Ǆ", "ǆ"},
      {"sharp s has no simple upper case", "ß", "ß", "ß"},
      {"capital sharp s", "ẞ", "ẞ", "ß"},
      {"Greek, final sigma included", "αβγ ςσΣ", "ΑΒΓ ΣΣΣ", "αβγ ςσσ"},
      {"Cyrillic", "Привет, ЖЁЛТЫЙ", "ПРИВЕТ, ЖЁЛТЫЙ", "привет, жёлтый"},
      {"three bytes to two", "ⱥ", "Ⱥ", "ⱥ"},
      {"two bytes to one", "ı", "I", "ı"},
      {"dotted capital I", "İ", "İ", "i"},
      {"four-byte letters", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {"full-width letters", "ａＢ", "ＡＢ", "ａｂ"},
      {"emoji and digits", kEmoji + "1", kEmoji + "1", kEmoji + "1"},
      {"NUL inside", std::string("a\0b", 3), std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(UpperCase(C.Text), C.Upper);
    EXPECT_EQ(LowerCase(C.Text), C.Lower);
  }
}

// Bytes that are not well-formed UTF-8 come out as they went in, and a letter after them is
// still mapped (each row's Upper maps back to its Text).
TEST(CaseMappingTest, IllFormedBytesPassThroughUnchanged) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Upper;
  };
  const std::vector<TCase> Cases = {
      {"invalid byte", "a\xFFz", "A\xFFZ"},
      {"bytes of another code page", "\xD6\xD0\xCE\xC4x", "\xD6\xD0\xCE\xC4X"},
      {"overlong form of 'a'", "\xC1\xA1", "\xC1\xA1"},
      {"sequence broken by a letter", "\xE4\xB8x", "\xE4\xB8X"},
      {"encoded surrogate", "\xED\xA0\x80z", "\xED\xA0\x80Z"},
      {"sequence cut at the end", "ä\xC3", "Ä\xC3"},
      {"lone continuation bytes", "\x80\xBFé", "\x80\xBFÉ"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(UpperCase(C.Text), C.Upper);
    // Mapping Upper back with LowerCase must restore Text exactly. That holds because every Text
    // is lower case apart from the bytes that pass through, so those bytes survive in both
    // directions.
    EXPECT_EQ(LowerCase(C.Upper), C.Text);
  }
}

TEST(CaseMappingTest, AsciiFormsChangeOnlyAsciiLetters) {
  // '@' and '[' lie just outside 'A'..'Z', and '`' and '{' just outside 'a'..'z', so an off-by-one
  // letter range would change them.
  const std::string Text = "aZ@[`{ äÄ中\xFF";
  EXPECT_EQ(UpperCaseAscii(Text), "AZ@[`{ äÄ中\xFF");
  EXPECT_EQ(LowerCaseAscii(Text), "az@[`{ äÄ中\xFF");
}

TEST(CompareTextAsciiTest, IgnoresCaseOfAsciiLettersOnly) {
  struct TCase {
    const char* Name;
    std::string A;
    std::string B;
    int Sign;
  };
  // CompareTextAscii folds only a-z to upper case before comparing bytes as unsigned values. '_'
  // (95) sorts after 'a' because 'a' is compared as 'A' (65). 0x80 (128) sorts after 'z' (122).
  // For "Straße" against "STRASSE", the first four characters match and the lead byte of ß, 0xC3,
  // is larger than 'S'.
  const std::vector<TCase> Cases = {
      {"equal without case", "abc", "ABC", 0},
      {"both empty", "", "", 0},
      {"letters", "abc", "ABD", -1},
      {"prefix sorts first", "ab", "ABC", -1},
      {"sharp s is no SS", "Straße", "STRASSE", 1},
      {"non-ASCII letters keep their case", "é", "É", 1},
      {"letters fold to upper case", "_", "a", 1},
      {"bytes compare unsigned", "\x80", "z", 1},
      {"NUL is an ordinary byte", std::string("a\0", 2), "a", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Sign(CompareTextAscii(C.A, C.B)), C.Sign);
    // Swapping the arguments must flip the sign, and SameTextAscii must be true exactly when the
    // sign is 0.
    EXPECT_EQ(Sign(CompareTextAscii(C.B, C.A)), -C.Sign);
    EXPECT_EQ(SameTextAscii(C.A, C.B), C.Sign == 0);
  }
}

TEST(TrimTest, RemovesControlCharactersAndBlanksAtTheEnds) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Both;
    std::string Left;
    std::string Right;
  };
  // Trimming removes bytes from NUL up to and including space. It keeps DEL (0x7F) and the
  // two-byte no-break space. In the control-character row, TrimLeft keeps the trailing "\x1F " and
  // TrimRight keeps the leading NUL, tab and line breaks.
  const std::vector<TCase> Cases = {
      {"empty", "", "", "", ""},
      {"only blanks", " \t ", "", "", ""},
      {"blanks inside stay", "  a b  ", "a b", "a b  ", "  a b"},
      {"control characters and NUL", std::string("\0\t\r\n\x01x\x1F ", 8), "x", "x\x1F ",
       std::string("\0\t\r\n\x01x", 6)},
      {"multi-byte characters stay whole", " 中文 ", "中文", "中文 ", " 中文"},
      {"no-break space is not trimmed", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0",
       "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
      {"DEL is not trimmed", "\x7Fx\x7F", "\x7Fx\x7F", "\x7Fx\x7F", "\x7Fx\x7F"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Trim(C.Text), C.Both);
    EXPECT_EQ(TrimLeft(C.Text), C.Left);
    EXPECT_EQ(TrimRight(C.Text), C.Right);
  }
}

TEST(WideTextTest, LengthCountsCharacters) {
  EXPECT_EQ(WideLength(""), 0);
  EXPECT_EQ(WideLength("中文"), 2);
  // The 4-byte emoji counts as one character, so 6 bytes give a length of 3.
  EXPECT_EQ(WideLength("a" + kEmoji + "b"), 3);
  // The runs are 'a', '\xFF', the cut-off two-byte sequence and 'x', which gives 4.
  EXPECT_EQ(WideLength("a\xFF\xE4\xB8x"), 4);  // each ill-formed run is one character
}

TEST(WideTextTest, CopyTakesCharactersFromAOneBasedStart) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const std::string Text = "中文a" + kEmoji + "b";
  struct TCase {
    const char* Name;
    int64_t Start;
    int64_t Count;
    std::string Expected;
  };
  // Text has 5 characters: 中, 文, a, the emoji and b. A start below 1 begins at the first character
  // but does not shorten the count, so (-7, 1) still gives "中". Start and count near the int64
  // maximum must not overflow into a wrong slice. A zero or negative count gives an empty result.
  const std::vector<TCase> Cases = {
      {"from the second character", 2, 3, "文a" + kEmoji},
      {"emoji alone", 4, 1, kEmoji},
      {"whole text", 1, 5, Text},
      {"fewer at the end", 4, 10, kEmoji + "b"},
      {"start 0 counts from the first", 0, 2, "中文"},
      {"negative start counts from the first", -7, 1, "中"},
      {"start past the end", 6, 1, ""},
      {"huge start", kMax, 1, ""},
      {"huge count", 2, kMax, "文a" + kEmoji + "b"},
      {"zero count", 1, 0, ""},
      {"negative count", 1, -1, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(WideCopy(Text, C.Start, C.Count), C.Expected);
  }
  // '\xFF' counts as one character, so start 2 begins there and a count of 2 takes it and 中.
  EXPECT_EQ(WideCopy("a\xFF中", 2, 2), "\xFF中");  // ill-formed bytes are kept
}

TEST(WideTextTest, PosGivesTheCharacterPositionOfAWholeMatch) {
  struct TCase {
    const char* Name;
    std::string Sub;
    std::string Text;
    int64_t Position;
  };
  // The result is the 1-based character position, and 0 means no match; an empty sub never
  // matches. A match must begin on a character boundary, so bytes found inside the encoding of 中
  // are skipped. In the last row the same bytes, standing alone after 中, form character 2.
  const std::vector<TCase> Cases = {
      {"Chinese", "文", "中文", 2},
      {"after an emoji", "b", "a" + kEmoji + "b", 3},
      {"first of two", "文", "文中文", 1},
      {"missing", "x", "abc", 0},
      {"empty sub", "", "abc", 0},
      {"longer than the text", "abcd", "abc", 0},
      {"bytes inside a character do not match", "\xB8\xAD", "中", 0},
      {"a match inside a character is skipped", "\xB8\xAD", "中\xB8\xAD", 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(WidePos(C.Sub, C.Text), C.Position);
  }
}

TEST(WideTextTest, CompareByCodePointWithOrWithoutCase) {
  const std::string kFFFD = "\xEF\xBF\xBD";
  struct TCase {
    const char* Name;
    std::string A;
    std::string B;
    int Str;
    int Text;
  };
  // Str compares code points. Text also ignores case using simple case folding, which treats ς and
  // Σ, ǅ and ǆ, and ẞ and ß as equal but not ß and SS. U+1F600 is greater than U+FFFD by code
  // point, but its UTF-16 lead surrogate would sort lower. An ill-formed byte compares equal to
  // U+FFFD in both forms.
  const std::vector<TCase> Cases = {
      {"equal", "中文", "中文", 0, 0},
      {"prefix sorts first", "a", "ab", -1, -1},
      {"case of a non-ASCII letter", "ä", "Ä", 1, 0},
      {"final and medial sigma", "ς", "Σ", 1, 0},
      {"title-case digraph", "ǅ", "ǆ", -1, 0},
      {"sharp s is no SS", "Straße", "STRASSE", 1, 1},
      {"capital sharp s", "ẞ", "ß", 1, 0},
      {"code point order, not UTF-16 order", kEmoji, kFFFD, 1, 1},
      {"ill-formed bytes compare as U+FFFD", "\xFF", kFFFD, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Sign(WideCompareStr(C.A, C.B)), C.Str);
    EXPECT_EQ(Sign(WideCompareStr(C.B, C.A)), -C.Str);
    EXPECT_EQ(Sign(WideCompareText(C.A, C.B)), C.Text);
    EXPECT_EQ(Sign(WideCompareText(C.B, C.A)), -C.Text);
    EXPECT_EQ(WideSameStr(C.A, C.B), C.Str == 0);
    EXPECT_EQ(WideSameText(C.A, C.B), C.Text == 0);
  }
}

}  // namespace
