// Tests of numbers as text and back: the general, scientific, fixed, grouped and money forms,
// FormatFloat pictures, integer and real parsing and rounding with halves to even.
#include "libutil/float_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace {

const long double kNaN = std::numeric_limits<long double>::quiet_NaN();
const long double kInf = std::numeric_limits<long double>::infinity();

// The fixed settings of the C locale, whatever the machine's locale is.
const TFormatSettings kUS{};

TFormatSettings German() {
  TFormatSettings S;
  S.DecimalSeparator = ",";
  S.ThousandSeparator = ".";
  S.CurrencyString = "€";
  S.CurrencyFormat = 3;
  S.NegCurrFormat = 8;
  return S;
}

// Runs Call and passes only if it throws EConvertError whose what() text equals Message exactly; a
// normal return is recorded as a failure, and any other exception type is not caught here, so it
// reaches the test framework instead.
template <typename F>
void ExpectConvertError(F&& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no error, expected: " << Message;
  } catch (const EConvertError& E) {
    EXPECT_EQ(std::string(E.what()), Message);
  }
}

// Name is only streamed into the failure message, so a failing row can be found among the cases.
struct TValueCase {
  const char* Name;
  long double Value;
  const char* Expected;
};

// FloatToStr keeps at most 15 significant digits, so 123456789012345678 becomes
// 1.23456789012346E17. It writes fixed form while the integer part has at most 15 digits and the
// value is at least 0.0001, and scientific form otherwise. Its exponent has no plus sign and no
// leading zeros, and it writes -0.0 as plain "0".
TEST(FloatToStrTest, ShortestGeneralFormWithFifteenDigits) {
  const std::vector<TValueCase> Cases = {
      {"tenth", 0.1L, "0.1"},
      {"tenth as double", 0.1, "0.1"},
      {"double sum", 0.1 + 0.2, "0.3"},
      {"half", 0.5L, "0.5"},
      {"integer", 100, "100"},
      {"negative", -1234.5L, "-1234.5"},
      {"fifteen integer digits", 1e14L, "100000000000000"},
      {"sixteen integer digits", 1e15L, "1E15"},
      {"rounded to fifteen", 123456789012345678.0L, "1.23456789012346E17"},
      {"third", 1.0L / 3, "0.333333333333333"},
      {"two thirds rounds up", 2.0L / 3, "0.666666666666667"},
      {"rounding carries into a new digit", 9.9999999999999999L, "10"},
      {"small still fixed", 0.0001L, "0.0001"},
      {"smaller is scientific", 0.00001L, "1E-5"},
      {"small with digits", -0.000012345L, "-1.2345E-5"},
      {"tiny", 1e-300L, "1E-300"},
      {"beyond double", 1e4000L, "1E4000"},
      {"negative zero", -0.0L, "0"},
      {"zero", 0.0L, "0"},
      {"not a number", kNaN, "NAN"},
      {"infinity", kInf, "INF"},
      {"negative infinity", -kInf, "-INF"},
  };
  for (const TValueCase& C : Cases) EXPECT_EQ(FloatToStr(C.Value, kUS), C.Expected) << C.Name;
  // German settings change only the decimal point here, because the general form never groups
  // thousands.
  EXPECT_EQ(FloatToStr(-1234.5L, German()), "-1234,5");
  EXPECT_EQ(FloatToStr(1.5e-7L, German()), "1,5E-7");
}

// Precision counts significant digits. The tests give Digits a different role in each form: for
// general and exponent it is the fewest exponent digits, and for fixed, number and currency it is
// the count of decimals.
struct TFloatFCase {
  const char* Name;
  long double Value;
  TFloatFormat Format;
  int Precision;
  int Digits;
  const char* Expected;
};

// Precision 40 is held to 18 digits. Fixed, number and currency round halves away from zero,
// unlike RoundHalfEven. The double nearest 0.15 lies just under the tie, so it gives 0.1. When the
// integer digits outrun Precision, as 1234567.8 has 7 digits against 6, the general scientific
// form "1.23457E6" is written instead.
TEST(FloatToStrFTest, Forms) {
  const std::vector<TFloatFCase> Cases = {
      {"general, few digits", 3.14159L, ffGeneral, 3, 0, "3.14"},
      {"general, minimum exponent digits", 1e20L, ffGeneral, 15, 3, "1E020"},
      {"general, precision clamped to 18", 1.0L / 3, ffGeneral, 40, 0, "0.333333333333333333"},
      {"exponent", 1000, ffExponent, 15, 3, "1.00000000000000E+003"},
      {"exponent, negative power", -0.00123L, ffExponent, 3, 2, "-1.23E-03"},
      {"exponent, zero", 0, ffExponent, 4, 0, "0.000E+0"},
      {"exponent, one digit", 25, ffExponent, 1, 0, "3E+1"},
      {"fixed", 1234.5L, ffFixed, 18, 2, "1234.50"},
      {"fixed, no decimals rounds half away", 2.5L, ffFixed, 18, 0, "3"},
      {"fixed, negative half away", -2.5L, ffFixed, 18, 0, "-3"},
      {"fixed, exact tie", 0.125L, ffFixed, 18, 2, "0.13"},
      {"fixed, double below the tie", 0.15, ffFixed, 18, 1, "0.1"},
      {"fixed, rounds to zero without sign", -0.001L, ffFixed, 18, 2, "0.00"},
      {"fixed, too many integer digits", 1e20L, ffFixed, 18, 2, "1E20"},
      {"fixed, within the precision", 123456.789L, ffFixed, 6, 1, "123456.8"},
      {"fixed, beyond the precision", 1234567.8L, ffFixed, 6, 1, "1.23457E6"},
      {"number", 1234567.891L, ffNumber, 18, 2, "1,234,567.89"},
      {"number, negative", -1234567.891L, ffNumber, 18, 0, "-1,234,568"},
      {"number, three digits", 999.5L, ffNumber, 18, 0, "1,000"},
      {"currency", 1234.5L, ffCurrency, 18, 2, "$1,234.50"},
      {"currency, negative", -1234.5L, ffCurrency, 18, 2, "-$1,234.50"},
      {"not a number", kNaN, ffFixed, 18, 2, "NAN"},
      {"infinity", -kInf, ffCurrency, 18, 2, "-INF"},
  };
  for (const TFloatFCase& C : Cases)
    EXPECT_EQ(FloatToStrF(C.Value, C.Format, C.Precision, C.Digits, kUS), C.Expected) << C.Name;
  // Grouping and the decimal point come from the settings, so both separators swap places here.
  EXPECT_EQ(FloatToStrF(-1234567.891L, ffNumber, 18, 2, German()), "-1.234.567,89");
  // With these German settings the amount comes first, then a space and the symbol, and the minus
  // sign leads.
  EXPECT_EQ(FloatToStrF(-1234.5L, ffCurrency, 18, 2, German()), "-1.234,50 €");
}

struct TPictureCase {
  const char* Picture;
  long double Value;
  const char* Expected;
};

// In a picture, 0 always writes a digit and # writes one only if it is needed. A ',' anywhere
// before the point turns on grouping by threes, also across zero padding, as "0,000" gives
// "0,012". Quoted text is copied as it stands, and an unclosed quote runs to the end. "E+" always
// signs the exponent and "E-" signs only negative ones. Integer placeholders before E set the
// digits before the point, so 12345 with "##0.0E+0" gives 123.5E+2. Here '%' is copied as text and
// does not scale the value.
TEST(FormatFloatTest, Pictures) {
  const std::vector<TPictureCase> Cases = {
      {"#,##0.00", 1234.5L, "1,234.50"},
      {"#,##0.00", 0, "0.00"},
      {"#,##0.00", -1234567.891L, "-1,234,567.89"},
      {"#,##0", 1234567890, "1,234,567,890"},
      {"0,000", 12, "0,012"},
      {"00000", 42, "00042"},
      {"0", 2.5L, "3"},
      {"0", -2.5L, "-3"},
      {"0", 1234, "1234"},  // integer digits beyond the placeholders go in front
      {"0.00", 0.125L, "0.13"},
      {"0.00", 1.005, "1.00"},  // the double is below the tie
      {"0.##", 1, "1"},         // no decimals, no decimal point
      {"0.0#", 1, "1.0"},
      {"0.0#", 1.25L, "1.25"},
      {"0.0#", 1.256L, "1.26"},
      {"#.##", 0.5L, ".5"},
      {"#.##", 0, ""},
      {"#", 0, ""},
      {"0.#0", 1.5L, "1.50"},  // the rightmost 0 decides the decimals always written
      {".00", 1.5L, "1.50"},
      {"0.0.0", 1.25L, "1.25"},  // only the first point counts; the others are dropped
      {"000-000", 123456, "123-456"},
      {"$#,##0.00", -5, "-$5.00"},
      {"0.00 %", 12.345L, "12.35 %"},
      {"'#'0", 7, "#7"},
      {"\"0.0\"0", 7, "0.07"},
      {"'unterminated 0", 7, "unterminated 0"},
      {"0.00E+00", 1234.5L, "1.23E+03"},
      {"0.00E+00", 0.000123L, "1.23E-04"},
      {"0.00E-00", 1234.5L, "1.23E03"},
      {"0.00e-0", 0.000123L, "1.23e-4"},
      {"0.000E+0", 0, "0.000E+0"},
      {"##0.0E+0", 12345, "123.5E+2"},
      {"0.0E+0000000", 5, "5.0E+0000"},  // at most four exponent digits
      {"0E+0", 9.5L, "1E+1"},            // the rounding carries into the exponent
      {"0", 1e30L, "1E30"},              // more integer digits than a real carries
      {"", 1.5L, "1.5"},
      {";0", 1.5L, "1.5"},  // empty positive section: general form
  };
  // The value is cast to double only for the failure message.
  for (const TPictureCase& C : Cases)
    EXPECT_EQ(FormatFloat(C.Picture, C.Value, kUS), C.Expected)
        << "FormatFloat('" << C.Picture << "', " << static_cast<double>(C.Value) << ")";
}

// Up to three sections split by unquoted ';' choose the picture for positive, negative and zero
// values, and any further section is ignored. A negative section writes no minus sign of its own.
// An empty negative section falls back to the positive picture with a sign. A value that rounds to
// zero counts as zero: it takes the zero section if there is one, and otherwise the positive one
// without a sign.
TEST(FormatFloatTest, Sections) {
  const std::vector<TPictureCase> Cases = {
      {"#,##0.00;(#,##0.00)", 1234.5L, "1,234.50"},
      {"#,##0.00;(#,##0.00)", -1234.5L, "(1,234.50)"},
      {"#,##0.00;(#,##0.00)", 0, "0.00"},
      {"0;-0;'zero'", 0, "zero"},
      {"0;-0;'zero'", 5, "5"},
      {"0;'minus '0;'zero'", -5, "minus 5"},
      {"0.0;-0.0;'zero'", 0.01L, "zero"},  // rounds to zero: the zero section
      {"0.0;(0.0)", -0.01L, "0.0"},        // rounds to zero: unsigned, positive section
      {"0", -0.4L, "0"},                   // no "-0"
      {"0;;'zero'", -5, "-5"},             // empty negative section: positive with a sign
      {"0;(0);", 0, "0"},                  // empty zero section: positive section
      {"0';'0;(0)", -5, "(5)"},            // a quoted ';' does not separate
      {"0;(0);'z';'fourth ignored'", 0, "z"},
  };
  for (const TPictureCase& C : Cases)
    EXPECT_EQ(FormatFloat(C.Picture, C.Value, kUS), C.Expected)
        << "FormatFloat('" << C.Picture << "', " << static_cast<double>(C.Value) << ")";
}

// Separators are strings, so multi-byte UTF-8 separators are inserted whole. NAN and INF ignore
// the picture and its sections.
TEST(FormatFloatTest, SettingsAndSpecialValues) {
  EXPECT_EQ(FormatFloat("#,##0.00", -1234567.891L, German()), "-1.234.567,89");
  TFormatSettings Wide = kUS;
  Wide.ThousandSeparator = "\u202F";  // several bytes
  Wide.DecimalSeparator = "\u066B";
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5L, Wide), "1\u202F234\u202F567\u066B50");
  EXPECT_EQ(FormatFloat("0.00", kNaN, kUS), "NAN");
  EXPECT_EQ(FormatFloat("0.00;(0.00)", -kInf, kUS), "-INF");
}

// IntToHex pads with zeros up to Digits but never cuts digits off. Digits of zero or below gives
// the shortest form. Negative values are written as their 64-bit two's-complement pattern, so -1
// becomes sixteen F's. A huge Digits is refused with the count in the message.
TEST(IntToStrTest, DecimalAndHexadecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(-1, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(INT64_MIN, 20), "00008000000000000000");
  EXPECT_EQ(IntToHex(10, -5), "A");
  ExpectConvertError([] { IntToHex(1, 1 << 30); }, "IntToHex: 1073741824 digits are too many");
}

struct TIntCase {
  const char* Text;
  int64_t Expected;
};

// Spaces and tabs around the number are allowed, and so are a sign and leading zeros. Hex is
// marked by '$', "0x" or "0X" in either case, and the sign comes before the mark. Hex is read as a
// bit pattern, so $FFFFFFFFFFFFFFFF is -1. Leading zeros do not count against the 16-digit limit.
TEST(StrToIntTest, ReadsDecimalAndHexadecimal) {
  const std::vector<TIntCase> Cases = {
      {"0", 0},
      {"42", 42},
      {" \t-42  ", -42},
      {"+7", 7},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"$FF", 255},
      {"$ff", 255},
      {"0x7FFFFFFFFFFFFFFF", INT64_MAX},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFFFFFFFFFF", -1},  // the bit pattern
      {"$0000000000000000001", 1},
  };
  for (const TIntCase& C : Cases) {
    int64_t Value = 0;
    EXPECT_TRUE(TryStrToInt64(C.Text, Value)) << C.Text;
    EXPECT_EQ(Value, C.Expected) << C.Text;
    // Both the Try form and the throwing form must give the same value.
    EXPECT_EQ(StrToInt64(C.Text), C.Expected) << C.Text;
  }
  EXPECT_EQ(StrToInt("2147483647"), INT32_MAX);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  // The 32-bit reader takes hex as a 32-bit pattern, so eight F's give -1.
  EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
  EXPECT_EQ(StrToInt("$7FFFFFFF"), INT32_MAX);
}

TEST(StrToIntTest, RefusesOtherText) {
  for (const char* Text : {"", " ", "abc", "1 2", "12a", "1.5", "+", "-", "--1", "$", "0x", "$G",
                           "9223372036854775808", "-9223372036854775809", "99999999999999999999999",
                           "$10000000000000000", "1,000"}) {
    // Value is preset to 99 so that a failed Try can be checked for leaving it untouched.
    int64_t Value = 99;
    EXPECT_FALSE(TryStrToInt64(Text, Value)) << Text;
    EXPECT_EQ(Value, 99) << "unchanged on failure: " << Text;
    ExpectConvertError([&] { StrToInt64(Text); },
                       "'" + std::string(Text) + "' is not a valid integer value");
  }
  // Each of these fits in 64 bits, so the refusal comes from the 32-bit range alone: one past
  // either end, or nine hex digits.
  for (const char* Text : {"2147483648", "-2147483649", "$100000000"}) {
    int32_t Value;
    EXPECT_FALSE(TryStrToInt(Text, Value)) << Text;
    ExpectConvertError([&] { StrToInt(Text); },
                       "'" + std::string(Text) + "' is not a valid integer value");
  }
}

struct TRealCase {
  const char* Text;
  long double Expected;
};

// Only the settings' decimal separator is read, even a multi-byte one. An exponent with an
// optional sign may follow. Underflow such as 1e-5000 is read as 0, and NAN and INF are matched in
// any case.
TEST(StrToFloatTest, ReadsWithTheDecimalSeparator) {
  const std::vector<TRealCase> Cases = {
      {"1.5", 1.5L}, {" -2.5e3 ", -2500}, {".5", 0.5L},
      {"5.", 5},     {"+1E-2", 0.01L},    {"0.1", 0.1L},
      {"007", 7},    {"1e-5000", 0},      {"123456789012345678", 123456789012345678.0L},
  };
  for (const TRealCase& C : Cases) {
    long double Value = 0;
    EXPECT_TRUE(TryStrToFloat(C.Text, Value, kUS)) << C.Text;
    EXPECT_EQ(Value, C.Expected) << C.Text;
  }
  EXPECT_EQ(StrToFloat("-1234,5", German()), -1234.5L);
  TFormatSettings Wide = kUS;
  Wide.DecimalSeparator = "\u066B";
  EXPECT_EQ(StrToFloat("2\u066B25", Wide), 2.25L);
  EXPECT_TRUE(std::isnan(StrToFloat("NAN", kUS)));
  EXPECT_EQ(StrToFloat("inf", kUS), kInf);
  EXPECT_EQ(StrToFloat("-INF", kUS), -kInf);
}

TEST(StrToFloatTest, RefusesOtherText) {
  // A null settings pointer marks the one row checked under German settings. Note that "1e99999"
  // is refused as overflow, while tiny values underflow to 0, and the word "infinity" is refused.
  const std::vector<std::pair<const char*, const TFormatSettings*>> Cases = {
      {"", &kUS},    {"abc", &kUS},     {".", &kUS},   {"1e", &kUS},       {"1e+", &kUS},
      {"e5", &kUS},  {"1.2.3", &kUS},   {"1,5", &kUS}, {"1,000.5", &kUS},  {"0x10", &kUS},
      {"1 5", &kUS}, {"1e99999", &kUS}, {"--1", &kUS}, {"infinity", &kUS}, {"1.5", nullptr},
  };
  // The local object hides the function of the same name, so the function is called through the
  // global scope.
  const TFormatSettings German = ::German();
  for (const auto& [Text, Settings] : Cases) {
    const TFormatSettings& S = Settings ? *Settings : German;  // "1.5" is wrong in German
    long double Value = 99;
    EXPECT_FALSE(TryStrToFloat(Text, Value, S)) << Text;
    EXPECT_EQ(Value, 99) << "unchanged on failure: " << Text;
    ExpectConvertError([&] { StrToFloat(Text, S); },
                       "'" + std::string(Text) + "' is not a valid floating point value");
  }
}

// Because FloatToStr keeps 15 digits, reading its text back and writing it again must give the
// same text, in both locales.
TEST(StrToFloatTest, ReadsWhatFloatToStrWrites) {
  const TFormatSettings German = ::German();
  for (long double Value : {0.1L, -1234.5L, 1e15L, 1.0L / 3, 1e-300L, 123456789012345678.0L}) {
    for (const TFormatSettings* S : {&kUS, &German}) {
      std::string Text = FloatToStr(Value, *S);
      EXPECT_EQ(FloatToStr(StrToFloat(Text, *S), *S), Text);
    }
  }
}

// Ties go to the even neighbour for both signs, so 2.5 gives 2 and -0.5 gives 0. The two rows at
// 2^52 plus a half need a long double that keeps the half, which a double cannot hold.
TEST(RoundHalfEvenTest, NearestWithHalvesToEven) {
  const std::vector<std::pair<long double, int64_t>> Cases = {
      {2.5L, 2},
      {3.5L, 4},
      {-2.5L, -2},
      {-3.5L, -4},
      {0.5L, 0},
      {-0.5L, 0},
      {1.5L, 2},
      {2.4999L, 2},
      {2.5001L, 3},
      {-2.7L, -3},
      {0, 0},
      {9223372036854775807.0L, INT64_MAX},
      {-9223372036854775808.0L, INT64_MIN},
      {4503599627370496.5L, 4503599627370496},
      {4503599627370497.5L, 4503599627370498},
  };
  for (const auto& [Value, Expected] : Cases)
    EXPECT_EQ(RoundHalfEven(Value), Expected) << static_cast<double>(Value);
}

// 2^63 lies just past INT64_MAX. Out-of-range values are shown in the 15-digit general form in the
// message, while NAN and INF get a different message.
TEST(RoundHalfEvenTest, RefusesWhatNoIntegerHolds) {
  ExpectConvertError([] { RoundHalfEven(9223372036854775808.0L); },
                     "Cannot round 9.22337203685478E18: outside the 64-bit integer range");
  ExpectConvertError([] { RoundHalfEven(-1e19L); },
                     "Cannot round -1E19: outside the 64-bit integer range");
  ExpectConvertError([] { RoundHalfEven(kNaN); }, "Cannot round NAN to an integer");
  ExpectConvertError([] { RoundHalfEven(-kInf); }, "Cannot round -INF to an integer");
}

}  // namespace
