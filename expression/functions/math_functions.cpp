// The mathematical functions: trigonometry, logarithms and rounding on reals, division and
// remainders by the node's type, comparisons, and the two functions whose value changes at
// every evaluation (Random, Order). Numbers are computed in the nodes' own value slots.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <string_view>

#include "expression/arithmetic.h"
#include "expression/functions/builtin_function.h"
#include "expression/messages.h"
#include "libutil/float_format.h"
#include "persistence/class_registry.h"
#include "platform/exceptions.h"

namespace {

// "Ln(-1)": the call as the user wrote it, for messages.
std::string CallText(std::string_view Name, std::initializer_list<long double> Args) {
  std::string Text(Name);
  Text += '(';
  bool First = true;
  for (long double Arg : Args) {
    if (!First) Text += ", ";
    Text += FloatToStr(Arg);
    First = false;
  }
  Text += ')';
  return Text;
}

// A real function gives a number or an error: never a NaN or an infinity that would surface
// later as a puzzling conversion error or as "NAN" in a target field.
long double CheckedReal(long double Result, std::string_view Name,
                        std::initializer_list<long double> Args) {
  if (std::isnan(Result))
    throw Exception("Invalid floating point operation: " + CallText(Name, Args));
  if (std::isinf(Result)) throw Exception("Floating point overflow: " + CallText(Name, Args));
  return Result;
}

// 1/X without a division by zero: a zero gives the infinity of its sign, so that ArcCot(0)
// is pi/2 while Cot(0) reports the overflow.
long double Recip(long double X) {
  if (X == 0)
    return std::signbit(X) ? -std::numeric_limits<long double>::infinity()
                           : std::numeric_limits<long double>::infinity();
  return 1 / X;
}

// A whole real as a 64-bit integer, or a clear error outside that range.
int64_t WholeToInteger(long double Whole, std::string_view Name, long double X) {
  if (!(Whole >= -0x1p63L && Whole < 0x1p63L))
    throw EConvertError(CallText(Name, {X}) + " is outside the 64-bit integer range");
  return static_cast<int64_t>(Whole);
}

int64_t WrapAdd(int64_t A, int64_t B) {
  return static_cast<int64_t>(static_cast<uint64_t>(A) + static_cast<uint64_t>(B));
}

// ---- real functions of one argument ---------------------------------------------------------

using TRealFunction = long double (*)(long double);

long double Abs(long double X) {
  return std::fabs(X);
}
long double ArcCos(long double X) {
  return std::acos(X);
}
long double ArcCosh(long double X) {
  return std::acosh(X);
}
long double ArcCot(long double X) {
  return std::atan(Recip(X));
}
long double ArcCotH(long double X) {
  return std::atanh(Recip(X));
}
long double ArcCsc(long double X) {
  return std::asin(Recip(X));
}
long double ArcCscH(long double X) {
  return std::asinh(Recip(X));
}
long double ArcSec(long double X) {
  return std::acos(Recip(X));
}
long double ArcSecH(long double X) {
  return std::acosh(Recip(X));
}
long double ArcSin(long double X) {
  return std::asin(X);
}
long double ArcSinh(long double X) {
  return std::asinh(X);
}
long double ArcTan(long double X) {
  return std::atan(X);
}
long double ArcTanh(long double X) {
  return std::atanh(X);
}
long double Cos(long double X) {
  return std::cos(X);
}
long double Cosh(long double X) {
  return std::cosh(X);
}
long double Cot(long double X) {
  return Recip(std::tan(X));
}
long double CotH(long double X) {
  return Recip(std::tanh(X));
}
long double Csc(long double X) {
  return Recip(std::sin(X));
}
long double CscH(long double X) {
  return Recip(std::sinh(X));
}
long double Exp(long double X) {
  return std::exp(X);
}
long double Frac(long double X) {
  return X - std::trunc(X);
}
long double Int(long double X) {
  return std::trunc(X);
}
long double Ln(long double X) {
  return std::log(X);
}
long double Log10(long double X) {
  return std::log10(X);
}
long double Log2(long double X) {
  return std::log2(X);
}
long double Sec(long double X) {
  return Recip(std::cos(X));
}
long double SecH(long double X) {
  return Recip(std::cosh(X));
}
long double Sin(long double X) {
  return std::sin(X);
}
long double Sinh(long double X) {
  return std::sinh(X);
}
long double Sqr(long double X) {
  return X * X;
}
long double Sqrt(long double X) {
  return std::sqrt(X);
}
long double Tan(long double X) {
  return std::tan(X);
}
long double Tanh(long double X) {
  return std::tanh(X);
}

template <TRealFunction Function>
void CalcReal(TBuiltinFunction& F) {
  const long double X = F.Arg(0)->GetReal();
  F.PutReal(CheckedReal(Function(X), F.Def().Name, {X}));
}

// ---- computations, in table order ----------------------------------------------------------

void CalcArcTan2(TBuiltinFunction& F) {
  const long double Y = F.Arg(0)->GetReal(), X = F.Arg(1)->GetReal();
  F.PutReal(CheckedReal(std::atan2(Y, X), "ArcTan2", {Y, X}));
}

void CalcHypot(TBuiltinFunction& F) {
  const long double X = F.Arg(0)->GetReal(), Y = F.Arg(1)->GetReal();
  F.PutReal(CheckedReal(std::hypot(X, Y), "Hypot", {X, Y}));
}

void CalcPi(TBuiltinFunction& F) {
  F.PutReal(std::numbers::pi_v<long double>);
}

void CalcCeil(TBuiltinFunction& F) {
  const long double X = F.Arg(0)->GetReal();
  F.PutInteger(WholeToInteger(std::ceil(X), "Ceil", X));
}

void CalcFloor(TBuiltinFunction& F) {
  const long double X = F.Arg(0)->GetReal();
  F.PutInteger(WholeToInteger(std::floor(X), "Floor", X));
}

void CalcRound(TBuiltinFunction& F) {
  F.PutInteger(RoundHalfEven(F.Arg(0)->GetReal()));
}

void CalcTrunc(TBuiltinFunction& F) {
  const long double X = F.Arg(0)->GetReal();
  F.PutInteger(WholeToInteger(std::trunc(X), "Trunc", X));
}

void CalcCompareValue(TBuiltinFunction& F) {
  const int64_t A = F.Arg(0)->GetInteger(), B = F.Arg(1)->GetInteger();
  F.PutInteger(A < B ? -1 : (A > B ? 1 : 0));
}

void CalcDiv(TBuiltinFunction& F) {
  const TExpression& A = *F.Arg(0);
  const TExpression& B = *F.Arg(1);
  switch (F.GetDataType()) {
    case etInteger:
      F.PutInteger(IntegerDivide(A.GetInteger(), B.GetInteger()));
      break;
    case etReal:
      F.PutReal(RealDivide(A.GetReal(), B.GetReal()));
      break;
    default:
      break;  // other types keep their value, as with "/"
  }
}

void CalcInRange(TBuiltinFunction& F) {
  const TExpression& V = *F.Arg(0);
  const TExpression& Lo = *F.Arg(1);
  const TExpression& Hi = *F.Arg(2);
  if (V.GetDataType() == etInteger) {
    const int64_t Value = V.GetInteger();
    F.PutBoolean(Lo.GetInteger() <= Value && Value <= Hi.GetInteger());
  } else {
    const long double Value = V.GetReal();
    F.PutBoolean(Lo.GetReal() <= Value && Value <= Hi.GetReal());
  }
}

void CalcLogN(TBuiltinFunction& F) {
  const long double Base = F.Arg(0)->GetReal(), X = F.Arg(1)->GetReal();
  F.PutReal(CheckedReal(std::log(X) / std::log(Base), "LogN", {Base, X}));
}

// Min and Max by the type of their first argument; Larger chooses Max.
void PutExtreme(TBuiltinFunction& F, bool Larger) {
  const TExpression& A = *F.Arg(0);
  const TExpression& B = *F.Arg(1);
  switch (A.GetDataType()) {
    case etInteger:
    case etChar: {
      const int64_t X = A.GetInteger(), Y = B.GetInteger();
      F.PutInteger((Y > X) == Larger && Y != X ? Y : X);
      break;
    }
    case etReal:
    case etDateTime: {
      const long double X = A.GetReal(), Y = B.GetReal();
      F.PutReal((Y > X) == Larger && Y != X ? Y : X);
      break;
    }
    case etString: {
      // std::string compares its bytes as unsigned characters, with case.
      std::string X = A.GetString(), Y = B.GetString();
      const int Order = Y.compare(X);
      F.PutString(Order != 0 && (Order > 0) == Larger ? Y : X);
      break;
    }
    default:
      break;  // Booleans and unknown types keep the node's value
  }
}

void CalcMax(TBuiltinFunction& F) {
  PutExtreme(F, true);
}

void CalcMin(TBuiltinFunction& F) {
  PutExtreme(F, false);
}

void CalcMod(TBuiltinFunction& F) {
  const int64_t A = F.Arg(0)->GetInteger(), B = F.Arg(1)->GetInteger();
  if (B == 0) {
    F.PutInteger(A);
    return;
  }
  // Every remainder by -1 is 0; "%" would trap in the hardware for the smallest integer,
  // whose quotient does not fit 64 bits although its remainder does.
  if (B == -1) {
    F.PutInteger(0);
    return;
  }
  F.PutInteger(A % B);  // C++ keeps the sign of the dividend
}

void CalcNeg(TBuiltinFunction& F) {
  const TExpression& X = *F.Arg(0);
  if (F.GetDataType() == etInteger)
    F.PutInteger(static_cast<int64_t>(0 - static_cast<uint64_t>(X.GetInteger())));
  else
    F.PutReal(-X.GetReal());
}

// The counter is the node's own value; the argument only gave the node its type.
void CalcOrder(TBuiltinFunction& F) {
  switch (F.GetDataType()) {
    case etInteger:
      F.PutInteger(WrapAdd(F.GetInteger(), 1));
      break;
    case etAny:
      break;
    default:
      F.PutReal(F.GetReal() + 1);
      break;
  }
}

// Each thread draws from its own generator, so DBLinks running side by side never share one.
std::mt19937_64& RandomGenerator() {
  thread_local std::mt19937_64 Generator{std::random_device{}()};
  return Generator;
}

void CalcRandom(TBuiltinFunction& F) {
  const int64_t N = F.Arg(0)->GetInteger();
  if (N <= 0) {
    F.PutInteger(0);
    return;
  }
  std::uniform_int_distribution<int64_t> Range(0, N - 1);
  F.PutInteger(Range(RandomGenerator()));
}

// Registration order; the names, counts, kinds and result types of the language.
constexpr TFunctionDef MathFunctions[] = {
    {"Abs", 1, 0, "N", rrReal, ffNone, CalcReal<Abs>},
    {"ArcCos", 1, 0, "N", rrReal, ffNone, CalcReal<ArcCos>},
    {"ArcCosh", 1, 0, "N", rrReal, ffNone, CalcReal<ArcCosh>},
    {"ArcCot", 1, 0, "N", rrReal, ffNone, CalcReal<ArcCot>},
    {"ArcCotH", 1, 0, "N", rrReal, ffNone, CalcReal<ArcCotH>},
    {"ArcCsc", 1, 0, "N", rrReal, ffNone, CalcReal<ArcCsc>},
    {"ArcCscH", 1, 0, "N", rrReal, ffNone, CalcReal<ArcCscH>},
    {"ArcSec", 1, 0, "N", rrReal, ffNone, CalcReal<ArcSec>},
    {"ArcSecH", 1, 0, "N", rrReal, ffNone, CalcReal<ArcSecH>},
    {"ArcSin", 1, 0, "N", rrReal, ffNone, CalcReal<ArcSin>},
    {"ArcSinh", 1, 0, "N", rrReal, ffNone, CalcReal<ArcSinh>},
    {"ArcTan", 1, 0, "N", rrReal, ffNone, CalcReal<ArcTan>},
    {"ArcTanh", 1, 0, "N", rrReal, ffNone, CalcReal<ArcTanh>},
    {"Cos", 1, 0, "N", rrReal, ffNone, CalcReal<Cos>},
    {"Cosecant", 1, 0, "N", rrReal, ffNone, CalcReal<Csc>},
    {"Cosh", 1, 0, "N", rrReal, ffNone, CalcReal<Cosh>},
    {"Cot", 1, 0, "N", rrReal, ffNone, CalcReal<Cot>},
    {"Cotan", 1, 0, "N", rrReal, ffNone, CalcReal<Cot>},
    {"CotH", 1, 0, "N", rrReal, ffNone, CalcReal<CotH>},
    {"Csc", 1, 0, "N", rrReal, ffNone, CalcReal<Csc>},
    {"CscH", 1, 0, "N", rrReal, ffNone, CalcReal<CscH>},
    {"Exp", 1, 0, "N", rrReal, ffNone, CalcReal<Exp>},
    {"Frac", 1, 0, "N", rrReal, ffNone, CalcReal<Frac>},
    {"Int", 1, 0, "N", rrReal, ffNone, CalcReal<Int>},
    {"Ln", 1, 0, "N", rrReal, ffNone, CalcReal<Ln>},
    {"Log10", 1, 0, "N", rrReal, ffNone, CalcReal<Log10>},
    {"Log2", 1, 0, "N", rrReal, ffNone, CalcReal<Log2>},
    {"Sec", 1, 0, "N", rrReal, ffNone, CalcReal<Sec>},
    {"Secant", 1, 0, "N", rrReal, ffNone, CalcReal<Sec>},
    {"SecH", 1, 0, "N", rrReal, ffNone, CalcReal<SecH>},
    {"Sin", 1, 0, "N", rrReal, ffNone, CalcReal<Sin>},
    {"Sinh", 1, 0, "N", rrReal, ffNone, CalcReal<Sinh>},
    {"Sqr", 1, 0, "N", rrReal, ffNone, CalcReal<Sqr>},
    {"Sqrt", 1, 0, "N", rrReal, ffNone, CalcReal<Sqrt>},
    {"Tan", 1, 0, "N", rrReal, ffNone, CalcReal<Tan>},
    {"Tanh", 1, 0, "N", rrReal, ffNone, CalcReal<Tanh>},
    {"ArcTan2", 2, 0, "N", rrReal, ffNone, CalcArcTan2},
    {"Hypot", 2, 0, "N", rrReal, ffNone, CalcHypot},
    {"Pi", 0, 0, "", rrReal, ffNone, CalcPi},
    {"Ceil", 1, 0, "N", rrInteger, ffNone, CalcCeil},
    {"Floor", 1, 0, "N", rrInteger, ffNone, CalcFloor},
    {"Round", 1, 0, "N", rrInteger, ffNone, CalcRound},
    {"Trunc", 1, 0, "N", rrInteger, ffNone, CalcTrunc},
    {"CompareValue", 2, 0, "N", rrInteger, ffNone, CalcCompareValue},
    {"Div", 2, 0, "N", rrArg0, ffNone, CalcDiv},
    {"InRange", 3, 0, "N", rrBoolean, ffNone, CalcInRange},
    {"LogN", 2, 0, "N", rrArg0, ffNone, CalcLogN},
    {"Max", 2, 0, "A", rrArg0, ffNone, CalcMax},
    {"Min", 2, 0, "A", rrArg0, ffNone, CalcMin},
    {"Mod", 2, 0, "A", rrArg0, ffNone, CalcMod},
    {"Neg", 1, 0, "N", rrArg0, ffNone, CalcNeg},
    {"Order", 1, 0, "N", rrArg0, ffNeverConst, CalcOrder},
    {"Random", 1, 0, "N", rrArg0, ffNeverConst, CalcRandom},
};
static_assert(std::size(MathFunctions) == 53);

void RegisterMathClasses() {
  RegisterFunctionTableClasses<MathFunctions>();
}

void UnregisterMathClasses() {
  UnregisterFunctionTableClasses<MathFunctions>();
}

const TLibraryClasses MathClasses(RegisterMathClasses, UnregisterMathClasses);

}  // namespace

void RegisterMathFunctions(TFunctionList& Functions) {
  AddFunctionTable<MathFunctions>(Functions);
}
