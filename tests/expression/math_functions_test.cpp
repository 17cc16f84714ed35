// The mathematical functions through the translator: the registry rows, values and result
// types, division and remainder rules with their error texts, rounding at the edges of the
// 64-bit range, argument kinds and counts, folding, and the per-node counter of Order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "expression/context.h"
#include "expression/functions/builtin_function.h"
#include "libutil/format_settings.h"
#include "persistence/class_registry.h"
#include "tests/expression/function_test_util.h"

namespace {

// Returns a bare node of the given type. The caller fills in its value with PutReal or PutDateTime
// before defining a variable from it.
std::unique_ptr<TExpression> Node(TExpDataType Type) {
  auto E = std::make_unique<TExpression>();
  E->SetDataType(Type);
  return E;
}

// Variables for the cases that must run at evaluation (a constant call is folded, and its
// error would surface as a translation message instead).
class MathFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DefineVar("MIntSeven", *CreateIntExp(7));
    DefineVar("MIntZero", *CreateIntExp(0));
    DefineVar("MIntMinusOne", *CreateIntExp(-1));
    DefineVar("MIntMin", *CreateIntExp(std::numeric_limits<int64_t>::min()));
    // The same Real node is refilled between DefineVar calls. Each variable must therefore keep
    // the value it had at its own call.
    auto Real = Node(etReal);
    Real->PutReal(7.0L);
    DefineVar("MRealSeven", *Real);
    Real->PutReal(0.0L);
    DefineVar("MRealZero", *Real);
    // MRealTiny is a nonzero divisor. The error rows expect Div by it to give the divide-by-zero
    // text.
    Real->PutReal(1E-20L);
    DefineVar("MRealTiny", *Real);
    Real->PutReal(1E30L);
    DefineVar("MRealHuge", *Real);
    auto Date = Node(etDateTime);
    // Date-times are held as day numbers with a fraction: 45000.25 and 45001.5. Max and Min must
    // return them with the type etDateTime.
    Date->PutDateTime(45000.25);
    DefineVar("MDateEarly", *Date);
    Date->PutDateTime(45001.5);
    DefineVar("MDateLate", *Date);
    // MText is the string "12". Mod(MText, 5) checks that a text argument is accepted and that the
    // result keeps the string type: 12 mod 5 gives "2".
    DefineVar("MText", *CreateStrExp("12"));
  }

  // Translates Text on the thread's public translator, without evaluating it.
  static std::unique_ptr<TExpression> Translate(std::string_view Text) {
    // The list must exist before translation, because the texts name the M variables.
    if (!GetPubVarList()) CreatePubVarList();
    return TranslateExp(Text);
  }
};

// ---- registry -----------------------------------------------------------------------------------

TEST_F(MathFunctions, RegistersTheGroupInOrder) {
  const std::vector<std::string> Expected = {
      "Abs",     "ArcCos", "ArcCosh", "ArcCot",       "ArcCotH", "ArcCsc",  "ArcCscH",  "ArcSec",
      "ArcSecH", "ArcSin", "ArcSinh", "ArcTan",       "ArcTanh", "Cos",     "Cosecant", "Cosh",
      "Cot",     "Cotan",  "CotH",    "Csc",          "CscH",    "Exp",     "Frac",     "Int",
      "Ln",      "Log10",  "Log2",    "Sec",          "Secant",  "SecH",    "Sin",      "Sinh",
      "Sqr",     "Sqrt",   "Tan",     "Tanh",         "ArcTan2", "Hypot",   "Pi",       "Ceil",
      "Floor",   "Round",  "Trunc",   "CompareValue", "Div",     "InRange", "LogN",     "Max",
      "Min",     "Mod",    "Neg",     "Order",        "Random"};
  TFunctionList Functions;
  RegisterMathFunctions(Functions);
  // The count is 53: six rows of eight names plus a last row of five. Expected[I] must line up
  // with registry position I.
  ASSERT_EQ(Functions.GetCount(), 53);
  for (int I = 0; I < Functions.GetCount(); ++I) EXPECT_EQ(Functions.GetName(I), Expected[I]);
  // Each row is a class of its own under "TExp_" + name; Div's is TExp_DivFunction.
  const TClassRegistry& Classes = TClassRegistry::Instance();
  for (const std::string& Name : Expected)
    EXPECT_NE(Classes.FindClass(BuiltinClassName(Name)), nullptr) << Name;
  EXPECT_NE(Classes.FindClass("TExp_DivFunction"), nullptr);
}

// ---- values -------------------------------------------------------------------------------------

struct TNumberCase {
  std::string Text;
  TExpDataType Type;
  long double Value;
};

// Integer rows compare exactly against the whole Case.Value. Real and date-time rows allow a
// tolerance of 1E-12 times the larger of 1 and |Value|. For example, Value 5 allows 5E-12, and
// Value 0 allows 1E-12.
void ExpectNumbers(const std::vector<TNumberCase>& Cases) {
  for (const TNumberCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    ASSERT_EQ(Result.RunError, "");
    EXPECT_EQ(TypeName(Result.Type), TypeName(Case.Type));
    EXPECT_FALSE(Result.IsNull);
    if (Case.Type == etInteger)
      EXPECT_EQ(Result.Integer, static_cast<int64_t>(Case.Value));
    else
      EXPECT_NEAR(static_cast<double>(Result.Real), static_cast<double>(Case.Value),
                  1E-12 * std::max(1.0, std::fabs(static_cast<double>(Case.Value))));
  }
}

// One row per real function, the expected value from the C library's definitions.
TEST_F(MathFunctions, RealFunctionsComputeOnTheRealValue) {
  const long double Pi = std::numbers::pi_v<long double>;
  // All the one-argument functions here give etReal, even for an integer argument: Abs(-2) is the
  // real 2. LogN alone takes its type from the base, so LogN(2, 8) is the integer 3.
  ExpectNumbers({
      {"Abs(-2)", etReal, 2},
      {"Abs(-2.5)", etReal, 2.5L},
      {"ArcCos(0.5)", etReal, std::acos(0.5L)},
      {"ArcCosh(2)", etReal, std::acosh(2.0L)},
      {"ArcCot(2)", etReal, std::atan(0.5L)},
      {"ArcCot(0)", etReal, Pi / 2},
      {"ArcCotH(2)", etReal, std::atanh(0.5L)},
      {"ArcCsc(2)", etReal, std::asin(0.5L)},
      {"ArcCscH(2)", etReal, std::asinh(0.5L)},
      {"ArcSec(2)", etReal, std::acos(0.5L)},
      {"ArcSecH(0.5)", etReal, std::acosh(2.0L)},
      {"ArcSin(0.5)", etReal, std::asin(0.5L)},
      {"ArcSinh(1)", etReal, std::asinh(1.0L)},
      {"ArcTan(1)", etReal, Pi / 4},
      {"ArcTanh(0.5)", etReal, std::atanh(0.5L)},
      {"Cos(0)", etReal, 1},
      {"Cosecant(1)", etReal, 1 / std::sin(1.0L)},
      {"Cosh(1)", etReal, std::cosh(1.0L)},
      {"Cot(1)", etReal, 1 / std::tan(1.0L)},
      {"Cotan(1)", etReal, 1 / std::tan(1.0L)},
      {"CotH(1)", etReal, 1 / std::tanh(1.0L)},
      {"Csc(1)", etReal, 1 / std::sin(1.0L)},
      {"CscH(1)", etReal, 1 / std::sinh(1.0L)},
      {"Exp(1)", etReal, std::numbers::e_v<long double>},
      {"Frac(2.75)", etReal, 0.75L},
      {"Frac(-2.75)", etReal, -0.75L},
      {"Int(-2.75)", etReal, -2},
      {"Ln(1)", etReal, 0},
      {"Log10(1000)", etReal, 3},
      {"Log2(8)", etReal, 3},
      {"Sec(1)", etReal, 1 / std::cos(1.0L)},
      {"Secant(1)", etReal, 1 / std::cos(1.0L)},
      {"SecH(1)", etReal, 1 / std::cosh(1.0L)},
      {"Sin(Pi() / 2)", etReal, 1},
      {"Sinh(1)", etReal, std::sinh(1.0L)},
      {"Sqr(-3)", etReal, 9},
      {"Sqrt(2)", etReal, std::sqrt(2.0L)},
      {"Tan(1)", etReal, std::tan(1.0L)},
      {"Tanh(1)", etReal, std::tanh(1.0L)},
      {"ArcTan2(1, -1)", etReal, 3 * Pi / 4},
      {"Hypot(3, 4)", etReal, 5},
      {"Pi()", etReal, Pi},
      {"LogN(2, 8)", etInteger, 3},  // the type of the base
      {"LogN(2.0, 10)", etReal, std::log2(10.0L)},
  });
}

TEST_F(MathFunctions, RoundingGivesSixtyFourBitIntegers) {
  // The rows expect Round to go to the even neighbour on a half: 2.5 gives 2, 3.5 gives 4, and
  // -2.5 gives -2. Trunc goes toward zero, while Ceil and Floor go up and down.
  ExpectNumbers({
      {"Round(2.5)", etInteger, 2},
      {"Round(3.5)", etInteger, 4},
      {"Round(-2.5)", etInteger, -2},
      {"Round(7)", etInteger, 7},
      {"Trunc(-2.7)", etInteger, -2},
      {"Trunc(2.7)", etInteger, 2},
      {"Ceil(2.1)", etInteger, 3},
      {"Ceil(-2.1)", etInteger, -2},
      {"Floor(-2.1)", etInteger, -3},
      {"Floor(2.9)", etInteger, 2},
      // Beyond 32 bits the results stay whole.
      {"Ceil(3000000000.5)", etInteger, 3000000001LL},
      {"Floor(-3000000000.5)", etInteger, -3000000001LL},
      {"Trunc(1E18)", etInteger, 1000000000000000000LL},
  });
}

TEST_F(MathFunctions, DivisionRemainderAndComparisons) {
  // Div truncates toward zero (-7 by 2 gives -3) and takes its type from the dividend. Mod by 0
  // returns the dividend, so Mod(7, 0) is 7. Mod's sign follows the dividend: -7 mod 2 is -1 and 7
  // mod -2 is 1. CompareValue(1.4, 1) is 0 because both sides become 1.
  ExpectNumbers({
      {"Div(7, 2)", etInteger, 3},
      {"Div(-7, 2)", etInteger, -3},
      {"Div(7.0, 2)", etReal, 3.5L},
      {"Div(7, 2.0)", etInteger, 3},                         // by the type of the dividend
      {"Div(100000 * 100000, 3)", etInteger, 3333333333LL},  // beyond 32 bits
      {"Div(MIntSeven, 2)", etInteger, 3},
      {"Mod(7, 0)", etInteger, 7},
      {"Mod(-7, 2)", etInteger, -1},
      {"Mod(7, -2)", etInteger, 1},
      {"Mod(100000 * 100000 + 1, 100000 * 100000)", etInteger, 1},
      {"Mod(7.0, 2)", etReal, 1},
      {"Mod(MIntMin, 2)", etInteger, 0},
      // A remainder by -1 is 0, also for the smallest integer, whose quotient does not fit.
      {"Mod(MIntMin, MIntMinusOne)", etInteger, 0},
      {"Mod(-7, MIntMinusOne)", etInteger, 0},
      {"Mod(MIntSeven, -1)", etInteger, 0},
      {"CompareValue(1, 2)", etInteger, -1},
      {"CompareValue(2, 2)", etInteger, 0},
      {"CompareValue(3, 2)", etInteger, 1},
      {"CompareValue(1.4, 1)", etInteger, 0},  // as 64-bit integers
      {"Neg(5)", etInteger, -5},
      {"Neg(2.5)", etReal, -2.5L},
      {"Neg(MIntMin)", etInteger, static_cast<long double>(std::numeric_limits<int64_t>::min())},
      {"Max(1, 2)", etInteger, 2},
      {"Min(1, 2)", etInteger, 1},
      {"Max(2.5, 1)", etReal, 2.5L},
      {"Min(2.5, 1)", etReal, 1},
      {"Max(MDateEarly, MDateLate)", etDateTime, 45001.5L},
      {"Min(MDateLate, MDateEarly)", etDateTime, 45000.25L},
  });
}

struct TTextCase {
  std::string Text;
  TExpDataType Type;
  std::string Expected;
};

// InRange includes both ends: 1 and 10 are inside 1..10. Texts compare by byte: 'Z' is 0x5A and
// 'a' is 0x61, so Max('Zebra', 'apple') is "apple".
TEST_F(MathFunctions, TextsBooleansAndCharacters) {
  const std::vector<TTextCase> Cases = {
      {"InRange(5, 1, 10)", etBoolean, "Yes"},
      {"InRange(1, 1, 10)", etBoolean, "Yes"},
      {"InRange(10, 1, 10)", etBoolean, "Yes"},
      {"InRange(0.5, 1, 10)", etBoolean, "No"},
      {"InRange(10.5, 1, 10)", etBoolean, "No"},
      // Texts compare byte-wise with case: "B" is below "a".
      {"Max('abc', 'abd')", etString, "abd"},
      {"Min('abc', 'abd')", etString, "abc"},
      {"Max('Zebra', 'apple')", etString, "apple"},
      {"Min('B', 'a')", etChar, "B"},
      {"Max('a', 'b')", etChar, "b"},
      {"Mod(MText, 5)", etString, "2"},
  };
  for (const TTextCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    ASSERT_EQ(Result.RunError, "");
    EXPECT_EQ(TypeName(Result.Type), TypeName(Case.Type));
    EXPECT_EQ(Result.Text, Case.Expected);
  }
}

// ---- errors -------------------------------------------------------------------------------------

struct TErrorCase {
  std::string Text;
  std::string Error;  // the run-time error, or the translator's message for a folded call
};

TEST_F(MathFunctions, RunTimeErrorsCarryTheirTexts) {
  // The separator comes from the default format settings, so the expected fDiv texts match
  // whatever separator they hold. Reals are printed with two decimals, as in 7<sep>00.
  const std::string Sep = DefaultFormatSettings().DecimalSeparator;
  const std::vector<TErrorCase> Cases = {
      // Div shares the texts and limits of "/".
      {"Div(MIntSeven, MIntZero)", "Divide by 0 iDiv(7,0)"},
      {"Div(MIntMin, MIntMinusOne)", "Integer overflow"},
      {"Div(MRealSeven, MRealZero)", "Divide by 0 fDiv(7" + Sep + "00,0" + Sep + "00)"},
      {"Div(MRealSeven, MRealTiny)", "Divide by 0 fDiv(7" + Sep + "00,0" + Sep + "00)"},
      // No NaN or infinity leaves a real function.
      {"Sqrt(MIntMinusOne)", "Invalid floating point operation: Sqrt(-1)"},
      {"Ln(MIntZero)", "Floating point overflow: Ln(0)"},
      {"ArcCos(MIntSeven)", "Invalid floating point operation: ArcCos(7)"},
      {"Cot(MIntZero)", "Floating point overflow: Cot(0)"},
      {"Exp(MRealHuge)", "Floating point overflow: Exp(1E30)"},
      {"LogN(1, MIntSeven)", "Floating point overflow: LogN(1, 7)"},
      // Whole numbers outside the 64-bit range are refused, not wrapped.
      {"Trunc(MRealHuge)", "Trunc(1E30) is outside the 64-bit integer range"},
      {"Ceil(MRealHuge)", "Ceil(1E30) is outside the 64-bit integer range"},
      {"Floor(Neg(MRealHuge))", "Floor(-1E30) is outside the 64-bit integer range"},
      {"Round(MRealHuge)", "Cannot round 1E30: outside the 64-bit integer range"},
  };
  // Each text names a variable, so nothing is folded and the error is raised during Eval, after a
  // successful translation.
  for (const TErrorCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    EXPECT_EQ(Result.RunError, Case.Error);
  }
}

TEST_F(MathFunctions, TranslationRefusesKindsAndCounts) {
  // A text argument or a Boolean argument is refused where a number is required. For the folded
  // Div(7, 0), the error text is followed by the marked call.
  const std::vector<TErrorCase> Cases = {
      {"Abs('x')", "Type no matching (Abs([Error]'x'))"},
      {"Sin(1 = 1)", "Type no matching (Sin([Error]1 = 1))"},
      {"Div(7, 'ab')", "Type no matching (Div(7, [Error]'ab'))"},
      {"Abs()", "Parameter not enough (Abs()[Error])"},
      {"Hypot(3)", "Parameter not enough (Hypot(3)[Error])"},
      {"InRange(1, 2)", "Parameter not enough (InRange(1, 2)[Error])"},
      {"Abs(1, 2)", "Need bracket (Abs(1,[Error] 2))"},
      {"Pi(1)", "Need bracket (Pi([Error]1))"},
      // A constant call is computed at translation; its error stops the translation.
      {"Div(7, 0)", "Divide by 0 iDiv(7,0) ([Error]Div(7, 0))"},
  };
  for (const TErrorCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    EXPECT_FALSE(Result.Translated);
    EXPECT_EQ(Result.TranslateMessage, Case.Error);
  }
}

// ---- folding and per-evaluation values -----------------------------------------------------

bool IsFolded(const TExpression& Root) {
  // A folded call comes back as a plain TExpression holding its value. A node of any derived class
  // means a function node is still in the tree.
  return typeid(Root) == typeid(TExpression);
}

TEST_F(MathFunctions, ConstantCallsFoldExceptOrderAndRandom) {
  // Every argument here is constant, including Pi() inside Sin, so each call is computed at
  // translation.
  for (const char* Text : {"Abs(-2)", "Pi()", "Div(7, 2)", "Max('a', 'b')", "Sin(Pi())"}) {
    SCOPED_TRACE(Text);
    auto Root = Translate(Text);
    ASSERT_NE(Root, nullptr);
    EXPECT_TRUE(IsFolded(*Root));
  }
  // Order and Random are never folded. Abs(MIntSeven) and Abs(Random(10)) are not folded either,
  // because their arguments are not constant.
  for (const char* Text : {"Order(0)", "Random(10)", "Abs(MIntSeven)", "Abs(Random(10))"}) {
    SCOPED_TRACE(Text);
    auto Root = Translate(Text);
    ASSERT_NE(Root, nullptr);
    EXPECT_FALSE(IsFolded(*Root));
  }
}

TEST_F(MathFunctions, OrderCountsEvaluationsOfItsOwnNode) {
  auto Root = Translate("Order(0)");
  ASSERT_NE(Root, nullptr);
  EXPECT_EQ(Root->GetDataType(), etInteger);
  for (int64_t Row = 1; Row <= 3; ++Row) {
    // Each new sync flag raises the counter by one, so the three passes read 1, 2 and 3.
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    EXPECT_EQ(Root->GetInteger(), Row);
  }
  // The same pass counts once.
  Root->Evaluate(Root->GetSyncFlag());
  EXPECT_EQ(Root->GetInteger(), 3);

  // Two calls count apart; a real argument makes a real counter.
  auto Sum = Translate("Order(0) + Order(0.0)");
  ASSERT_NE(Sum, nullptr);
  // After two passes each Order node stands at 2, so the sum is 4. GetSubExp(1) is the Order(0.0)
  // node, whose real argument makes it real.
  Sum->Evaluate(NextSyncFlag(Sum->GetSyncFlag()));
  Sum->Evaluate(NextSyncFlag(Sum->GetSyncFlag()));
  EXPECT_EQ(Sum->GetInteger(), 4);
  EXPECT_EQ(Sum->GetSubExp(1)->GetDataType(), etReal);

  // Translating the text again starts a new counter.
  auto Again = Translate("Order(0)");
  // A separate translation owns a fresh node, so its first pass gives 1 no matter how far the
  // earlier trees counted.
  Again->Evaluate(NextSyncFlag(Again->GetSyncFlag()));
  EXPECT_EQ(Again->GetInteger(), 1);
}

TEST_F(MathFunctions, RandomStaysInRange) {
  auto Root = Translate("Random(10)");
  ASSERT_NE(Root, nullptr);
  std::set<int64_t> Seen;
  for (int I = 0; I < 500; ++I) {
    // Each pass needs a new sync flag; otherwise the node would keep its previous draw.
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    const int64_t Value = Root->GetInteger();
    ASSERT_GE(Value, 0);
    ASSERT_LT(Value, 10);
    Seen.insert(Value);
  }
  EXPECT_GT(Seen.size(), 5u);  // 500 draws miss five of ten values only by a broken generator
  ExpectNumbers(
      {{"Random(1)", etInteger, 0}, {"Random(0)", etInteger, 0}, {"Random(-5)", etInteger, 0}});
}

TEST_F(MathFunctions, CopiedTreesComputeTheSame) {
  auto Root = Translate("Div(MIntSeven, 2) + Mod(MIntSeven, 4)");
  ASSERT_NE(Root, nullptr);
  std::unique_ptr<TExpression> Copy = Root->CopySelf();
  Root.reset();
  Copy->Evaluate(NextSyncFlag(Copy->GetSyncFlag()));
  // Div(7, 2) is 3 and Mod(7, 4) is 3, so the sum is 6. The copy is evaluated after the original
  // is destroyed, so it must not depend on the original's nodes.
  EXPECT_EQ(Copy->GetInteger(), 6);
}

}  // namespace
