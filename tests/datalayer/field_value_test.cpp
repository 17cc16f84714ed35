// Field values: decimals kept exact, conversions and their refusals, comparison.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "libutil/date_time.h"
#include "datalayer/field_def.h"
#include "datalayer/field_value.h"
#include "platform/exceptions.h"

namespace {

// Parse keeps every digit and the scale as written ("1.50" stays two places) and folds an exponent
// into the digits: "1.5E3" gives 1500, "25e-3" gives 0.025. Leading zeros, a plus sign,
// surrounding blanks and the sign of zero are dropped.
TEST(TDecimalTest, ParsesAndPrintsExactly) {
  struct TCase {
    const char* Text;
    const char* Printed;
  };
  const TCase Cases[] = {
      {"123456789012345678", "123456789012345678"},
      {"-1234567890123456.78", "-1234567890123456.78"},
      {"0.000000000000000001", "0.000000000000000001"},
      {"1.50", "1.50"},
      {".5", "0.5"},
      {"-0.00", "0.00"},
      {"007", "7"},
      {"1.5E3", "1500"},
      {"25e-3", "0.025"},
      {" +42 ", "42"},
  };
  for (const auto& C : Cases) EXPECT_EQ(TDecimal::Parse(C.Text).ToString(), C.Printed) << C.Text;
  // Refused: empty text, a lone sign, two points, letters, an exponent without digits, an exponent
  // out of range, and a blank inside the number.
  for (const char* Bad : {"", "-", "1.2.3", "abc", "1e", "1e99999", "1 2"})
    EXPECT_THROW(TDecimal::Parse(Bad), EConvertError) << Bad;
}

TEST(TDecimalTest, ComparesByValueAndConvertsToInt64) {
  // Comparison is by value, so a different scale alone ("1.50" against "1.5") compares equal.
  EXPECT_EQ(CompareDecimal(TDecimal::Parse("1.50"), TDecimal::Parse("1.5")), 0);
  EXPECT_LT(CompareDecimal(TDecimal::Parse("-2"), TDecimal::Parse("-1.99")), 0);
  EXPECT_GT(CompareDecimal(TDecimal::Parse("10"), TDecimal::Parse("9.999")), 0);
  EXPECT_EQ(TDecimal::Parse("-9223372036854775808").ToInt64(), INT64_MIN);
  // ToInt64 rounds to the nearest integer with ties to even: 2.5 gives 2 and 3.5 gives 4, while
  // -2.51 is no tie and gives -3. INT64_MIN converts, and one past INT64_MAX raises an error.
  EXPECT_EQ(TDecimal::Parse("2.5").ToInt64(), 2);
  EXPECT_EQ(TDecimal::Parse("3.5").ToInt64(), 4);
  EXPECT_EQ(TDecimal::Parse("-2.51").ToInt64(), -3);
  EXPECT_THROW(TDecimal::Parse("9223372036854775808").ToInt64(), EConvertError);
  EXPECT_EQ(TDecimal::FromInt64(INT64_MIN).ToString(), "-9223372036854775808");
}

TEST(TFieldValueTest, ConvertsBetweenKinds) {
  struct TCase {
    const char* Name;
    TFieldValue From;
    TValueKind To;
    TFieldValue Expected;
  };
  // Real to integer rounds ties to even as decimals do, so 2.5 gives 2. Text to blob keeps the
  // embedded zero byte.
  const TCase Cases[] = {
      {"text to integer", TFieldValue::FromText(" -17 "), vkInteger, TFieldValue::FromInteger(-17)},
      {"real to integer rounds to even", TFieldValue::FromReal(2.5), vkInteger,
       TFieldValue::FromInteger(2)},
      {"integer to decimal", TFieldValue::FromInteger(INT64_MAX), vkDecimal,
       TFieldValue::FromDecimal(TDecimal::Parse("9223372036854775807"))},
      {"text to decimal keeps digits", TFieldValue::FromText("123456789012.345678"), vkDecimal,
       TFieldValue::FromDecimal(TDecimal::Parse("123456789012.345678"))},
      {"decimal to text", TFieldValue::FromDecimal(TDecimal::Parse("-0.10")), vkText,
       TFieldValue::FromText("-0.10")},
      {"Boolean from text", TFieldValue::FromText("true"), vkBoolean, TFieldValue::FromBoolean(true)},
      {"Boolean to text", TFieldValue::FromBoolean(false), vkText, TFieldValue::FromText("False")},
      {"integer to real", TFieldValue::FromInteger(3), vkReal, TFieldValue::FromReal(3.0)},
      {"text to blob", TFieldValue::FromText(std::string("a\0b", 3)), vkBlob,
       TFieldValue::FromBlob(std::string("a\0b", 3))},
      {"null stays null", TFieldValue(), vkInteger, TFieldValue()},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.From.ConvertTo(C.To), C.Expected) << C.Name;
}

// Each refusal must be an EConvertError whose message contains the given part. The first two cases
// show the full wording: a text value in quotes, a blob by its size.
TEST(TFieldValueTest, RefusesImpossibleConversionsWithAClearError) {
  struct TCase {
    const char* Name;
    TFieldValue From;
    TValueKind To;
    const char* Message;
  };
  const TCase Cases[] = {
      {"word to integer", TFieldValue::FromText("abc"), vkInteger,
       "Cannot convert text value 'abc' to integer"},
      {"blob to integer", TFieldValue::FromBlob("xy"), vkInteger,
       "Cannot convert blob value (blob of 2 bytes) to integer"},
      {"huge real", TFieldValue::FromReal(1e300), vkInteger, "to integer"},
      {"NaN to decimal", TFieldValue::FromReal(std::numeric_limits<double>::quiet_NaN()),
       vkDecimal, "to decimal"},
      {"date to Boolean", TFieldValue::FromDateTime(1.0), vkBoolean, "to Boolean"},
      {"text to Boolean", TFieldValue::FromText("maybe"), vkBoolean, "'maybe' to Boolean"},
      {"integer to blob", TFieldValue::FromInteger(1), vkBlob, "to blob"},
      {"text to date", TFieldValue::FromText("not a date"), vkDateTime, "to date-time"},
  };
  for (const auto& C : Cases) {
    try {
      (void)C.From.ConvertTo(C.To);
      ADD_FAILURE() << C.Name << ": no error";
    } catch (const EConvertError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << C.Name << ": " << E.what();
    }
  }
}

// Integer and decimal compare by value, and null sorts below every value, even INT64_MIN. The
// integer 5 equals the text "5". A third argument of true ignores ASCII case. A blob against an
// integer raises in CompareValues, while SameValue just returns false.
TEST(TFieldValueTest, ComparesAcrossNumericKindsAndTexts) {
  EXPECT_EQ(CompareValues(TFieldValue::FromInteger(2), TFieldValue::FromDecimal(TDecimal::Parse("2.00"))), 0);
  EXPECT_LT(CompareValues(TFieldValue::FromInteger(INT64_MAX - 1), TFieldValue::FromInteger(INT64_MAX)), 0);
  EXPECT_GT(CompareValues(TFieldValue::FromReal(2.5), TFieldValue::FromInteger(2)), 0);
  EXPECT_LT(CompareValues(TFieldValue(), TFieldValue::FromInteger(INT64_MIN)), 0);
  EXPECT_EQ(CompareValues(TFieldValue(), TFieldValue()), 0);
  EXPECT_EQ(CompareValues(TFieldValue::FromInteger(5), TFieldValue::FromText("5")), 0);
  EXPECT_NE(CompareValues(TFieldValue::FromText("abc"), TFieldValue::FromText("ABC")), 0);
  EXPECT_EQ(CompareValues(TFieldValue::FromText("abc"), TFieldValue::FromText("ABC"), true), 0);
  // Multi-byte characters are never folded: only ASCII letters are.
  EXPECT_NE(CompareValues(TFieldValue::FromText("\xC3\xA9"), TFieldValue::FromText("\xC3\x89"), true), 0);
  EXPECT_THROW(CompareValues(TFieldValue::FromBlob("a"), TFieldValue::FromInteger(1)), EConvertError);
  EXPECT_FALSE(SameValue(TFieldValue::FromBlob("a"), TFieldValue::FromInteger(1)));
}

// The process's locale for one scope, as the desktop program sets it from the environment.
class TScopedLocale {
 public:
  // Saves the current LC_ALL name (or keeps "C" if the query gives null), then tries to set Name
  // and records whether that worked. The destructor puts back the saved name whether or not the
  // set succeeded.
  explicit TScopedLocale(const char* Name) {
    if (const char* Old = std::setlocale(LC_ALL, nullptr)) FOld = Old;
    FSet = std::setlocale(LC_ALL, Name) != nullptr;
  }
  ~TScopedLocale() { std::setlocale(LC_ALL, FOld.c_str()); }
  bool Set() const { return FSet; }

 private:
  std::string FOld = "C";
  bool FSet = false;
};

// Compares the bytes of two doubles, so -0.0 and 0.0 differ where == would call them equal.
bool SameBits(double A, double B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// Reals and dates turn into text and back exactly, with a point and in ISO 8601, whatever the
// process's locale: once as the tests run, once under a German locale (decimal comma,
// day.month.year dates) set the way the desktop program sets it.
void CheckTextForms() {
  struct TRealCase {
    double Value;
    const char* Text;
  };
  // Reals print with the shortest digits that read back to the same bits, with a point and a
  // capital E. Exponent form appears from 1e17 up and below 0.0001, while 1e15 and
  // 12345678901234568 print in full.
  const TRealCase Reals[] = {
      {123.45, "123.45"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.12345679, "123456789.12345679"},
      {-2.5, "-2.5"},
      {1e15, "1000000000000000"},
      {12345678901234568.0, "12345678901234568"},
      {1e17, "1E17"},
      {1.5e300, "1.5E300"},
      {0.0001, "0.0001"},
      {1e-5, "1E-5"},
      {-1.25e-7, "-1.25E-7"},
      {5e-324, "5E-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& C : Reals) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(TFieldValue::FromReal(C.Value).AsText(), C.Text);
    // Each text reads back to exactly the bits it was printed from.
    EXPECT_TRUE(SameBits(TFieldValue::FromText(C.Text).AsReal(), C.Value));
    EXPECT_EQ(TFieldValue::FromText(C.Text).ConvertTo(vkReal), TFieldValue::FromReal(C.Value));
  }
  EXPECT_EQ(TFieldValue::FromReal(std::nan("")).AsText(), "NAN");
  EXPECT_TRUE(std::isnan(TFieldValue::FromText("nan").AsReal()));

  struct TTextCase {
    const char* Text;
    double Value;
  };
  // Accepted: blanks around the number, a plus sign, no digits on one side of the point, and a
  // signed exponent. Underflow gives zero: "1e-400" gives 0 and "-0.0001e-330" gives negative
  // zero, which only the bit compare can tell apart.
  const TTextCase Texts[] = {
      {"1.5", 1.5},     {" 123.45\t", 123.45}, {"+7", 7},   {".5", 0.5},
      {"5.", 5},        {"-1.5E3", -1500},     {"2e+2", 200}, {"1e-400", 0},
      {"-0.0001e-330", -0.0},
  };
  for (const auto& C : Texts) {
    SCOPED_TRACE(C.Text);
    EXPECT_TRUE(SameBits(TFieldValue::FromText(C.Text).AsReal(), C.Value));
  }
  // Refused: a comma as the decimal sign, empty text, a lone point, a bare exponent, overflow,
  // hex, words other than INF and NAN, trailing text, a doubled sign and a blank inside the
  // number.
  for (const char* Bad : {"1,5", "1.000,5", "", ".", "1e", "1e400", "-1e999", "0x10",
                          "infinity", "nan(1)", "1.5 x", "++1", "1 5"}) {
    SCOPED_TRACE(Bad);
    EXPECT_THROW((void)TFieldValue::FromText(Bad).AsReal(), EConvertError);
  }
  // Decimals read as reals through their digits.
  EXPECT_EQ(TFieldValue::FromDecimal(TDecimal::Parse("123.45")).AsReal(), 123.45);
  EXPECT_EQ(TFieldValue::FromDecimal(TDecimal::Parse("-0.1")).ConvertTo(vkReal),
            TFieldValue::FromReal(-0.1));
  // Reals read as decimals by their shortest digits.
  EXPECT_EQ(TFieldValue::FromReal(0.1).AsDecimal().ToString(), "0.1");
  EXPECT_EQ(TFieldValue::FromReal(123.45).AsDecimal().ToString(), "123.45");

  struct TDateCase {
    double Value;
    const char* Text;
  };
  // Dates print in ISO form: the date alone when there is no time, seconds always shown with a
  // time, milliseconds only when not zero. A time alone falls on 1899-12-30, day zero.
  const TDateCase Dates[] = {
      {EncodeDate(2024, 3, 5), "2024-03-05"},
      {EncodeDateTime(2024, 3, 5, 14, 30, 7, 0), "2024-03-05 14:30:07"},
      {EncodeDateTime(1999, 12, 31, 23, 59, 59, 250), "1999-12-31 23:59:59.250"},
      {EncodeDateTime(1, 1, 1, 0, 0, 0, 1), "0001-01-01 00:00:00.001"},
      {EncodeTime(8, 5, 0, 0), "1899-12-30 08:05:00"},
  };
  for (const auto& C : Dates) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(TFieldValue::FromDateTime(C.Value).AsText(), C.Text);
    EXPECT_EQ(TFieldValue::FromText(C.Text).AsDateTime(), C.Value);
  }
  // A "T" separator and a time without seconds are accepted, and a bare time reads as that time on
  // day zero.
  EXPECT_EQ(TFieldValue::FromText("2024-03-05T14:30").AsDateTime(),
            EncodeDateTime(2024, 3, 5, 14, 30, 0, 0));
  EXPECT_EQ(TFieldValue::FromText("14:30:15.5").AsDateTime(), EncodeTime(14, 30, 15, 500));
  // Refused: dotted and slashed dates, 30 February, hour 25 and 24:00.
  for (const char* Bad : {"05.03.2024", "3/5/2024", "2024-02-30", "2024-03-05 25:00", "24:00"}) {
    SCOPED_TRACE(Bad);
    EXPECT_THROW((void)TFieldValue::FromText(Bad).AsDateTime(), EConvertError);
  }
}

TEST(TFieldValueTest, TextFormsOfRealsAndDatesAreExactAndLocaleFree) {
  {
    SCOPED_TRACE("locale of the test run");
    CheckTextForms();
  }
  // German's destructor restores the locale when the test ends, after a skip as well.
  TScopedLocale German("de_DE.UTF-8");
  if (!German.Set()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  SCOPED_TRACE("de_DE.UTF-8");
  CheckTextForms();
}

// Coerce converts to the field type and checks its range: a smallint takes -32768 but refuses
// 32768, a word refuses -1, and a variant keeps a blob as it is. An error names the field in front
// of the conversion message.
TEST(TFieldDefTest, CoercesToTheTypeAndItsRange) {
  TFieldDef Small{"S", ftSmallint};
  EXPECT_EQ(Small.Coerce(TFieldValue::FromText("-32768")), TFieldValue::FromInteger(-32768));
  EXPECT_THROW(Small.Coerce(TFieldValue::FromInteger(32768)), EConvertError);
  TFieldDef Word{"W", ftWord};
  EXPECT_THROW(Word.Coerce(TFieldValue::FromInteger(-1)), EConvertError);
  TFieldDef Var{"V", ftVariant};
  EXPECT_EQ(Var.Coerce(TFieldValue::FromBlob("x")), TFieldValue::FromBlob("x"));
  try {
    TFieldDef{"Amount", ftBCD}.Coerce(TFieldValue::FromText("ten"));
    ADD_FAILURE();
  } catch (const EConvertError& E) {
    EXPECT_EQ(std::string(E.what()), "Field 'Amount': Cannot convert text value 'ten' to decimal");
  }
  EXPECT_EQ(FieldTypeName(ftLargeint), "large integer");
  // A number with no type behind it is named by its number.
  EXPECT_EQ(FieldTypeName(99), "field type 99");
}

}  // namespace
