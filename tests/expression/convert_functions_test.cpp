// The conversion functions through the translator: the accessor conversions under their
// function names, ToStr with the argument's format, numbers written and read as text
// (FloatToStr, FormatFloat pictures, IntToHex), and the conversion errors with their texts,
// both when a constant call fails to fold and when a call fails at run time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "expression/context.h"
#include "expression/expression.h"
#include "expression/function.h"
#include "libutil/format_settings.h"
#include "persistence/class_registry.h"
#include "tests/expression/function_test_util.h"

namespace {

// A bare node with only its data type set; each Define helper below fills in a value and passes
// the node to DefineVar by reference.
std::unique_ptr<TExpression> Node(TExpDataType Type) {
  auto E = std::make_unique<TExpression>();
  E->SetDataType(Type);
  return E;
}

void DefineText(std::string_view Name, std::string_view Text) {
  auto E = Node(etString);
  E->PutString(Text);
  DefineVar(Name, *E);
}

void DefineInteger(std::string_view Name, int64_t Value) {
  auto E = Node(etInteger);
  E->PutInteger(Value);
  DefineVar(Name, *E);
}

void DefineReal(std::string_view Name, long double Value) {
  auto E = Node(etReal);
  E->PutReal(Value);
  DefineVar(Name, *E);
}

// Numbers and times as text follow the process's regional settings; the expected texts
// here are written for a point as decimal separator, a comma between thousands and a colon
// between hours and minutes.
bool HasEnglishSeparators() {
  // Compared with the process's default settings; tests whose expected texts rely on these
  // separators skip when they differ.
  const TFormatSettings& S = DefaultFormatSettings();
  return S.DecimalSeparator == "." && S.ThousandSeparator == "," && S.TimeSeparator == ":";
}

constexpr const char* OtherSeparators = "the locale's separators are not \".\", \",\" and \":\"";

// Each entry gives a name, the expression text, the expected type and the expected text. ToInt
// rounds halves to even (2.5 to 2, 3.5 to 4); a one-character literal is a character, so '7' gives
// its code 55; ToBool is Yes only for a positive number or the text 'yes'; IntToHex pads to at
// least the digit count, so a count of 0 or less gives no padding, and -1 gives 16 digits.
TEST(ConvertFunctions, AccessorConversions) {
  ExpectValues({
      {"ToInt of a text", "ToInt('123')", etInteger, "123"},
      {"ToInt of hexadecimal text", "ToInt('$FF')", etInteger, "255"},
      {"ToInt of a negative text", "ToInt(' -42 ')", etInteger, "-42"},
      {"ToInt rounds halves to even", "ToInt(2.5)", etInteger, "2"},
      {"ToInt rounds 3.5 up", "ToInt(3.5)", etInteger, "4"},
      {"ToInt of a Boolean", "ToInt(Yes)", etInteger, "1"},
      {"ToInt of a character is its code", "ToInt('7')", etInteger, "55"},
      {"ToInt of a date-time", "ToInt(ToTime(1.5))", etInteger, "2"},
      {"ToReal of malformed text is 0", "ToReal('abc')", etReal, "0"},
      {"ToReal of an integer", "ToReal(3)", etReal, "3"},
      {"ToBool of Yes text", "ToBool('yes')", etBoolean, "Yes"},
      {"ToBool of other text", "ToBool('true')", etBoolean, "No"},
      {"ToBool of a character", "ToBool('y')", etBoolean, "Yes"},
      {"ToBool of a positive number", "ToBool(1)", etBoolean, "Yes"},
      {"ToBool of zero", "ToBool(0)", etBoolean, "No"},
      {"ToBool of a negative number", "ToBool(-1)", etBoolean, "No"},
      {"ToBool of a small real", "ToBool(0.5)", etBoolean, "Yes"},
      {"ToChar of a text", "ToChar('hello')", etChar, "h"},
      {"ToChar of a number", "ToChar(65)", etChar, "A"},
      {"ToChar truncates a real", "ToChar(65.7)", etChar, "A"},
      {"ToChar of a Boolean", "ToChar(No)", etChar, "N"},
      {"ToStr of an integer", "ToStr(12)", etString, "12"},
      {"ToStr of a Boolean", "ToStr(Yes)", etString, "Yes"},
      {"ToStr of a character", "ToStr('c')", etString, "c"},
      {"ToStr with a format", "ToStr(12 : '%5d')", etString, "   12"},
      {"ToStr with a hexadecimal format", "ToStr(255 : '%x')", etString, "FF"},
      {"IntToStr", "IntToStr(-42)", etString, "-42"},
      {"IntToStr of 64 bits", "IntToStr(ToInt('$7FFFFFFF') * 4)", etString, "8589934588"},
      {"IntToHex padded", "IntToHex(255, 4)", etString, "00FF"},
      {"IntToHex unpadded", "IntToHex(255, 0)", etString, "FF"},
      {"IntToHex negative digits", "IntToHex(255, -3)", etString, "FF"},
      {"IntToHex of -1 is 64 bits", "IntToHex(-1, 1)", etString, "FFFFFFFFFFFFFFFF"},
      {"IntToHex upper case", "IntToHex(48879, 2)", etString, "BEEF"},
  });
}

TEST(ConvertFunctions, ToStrAppliesTheArgumentsFormat) {
  if (!HasEnglishSeparators()) GTEST_SKIP() << OtherSeparators;
  // Amount is a variable, so its value and its format are applied at run time, while the constant
  // case folds.
  DefineReal("Amount", 1234.5);
  ExpectValues({
      {"variable with a format", "ToStr(Amount : '%.2f')", etString, "1234.50"},
      {"constant with a format", "ToStr(3.14159 : '%.2f')", etString, "3.14"},
      {"format used by Concat too", "Concat(ToStr(Amount : '%.1f'), '!')", etString, "1234.5!"},
  });
}

TEST(ConvertFunctions, NumbersAndTimesAsText) {
  if (!HasEnglishSeparators()) GTEST_SKIP() << OtherSeparators;
  // Date-times are shown as "yyyy.mm.dd hh:nn:ss"; a time text alone falls on day 0, 1899.12.30.
  // FloatToStr keeps 15 significant digits, so 123456789012345678 becomes 1.23456789012346E17.
  // FormatFloat sections are positive;negative;zero, and with one section -1.25 rounds to "-1.3".
  ExpectValues({
      {"ToReal of a text", "ToReal('2.5')", etReal, "2.5"},
      {"ToStr of a date-time", "ToStr(ToTime(45356.5))", etString, "2024.03.05 12:00:00"},
      {"ToTime of a real", "ToTime(45356.5)", etDateTime, "2024.03.05 12:00:00"},
      {"ToTime of an integer", "ToTime(45356)", etDateTime, "2024.03.05 00:00:00"},
      {"ToTime of a time text", "ToTime('12:30')", etDateTime, "1899.12.30 12:30:00"},
      {"FloatToStr tenth", "FloatToStr(0.1)", etString, "0.1"},
      {"FloatToStr third", "FloatToStr(1.0 / 3)", etString, "0.333333333333333"},
      {"FloatToStr whole", "FloatToStr(5)", etString, "5"},
      {"FloatToStr negative", "FloatToStr(-2.5)", etString, "-2.5"},
      {"FloatToStr large", "FloatToStr(1E15)", etString, "1E15"},
      {"FloatToStr beyond 15 digits", "FloatToStr(123456789012345678.0)", etString,
       "1.23456789012346E17"},
      {"FloatToStr small", "FloatToStr(0.00001)", etString, "1E-5"},
      {"FormatFloat decimals", "FormatFloat('0.00', 3.14159)", etString, "3.14"},
      {"FormatFloat thousands", "FormatFloat('#,##0.00', 1234567.891)", etString, "1,234,567.89"},
      {"FormatFloat leading zeros", "FormatFloat('000', 7)", etString, "007"},
      {"FormatFloat optional digits", "FormatFloat('#.##', 0.5)", etString, ".5"},
      {"FormatFloat exponent", "FormatFloat('0.00E+00', 12345)", etString, "1.23E+04"},
      {"FormatFloat negative exponent", "FormatFloat('0.0E-0', 0.00012)", etString, "1.2E-4"},
      {"FormatFloat negative section", "FormatFloat('0;(0);zero', -5)", etString, "(5)"},
      {"FormatFloat zero section", "FormatFloat('0;(0);zero', 0)", etString, "zero"},
      {"FormatFloat quoted literal", "FormatFloat('\"$\"0.00', 2)", etString, "$2.00"},
      {"FormatFloat minus without a section", "FormatFloat('0.0', -1.25)", etString, "-1.3"},
      {"FormatFloat with a character picture", "FormatFloat('0', 42.4)", etString, "42"},
      {"StrToFloat", "StrToFloat('2.5')", etReal, "2.5"},
      {"StrToFloat with blanks and exponent", "StrToFloat(' 1e3 ')", etReal, "1000"},
      {"StrToFloat negative", "StrToFloat('-0.125')", etReal, "-0.125"},
      {"StrToFloat of a number", "StrToFloat(42)", etReal, "42"},
  });
  // A comma is not a decimal point under these settings, so "1,5" fails at run time.
  DefineText("Comma", "1,5");
  ExpectRunErrors({
      {"StrToFloat with thousands", "StrToFloat(Comma)",
       "'1,5' is not a valid floating point value"},
  });
}

// Folded calls report the error with the text and an [Error] mark at its place; the same errors
// through variables appear only at run time, without that position. "3000000000" fails as text
// even though the integer variable Huge holds the same value.
TEST(ConvertFunctions, ConversionErrors) {
  // Constant calls are computed while translating, so their errors stop the translation.
  ExpectTranslateErrors({
      {"ToInt of a word", "ToInt('abc')",
       "'abc' is not a valid integer value ([Error]ToInt('abc'))"},
      {"StrToFloat of a word", "StrToFloat('abc')",
       "'abc' is not a valid floating point value ([Error]StrToFloat('abc'))"},
  });
  DefineText("Word", "abc");
  DefineText("Empty", "");
  DefineText("Big", "3000000000");
  DefineInteger("Wide", 70000);
  DefineInteger("Huge", 3000000000);
  ExpectRunErrors({
      {"ToInt of a word", "ToInt(Word)", "'abc' is not a valid integer value"},
      {"ToInt beyond 32 bits", "ToInt(Big)", "'3000000000' is not a valid integer value"},
      {"StrToFloat of a word", "StrToFloat(Word)", "'abc' is not a valid floating point value"},
      {"StrToFloat of the empty text", "StrToFloat(Empty)",
       "'' is not a valid floating point value"},
      {"ToTime of a word", "ToTime(Word)", "'abc' is not a valid time"},
      {"IntToHex too wide", "IntToHex(1, Wide)", "IntToHex: 70000 digits are too many"},
      {"IntToHex beyond int", "IntToHex(1, Huge)", "IntToHex: 3000000000 digits are too many"},
  });
}

// Translation errors mark the place with [Error]; ToStr takes one argument and gets a format after
// ':', so a second argument after a comma gives "Need bracket".
TEST(ConvertFunctions, ArgumentKindsAndCounts) {
  DefineText("Start", "2");
  ExpectTranslateErrors({
      {"FloatToStr of text", "FloatToStr('a')", "Type no matching (FloatToStr([Error]'a'))"},
      {"FormatFloat of a number picture", "FormatFloat(0, 1)",
       "Type no matching (FormatFloat([Error]0, 1))"},
      {"IntToHex of a real", "IntToHex(1.5, 2)", "Type no matching (IntToHex([Error]1.5, 2))"},
      {"IntToStr of text", "IntToStr('12')", "Type no matching (IntToStr([Error]'12'))"},
      {"ToInt without argument", "ToInt()", "Parameter not enough (ToInt()[Error])"},
      {"ToStr with two", "ToStr(1, 2)", "Need bracket (ToStr(1,[Error] 2))"},
      {"IntToHex with one", "IntToHex(1)", "Parameter not enough (IntToHex(1)[Error])"},
  });
  // I accepts a variable (its type is known only at run time), unlike I!.
  ExpectValues({
      {"IntToStr of a variable", "IntToStr(Start)", etString, "2"},
      {"ToInt of a text variable", "ToInt(Start) + 1", etInteger, "3"},
  });
}

// A folded call is replaced by a plain TExpression node, while a call on a variable stays a
// function node of a derived class; typeid on a polymorphic reference gives its dynamic type.
TEST(ConvertFunctions, ConstantCallsFoldAndVariableOnesDoNot) {
  DefineText("Start", "2");
  struct TCase {
    const char* Text;
    bool Folds;
  };
  for (const TCase& C : std::vector<TCase>{
           {"ToInt('2')", true}, {"IntToHex(255, 4)", true}, {"ToInt(Start)", false}}) {
    SCOPED_TRACE(C.Text);
    auto Root = TranslateExp(C.Text);
    ASSERT_NE(Root, nullptr) << GetExpErrorMsg();
    const TExpression& Root0 = *Root;
    EXPECT_EQ(typeid(Root0) == typeid(TExpression), C.Folds);
  }
}

TEST(ConvertFunctions, RegisteredInOrderUnderTheirClassNames) {
  const std::vector<std::string> Names = {"FloatToStr", "FormatFloat", "IntToHex", "IntToStr",
                                          "StrToFloat", "ToBool",      "ToChar",   "ToInt",
                                          "ToReal",     "ToStr",       "ToTime"};
  Eval("0");  // makes the public list and its translator
  const TFunctionList& Functions = GetTranslator()->GetFunctions();
  // Finds the group by its first name; if FloatToStr is absent, First ends at the count and the
  // next assertion fails.
  int First = 0;
  while (First < Functions.GetCount() && Functions.GetName(First) != Names[0]) ++First;
  ASSERT_LE(First + std::ssize(Names), Functions.GetCount()) << "group not registered";
  // The eleven names must follow each other directly, and each node made by name must be
  // registered under "TExp_" plus that name.
  for (std::size_t I = 0; I < Names.size(); ++I) {
    SCOPED_TRACE(Names[I]);
    EXPECT_EQ(Functions.GetName(First + static_cast<int>(I)), Names[I]);
    const std::unique_ptr<TExpression> Node = Functions.CreateFunction(Names[I]);
    ASSERT_NE(Node, nullptr);
    const TExpression& Made = *Node;
    const TClassInfo* Info = TClassRegistry::Instance().FindClass(std::type_index(typeid(Made)));
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->Name, "TExp_" + Names[I]);
  }
}

}  // namespace
