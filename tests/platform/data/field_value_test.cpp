// Field values: decimals kept exact, conversions and their refusals, comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/data/field_def.h"
#include "platform/data/field_value.h"
#include "platform/exceptions.h"

namespace {

// Parsing keeps the fraction's trailing zeros ("1.50" stays "1.50") and drops leading zeros ("007"
// gives "7"). A bare fraction gains a 0 (".5" gives "0.5"), and a negative zero prints unsigned.
// An exponent is applied to the digits ("1.5E3" gives "1500", "25e-3" gives "0.025"), and blanks
// around the number and a plus sign are accepted.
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
  // Each of these must throw EConvertError: empty text, a lone sign, two points, letters, an
  // exponent without digits, an exponent too large ("1e99999") and blanks inside the number.
  for (const char* Bad : {"", "-", "1.2.3", "abc", "1e", "1e99999", "1 2"})
    EXPECT_THROW(TDecimal::Parse(Bad), EConvertError) << Bad;
}

// The comparison is by value, so scale is ignored: "1.50" equals "1.5".
TEST(TDecimalTest, ComparesByValueAndConvertsToInt64) {
  EXPECT_EQ(CompareDecimal(TDecimal::Parse("1.50"), TDecimal::Parse("1.5")), 0);
  EXPECT_LT(CompareDecimal(TDecimal::Parse("-2"), TDecimal::Parse("-1.99")), 0);
  EXPECT_GT(CompareDecimal(TDecimal::Parse("10"), TDecimal::Parse("9.999")), 0);
  EXPECT_EQ(TDecimal::Parse("-9223372036854775808").ToInt64(), INT64_MIN);
  // ToInt64 rounds half to even: 2.5 gives 2 and 3.5 gives 4. -2.51 is past the half and gives -3.
  // INT64_MIN converts exactly, while a value one above INT64_MAX throws.
  EXPECT_EQ(TDecimal::Parse("2.5").ToInt64(), 2);
  EXPECT_EQ(TDecimal::Parse("3.5").ToInt64(), 4);
  EXPECT_EQ(TDecimal::Parse("-2.51").ToInt64(), -3);
  EXPECT_THROW(TDecimal::Parse("9223372036854775808").ToInt64(), EConvertError);
  EXPECT_EQ(TDecimal::FromInt64(INT64_MIN).ToString(), "-9223372036854775808");
}

// Each case converts From to the kind To and compares the result with Expected. Real 2.5 becomes
// integer 2 by rounding half to even, and text becomes a decimal with every digit kept. A Boolean
// prints as "False", and text with a zero byte inside becomes a blob of all 3 bytes.
TEST(TFieldValueTest, ConvertsBetweenKinds) {
  struct TCase {
    const char* Name;
    TFieldValue From;
    TValueKind To;
    TFieldValue Expected;
  };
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

// Each conversion must throw EConvertError, and its message must contain the case's fragment. The
// full messages name the source kind, quote text values and show a blob by its size ("blob of 2
// bytes").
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
      // This is reached only if ConvertTo returns, so a conversion that quietly succeeds fails the
      // case instead of passing.
      ADD_FAILURE() << C.Name << ": no error";
    } catch (const EConvertError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << C.Name << ": " << E.what();
    }
  }
}

// Comparison is by value across kinds: integer 2 equals decimal "2.00". INT64_MAX - 1 and
// INT64_MAX must stay apart, although as doubles both would round to 2^63. Null sorts below every
// integer, even INT64_MIN, and two nulls are equal.
TEST(TFieldValueTest, ComparesAcrossNumericKindsAndTexts) {
  EXPECT_EQ(CompareValues(TFieldValue::FromInteger(2), TFieldValue::FromDecimal(TDecimal::Parse("2.00"))), 0);
  EXPECT_LT(CompareValues(TFieldValue::FromInteger(INT64_MAX - 1), TFieldValue::FromInteger(INT64_MAX)), 0);
  EXPECT_GT(CompareValues(TFieldValue::FromReal(2.5), TFieldValue::FromInteger(2)), 0);
  EXPECT_LT(CompareValues(TFieldValue(), TFieldValue::FromInteger(INT64_MIN)), 0);
  EXPECT_EQ(CompareValues(TFieldValue(), TFieldValue()), 0);
  // Text "5" compares equal to integer 5, and the third argument true makes ASCII letters compare
  // without case.
  EXPECT_EQ(CompareValues(TFieldValue::FromInteger(5), TFieldValue::FromText("5")), 0);
  EXPECT_NE(CompareValues(TFieldValue::FromText("abc"), TFieldValue::FromText("ABC")), 0);
  EXPECT_EQ(CompareValues(TFieldValue::FromText("abc"), TFieldValue::FromText("ABC"), true), 0);
  // Multi-byte characters are never folded: only ASCII letters are.
  EXPECT_NE(CompareValues(TFieldValue::FromText("\xC3\xA9"), TFieldValue::FromText("\xC3\x89"), true), 0);
  // A blob and an integer cannot be ordered, so CompareValues throws, while SameValue simply
  // answers false.
  EXPECT_THROW(CompareValues(TFieldValue::FromBlob("a"), TFieldValue::FromInteger(1)), EConvertError);
  EXPECT_FALSE(SameValue(TFieldValue::FromBlob("a"), TFieldValue::FromInteger(1)));
}

// Coerce converts a value to the field's type and then checks the type's range. Smallint takes
// -32768 from text but refuses 32768, and word refuses -1. A variant passes even a blob through
// unchanged.
TEST(TFieldDefTest, CoercesToTheTypeAndItsRange) {
  TFieldDef Small{"S", ftSmallint};
  EXPECT_EQ(Small.Coerce(TFieldValue::FromText("-32768")), TFieldValue::FromInteger(-32768));
  EXPECT_THROW(Small.Coerce(TFieldValue::FromInteger(32768)), EConvertError);
  TFieldDef Word{"W", ftWord};
  EXPECT_THROW(Word.Coerce(TFieldValue::FromInteger(-1)), EConvertError);
  TFieldDef Var{"V", ftVariant};
  EXPECT_EQ(Var.Coerce(TFieldValue::FromBlob("x")), TFieldValue::FromBlob("x"));
  try {
    // A failure inside Coerce is prefixed with "Field '<name>': " before the conversion message.
    TFieldDef{"Amount", ftBCD}.Coerce(TFieldValue::FromText("ten"));
    ADD_FAILURE();
  } catch (const EConvertError& E) {
    EXPECT_EQ(std::string(E.what()), "Field 'Amount': Cannot convert text value 'ten' to decimal");
  }
  EXPECT_EQ(FieldTypeName(ftLargeint), "large integer");
  // A type number with no name is printed as "field type N".
  EXPECT_EQ(FieldTypeName(99), "field type 99");
}

}  // namespace
