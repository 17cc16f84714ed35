// Tests of the printf-like formatter: every type with index, width, precision and "*",
// money forms, UTF-8 widths, the exact error for bad formats and concurrent use.
#include "libutil/format.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "libutil/float_format.h"
#include "platform/exceptions.h"

namespace {

// The fixed settings of the C locale, whatever the machine's locale is.
const TFormatSettings kUS{};

// Starts from the C defaults and changes only the number and money fields; the date and time
// fields stay as in C. CurrencyFormat 3 writes "1.234,50 €" and NegCurrFormat 8 writes "-1.234,50
// €".
TFormatSettings German() {
  TFormatSettings S;
  S.DecimalSeparator = ",";
  S.ThousandSeparator = ".";
  S.CurrencyString = "€";
  S.CurrencyFormat = 3;
  S.NegCurrFormat = 8;
  return S;
}

// Wraps the vector in a span to call the span overload of Format; other tests pass braced lists to
// Format directly.
std::string FormatArgs(std::string_view Fmt, const std::vector<TFormatArg>& Args,
                       const TFormatSettings& Settings) {
  return Format(Fmt, std::span<const TFormatArg>(Args), Settings);
}

struct TFormatCase {
  const char* Name;
  const char* Fmt;
  std::vector<TFormatArg> Args;
  const char* Expected;
};

// Any std::exception is caught and recorded as a failure, so one throwing case does not stop the
// remaining cases from running; each message carries the case name and its format.
void RunCases(const std::vector<TFormatCase>& Cases, const TFormatSettings& Settings) {
  for (const TFormatCase& C : Cases) {
    try {
      EXPECT_EQ(FormatArgs(C.Fmt, C.Args, Settings), C.Expected) << C.Name << ": " << C.Fmt;
    } catch (const std::exception& E) {
      ADD_FAILURE() << C.Name << ": " << C.Fmt << " raised " << E.what();
    }
  }
}

// Example, "[%8.5d]" with -42: the precision pads the digits to "00042", the sign goes before them
// to give "-00042", and the width then adds two spaces on the left. %u and %x read the 64-bit
// pattern as unsigned, so -1 gives 2^64-1. Hex digits are upper case and have no prefix.
TEST(FormatTest, Integers) {
  RunCases(
      {
          {"plain", "%d", {42}, "42"},
          {"negative", "%d", {-42}, "-42"},
          {"upper-case type", "%D", {7}, "7"},
          {"width", "[%5d]", {42}, "[   42]"},
          {"left", "[%-5d]", {42}, "[42   ]"},
          {"width smaller than the text", "[%1d]", {12345}, "[12345]"},
          {"precision pads with zeros", "%.5d", {42}, "00042"},
          {"precision after the sign", "%.5d", {-42}, "-00042"},
          {"width and precision", "[%8.5d]", {-42}, "[  -00042]"},
          {"precision zero", "%.0d", {0}, "0"},
          {"point without digits", "%.d", {5}, "5"},
          {"int64 maximum", "%d", {INT64_MAX}, "9223372036854775807"},
          {"int64 minimum", "%d", {INT64_MIN}, "-9223372036854775808"},
          {"unsigned", "%u", {42}, "42"},
          {"unsigned of -1", "%u", {-1}, "18446744073709551615"},
          {"unsigned of int64 minimum", "%u", {INT64_MIN}, "9223372036854775808"},
          {"hexadecimal", "%x", {255}, "FF"},
          {"hexadecimal of -1", "%x", {-1}, "FFFFFFFFFFFFFFFF"},
          {"hexadecimal with digits", "%.4x", {255}, "00FF"},
          {"hexadecimal width", "[%-6.3x]", {10}, "[00A   ]"},
      },
      kUS);
}

// %g gives up to 15 significant digits and switches to scientific form between 0.0001 and 0.00001.
// %e defaults to 15 significant digits with a signed three-digit exponent, and its precision
// counts significant digits, not decimals. %f defaults to two decimals and falls back to general
// form for 1e20. %n and %m group thousands.
TEST(FormatTest, Reals) {
  RunCases(
      {
          {"general half", "%g", {0.5}, "0.5"},
          {"general large", "%g", {1e20}, "1E20"},
          {"general small", "%g", {0.00001}, "1E-5"},
          {"general still fixed", "%g", {0.0001}, "0.0001"},
          {"general fifteen digits", "%g", {1.0L / 3}, "0.333333333333333"},
          {"general precision", "%.3g", {3.14159}, "3.14"},
          {"general negative", "%g", {-1234.5}, "-1234.5"},
          {"scientific", "%e", {1000.0}, "1.00000000000000E+003"},
          {"scientific precision", "%.3e", {-0.00123456}, "-1.23E-003"},
          {"scientific zero", "%.2e", {0.0}, "0.0E+000"},
          {"fixed default two decimals", "%f", {1234.5}, "1234.50"},
          {"fixed precision", "%.3f", {3.14159}, "3.142"},
          {"fixed no decimals", "%.0f", {2.5}, "3"},
          {"fixed rounds to zero", "%.2f", {-0.001}, "0.00"},
          {"fixed huge falls back to general", "%f", {1e20}, "1E20"},
          {"fixed width", "[%8.2f]", {-3.14159}, "[   -3.14]"},
          {"fixed left", "[%-8.1f]", {2.25}, "[2.3     ]"},
          {"number", "%n", {1234567.891}, "1,234,567.89"},
          {"number precision", "%.0n", {-1234567.5}, "-1,234,568"},
          {"number small", "%n", {12.3}, "12.30"},
          {"money", "%m", {1234.5}, "$1,234.50"},
          {"money negative", "%m", {-1234.5}, "-$1,234.50"},
          {"money precision", "%.0m", {1234.5}, "$1,235"},
          {"extended argument", "%.17g", {0.1L}, "0.1"},
          {"not a number", "%f", {std::numeric_limits<double>::quiet_NaN()}, "NAN"},
          {"infinity", "[%5e]", {-std::numeric_limits<double>::infinity()}, "[ -INF]"},
      },
      kUS);
}

// The same value types as the C cases, but with ',' and '.' swapped. %d ignores ThousandSeparator.
TEST(FormatTest, GermanSettings) {
  RunCases(
      {
          {"general", "%g", {-1234.5}, "-1234,5"},
          {"fixed", "%.2f", {1234.5}, "1234,50"},
          {"number", "%n", {1234567.891}, "1.234.567,89"},
          {"scientific", "%.3e", {1500.0}, "1,50E+003"},
          {"money", "%m", {1234.5}, "1.234,50 €"},
          {"money negative", "%m", {-1234.5}, "-1.234,50 €"},
          // "€" is one character: the money text is 10 characters wide.
          {"money width", "[%12m]", {1234.5}, "[  1.234,50 €]"},
          {"integers are not grouped", "%d", {1234567}, "1234567"},
      },
      German());
}

// Each position in the Positive and Negative tables is the form number being tested, 0 to 3 and 0
// to 15. With CurrencyDecimals 0 the default precision rounds 1234.5 up to "¥1,235", while an
// explicit ".2" overrides it.
TEST(FormatTest, MoneyForms) {
  const std::vector<std::pair<int, const char*>> Positive = {
      {0, "$1.50"}, {1, "1.50$"}, {2, "$ 1.50"}, {3, "1.50 $"}};
  for (const auto& [Form, Expected] : Positive) {
    TFormatSettings S = kUS;
    S.CurrencyFormat = static_cast<uint8_t>(Form);
    EXPECT_EQ(Format("%m", {1.5}, S), Expected) << "CurrencyFormat " << Form;
  }
  const std::vector<const char*> Negative = {
      "($1.50)", "-$1.50",  "$-1.50",  "$1.50-",  "(1.50$)", "-1.50$",  "1.50-$",   "1.50$-",
      "-1.50 $", "-$ 1.50", "1.50 $-", "$ 1.50-", "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
  // -0.001 rounds to 0.00, and every negative form must then print it as the plain positive
  // amount.
  for (size_t Form = 0; Form < Negative.size(); ++Form) {
    TFormatSettings S = kUS;
    S.NegCurrFormat = static_cast<uint8_t>(Form);
    EXPECT_EQ(Format("%m", {-1.5}, S), Negative[Form]) << "NegCurrFormat " << Form;
    // A value that rounds to zero is written as a positive amount.
    EXPECT_EQ(Format("%m", {-0.001}, S), "$0.00") << "NegCurrFormat " << Form;
  }
  TFormatSettings NoDecimals = kUS;
  NoDecimals.CurrencyString = "¥";
  NoDecimals.CurrencyDecimals = 0;
  EXPECT_EQ(Format("%m", {1234.5}, NoDecimals), "¥1,235");
  EXPECT_EQ(Format("%.2m", {1234.5}, NoDecimals), "¥1,234.50");
}

// After an explicit index, a plain specifier takes the argument after that index: "%1:s %0:s %s"
// gives "b a b". "%*:s" reads the index from the argument list, so 2 picks "b". A negative star
// width means left alignment, and a negative star precision means no precision.
TEST(FormatTest, TextIndexAndStar) {
  RunCases(
      {
          {"text", "<%s>", {"abc"}, "<abc>"},
          {"text width", "[%5s|%-5s]", {"ab", "cd"}, "[   ab|cd   ]"},
          {"text precision cuts", "%.2s", {"abcdef"}, "ab"},
          {"text precision beyond", "%.10s", {"abc"}, "abc"},
          {"empty text", "[%3s]", {""}, "[   ]"},
          {"percent", "100%%", {}, "100%"},
          {"percent between", "%d%%%s", {5, "x"}, "5%x"},
          {"no specifiers", "plain text", {}, "plain text"},
          {"unused arguments", "%d", {1, 2, 3}, "1"},
          {"mixed", "%s: %d items at %.2f", {"Total", 3, 9.5}, "Total: 3 items at 9.50"},
          {"index", "%1:s %0:s", {"a", "b"}, "b a"},
          {"index then next", "%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
          {"index repeated", "%0:s%0:s%0:s", {"ab"}, "ababab"},
          {"index with width", "[%1:-4s]", {"a", "b"}, "[b   ]"},
          {"star width", "[%*d]", {5, 42}, "[   42]"},
          {"star precision", "%.*f", {3, 3.14159}, "3.142"},
          {"star width and precision", "[%*.*f]", {8, 3, 3.14159}, "[   3.142]"},
          {"star left", "[%-*s]", {4, "ab"}, "[ab  ]"},
          {"negative star width aligns left", "[%*s]", {-4, "ab"}, "[ab  ]"},
          {"negative star precision is none", "%.*s", {-1, "abc"}, "abc"},
          {"star index", "%*:s", {2, "a", "b"}, "b"},
          {"user text is never a format", "%s", {"%d%s%x %"}, "%d%s%x %"},
      },
      kUS);
  // A char argument is written by %s as a one-character text.
  char Letter = 'Q';
  EXPECT_EQ(Format("[%3s]", {Letter}, kUS), "[  Q]");
}

// Width and precision count UTF-8 characters, not bytes: "中文" is six bytes but two characters, so
// width 5 adds three spaces. For invalid input, the expected outputs show that an incomplete
// sequence counts as one character and each stray continuation byte counts as one.
TEST(FormatTest, Utf8CountsCharacters) {
  RunCases(
      {
          {"width", "[%5s]", {"中文"}, "[   中文]"},
          {"left width", "[%-4s]", {"中文"}, "[中文  ]"},
          {"precision", "%.2s", {"中文字符"}, "中文"},
          {"precision one", "%.1s", {"é中"}, "é"},
          {"precision and width", "[%4.1s]", {"中文"}, "[   中]"},
          {"four-byte characters", "%.1s", {"😀😀"}, "😀"},
          // A cut text is still whole characters even when the input is not valid UTF-8.
          {"cut lead byte", "%.2s", {"a\xE4\xB8"}, "a\xE4\xB8"},
          {"stray continuation", "%.2s", {"\x80\x80x"}, "\x80\x80"},
      },
      kUS);
}

// No expected output is stored, because every case must raise the one message built from its
// format.
struct TErrorCase {
  const char* Name;
  const char* Fmt;
  std::vector<TFormatArg> Args;
};

// Type mismatches, missing or bad star arguments, unfinished or unknown specifiers, and oversized
// numbers all raise the same EConvertError text. A width of 100000 and an integer precision of
// 100000 are rejected, while large precisions for text and reals are clamped (next test).
TEST(FormatTest, MismatchesRaiseTheFormatError) {
  const std::vector<TErrorCase> Cases = {
      {"text for d", "%d", {"abc"}},
      {"real for d", "%d", {1.5}},
      {"real for x", "%x", {1.5}},
      {"real for u", "%u", {1.5}},
      {"integer for f", "%f", {1}},
      {"integer for g", "%g", {1}},
      {"integer for e", "%e", {1}},
      {"integer for n", "%n", {1}},
      {"integer for m", "%m", {1}},
      {"text for f", "%.2f", {"1.5"}},
      {"integer for s", "%s", {1}},
      {"real for s", "%s", {1.5}},
      {"missing argument", "%d %d", {1}},
      {"no arguments", "%s", {}},
      {"index beyond", "%2:d", {1, 2}},
      {"star without argument", "%*d", {}},
      {"text for star", "%*d", {"5", 1}},
      {"real for star", "%.*f", {2.0, 1.5}},
      {"negative star index", "%*:d", {-1, 5}},
      {"unknown type", "%z", {1}},
      {"percent at the end", "50%", {}},
      {"unfinished specifier", "%5", {1}},
      {"unfinished precision", "%5.", {1}},
      {"blank type", "% d", {1}},
      {"width too large", "%100000d", {1}},
      {"star width too large", "%*d", {100000, 1}},
      {"int64 minimum star width", "%*d", {INT64_MIN, 1}},
      {"digit count too large", "%.100000d", {1}},
      {"number overflow", "%99999999999999999999d", {1}},
  };
  // A case that returns normally records its output as a failure. Exceptions other than
  // EConvertError are not caught here.
  for (const TErrorCase& C : Cases) {
    try {
      std::string Out = FormatArgs(C.Fmt, C.Args, kUS);
      ADD_FAILURE() << C.Name << ": no error, gave " << Out;
    } catch (const EConvertError& E) {
      EXPECT_EQ(std::string(E.what()),
                std::string("Format '") + C.Fmt + "' invalid or incompatible with argument")
          << C.Name;
    }
  }
}

// The expected outputs show clamping: %.99f of 0.5 stops at 18 decimals, and an INT64_MAX star
// precision is accepted for %g and %s without building a huge string.
TEST(FormatTest, LargePrecisionsAreClampedNotAllocated) {
  EXPECT_EQ(Format("%.1000000s", {"abc"}, kUS), "abc");
  EXPECT_EQ(Format("%.99f", {0.5}, kUS), "0.500000000000000000");
  EXPECT_EQ(Format("%.*g", {INT64_MAX, 0.5}, kUS), "0.5");
  EXPECT_EQ(Format("%.*s", {INT64_MAX, "abc"}, kUS), "abc");
}

// Each thread formats with its own settings; none sees the other's separators.
TEST(FormatTest, ThreadsWithDifferentSettings) {
  // Each job holds its own copy of the settings and a flag. The flag ends the loop at the first
  // mismatch and is read only after the join.
  struct TJob {
    TFormatSettings Settings;
    std::string Expected;
    bool Ok = true;
  };
  // The expected text is "%n|%g|%m|" followed by FormatFloat("#,##0.00") of 1234.5, under each
  // job's settings.
  TJob Jobs[2] = {{kUS, "1,234,567.89|0.5|$12.50|1,234.50", true},
                  {German(), "1.234.567,89|0,5|12,50 €|1.234,50", true}};
  // 2000 rounds give the two threads time to overlap while both are formatting.
  auto Work = [](TJob& Job) {
    for (int I = 0; I < 2000 && Job.Ok; ++I) {
      std::string Out = Format("%n|%g|%m|", {1234567.891, 0.5, 12.5}, Job.Settings) +
                        FormatFloat("#,##0.00", 1234.5L, Job.Settings);
      Job.Ok = Out == Job.Expected;
    }
  };
  // std::thread copies its arguments, so std::ref is needed for each thread to write into its
  // element of Jobs.
  std::thread First(Work, std::ref(Jobs[0]));
  std::thread Second(Work, std::ref(Jobs[1]));
  First.join();
  Second.join();
  EXPECT_TRUE(Jobs[0].Ok);
  EXPECT_TRUE(Jobs[1].Ok);
}

// A locale made current for the thread (as a library might) changes nothing.
TEST(FormatTest, IgnoresTheThreadLocale) {
  locale_t German = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  if (German == static_cast<locale_t>(0)) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  // uselocale returns the thread's previous locale. It is put back before freelocale, because a
  // locale must not be freed while it is still current for a thread.
  locale_t Previous = uselocale(German);
  std::string Out = Format("%.2f|%g|%e", {1234.5, 0.5, 1000.0}, kUS);
  // StrToFloat must read "2.5" using kUS's '.', even though the current thread locale uses ','.
  long double Read = StrToFloat("2.5", kUS);
  uselocale(Previous);
  freelocale(German);
  EXPECT_EQ(Out, "1234.50|0.5|1.00000000000000E+003");
  EXPECT_EQ(Read, 2.5L);
}

}  // namespace
