// The operators of the language, references and assignments, on trees built by hand: result
// types, every cell of the arithmetic table, division and power, comparisons with nulls,
// containment, and/or, variables that change, vanish or are replaced, persistence, and that
// numeric evaluation allocates nothing per row.
#include "expression/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "expression/context.h"
#include "expression/function.h"
#include "expression/translator.h"
#include "expression/var_list.h"
#include "libutil/format_settings.h"
#include "persistence/class_registry.h"
#include "platform/exceptions.h"
#include "tests/support/allocation_counter.h"

namespace {

// ---- Building trees -------------------------------------------------------------------------

using TNode = std::unique_ptr<TExpression>;
using TBuild = std::function<TNode()>;

// Adds one in unsigned arithmetic, so the largest int32 flag wraps to the smallest instead of
// overflowing a signed add; the stamp passed on is therefore always different from the one the
// node holds.
int32_t NextStamp(const TExpression& E) {
  return static_cast<int32_t>(static_cast<uint32_t>(E.GetSyncFlag()) + 1u);
}

// Evaluates the whole tree under a stamp it has not seen; every test treats one call as one row.
void Eval(TExpression& E) {
  E.Evaluate(NextStamp(E));
}

// A node with only a data type and no meaningful value, enough for the result-type tests, which
// look at operand types during translation only.
TNode Typed(TExpDataType Type) {
  auto E = std::make_unique<TExpression>();
  E->SetDataType(Type);
  return E;
}

// Integer and string constants come from the library's own constructors; the other constant kinds
// below are a typed node with a value put into it.
TNode Int(int64_t V) {
  return CreateIntExp(V);
}
// A one-character text acts as a character operand in the tests below ('a' + 1 gives Char b), so
// this also builds character constants.
TNode Str(std::string_view S) {
  return CreateStrExp(S);
}
TNode Real(long double V) {
  TNode E = Typed(etReal);
  E->PutReal(V);
  return E;
}
TNode Bool(bool V) {
  TNode E = Typed(etBoolean);
  E->PutBoolean(V);
  return E;
}
TNode Date(double V) {
  TNode E = Typed(etDateTime);
  E->PutDateTime(V);
  return E;
}
// Marks a built node null but keeps its value, so a comparison can be given equal values where
// only the null flags differ.
TNode Null(TNode E) {
  E->SetIsNull(true);
  return E;
}

// L op R as the translator makes it: both operands accepted, then TransOverOK.
template <class T>
TNode Bin(TNode L, TNode R) {
  auto Node = std::make_unique<T>();
  EXPECT_TRUE(Node->SetSubExp(0, std::move(L)));
  EXPECT_TRUE(Node->SetSubExp(1, std::move(R)));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function; a refused
  // operand is reported, but the node is still returned and the calling loop goes on.
  EXPECT_TRUE(Node->TransOverOK());
  return Node;
}

std::string TypeName(TExpDataType Type) {
  // Indexed by the enum value, so this order must match the declaration order of TExpDataType from
  // etInteger to etAny.
  static const char* const Names[] = {"Integer", "Real",     "Boolean", "Char",
                                      "String",  "DateTime", "Any"};
  return Type <= etAny ? Names[Type] : "?";
}

// Type and value as stored, read from the value record itself so that a check does not go
// through the conversions it may be checking.
std::string Describe(const TExpression& E) {
  const TExpValueRec& V = E.GetValue();
  std::ostringstream Out;
  Out << TypeName(E.GetDataType());
  switch (E.GetDataType()) {
    case etInteger:
      Out << ' ' << V.Integer;
      break;
    case etReal:
      // Eighteen significant digits, enough for long double results such as (-2) ^ 65, which
      // prints as -3.68934881474191032e+19.
      Out << ' ' << std::setprecision(18) << V.Real;
      break;
    case etBoolean:
      // Any nonzero ordinal prints as Yes.
      Out << (V.Ordinal ? " Yes" : " No");
      break;
    case etChar:
      // Only the low byte is printed, which is what the "char * low byte" cell checks.
      Out << ' ' << static_cast<char>(V.Ordinal);
      break;
    case etString:
      Out << ' ' << V.Text;
      break;
    case etDateTime:
      // Fifteen digits keep a date with a fraction of a day, such as 45001.75, exact in the
      // output.
      Out << ' ' << std::setprecision(15) << V.DateTime;
      break;
    case etAny:
      break;
  }
  return Out.str();
}

// Builds a new tree on every call, so cases never share nodes or a stamp, and returns the root so
// the caller can read its type and value.
TNode Evaluated(const TBuild& Build) {
  TNode Root = Build();
  Eval(*Root);
  return Root;
}

// Only the library's Exception is caught; any other exception escapes and fails the test. The "(no
// error)" text makes a missing throw show up as a plain mismatch in EXPECT_EQ.
std::string ErrorOf(const TBuild& Build) {
  try {
    Evaluated(Build);
  } catch (const Exception& E) {
    return E.what();
  }
  return "(no error)";
}

// ---- Calculate by result type ----------------------------------------------------------------

// A value the node holds before it calculates, so that "value unchanged" shows.
void PutSentinel(TExpression& E) {
  // Each sentinel differs from every result a computing cell expects. For example, the boolean
  // sentinel is true, so "bool / unchanged" shows Yes even though both operands are false; an
  // etAny node has no value to mark.
  switch (E.GetDataType()) {
    case etInteger:
      E.PutInteger(-99);
      break;
    case etReal:
      E.PutReal(-99);
      break;
    case etBoolean:
      E.PutBoolean(true);
      break;
    case etChar:
      E.PutChar('?');
      break;
    case etString:
      E.SetStrValue("keep");
      break;
    case etDateTime:
      E.PutDateTime(-99);
      break;
    case etAny:
      break;
  }
}

// One cell of the arithmetic table. Operator makes a new node, and Left and Right make new
// operands for each run.
struct TCellCase {
  const char* Name;
  TExpClassFactory Operator;
  TExpDataType ResultType;
  TBuild Left, Right;
  std::string Expected;
};

// Every cell of the arithmetic table: the node computes by its own type, whatever its
// operands are (a type settled at evaluation can be any of them).
TEST(OperatorArithmetic, CalculatesEveryCellByResultType) {
  // Each helper returns a recipe instead of a node, because an initializer list is copied and a
  // unique_ptr cannot be.
  const auto I = [](int64_t V) { return [V] { return Int(V); }; };
  const auto R = [](long double V) { return [V] { return Real(V); }; };
  const auto B = [](bool V) { return [V] { return Bool(V); }; };
  const auto S = [](std::string V) { return [V] { return Str(V); }; };
  const auto D = [](double V) { return [V] { return Date(V); }; };
  const TExpClassFactory Add = MakeExpNode<TExp_Add>, Sub = MakeExpNode<TExp_Sub>,
                         Mul = MakeExpNode<TExp_Mul>, Div = MakeExpNode<TExp_Div>;
  // Worked cells: 'a' + 258 is 97 + 258 = 355, whose low byte is 99, which is 'c'; 'A' * 260 is
  // 16900, whose low byte is 4; 45000.5 - 44000.25 = 1000.25. "int + real operand" gives 7 because
  // the integer node takes the real operand as a whole number.
  const std::vector<TCellCase> Cases = {
      {"int +", Add, etInteger, I(5), I(3), "Integer 8"},
      {"int + real operand", Add, etInteger, I(5), R(2.5), "Integer 7"},
      {"int -", Sub, etInteger, I(5), I(7), "Integer -2"},
      {"int *", Mul, etInteger, I(6), I(-7), "Integer -42"},
      {"int /", Div, etInteger, I(7), I(2), "Integer 3"},
      {"real +", Add, etReal, R(1.5), R(2.25), "Real 3.75"},
      {"real + int operand", Add, etReal, I(1), R(0.5), "Real 1.5"},
      {"real -", Sub, etReal, R(1.5), R(2.25), "Real -0.75"},
      {"real *", Mul, etReal, R(1.5), I(3), "Real 4.5"},
      {"real /", Div, etReal, R(7), I(2), "Real 3.5"},
      {"bool + is or", Add, etBoolean, B(false), B(false), "Boolean No"},
      {"bool + is or, true", Add, etBoolean, B(false), B(true), "Boolean Yes"},
      {"bool - is xor", Sub, etBoolean, B(true), B(true), "Boolean No"},
      {"bool - is xor, true", Sub, etBoolean, B(false), B(true), "Boolean Yes"},
      {"bool * is and", Mul, etBoolean, B(true), B(false), "Boolean No"},
      {"bool * is and, true", Mul, etBoolean, B(true), B(true), "Boolean Yes"},
      {"bool / unchanged", Div, etBoolean, B(false), B(false), "Boolean Yes"},
      {"char +", Add, etChar, S("a"), I(1), "Char b"},
      {"char + wraps to the low byte", Add, etChar, S("a"), I(256 + 2), "Char c"},
      {"char -", Sub, etChar, S("b"), I(1), "Char a"},
      {"char * low byte", Mul, etChar, S("A"), I(4 + 256), "Char \x04"},
      {"char / unchanged", Div, etChar, S("b"), I(1), "Char ?"},
      {"text + appends", Add, etString, S("ab"), I(1), "String ab1"},
      {"text + text", Add, etString, S("ab"), S("cd"), "String abcd"},
      {"text - unchanged", Sub, etString, S("ab"), I(1), "String keep"},
      {"text * unchanged", Mul, etString, S("ab"), I(1), "String keep"},
      {"text / unchanged", Div, etString, S("ab"), I(1), "String keep"},
      {"date + days", Add, etDateTime, D(45000.5), R(1.25), "DateTime 45001.75"},
      {"date - days", Sub, etDateTime, D(45000.5), I(2), "DateTime 44998.5"},
      {"date - date", Sub, etDateTime, D(45000.5), D(44000.25), "DateTime 1000.25"},
      {"date * unchanged", Mul, etDateTime, D(45000.5), I(2), "DateTime -99"},
      {"date / unchanged", Div, etDateTime, D(45000.5), I(2), "DateTime -99"},
      {"any + unchanged", Add, etAny, I(1), I(2), "Any"},
      {"any - unchanged", Sub, etAny, I(1), I(2), "Any"},
      {"any * unchanged", Mul, etAny, I(1), I(2), "Any"},
      {"any / unchanged", Div, etAny, I(1), I(0), "Any"},
  };
  for (const TCellCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // PutSubExp places operands that SetSubExp would refuse, such as a text under -, and
    // SetDataType then forces the cell's type whatever the operands are.
    TNode Node = Case.Operator();
    Node->PutSubExp(0, Case.Left());
    Node->PutSubExp(1, Case.Right());
    Node->SetDataType(Case.ResultType);
    PutSentinel(*Node);
    // Calculate is called directly, without a stamp, because the operands are constants that
    // already hold their values.
    Node->Calculate();
    EXPECT_EQ(Describe(*Node), Case.Expected);
  }
}

struct TTypeCase {
  const char* Name;
  TExpDataType Left, Right, Result;
};

TEST(OperatorArithmetic, ResultTypeOfAdd) {
  // In these rows a boolean or unknown left operand decides the type. Otherwise a text on either
  // side gives a string, and so do two characters, two dates, or a character with a date. A real
  // on the right lifts an integer or a character to real.
  const std::vector<TTypeCase> Cases = {
      {"int + int", etInteger, etInteger, etInteger},
      {"int + real", etInteger, etReal, etReal},
      {"real + int", etReal, etInteger, etReal},
      {"int + char", etInteger, etChar, etInteger},
      {"char + int", etChar, etInteger, etChar},
      {"char + real", etChar, etReal, etReal},
      {"int + text", etInteger, etString, etString},
      {"real + text", etReal, etString, etString},
      {"text + int", etString, etInteger, etString},
      {"char + char", etChar, etChar, etString},
      {"char + text", etChar, etString, etString},
      {"date + date", etDateTime, etDateTime, etString},
      {"char + date", etChar, etDateTime, etString},
      {"int + date", etInteger, etDateTime, etDateTime},
      {"date + real", etDateTime, etReal, etDateTime},
      {"bool + int", etBoolean, etInteger, etBoolean},
      {"int + bool", etInteger, etBoolean, etInteger},
      {"bool + text", etBoolean, etString, etBoolean},
      {"any + int", etAny, etInteger, etAny},
      {"int + any", etInteger, etAny, etInteger},
  };
  for (const TTypeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TNode Node = Bin<TExp_Add>(Typed(Case.Left), Typed(Case.Right));
    EXPECT_EQ(TypeName(Node->GetDataType()), TypeName(Case.Result));
  }
}

TEST(OperatorArithmetic, ResultTypeOfMathOperators) {
  // An unknown operand on either side makes the result unknown; a date beats an integer on either
  // side, but a real on the left beats a date.
  const std::vector<TTypeCase> Cases = {
      {"int, int", etInteger, etInteger, etInteger},
      {"int, real", etInteger, etReal, etReal},
      {"real, int", etReal, etInteger, etReal},
      {"int, date", etInteger, etDateTime, etDateTime},
      {"date, int", etDateTime, etInteger, etDateTime},
      {"real, date", etReal, etDateTime, etReal},
      {"int, any", etInteger, etAny, etAny},
      {"any, real", etAny, etReal, etAny},
  };
  // The same table runs for all four operators, so they must share one result-type rule.
  for (const TExpClassFactory Factory : {MakeExpNode<TExp_Power>, MakeExpNode<TExp_Mul>,
                                         MakeExpNode<TExp_Div>, MakeExpNode<TExp_Sub>}) {
    for (const TTypeCase& Case : Cases) {
      SCOPED_TRACE(Case.Name);
      TNode Node = Factory();
      ASSERT_TRUE(Node->SetSubExp(0, Typed(Case.Left)));
      ASSERT_TRUE(Node->SetSubExp(1, Typed(Case.Right)));
      ASSERT_TRUE(Node->TransOverOK());
      EXPECT_EQ(TypeName(Node->GetDataType()), TypeName(Case.Result));
    }
  }
}

TEST(OperatorArithmetic, MathOperatorsRefuseTextsCharactersAndBooleans) {
  for (const TExpDataType Type : {etBoolean, etChar, etString}) {
    SCOPED_TRACE(TypeName(Type));
    for (int Index : {0, 1}) {
      // A new node for each try, so an operand refused at index 0 cannot affect the try at index
      // 1.
      TExp_Sub Node;
      EXPECT_FALSE(Node.SetSubExp(Index, Typed(Type)));
      // A refused operand is not stored.
      EXPECT_EQ(Node.GetSubExp(Index), nullptr);
    }
  }
  // A null operand is refused too, and a node with no operands fails translation.
  TExp_Mul Node;
  EXPECT_FALSE(Node.SetSubExp(0, nullptr));
  EXPECT_FALSE(Node.TransOverOK()) << "no operands";
  // + takes every type.
  TExp_Add Add;
  EXPECT_TRUE(Add.SetSubExp(0, Typed(etBoolean)));
  EXPECT_TRUE(Add.SetSubExp(1, Typed(etString)));
}

struct TValueCase {
  const char* Name;
  TBuild Build;
  std::string Expected;
};

// Catches the library's Exception, so a case that throws is reported and the remaining cases still
// run.
void CheckValues(const std::vector<TValueCase>& Cases) {
  for (const TValueCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    try {
      EXPECT_EQ(Describe(*Evaluated(Case.Build)), Case.Expected);
    } catch (const Exception& E) {
      ADD_FAILURE() << "raised: " << E.what();
    }
  }
}

TEST(OperatorArithmetic, TranslatedShapes) {
  constexpr int64_t Min = std::numeric_limits<int64_t>::min();
  constexpr int64_t Max = std::numeric_limits<int64_t>::max();
  // Worked rows: '5' + 1 steps the character code to '6'; 1 + 'a' keeps the left integer type and
  // gives 97 + 1 = 98. Integer division truncates toward zero (-7 / 2 = -3). max / -1 fits as
  // -max, while max + 1, min - 1 and min * -1 wrap around in 64 bits.
  CheckValues({
      {"'a' + 1", [] { return Bin<TExp_Add>(Str("a"), Int(1)); }, "Char b"},
      {"'5' + 1", [] { return Bin<TExp_Add>(Str("5"), Int(1)); }, "Char 6"},
      {"'ab' + 1", [] { return Bin<TExp_Add>(Str("ab"), Int(1)); }, "String ab1"},
      {"1 + 'ab'", [] { return Bin<TExp_Add>(Int(1), Str("ab")); }, "String 1ab"},
      {"1 + 'a'", [] { return Bin<TExp_Add>(Int(1), Str("a")); }, "Integer 98"},
      {"1 + 2.5", [] { return Bin<TExp_Add>(Int(1), Real(2.5)); }, "Real 3.5"},
      {"7 / 2", [] { return Bin<TExp_Div>(Int(7), Int(2)); }, "Integer 3"},
      {"-7 / 2", [] { return Bin<TExp_Div>(Int(-7), Int(2)); }, "Integer -3"},
      {"7 / -2", [] { return Bin<TExp_Div>(Int(7), Int(-2)); }, "Integer -3"},
      {"7.0 / 2", [] { return Bin<TExp_Div>(Real(7), Int(2)); }, "Real 3.5"},
      {"7 / 2.0", [] { return Bin<TExp_Div>(Int(7), Real(2)); }, "Real 3.5"},
      // The quotient of the full values, not of their low 32 bits.
      {"10000000000 / 3", [] { return Bin<TExp_Div>(Int(10000000000), Int(3)); },
       "Integer 3333333333"},
      {"min / 1", [] { return Bin<TExp_Div>(Int(Min), Int(1)); }, "Integer -9223372036854775808"},
      {"max / -1", [] { return Bin<TExp_Div>(Int(Max), Int(-1)); }, "Integer -9223372036854775807"},
      {"max + 1 wraps", [] { return Bin<TExp_Add>(Int(Max), Int(1)); },
       "Integer -9223372036854775808"},
      {"min - 1 wraps", [] { return Bin<TExp_Sub>(Int(Min), Int(1)); },
       "Integer 9223372036854775807"},
      {"min * -1 wraps", [] { return Bin<TExp_Mul>(Int(Min), Int(-1)); },
       "Integer -9223372036854775808"},
      {"(1 + 2) * 3 - 4",
       [] { return Bin<TExp_Sub>(Bin<TExp_Mul>(Bin<TExp_Add>(Int(1), Int(2)), Int(3)), Int(4)); },
       "Integer 5"},
      {"date + 1", [] { return Bin<TExp_Add>(Date(45000.25), Int(1)); }, "DateTime 45001.25"},
      {"1 + date", [] { return Bin<TExp_Add>(Int(1), Date(45000.25)); }, "DateTime 45001.25"},
  });
}

TEST(OperatorArithmetic, DivisionErrors) {
  // The runtime's %f writes two decimals, and huge values with an exponent.
  const std::string Sep = DefaultFormatSettings().DecimalSeparator;
  // A divisor as small as 1E-20 counts as zero. min / -1 would be 2^63, which does not fit in
  // int64, so it raises instead of wrapping.
  const std::vector<TValueCase> Cases = {
      {"7 / 0", [] { return Bin<TExp_Div>(Int(7), Int(0)); }, "Divide by 0 iDiv(7,0)"},
      {"-5 / 0", [] { return Bin<TExp_Div>(Int(-5), Int(0)); }, "Divide by 0 iDiv(-5,0)"},
      {"7.0 / 0", [] { return Bin<TExp_Div>(Real(7), Int(0)); },
       "Divide by 0 fDiv(7" + Sep + "00,0" + Sep + "00)"},
      {"7 / 0.0", [] { return Bin<TExp_Div>(Int(7), Real(0)); },
       "Divide by 0 fDiv(7" + Sep + "00,0" + Sep + "00)"},
      {"7.5 / 1E-20", [] { return Bin<TExp_Div>(Real(7.5L), Real(1E-20L)); },
       "Divide by 0 fDiv(7" + Sep + "50,0" + Sep + "00)"},
      // |y| < 1 and |y| * 1.1E4932 <= |x|: the quotient would not fit.
      {"-1E4932 / 0.5", [] { return Bin<TExp_Div>(Real(-1E4932L), Real(0.5L)); },
       "Float overflow fDiv(-1E4932,0" + Sep + "50)"},
      {"min / -1", [] { return Bin<TExp_Div>(Int(std::numeric_limits<int64_t>::min()), Int(-1)); },
       "Integer overflow"},
  };
  for (const TValueCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ErrorOf(Case.Build), Case.Expected);
  }
  // Just above the tolerance the divisor counts, and a large quotient that fits is computed.
  const TNode Small = Evaluated([] { return Bin<TExp_Div>(Real(1E-18L), Real(2E-19L)); });
  ASSERT_EQ(Small->GetDataType(), etReal);
  EXPECT_NEAR(static_cast<double>(Small->GetValue().Real), 5, 1E-12);
  const TNode Large = Evaluated([] { return Bin<TExp_Div>(Real(-1E4900L), Real(0.001L)); });
  ASSERT_EQ(Large->GetDataType(), etReal);
  // -1E4900 / 0.001 = -1E4903, far beyond the range of double, so the quotient is scaled by 1E4903
  // before the cast.
  EXPECT_NEAR(static_cast<double>(Large->GetValue().Real / 1E4903L), -1, 1E-12);
}

TEST(OperatorArithmetic, Power) {
  // As these rows state, positive integer powers turn real from 2 ^ 31 on, while powers of -2 stay
  // integer down to -2^63 and turn real only past 64 bits. (-8) ^ (1 / 3) is 1 because 1 / 3 is
  // integer division, giving 0. 0 ^ -1 and the overflowing powers all give the same capped
  // magnitude of 1.1e+4932.
  CheckValues({
      {"2 ^ 10", [] { return Bin<TExp_Power>(Int(2), Int(10)); }, "Integer 1024"},
      {"2 ^ 30", [] { return Bin<TExp_Power>(Int(2), Int(30)); }, "Integer 1073741824"},
      {"2 ^ 31 turns real", [] { return Bin<TExp_Power>(Int(2), Int(31)); }, "Real 2147483648"},
      {"2 ^ 40", [] { return Bin<TExp_Power>(Int(2), Int(40)); }, "Real 1099511627776"},
      {"(-2) ^ 3", [] { return Bin<TExp_Power>(Int(-2), Int(3)); }, "Integer -8"},
      {"(-2) ^ 2", [] { return Bin<TExp_Power>(Int(-2), Int(2)); }, "Integer 4"},
      {"(-2) ^ 31", [] { return Bin<TExp_Power>(Int(-2), Int(31)); }, "Integer -2147483648"},
      {"(-2) ^ 63", [] { return Bin<TExp_Power>(Int(-2), Int(63)); },
       "Integer -9223372036854775808"},
      {"(-2) ^ 65 beyond 64 bits", [] { return Bin<TExp_Power>(Int(-2), Int(65)); },
       "Real -3.68934881474191032e+19"},
      {"2 ^ -1 rounds", [] { return Bin<TExp_Power>(Int(2), Int(-1)); }, "Integer 0"},
      {"2.0 ^ -1", [] { return Bin<TExp_Power>(Real(2), Int(-1)); }, "Real 0.5"},
      {"0 ^ 0", [] { return Bin<TExp_Power>(Int(0), Int(0)); }, "Integer 1"},
      {"0 ^ 5", [] { return Bin<TExp_Power>(Int(0), Int(5)); }, "Integer 0"},
      {"0.0 ^ 0.5", [] { return Bin<TExp_Power>(Real(0), Real(0.5)); }, "Real 0"},
      {"0 ^ -1", [] { return Bin<TExp_Power>(Int(0), Int(-1)); }, "Real 1.1e+4932"},
      {"5 ^ 0", [] { return Bin<TExp_Power>(Int(5), Int(0)); }, "Integer 1"},
      {"(-8) ^ (1 / 3)", [] { return Bin<TExp_Power>(Int(-8), Bin<TExp_Div>(Int(1), Int(3))); },
       "Integer 1"},
      {"10 ^ 5000 too large", [] { return Bin<TExp_Power>(Int(10), Int(5000)); }, "Real 1.1e+4932"},
      {"(-10) ^ 5001 too large", [] { return Bin<TExp_Power>(Int(-10), Int(5001)); },
       "Real -1.1e+4932"},
      {"date ^ 2", [] { return Bin<TExp_Power>(Date(3), Int(2)); }, "DateTime 9"},
  });
  struct TNearCase {
    const char* Name;
    TBuild Build;
    double Expected;
  };
  const std::vector<TNearCase> Near = {
      {"2 ^ 0.5", [] { return Bin<TExp_Power>(Int(2), Real(0.5L)); }, 1.4142135623730950},
      // An odd root of a negative real: y / 2 has a fraction, so the sign is kept.
      {"(-8.0) ^ (1.0 / 3)",
       [] { return Bin<TExp_Power>(Real(-8), Bin<TExp_Div>(Real(1), Int(3))); }, -2},
      {"(-8.0) ^ 0.5", [] { return Bin<TExp_Power>(Real(-8), Real(0.5L)); }, -2.8284271247461903},
  };
  // The results are long double, so they are checked through double with a tolerance rather than
  // as printed text.
  for (const TNearCase& Case : Near) {
    SCOPED_TRACE(Case.Name);
    const TNode Root = Evaluated(Case.Build);
    ASSERT_EQ(Root->GetDataType(), etReal);
    EXPECT_NEAR(static_cast<double>(Root->GetValue().Real), Case.Expected, 1E-12);
  }
}

// ---- Comparisons -----------------------------------------------------------------------------

TEST(OperatorComparison, NullTable) {
  // For each operator, the expected result when both operands, only the left one, or only the
  // right one is null.
  struct TCase {
    const char* Name;
    TExpClassFactory Operator;
    bool BothNull, LeftNull, RightNull;
  };
  // Read across, two nulls are equal to each other, a null is unequal to any value, and nothing
  // orders a null against a value.
  const std::vector<TCase> Cases = {
      {"=", MakeExpNode<TExp_Equ>, true, false, false},
      {"<>", MakeExpNode<TExp_NotEqu>, false, true, true},
      {">", MakeExpNode<TExp_Great>, false, false, false},
      {">=", MakeExpNode<TExp_GorE>, true, false, false},
      {"<", MakeExpNode<TExp_Less>, false, false, false},
      {"<=", MakeExpNode<TExp_LorE>, true, false, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Builds a new node for each combination, so the null flags of one run do not carry into the
    // next.
    const auto Compare = [&](bool LNull, bool RNull) {
      // Equal values, so that only the null flags decide.
      TNode Node = Case.Operator();
      EXPECT_TRUE(Node->SetSubExp(0, LNull ? Null(Int(1)) : Int(1)));
      EXPECT_TRUE(Node->SetSubExp(1, RNull ? Null(Int(1)) : Int(1)));
      EXPECT_TRUE(Node->TransOverOK());
      Eval(*Node);
      EXPECT_EQ(Node->GetDataType(), etBoolean);
      // The comparison itself is never null, whatever its operands are.
      EXPECT_FALSE(Node->GetIsNull());
      return Describe(*Node);
    };
    const auto Word = [](bool B) { return std::string(B ? "Boolean Yes" : "Boolean No"); };
    EXPECT_EQ(Compare(true, true), Word(Case.BothNull)) << "both null";
    EXPECT_EQ(Compare(true, false), Word(Case.LeftNull)) << "left null";
    EXPECT_EQ(Compare(false, true), Word(Case.RightNull)) << "right null";
  }
}

TEST(OperatorComparison, ByTheLeftOperandsType) {
  const auto Yes = "Boolean Yes", No = "Boolean No";
  // The right operand is converted to the left one's type. The true right side of 'Yes' = (1 = 1)
  // becomes the text Yes. 1 = 1.4 rounds 1.4 to 1. 'a' = 97 compares character codes. Texts
  // compare by byte values, so 'B' (66) is below 'a' (97). Only = treats reals within a tiny
  // tolerance as equal; > and >= do not.
  CheckValues({
      {"'abc' < 'abd'", [] { return Bin<TExp_Less>(Str("abc"), Str("abd")); }, Yes},
      {"'B' < 'a' in byte order", [] { return Bin<TExp_Less>(Str("B"), Str("a")); }, Yes},
      {"'ab' < 'abc'", [] { return Bin<TExp_Less>(Str("ab"), Str("abc")); }, Yes},
      {"'abc' >= 'abc'", [] { return Bin<TExp_GorE>(Str("abc"), Str("abc")); }, Yes},
      {"'abc' = 'ABC'", [] { return Bin<TExp_Equ>(Str("abc"), Str("ABC")); }, No},
      {"byte 200 > 'z'", [] { return Bin<TExp_Great>(Str("\xC8x"), Str("zz")); }, Yes},
      {"'Yes' = (1 = 1)", [] { return Bin<TExp_Equ>(Str("Yes"), Bin<TExp_Equ>(Int(1), Int(1))); },
       Yes},
      {"(1 = 1) = 'yes' is case-sensitive",
       [] { return Bin<TExp_Equ>(Bin<TExp_Equ>(Int(1), Int(1)), Str("yes")); }, No},
      {"(1 = 1) > (1 = 2), Yes after No",
       [] { return Bin<TExp_Great>(Bin<TExp_Equ>(Int(1), Int(1)), Bin<TExp_Equ>(Int(1), Int(2))); },
       Yes},
      {"3 > 2", [] { return Bin<TExp_Great>(Int(3), Int(2)); }, Yes},
      {"2 > 2", [] { return Bin<TExp_Great>(Int(2), Int(2)); }, No},
      {"2 >= 2", [] { return Bin<TExp_GorE>(Int(2), Int(2)); }, Yes},
      {"2 <= 2", [] { return Bin<TExp_LorE>(Int(2), Int(2)); }, Yes},
      {"3 <= 2", [] { return Bin<TExp_LorE>(Int(3), Int(2)); }, No},
      {"2 <> 3", [] { return Bin<TExp_NotEqu>(Int(2), Int(3)); }, Yes},
      {"-1 < 1, signed", [] { return Bin<TExp_Less>(Int(-1), Int(1)); }, Yes},
      {"min < max",
       [] {
         return Bin<TExp_Less>(Int(std::numeric_limits<int64_t>::min()),
                               Int(std::numeric_limits<int64_t>::max()));
       },
       Yes},
      {"2^32 = 0 needs 64 bits", [] { return Bin<TExp_Equ>(Int(int64_t{1} << 32), Int(0)); }, No},
      {"1 = 1.4 rounds the right one", [] { return Bin<TExp_Equ>(Int(1), Real(1.4L)); }, Yes},
      {"1.0 = 1.4", [] { return Bin<TExp_Equ>(Real(1), Real(1.4L)); }, No},
      {"'a' = 97, character code", [] { return Bin<TExp_Equ>(Str("a"), Int(97)); }, Yes},
      {"1E-20 = 2E-20 within tolerance", [] { return Bin<TExp_Equ>(Real(1E-20L), Real(2E-20L)); },
       Yes},
      {"1E-20 = 3E-19", [] { return Bin<TExp_Equ>(Real(1E-20L), Real(3E-19L)); }, No},
      {"2E-20 > 1E-20 without tolerance",
       [] { return Bin<TExp_Great>(Real(2E-20L), Real(1E-20L)); }, Yes},
      {"1E-20 >= 2E-20", [] { return Bin<TExp_GorE>(Real(1E-20L), Real(2E-20L)); }, No},
      {"date > date", [] { return Bin<TExp_Great>(Date(45001), Date(45000.5)); }, Yes},
  });
}

TEST(OperatorComparison, Containment) {
  const auto Yes = "Boolean Yes", No = "Boolean No";
  // The left text must occur in the right one, with case kept; an empty left text is never found,
  // not even in an empty text, and 23 is searched for as the text 23.
  CheckValues({
      {"'bc' $ 'abcd'", [] { return Bin<TExp_In>(Str("bc"), Str("abcd")); }, Yes},
      {"'BC' $ 'abcd'", [] { return Bin<TExp_In>(Str("BC"), Str("abcd")); }, No},
      {"'abcd' $ 'bc'", [] { return Bin<TExp_In>(Str("abcd"), Str("bc")); }, No},
      {"'a' $ 'cba'", [] { return Bin<TExp_In>(Str("a"), Str("cba")); }, Yes},
      {"'' $ 'abcd'", [] { return Bin<TExp_In>(Str(""), Str("abcd")); }, No},
      {"'' $ ''", [] { return Bin<TExp_In>(Str(""), Str("")); }, No},
      {"23 $ '1234'", [] { return Bin<TExp_In>(Int(23), Str("1234")); }, Yes},
  });
}

TEST(OperatorComparison, AndOrAreBitwiseInTheLeftType) {
  // 12 & 10 is 1100 & 1010 = 1000, which is 8, and 12 | 10 = 1110, which is 14. The text '12' & 4
  // computes 12 & 4 = 4 and stays a string. 2.6 | 4 gives 7, which shows 2.6 is rounded to 3
  // before the or.
  CheckValues({
      {"12 & 10", [] { return Bin<TExp_And>(Int(12), Int(10)); }, "Integer 8"},
      {"12 | 10", [] { return Bin<TExp_Or>(Int(12), Int(10)); }, "Integer 14"},
      {"2^32 | 1, 64 bits", [] { return Bin<TExp_Or>(Int(int64_t{1} << 32), Int(1)); },
       "Integer 4294967297"},
      {"-1 & 2^40", [] { return Bin<TExp_And>(Int(-1), Int(int64_t{1} << 40)); },
       "Integer 1099511627776"},
      {"true & false", [] { return Bin<TExp_And>(Bool(true), Bool(false)); }, "Boolean No"},
      {"true & true", [] { return Bin<TExp_And>(Bool(true), Bool(true)); }, "Boolean Yes"},
      {"false | true", [] { return Bin<TExp_Or>(Bool(false), Bool(true)); }, "Boolean Yes"},
      {"false | false", [] { return Bin<TExp_Or>(Bool(false), Bool(false)); }, "Boolean No"},
      {"(1 < 2) & (2 < 3)",
       [] { return Bin<TExp_And>(Bin<TExp_Less>(Int(1), Int(2)), Bin<TExp_Less>(Int(2), Int(3))); },
       "Boolean Yes"},
      {"'12' & 4", [] { return Bin<TExp_And>(Str("12"), Int(4)); }, "String 4"},
      {"2.6 | 4", [] { return Bin<TExp_Or>(Real(2.6L), Int(4)); }, "Real 7"},
  });
  // A text that is not a number cannot take part in a bitwise operation.
  EXPECT_THROW(Evaluated([] { return Bin<TExp_And>(Str("ab"), Int(1)); }), Exception);
}

// ---- Variables -------------------------------------------------------------------------------

// A variable whose value comes from outside at each Calculate, as a field variable's does;
// it counts how it was asked.
class TCountingVar : public TExpression {
 public:
  // Stores the running count, so each Calculate gives a new value, as a field read for a new row
  // would.
  void Calculate() override { PutInteger(++Calculations); }
  // Counts, then defers to the base class, so the test can tell whether references evaluate the
  // variable or only calculate it.
  void Evaluate(int32_t Flag) override {
    ++Evaluations;
    TExpression::Evaluate(Flag);
  }
  int Calculations = 0;
  int Evaluations = 0;
};

class OperatorVariables : public ::testing::Test {
 protected:
  // A variable node owned by List.
  TExpression* Define(std::string_view Name, TNode Value, TVarList* In = nullptr) {
    TVarList& Target = In ? *In : *List;
    Target.SetVarExp(Name, Value.get());
    return Value.release();
  }

  TNode Ref(std::string_view Name, TVarList* In = nullptr) {
    // The name is a string-constant operand; the reference's type is unknown until its first
    // evaluation, and it binds to List unless another list is given.
    auto Node = std::make_unique<TExp_VarRef>();
    EXPECT_TRUE(Node->SetSubExp(0, Str(Name)));
    EXPECT_TRUE(Node->TransOverOK());
    EXPECT_EQ(Node->GetDataType(), etAny);
    Node->SetBoundList(In ? In : List.get());
    return Node;
  }

  TNode Assign(std::string_view Name, TNode Value, TVarList* In = nullptr) {
    auto Node = std::make_unique<TExp_VarAssign>();
    EXPECT_TRUE(Node->SetSubExp(0, Str(Name)));
    EXPECT_TRUE(Node->SetSubExp(1, std::move(Value)));
    EXPECT_TRUE(Node->TransOverOK());
    EXPECT_EQ(Node->GetDataType(), etAny);
    Node->SetBoundList(In ? In : List.get());
    return Node;
  }

  std::unique_ptr<TVarList> Parent = std::make_unique<TVarList>();
  // Declared after Parent, so it is destroyed first and never outlives its parent.
  std::unique_ptr<TVarList> List = std::make_unique<TVarList>(Parent.get());
};

TEST_F(OperatorVariables, ReferenceTakesTheVariablesTypeValueAndNull) {
  TExpression* V = Define("Orders.Amount", Int(5));
  // Names are found without regard to case.
  TNode R = Ref("orders.amount");
  EXPECT_FALSE(R->IsConst());
  Eval(*R);
  EXPECT_EQ(Describe(*R), "Integer 5");
  V->PutInteger(7);
  Eval(*R);
  EXPECT_EQ(Describe(*R), "Integer 7");
  V->SetDataType(etString);
  // The type, value and null flag all change on the variable itself, and each of them reaches the
  // reference at its next evaluation.
  V->PutString("seven");
  V->SetIsNull(true);
  Eval(*R);
  EXPECT_EQ(Describe(*R), "String seven");
  EXPECT_TRUE(R->GetIsNull());
  // A variable of the parent list, reached through the enabled parent.
  Define("Rate", Real(0.25L), Parent.get());
  TNode Rate = Ref("Rate");
  Eval(*Rate);
  EXPECT_EQ(Describe(*Rate), "Real 0.25");
  // A variable defined later in the inner list hides the outer one.
  Define("RATE", Int(3));
  Eval(*Rate);
  EXPECT_EQ(Describe(*Rate), "Integer 3");
}

TEST_F(OperatorVariables, ReferenceCalculatesTheVariableWithoutEvaluatingIt) {
  // Row r gives 100 + r because each evaluation of Sum triggers one Calculate on the variable;
  // Evaluate is never called on it.
  auto* Field = static_cast<TCountingVar*>(Define("Field", std::make_unique<TCountingVar>()));
  TNode Sum = Bin<TExp_Add>(Ref("Field"), Int(100));
  for (int Row = 1; Row <= 3; ++Row) {
    Eval(*Sum);
    EXPECT_EQ(Describe(*Sum), "Integer " + std::to_string(100 + Row));
  }
  EXPECT_EQ(Field->Calculations, 3);
  EXPECT_EQ(Field->Evaluations, 0);
}

TEST_F(OperatorVariables, NullReferencePlusZeroIsZeroAndNotNull) {
  // Nulls do not spread through +: the sum is a plain 0 even though the reference is null.
  Define("Qty", Null(Int(0)));
  TNode Sum = Bin<TExp_Add>(Ref("Qty"), Int(0));
  Eval(*Sum);
  EXPECT_EQ(Describe(*Sum), "Integer 0");
  EXPECT_FALSE(Sum->GetIsNull());
  EXPECT_TRUE(Sum->GetSubExp(0)->GetIsNull()) << "the reference alone stays null";
}

TEST_F(OperatorVariables, ReferenceToAReplacedVariableReadsTheNewNode) {
  Define("v", Int(1));
  // The reference must not keep the first node it found, because redefining the name frees that
  // node.
  TNode R = Ref("v");
  Eval(*R);
  EXPECT_EQ(Describe(*R), "Integer 1");
  Define("v", Str("new"));  // frees the old node
  Eval(*R);
  EXPECT_EQ(Describe(*R), "String new");
}

TEST_F(OperatorVariables, UnknownOrExpiredVariableKeepsThePreviousValue) {
  TExpression* V = Define("v", Int(42));
  TNode R = Ref("v");
  TNode Assignment = Assign("w", Bin<TExp_Add>(Ref("v"), Int(1)));
  Eval(*R);
  Eval(*Assignment);
  ASSERT_EQ(Describe(*R), "Integer 42");

  // Setting the entry to nullptr hands the node back to the test, which frees it next.
  List->SetVarExp("v", nullptr);  // removed, not freed
  TNode Removed(V);
  Removed.reset();  // a reference must not read the freed node
  Eval(*R);
  EXPECT_EQ(Describe(*R), "Integer 42");

  // A tree that outlives its list keeps its values and defines nothing.
  Define("v", Int(43));
  // After the list is gone, R keeps 42. The assignment's inner reference also keeps 42, so the
  // assignment gives 42 + 1 = 43 and has nowhere to define w.
  List.reset();
  Eval(*R);
  EXPECT_EQ(Describe(*R), "Integer 42");
  Eval(*Assignment);
  EXPECT_EQ(Describe(*Assignment), "Integer 43");
  EXPECT_EQ(static_cast<TExp_VarRef&>(*R).GetBoundList(), nullptr);

  // Never found: the type stays unknown and the value empty.
  TNode Fresh = Ref("v");  // bound to no list: List is gone
  Eval(*Fresh);
  EXPECT_EQ(Describe(*Fresh), "Any");
  EXPECT_EQ(Fresh->GetString(), "");
}

TEST_F(OperatorVariables, AssignmentCountsRowsFromTheInitialValue) {
  // x starts at 17, but Init puts it back to its init value 0, so the counter gives 1, 2, 3, and
  // after a second Init it starts again at 1.
  TExpression* X = Define("x", Int(17));
  const TNode Zero = Int(0);
  X->SetInitValue(Zero.get());
  List->Init();
  TNode Counter = Assign("x", Bin<TExp_Add>(Ref("x"), Int(1)));
  EXPECT_FALSE(Counter->IsConst());
  for (int Row = 1; Row <= 3; ++Row) {
    Eval(*Counter);
    EXPECT_EQ(Describe(*Counter), "Integer " + std::to_string(Row));
  }
  EXPECT_EQ(Describe(*X), "Integer 3");
  List->Init();
  Eval(*Counter);
  EXPECT_EQ(Describe(*X), "Integer 1");
}

TEST_F(OperatorVariables, AssignmentDefinesNewVariablesInTheBoundListItself) {
  // "total" matches the parent's Total regardless of case and is assigned there, so List stays
  // empty. A name found nowhere is defined in the bound list itself, never in the parent.
  TExpression* Total = Define("Total", Int(0), Parent.get());
  TNode SetTotal = Assign("total", Real(2.5L));
  Eval(*SetTotal);
  EXPECT_EQ(Describe(*Total), "Real 2.5") << "an existing variable of the parent is assigned";
  EXPECT_EQ(List->GetCount(), 0);

  TNode SetLabel = Assign("Label", Int(42));
  // The assignment's format passes to the variable it creates; %5d pads 42 to a width of five.
  SetLabel->SetFormatExp(Str("%5d"));
  Eval(*SetLabel);
  ASSERT_EQ(List->GetCount(), 1);
  EXPECT_EQ(Parent->GetCount(), 1);
  const TExpression* Label = List->GetVarExp("LABEL");
  ASSERT_NE(Label, nullptr);
  EXPECT_EQ(Describe(*Label), "Integer 42");
  ASSERT_NE(Label->GetFormatExp(), nullptr) << "a new variable takes the format";
  EXPECT_EQ(Label->GetString(), "   42");

  // The assignment's value is the assigned value: (y := 4) * 2.
  TNode Product = Bin<TExp_Mul>(Assign("y", Int(4)), Int(2));
  Eval(*Product);
  EXPECT_EQ(Describe(*Product), "Integer 8");
  EXPECT_EQ(Describe(*List->GetVarExp("y")), "Integer 4");
}

TEST_F(OperatorVariables, TypesSettleAtTheFirstEvaluation) {
  TExpression* E = Define("e", Int(40));
  // 2 ^ e: the type is e's, unknown until evaluated, then the left operand's (integer).
  TNode Power = Bin<TExp_Power>(Int(2), Ref("e"));
  EXPECT_EQ(Power->GetDataType(), etAny);
  Eval(*Power);
  EXPECT_EQ(Describe(*Power), "Real 1099511627776");
  E->PutInteger(3);
  Eval(*Power);
  EXPECT_EQ(Describe(*Power), "Real 8") << "a power that turned real stays real";

  // Every operand is evaluated: & does not stop after a false left operand.
  TNode Both = Bin<TExp_And>(Bin<TExp_Equ>(Int(1), Int(2)), Assign("z", Int(5)));
  Eval(*Both);
  EXPECT_EQ(Describe(*Both), "Boolean No");
  ASSERT_NE(List->GetVarExp("z"), nullptr);
  EXPECT_EQ(Describe(*List->GetVarExp("z")), "Integer 5");
}

TEST_F(OperatorVariables, NamesMustBeTextConstants) {
  // A number as the name is accepted as an operand and refused only by TransOverOK; so is an
  // assignment without a value, and a reference without a name.
  TExp_VarAssign NumberTarget;
  ASSERT_TRUE(NumberTarget.SetSubExp(0, Int(1)));
  ASSERT_TRUE(NumberTarget.SetSubExp(1, Int(2)));
  EXPECT_FALSE(NumberTarget.TransOverOK());
  TExp_VarAssign NoValue;
  ASSERT_TRUE(NoValue.SetSubExp(0, Str("x")));
  EXPECT_FALSE(NoValue.TransOverOK());
  TExp_VarRef NoName;
  EXPECT_FALSE(NoName.TransOverOK());
  // A one-letter name is a character constant.
  Define("q", Int(9));
  TNode R = Ref("q");
  Eval(*R);
  EXPECT_EQ(Describe(*R), "Integer 9");
}

TEST_F(OperatorVariables, CopiesStayBoundToTheSameList) {
  TExpression* V = Define("v", Int(3));
  const TNode Tree = Bin<TExp_Mul>(Ref("v"), Int(2));
  // A deep copy keeps each node's class and the reference's binding, so the copy reads the current
  // value: 5 * 2 = 10.
  const TNode Copy = Tree->CopySelf();
  ASSERT_NE(dynamic_cast<TExp_Mul*>(Copy.get()), nullptr);
  auto* CopiedRef = dynamic_cast<TExp_VarRef*>(Copy->GetSubExp(0));
  ASSERT_NE(CopiedRef, nullptr);
  EXPECT_EQ(CopiedRef->GetBoundList(), List.get());
  V->PutInteger(5);
  Eval(*Copy);
  EXPECT_EQ(Describe(*Copy), "Integer 10");
}

TEST_F(OperatorVariables, TranslatedAndReadReferencesBindTheTranslatorsList) {
  Define("v", Int(6));
  TExpTranslator Translator;
  Translator.SetVarList(List.get());
  // Sets the current translator for the scope and clears it on exit, even when an ASSERT leaves
  // the test early.
  struct TCurrent {
    explicit TCurrent(TExpTranslator* T) { SetTranslator(T); }
    ~TCurrent() { SetTranslator(nullptr); }
  } Current(&Translator);

  auto Ref = std::make_unique<TExp_VarRef>();
  ASSERT_TRUE(Ref->SetSubExp(0, Str("v")));
  // With a current translator, translation binds the reference to the translator's list without
  // SetBoundList.
  ASSERT_TRUE(Ref->TransOverOK());
  EXPECT_EQ(Ref->GetBoundList(), List.get());
  const TNode Tree = Bin<TExp_Add>(std::move(Ref), Int(1));

  // DuplicateSelf writes the tree out and reads it back; the reference read in also binds to the
  // current translator's list and gives 6 + 1 = 7.
  const std::unique_ptr<TBaseObject> Read = Tree->DuplicateSelf();
  auto* Copy = dynamic_cast<TExpression*>(Read.get());
  ASSERT_NE(Copy, nullptr);
  const auto* ReadRef = dynamic_cast<const TExp_VarRef*>(Copy->GetSubExp(0));
  ASSERT_NE(ReadRef, nullptr);
  EXPECT_EQ(ReadRef->GetBoundList(), List.get());
  Eval(*Copy);
  EXPECT_EQ(Describe(*Copy), "Integer 7");
}

// ---- Persistence -----------------------------------------------------------------------------

TEST(OperatorClasses, AreRegisteredUnderTheirClassNames) {
  // Each name must create an object through the registry whose ClassName matches the name it was
  // created under.
  for (const char* Name : {"TExp_MathCalc", "TExp_Power", "TExp_Mul", "TExp_Div", "TExp_Sub",
                           "TExp_Add", "TExp_Boolean", "TExp_Equ", "TExp_NotEqu", "TExp_Great",
                           "TExp_GorE", "TExp_Less", "TExp_LorE", "TExp_In", "TExp_And", "TExp_Or",
                           "TExp_VarRef", "TExp_VarDef", "TExp_VarAssign"}) {
    SCOPED_TRACE(Name);
    const std::unique_ptr<TBaseObject> Object = TClassRegistry::Instance().CreateObject(Name);
    ASSERT_NE(Object, nullptr);
    EXPECT_EQ(Object->ClassName(), Name);
  }
}

TEST(OperatorClasses, TreesSurviveWritingAndReading) {
  // 'n=' + (2 ^ 3 - 10 / 4)
  TNode Tree = Bin<TExp_Add>(
      Str("n="), Bin<TExp_Sub>(Bin<TExp_Power>(Int(2), Int(3)), Bin<TExp_Div>(Int(10), Int(4))));
  // Evaluating the copy gives 2 ^ 3 = 8 and 10 / 4 = 2 by integer division, so 8 - 2 = 6, and 'n='
  // + 6 appends it as text.
  const std::unique_ptr<TBaseObject> Read = Tree->DuplicateSelf();
  auto* Copy = dynamic_cast<TExpression*>(Read.get());
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->ClassName(), "TExp_Add");
  ASSERT_NE(Copy->GetSubExp(1), nullptr);
  EXPECT_EQ(Copy->GetSubExp(1)->ClassName(), "TExp_Sub");
  Eval(*Copy);
  EXPECT_EQ(Describe(*Copy), "String n=6");
}

// ---- Allocation --------------------------------------------------------------------------------

TEST_F(OperatorVariables, NumericEvaluationAllocatesNothingPerRow) {
  TExpression* Amount = Define("Orders.Amount", Real(0));
  TExpression* Qty = Define("Orders.Qty", Int(0));
  Define("Rows", Int(0));
  std::vector<TNode> Roots;
  Roots.push_back(Bin<TExp_Mul>(Ref("Orders.Amount"), Ref("Orders.Qty")));
  Roots.push_back(Bin<TExp_Sub>(Bin<TExp_Add>(Ref("Orders.Qty"), Int(7)), Real(0.5L)));
  Roots.push_back(Bin<TExp_Div>(Ref("Orders.Qty"), Int(3)));
  Roots.push_back(Bin<TExp_Div>(Ref("Orders.Amount"), Real(4)));
  Roots.push_back(Bin<TExp_Power>(Ref("Orders.Qty"), Int(2)));
  Roots.push_back(Bin<TExp_And>(Bin<TExp_Great>(Ref("Orders.Qty"), Int(10)),
                                Bin<TExp_LorE>(Ref("Orders.Amount"), Real(1000))));
  Roots.push_back(Bin<TExp_Or>(Ref("Orders.Qty"), Int(256)));
  Roots.push_back(Bin<TExp_NotEqu>(Ref("Orders.Amount"), Ref("Orders.Qty")));
  Roots.push_back(Assign("Rows", Bin<TExp_Add>(Ref("Rows"), Int(1))));
  // Sets both variables as a data source would for a new row, then evaluates every root under a
  // new stamp.
  const auto Row = [&](int I) {
    Amount->PutReal(I * 1.25L);
    Qty->PutInteger(I % 50);
    for (const TNode& Root : Roots) Eval(*Root);
  };
  // Not counted: the first row settles the types and may allocate while it does.
  Row(1);  // types settle at the first evaluation

  const int64_t Before = ThreadAllocationCount();
  // Rows 2 to 1000, covering arithmetic, division, power, comparison, bitwise operators and an
  // assignment, must leave the allocation count unchanged.
  for (int I = 2; I <= 1000; ++I) Row(I);
  EXPECT_EQ(ThreadAllocationCount() - Before, 0);

  // Row 1000 has Amount = 1000 * 1.25 = 1250 and Qty = 1000 % 50 = 0, and Rows was incremented
  // once in each of the 1000 rows.
  EXPECT_EQ(Describe(*Roots[0]), "Real 0");  // row 1000: 1250 * 0
  EXPECT_EQ(Describe(*Roots.back()), "Integer 1000");
  // The counter sees allocations at all.
  const int64_t Probe = ThreadAllocationCount();
  ::operator delete(::operator new(64));
  EXPECT_GE(ThreadAllocationCount() - Probe, 1);
}

}  // namespace
