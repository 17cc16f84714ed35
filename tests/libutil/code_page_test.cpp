// Tests of code page conversion: byte tables both ways, errors that name the code page and
// the offset, chunked conversion at every split point, and use from several threads.
#include "libutil/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/exceptions.h"

namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600

// Each case is checked in both directions, so the table also pins down that decoding the bytes
// gives back the exact text. Names that differ in case, alias, numeric form or surrounding blanks
// must select the same table. The empty row expects empty output both ways rather than an error.
TEST(CodePageTest, ConvertsBothWays) {
  struct TCase {
    const char* CodePage;
    std::string Text;
    std::string Bytes;
  };
  const std::vector<TCase> Cases = {
      {"GBK", "中文", "\xD6\xD0\xCE\xC4"},
      {"GBK", "x中文z", "x\xD6\xD0\xCE\xC4z"},
      {"gbk", "中文", "\xD6\xD0\xCE\xC4"},
      {"936", "中文", "\xD6\xD0\xCE\xC4"},
      {"GB18030", "x中文z" + kEmoji, "x\xD6\xD0\xCE\xC4z\x94\x39\xFC\x36"},
      {"BIG5", "Ab中文", "Ab\xA4\xA4\xA4\xE5"},
      {"CP1252", "é€", "\xE9\x80"},
      {"WINDOWS-1252", "é€", "\xE9\x80"},
      {" 1252 ", "é€", "\xE9\x80"},
      {"ISO-8859-1", "é\xC2\x80", "\xE9\x80"},
      {"UTF-16LE", "中文", "\x2D\x4E\x87\x65"},
      {"UTF-16LE", "a" + kEmoji, std::string("a\0\x3D\xD8\x00\xDE", 6)},
      {"UTF-8", "中文", "中文"},
      {"utf8", "é", "é"},
      {"65001", "é", "é"},
      {"GBK", "", ""},
  };
  for (const auto& C : Cases) {
    // C.CodePage is a const char*, so the blank is first joined to Text to get a std::string; only
    // then can the pointer be appended to it.
    SCOPED_TRACE(C.CodePage + (" " + C.Text));
    EXPECT_EQ(ConvertFromUtf8(C.Text, C.CodePage), C.Bytes);
    EXPECT_EQ(ConvertToUtf8(C.Bytes, C.CodePage), C.Text);
  }
}

// A stateful code page owes its shift back to ASCII at the end of the text.
TEST(CodePageTest, StatefulCodePageEndsInItsInitialState) {
  // The expected bytes end with a shift sequence even though no further text follows. A converter
  // that stopped after the last character would fail here.
  EXPECT_EQ(ConvertFromUtf8("日", "ISO-2022-JP"), "\x1B$BF|\x1B(B");
  EXPECT_EQ(ConvertToUtf8("\x1B$BF|\x1B(B", "ISO-2022-JP"), "日");
}

// Offsets count input bytes from the start of the text. For "a€" the euro sign begins after the
// one-byte 'a', which gives offset 1. For "中" plus kEmoji the emoji begins after the three UTF-8
// bytes of 中, which gives offset 3.
TEST(CodePageTest, FailuresNameTheCodePageAndTheOffset) {
  struct TCase {
    const char* Name;
    TCodePageDirection Direction;
    const char* CodePage;
    std::string Input;
    std::string Message;
  };
  // The last three rows expect an empty name, and names carrying the iconv-style //TRANSLIT or
  // //IGNORE suffixes, to be refused as unknown. They must not switch on lossy modes.
  const std::vector<TCase> Cases = {
      {"euro sign has no Latin-1 form", cdFromUtf8, "ISO-8859-1", "a€",
       "Cannot convert to code page 'ISO-8859-1': the character U+20AC at offset 1 (E2 82 AC) "
       "has no equivalent"},
      {"emoji has no GBK form", cdFromUtf8, "GBK", "中" + kEmoji,
       "Cannot convert to code page 'GBK': the character U+1F600 at offset 3 (F0 9F 98 80) has "
       "no equivalent"},
      {"invalid UTF-8 into GBK", cdFromUtf8, "GBK", "a\xFFz",
       "Cannot convert to code page 'GBK': the text is not valid UTF-8 at offset 1 (FF 7A)"},
      {"UTF-8 cut at the end", cdFromUtf8, "BIG5", "a\xE4\xB8",
       "Cannot convert to code page 'BIG5': the text ends inside a character at offset 1"},
      {"invalid UTF-8 into UTF-8", cdFromUtf8, "UTF-8", "ab\xC0\xAF",
       "Cannot convert to code page 'UTF-8': the text is not valid UTF-8 at offset 2 (C0 AF)"},
      {"invalid GBK bytes", cdToUtf8, "GBK", "\xD6\xD0\xFF\xFF",
       "Cannot convert from code page 'GBK': invalid bytes at offset 2 (FF FF)"},
      {"GBK lead byte before a blank", cdToUtf8, "GBK", "ab\xD6 c",
       "Cannot convert from code page 'GBK': invalid bytes at offset 2 (D6 20 63)"},
      {"GBK cut at the end", cdToUtf8, "GBK", "\xD6\xD0\xCE",
       "Cannot convert from code page 'GBK': the input ends inside a character at offset 2"},
      {"byte unused in Windows-1252", cdToUtf8, "CP1252", "a\x81",
       "Cannot convert from code page 'CP1252': invalid bytes at offset 1 (81)"},
      {"Big5 lead byte before a blank", cdToUtf8, "BIG5", "\xA4\x20",
       "Cannot convert from code page 'BIG5': invalid bytes at offset 0 (A4 20)"},
      {"unpaired UTF-16 surrogate", cdToUtf8, "UTF-16LE",
       std::string("\x2D\x4E\x00\xD8\x41\x00", 6),
       "Cannot convert from code page 'UTF-16LE': invalid bytes at offset 2 (00 D8 41 00)"},
      {"odd number of UTF-16 bytes", cdToUtf8, "UTF-16LE", "\x2D\x4E\x87",
       "Cannot convert from code page 'UTF-16LE': the input ends inside a character at offset "
       "2"},
      {"invalid UTF-8 from UTF-8", cdToUtf8, "UTF-8", "a\xFF",
       "Cannot convert from code page 'UTF-8': invalid bytes at offset 1 (FF)"},
      {"unknown code page", cdToUtf8, "NO-SUCH-PAGE", "a", "Unknown code page 'NO-SUCH-PAGE'"},
      {"empty name is no code page", cdFromUtf8, "", "a", "Unknown code page ''"},
      {"no silent transliteration", cdFromUtf8, "ISO-8859-1//TRANSLIT", "€",
       "Unknown code page 'ISO-8859-1//TRANSLIT'"},
      {"no silent dropping", cdToUtf8, "GBK//IGNORE", "\xFF", "Unknown code page 'GBK//IGNORE'"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      // The conditional operator only picks the direction and its result is discarded. Reaching
      // ADD_FAILURE means the call returned without throwing.
      C.Direction == cdToUtf8 ? ConvertToUtf8(C.Input, C.CodePage)
                              : ConvertFromUtf8(C.Input, C.CodePage);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& E) {
      // E.what() is a const char*, and comparing it with a std::string compares the text, not the
      // pointer.
      EXPECT_EQ(E.what(), C.Message);
    }
  }
  // A failed conversion leaves nothing behind for the next one on the same thread.
  EXPECT_EQ(ConvertToUtf8("\xD6\xD0", "GBK"), "中");
  EXPECT_EQ(ConvertFromUtf8("中", "GBK"), "\xD6\xD0");
}

// Support is reported as a bool without throwing. Blank names, comma-joined names, suffixed names
// and unknown numbers are all expected to be false.
TEST(CodePageTest, SupportedCodePages) {
  for (const char* Name :
       {"GBK", "gb18030", "Big5", "CP1252", "windows-1252", "UTF-16LE", "UTF-8", "950"})
    EXPECT_TRUE(IsCodePageSupported(Name)) << Name;
  for (const char* Name : {"", "   ", "NO-SUCH-PAGE", "GBK//IGNORE", "GBK,UTF-8", "99999"})
    EXPECT_FALSE(IsCodePageSupported(Name)) << Name;
}

// The output of a chunked conversion does not depend on where the input was split.
TEST(CodePageConverterTest, EverySplitPointGivesTheWholeResult) {
  struct TCase {
    const char* Name;
    const char* CodePage;
    TCodePageDirection Direction;
    std::string Input;
  };
  // The inputs place multibyte characters so that some split points fall between a lead byte and
  // its trail bytes, inside the GB18030 four-byte form and inside the surrogate pair.
  const std::vector<TCase> Cases = {
      {"GBK", "GBK", cdToUtf8, "x\xD6\xD0\xCE\xC4y\xD6\xD0zz\xCE\xC4"},
      {"GB18030 four-byte form", "GB18030", cdToUtf8, "a\x94\x39\xFC\x36\xD6\xD0"},
      {"Big5", "BIG5", cdToUtf8, "A\xA4\xA4\xA4\xE5z"},
      {"UTF-16LE surrogate pair", "UTF-16LE", cdToUtf8,
       std::string("a\0\x3D\xD8\x00\xDE\x2D\x4E", 8)},
      {"UTF-8 check", "UTF-8", cdToUtf8, "a中" + kEmoji + "é"},
      {"UTF-8 into GBK", "GBK", cdFromUtf8, "a中文b中"},
      {"UTF-8 into ISO-2022-JP", "ISO-2022-JP", cdFromUtf8, "日本a日"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The one-shot conversion is the reference that every chunked run must reproduce.
    const std::string Whole = C.Direction == cdToUtf8 ? ConvertToUtf8(C.Input, C.CodePage)
                                                      : ConvertFromUtf8(C.Input, C.CodePage);
    // A single converter serves every split. Each Finish must leave it ready for the next round,
    // so state left over from one round would spoil a later split.
    TCodePageConverter Converter(C.CodePage, C.Direction);
    // Split runs from 0 up to and including the size, so runs with an empty first chunk and with
    // an empty second chunk are both covered.
    for (std::size_t Split = 0; Split <= C.Input.size(); ++Split) {
      SCOPED_TRACE(Split);
      std::string Out;
      Converter.Convert(C.Input.substr(0, Split), Out);
      Converter.Convert(C.Input.substr(Split), Out);
      // Offset counts every byte fed, including bytes held back in an unfinished character. After
      // both chunks it equals the input length even before Finish.
      EXPECT_EQ(Converter.Offset(), static_cast<int64_t>(C.Input.size()));
      Converter.Finish(Out);
      EXPECT_EQ(Out, Whole);
    }
    std::string Out;
    // Feeding one byte at a time makes every multibyte character cross a chunk boundary.
    for (const char Byte : C.Input) Converter.Convert(std::string_view(&Byte, 1), Out);
    Converter.Finish(Out);
    EXPECT_EQ(Out, Whole) << "byte by byte";
  }
}

// Error offsets count from the first byte the converter received since it last started, not from
// the start of the current chunk.
TEST(CodePageConverterTest, OffsetsInErrorsCountFromTheFirstByteFed) {
  TCodePageConverter Converter("GBK", cdToUtf8);
  std::string Out;
  // The trailing lead byte is held back, so Out has only the first character while Offset already
  // counts all three bytes.
  Converter.Convert("\xD6\xD0\xCE", Out);
  EXPECT_EQ(Out, "中");
  EXPECT_EQ(Converter.Offset(), 3);
  try {
    // The second chunk starts at offset 3. Its first byte completes the held character, x and y
    // sit at 4 and 5, and the bad byte at 3 + 3 = 6 is the one reported.
    Converter.Convert("\xC4xy\xFF", Out);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Cannot convert from code page 'GBK': invalid bytes at offset 6 (FF)");
  }
  // The error started the converter afresh.
  EXPECT_EQ(Converter.Offset(), 0);
  Out.clear();
  // Counting restarted at 0, so the held lead byte after "ab" is at offset 2 when Finish finds the
  // character unfinished.
  Converter.Convert("ab\xD6", Out);
  try {
    Converter.Finish(Out);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(),
                 "Cannot convert from code page 'GBK': the input ends inside a character at "
                 "offset 2");
  }
  // A cut character completed by a bad byte is reported where the character starts.
  Out.clear();
  // The lead byte waits at offset 3, and the blank in the next chunk cannot complete it. The
  // expected message quotes both bytes and the start offset 3, not the offset 4 of the blank.
  Converter.Convert("abc\xD6", Out);
  // EXPECT_THROW checks the exception type, while the inner catch checks the text and rethrows so
  // the outer macro still sees the exception.
  EXPECT_THROW(
      {
        try {
          Converter.Convert(" ", Out);
        } catch (const EConvertError& E) {
          EXPECT_STREQ(E.what(),
                       "Cannot convert from code page 'GBK': invalid bytes at offset 3 (D6 20)");
          throw;
        }
      },
      EConvertError);
  // An unknown name is expected to fail when the converter is built, before any Convert call.
  EXPECT_THROW(TCodePageConverter("NO-SUCH-PAGE", cdFromUtf8), EConvertError);
}

// Each thread keeps its own iconv handles; concurrent conversions must not disturb each other.
TEST(CodePageTest, ThreadsConvertAtTheSameTime) {
  struct TCase {
    const char* CodePage;
    std::string Text;
    std::string Bytes;
  };
  const std::vector<TCase> Cases = {
      {"GBK", "中文", "\xD6\xD0\xCE\xC4"},
      {"BIG5", "中文", "\xA4\xA4\xA4\xE5"},
      {"CP1252", "é€", "\xE9\x80"},
  };
  std::vector<int> Failures(4, 0);
  std::vector<std::thread> Threads;
  for (std::size_t T = 0; T < Failures.size(); ++T)
    Threads.emplace_back([&Cases, &Failures, T] {
      for (int I = 0; I < 300; ++I) {
        // (T + I) % 3 rotates the code pages and starts each thread on a different one. For
        // example, thread 1 at I = 0 uses Cases[1], BIG5.
        const TCase& C = Cases[(T + static_cast<std::size_t>(I)) % Cases.size()];
        if (ConvertFromUtf8(C.Text, C.CodePage) != C.Bytes) ++Failures[T];
        if (ConvertToUtf8(C.Bytes, C.CodePage) != C.Text) ++Failures[T];
      }
    });
  for (auto& Thread : Threads) Thread.join();
  // Comparing the whole vector shows which thread failed and how often.
  EXPECT_EQ(Failures, std::vector<int>(4, 0));
}

}  // namespace
