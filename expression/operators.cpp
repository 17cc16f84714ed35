// What the operators of the language compute, how they choose their result types, and how
// references and assignments reach their variables. Numbers are computed in the nodes' own
// value slots: no operator allocates unless its result is a text.
#include "expression/operators.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "expression/arithmetic.h"
#include "expression/context.h"
#include "expression/messages.h"
#include "libutil/float_format.h"
#include "persistence/class_registry.h"
#include "platform/exceptions.h"

namespace {

// Integer overflow wraps around in 64 bits, so the arithmetic runs unsigned.
int64_t WrapAdd(int64_t A, int64_t B) {
  return static_cast<int64_t>(static_cast<uint64_t>(A) + static_cast<uint64_t>(B));
}
int64_t WrapSub(int64_t A, int64_t B) {
  return static_cast<int64_t>(static_cast<uint64_t>(A) - static_cast<uint64_t>(B));
}
int64_t WrapMul(int64_t A, int64_t B) {
  return static_cast<int64_t>(static_cast<uint64_t>(A) * static_cast<uint64_t>(B));
}
// Keeps the low 8 bits of the two's-complement value, the range of a char: 300 gives 44 and -1
// gives 255.
uint8_t LowByte(int64_t Value) {
  return static_cast<uint8_t>(static_cast<uint64_t>(Value));
}

long double Power(long double X, long double Y) {
  // ln 0 is -infinity, which would make every power of zero the largest magnitude; zero
  // to a positive power is 0 and to the power 0 is 1. A negative power keeps that magnitude.
  if (X == 0) {
    if (Y == 0) return 1;
    if (Y > 0) return 0;
    return MaxReal;
  }
  // Computed once; a result whose logarithm reaches LnMax would pass MaxReal, so both tests below
  // clamp instead of calling pow.
  static const long double LnMax = std::log(MaxReal);
  const long double Ln = std::log(std::fabs(X));
  long double Magnitude;
  // The first test compares Y with LnMax / |Ln| rather than forming Ln * Y, and only applies when
  // both exceed 1 in magnitude; the second compares |Ln * Y| directly and also catches negative Y.
  if (std::fabs(Ln) > 1 && std::fabs(Y) > 1 && Y >= LnMax / std::fabs(Ln))
    Magnitude = MaxReal;
  else if (std::fabs(Ln * Y) >= LnMax)
    Magnitude = MaxReal;
  else
    Magnitude = std::pow(std::fabs(X), Y);  // e^(Ln * Y), exact for whole powers
  // Only a negative base with a Y that is not even turns the result negative: Y = 3 gives Half
  // 1.5, negative; Y = 4 gives Half 2, positive; Y = 0.5 also gives negative.
  const long double Half = Y / 2;
  return X < 0 && Half != std::trunc(Half) ? -Magnitude : Magnitude;
}

// Comparisons follow the left operand's type; the right one is read to match.
bool ValuesEqual(const TExpression& L, const TExpression& R) {
  switch (L.GetDataType()) {
    case etInteger:
    case etChar:
      return L.GetInteger() == R.GetInteger();
    case etReal:
    case etDateTime:
      // Reals and date-times within RealTolerance of each other count as equal, although > and >=
      // below compare them exactly.
      return std::fabs(L.GetReal() - R.GetReal()) <= RealTolerance;
    default:
      // Booleans, texts and etAny all fall here and compare as the texts GetString gives.
      return L.GetString() == R.GetString();
  }
}

bool ValueGreater(const TExpression& L, const TExpression& R, bool OrEqual) {
  switch (L.GetDataType()) {
    case etInteger:
    case etChar: {
      const int64_t A = L.GetInteger(), B = R.GetInteger();
      return OrEqual ? A >= B : A > B;
    }
    case etReal:
    case etDateTime: {
      const long double A = L.GetReal(), B = R.GetReal();
      return OrEqual ? A >= B : A > B;
    }
    default: {
      // std::string compares its bytes as unsigned characters: byte order, case significant.
      const int Order = L.GetString().compare(R.GetString());
      return OrEqual ? Order >= 0 : Order > 0;
    }
  }
}

// The result of a comparison when an operand is null: one null makes every comparison
// false except <>; two nulls are equal.
struct TNullResult {
  bool BothNull;
  bool OneNull;
};

// Returns true when the comparison is settled by nulls and stores that result.
bool CompareNulls(const TExpression& L, const TExpression& R, TNullResult Result, bool& Value) {
  const bool LNull = L.GetIsNull(), RNull = R.GetIsNull();
  if (!LNull && !RNull) return false;
  Value = LNull && RNull ? Result.BothNull : Result.OneNull;
  return true;
}

enum class TCompareOp : uint8_t { Equ, NotEqu, Great, GorE, Less, LorE };

bool Compare(TCompareOp Op, const TExpression& L, const TExpression& R) {
  static constexpr TNullResult NullResults[] = {
      {true, false},   // =
      {false, true},   // <>
      {false, false},  // >
      {true, false},   // >=
      {false, false},  // <
      {true, false},   // <=
  };
  bool Value = false;
  if (CompareNulls(L, R, NullResults[static_cast<int>(Op)], Value)) return Value;
  switch (Op) {
    case TCompareOp::Equ:
      return ValuesEqual(L, R);
    case TCompareOp::NotEqu:
      return !ValuesEqual(L, R);
    case TCompareOp::Great:
      return ValueGreater(L, R, false);
    case TCompareOp::GorE:
      return ValueGreater(L, R, true);
    case TCompareOp::Less:
      // < and <= are the negations of >= and >, which holds because the null cases have already
      // returned above.
      return !ValueGreater(L, R, true);
    case TCompareOp::LorE:
      return !ValueGreater(L, R, false);
  }
  return false;
}

bool IsMathOperandType(TExpDataType Type) {
  return Type == etInteger || Type == etReal || Type == etDateTime || Type == etAny;
}

// The name held by a reference's or assignment's operand 0, a text constant. Viewed in
// place where possible, so that looking a variable up per row copies nothing.
std::string_view VarNameOf(const TExpression* NameExp, std::string& Buffer) {
  if (!NameExp) return {};
  switch (NameExp->GetDataType()) {
    case etString:
      // Viewed in place, so the view is valid only while the name node keeps its text unchanged.
      return NameExp->GetValue().Text;
    case etChar:
      // A char name is copied into Buffer as one character; the view then lives only as long as
      // the caller's Buffer.
      Buffer.assign(1, static_cast<char>(NameExp->GetValue().Ordinal));
      return Buffer;
    default:
      Buffer = NameExp->GetString();
      return Buffer;
  }
}

bool IsNameConstant(const TExpression* NameExp) {
  if (!NameExp) return false;
  if (NameExp->GetDataType() == etChar) return true;
  // An empty text name or any type other than char and text rejects the node at translation.
  return NameExp->GetDataType() == etString && !NameExp->GetValue().Text.empty();
}

}  // namespace

// ---- Arithmetic ---------------------------------------------------------------------------

bool TExp_MathCalc::SetSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  // Rejects a missing operand and any operand that is not an integer, real, date-time or etAny
  // before it is stored.
  if (!Exp || !IsMathOperandType(Exp->GetDataType())) return false;
  return TExpression::SetSubExp(Index, std::move(Exp));
}

bool TExp_MathCalc::TransOverOK() {
  const TExpression* L = GetSubExp(0);
  const TExpression* R = GetSubExp(1);
  if (!L || !R) return false;
  const TExpDataType LType = L->GetDataType(), RType = R->GetDataType();
  // An integer left operand takes the right operand's type; otherwise the left type wins: Integer
  // ^ Real is Real, Real * Integer stays Real and DateTime - Real stays DateTime.
  FDataType = LType == etInteger && RType != LType ? RType : LType;
  return true;
}

void TExp_Power::Calculate() {
  const TExpression* L = FSubExp[0].get();
  const TExpression* R = FSubExp[1].get();
  if (!L || !R) return;
  // The power is always computed in long double; the node's type decides only which slot receives
  // it.
  const long double Result = Power(L->GetReal(), R->GetReal());
  if (FDataType == etInteger) {
    // An integer power that outgrows 32 bits turns the node into a real for good; so does
    // one that no 64-bit integer can hold (a large negative or not a number).
    if (Result > 2147483647.0L || !(Result >= -0x1p63L))
      FDataType = etReal;
    else
      FValue.Integer = RoundHalfEven(Result);
  }
  switch (FDataType) {
    case etInteger:
      break;
    case etReal:
      FValue.Real = Result;
      break;
    // A date-time, etAny or any other type is stored through PutReal.
    default:
      PutReal(Result);
      break;
  }
}

void TExp_Mul::Calculate() {
  const TExpression* L = FSubExp[0].get();
  const TExpression* R = FSubExp[1].get();
  if (!L || !R) return;
  switch (FDataType) {
    case etInteger:
      FValue.Integer = WrapMul(L->GetInteger(), R->GetInteger());
      break;
    case etReal:
      FValue.Real = L->GetReal() * R->GetReal();
      break;
    case etBoolean:
      FValue.Ordinal = L->GetBoolean() & R->GetBoolean();
      break;
    case etChar:
      // Char arithmetic keeps the low byte: codes 20 * 13 give 260, stored as 4.
      FValue.Ordinal = LowByte(WrapMul(L->GetInteger(), R->GetInteger()));
      break;
    case etString:
    case etDateTime:
    case etAny:
      break;
  }
}

void TExp_Div::Calculate() {
  const TExpression* L = FSubExp[0].get();
  const TExpression* R = FSubExp[1].get();
  if (!L || !R) return;
  switch (FDataType) {
    case etInteger:
      FValue.Integer = IntegerDivide(L->GetInteger(), R->GetInteger());
      break;
    case etReal:
      FValue.Real = RealDivide(L->GetReal(), R->GetReal());
      break;
    case etBoolean:
    case etChar:
    case etString:
    case etDateTime:
    case etAny:
      break;
  }
}

void TExp_Sub::Calculate() {
  const TExpression* L = FSubExp[0].get();
  const TExpression* R = FSubExp[1].get();
  if (!L || !R) return;
  switch (FDataType) {
    case etInteger:
      FValue.Integer = WrapSub(L->GetInteger(), R->GetInteger());
      break;
    case etReal:
      FValue.Real = L->GetReal() - R->GetReal();
      break;
    case etBoolean:
      FValue.Ordinal = L->GetBoolean() != R->GetBoolean();
      break;
    case etChar:
      FValue.Ordinal = LowByte(WrapSub(L->GetInteger(), R->GetInteger()));
      break;
    case etDateTime:
      // The right operand is read as a real and narrowed to double before it is taken from the
      // date-time.
      FValue.DateTime = L->GetDateTime() - static_cast<double>(R->GetReal());
      break;
    case etString:
    case etAny:
      break;
  }
}

bool TExp_Add::TransOverOK() {
  const TExpression* L = GetSubExp(0);
  const TExpression* R = GetSubExp(1);
  if (!L || !R) return false;
  const TExpDataType LType = L->GetDataType(), RType = R->GetDataType();
  // Char, text and date-time operands join as text when both sides are of these types.
  const auto Joins = [](TExpDataType Type) {
    return Type == etChar || Type == etString || Type == etDateTime;
  };
  // Char + String and even DateTime + DateTime give String, Integer + Real gives Real, Integer +
  // DateTime gives DateTime, while Integer + Char stays Integer and Boolean + anything stays
  // Boolean.
  if (Joins(LType) && Joins(RType))
    FDataType = etString;
  else if ((LType == etInteger || LType == etReal || LType == etChar) &&
           (RType == etReal || RType == etString || RType == etDateTime))
    FDataType = RType;
  else
    FDataType = LType;
  return true;
}

void TExp_Add::Calculate() {
  const TExpression* L = FSubExp[0].get();
  const TExpression* R = FSubExp[1].get();
  if (!L || !R) return;
  switch (FDataType) {
    case etInteger:
      FValue.Integer = WrapAdd(L->GetInteger(), R->GetInteger());
      break;
    case etReal:
      FValue.Real = L->GetReal() + R->GetReal();
      break;
    case etBoolean:
      FValue.Ordinal = L->GetBoolean() | R->GetBoolean();
      break;
    case etChar:
      // 'A' + 200 wraps the char code: 65 + 200 = 265, stored as 9.
      FValue.Ordinal = LowByte(WrapAdd(L->GetInteger(), R->GetInteger()));
      break;
    // The only case that builds a new string; the left text is copied, the right one appended,
    // then moved into the slot.
    case etString: {
      std::string Text = L->GetString();
      Text += R->GetString();
      FValue.Text = std::move(Text);
      break;
    }
    case etDateTime:
      FValue.DateTime = L->GetDateTime() + static_cast<double>(R->GetReal());
      break;
    case etAny:
      break;
  }
}

// ---- Comparisons ----------------------------------------------------------------------------

bool TExp_Boolean::TransOverOK() {
  // The type is set before the check, so a comparison reads as Boolean even when an operand is
  // missing and translation fails.
  FDataType = etBoolean;
  return GetSubExp(0) && GetSubExp(1);
}

namespace {

void CalculateComparison(TExpression& Node, TCompareOp Op) {
  const TExpression* L = Node.GetSubExp(0);
  const TExpression* R = Node.GetSubExp(1);
  // A missing operand leaves the previous value in place.
  if (L && R) Node.PutBoolean(Compare(Op, *L, *R));
}

}  // namespace

void TExp_Equ::Calculate() {
  CalculateComparison(*this, TCompareOp::Equ);
}
void TExp_NotEqu::Calculate() {
  CalculateComparison(*this, TCompareOp::NotEqu);
}
void TExp_Great::Calculate() {
  CalculateComparison(*this, TCompareOp::Great);
}
void TExp_GorE::Calculate() {
  CalculateComparison(*this, TCompareOp::GorE);
}
void TExp_Less::Calculate() {
  CalculateComparison(*this, TCompareOp::Less);
}
void TExp_LorE::Calculate() {
  CalculateComparison(*this, TCompareOp::LorE);
}

void TExp_In::Calculate() {
  const TExpression* L = FSubExp[0].get();
  const TExpression* R = FSubExp[1].get();
  if (!L || !R) return;
  const std::string Part = L->GetString();
  // Byte-exact, case-sensitive search; an empty left side is never found, so '' $ 'abc' is false
  // while 'b' $ 'abc' is true.
  PutBoolean(!Part.empty() && R->GetString().find(Part) != std::string::npos);
}

// ---- And, Or ----------------------------------------------------------------------------------

bool TExp_And::TransOverOK() {
  const TExpression* L = GetSubExp(0);
  if (!L || !GetSubExp(1)) return false;
  FDataType = L->GetDataType();
  return true;
}

void TExp_And::Calculate() {
  const TExpression* L = FSubExp[0].get();
  const TExpression* R = FSubExp[1].get();
  // Bitwise on both operands read as integers: 6 and 3 give 2, and Or below gives 7 for the same
  // operands.
  if (L && R) PutInteger(L->GetInteger() & R->GetInteger());
}

bool TExp_Or::TransOverOK() {
  const TExpression* L = GetSubExp(0);
  if (!L || !GetSubExp(1)) return false;
  FDataType = L->GetDataType();
  return true;
}

void TExp_Or::Calculate() {
  const TExpression* L = FSubExp[0].get();
  const TExpression* R = FSubExp[1].get();
  if (L && R) PutInteger(L->GetInteger() | R->GetInteger());
}

// ---- Variables --------------------------------------------------------------------------------

void TExp_VarRef::SetBoundList(TVarList* List) {
  // Clearing the cached node forces the next FindVar to look the name up in the new list.
  FVarList = List ? TVarListHandle(List) : TVarListHandle();
  FFoundVar = nullptr;
}

bool TExp_VarRef::TransOverOK() {
  SetBoundList(GetVarList());
  // The variable's type is unknown until run time, so the node stays etAny.
  FDataType = etAny;
  return IsNameConstant(GetSubExp(0));
}

TExpression* TExp_VarRef::FindVar() {
  // Every change to any list moves the version, destroying the bound one included.
  const uint64_t Version = TVarList::GetVersion();
  // The cached node is reused only while no list has changed since it was found.
  if (FFoundVar && Version == FFoundVersion) return FFoundVar;
  FFoundVar = nullptr;
  const TVarList* List = FVarList.Get();
  // A list already destroyed yields null; nothing is cached, so the next call tries again.
  if (!List) return nullptr;
  std::string Buffer;
  // The name view may point into Buffer, which lives to the end of this function, past the
  // look-up.
  FFoundVar = List->GetVarExp(VarNameOf(FSubExp[0].get(), Buffer));
  // Stored even after a miss, but a null FFoundVar fails the check above, so an unknown name is
  // looked up again on every call.
  FFoundVersion = Version;
  return FFoundVar;
}

void TExp_VarRef::Calculate() {
  TExpression* Var = FindVar();
  // A variable that resolves to this very node is skipped, since calculating it would call this
  // method again without end.
  if (!Var || Var == this) return;
  // The variable is recalculated first so the value copied is current for this row.
  Var->Calculate();
  AssignValue(*Var);
}

void TExp_VarRef::Evaluate(int32_t Flag) {
  // Each flag value calculates the node once; a repeated flag returns at once.
  if (Flag == FSyncFlag) return;
  FSyncFlag = Flag;
  Calculate();
}

void TExp_VarRef::AfterLoad(TObjReader& Reader) {
  TExpression::AfterLoad(Reader);
  SetBoundList(GetVarList());
}

std::unique_ptr<TExpression> TExp_VarRef::CopySelf() const {
  std::unique_ptr<TExpression> Copy = TExpression::CopySelf();
  if (auto* Ref = dynamic_cast<TExp_VarRef*>(Copy.get())) Ref->FVarList = FVarList;
  return Copy;
}

bool TExp_VarAssign::TransOverOK() {
  SetBoundList(GetVarList());
  FDataType = etAny;
  return IsNameConstant(GetSubExp(0)) && GetSubExp(1);
}

void TExp_VarAssign::Evaluate(int32_t Flag) {
  TExpression::Evaluate(Flag);
}

void TExp_VarAssign::Calculate() {
  const TExpression* Source = FSubExp[1].get();
  if (!Source) return;
  // The node takes the value first and then passes itself on, so the assignment's own result is
  // the assigned value.
  AssignValue(*Source);
  if (TExpression* Var = FindVar()) {
    // An existing variable is overwritten in place; the node itself is skipped when the list
    // resolves to it.
    if (Var != this) Var->AssignValue(*this);
    return;
  }
  TVarList* List = FVarList.Get();
  if (!List) return;
  // A new variable belongs to the bound list itself, never to a parent.
  std::string Buffer;
  // If SetVarExp throws, the unique_ptr still frees the new node; only after the call is it
  // released to the list.
  auto Var = std::make_unique<TExpression>();
  Var->AssignFormatValue(*this);
  List->SetVarExp(VarNameOf(FSubExp[0].get(), Buffer), Var.get());
  Var.release();
}

// ---- Registration -----------------------------------------------------------------------------

namespace {

// Carries a class as a type tag together with the name it is registered and unregistered under.
template <class T>
struct TRegisteredClass {
  using Type = T;
  std::string_view Name;
};

// One list drives both registration and removal, so the two always cover the same classes under
// the same names.
void ForEachOperatorClass(auto&& Action) {
  Action(TRegisteredClass<TExp_MathCalc>{"TExp_MathCalc"});
  Action(TRegisteredClass<TExp_Power>{"TExp_Power"});
  Action(TRegisteredClass<TExp_Mul>{"TExp_Mul"});
  Action(TRegisteredClass<TExp_Div>{"TExp_Div"});
  Action(TRegisteredClass<TExp_Sub>{"TExp_Sub"});
  Action(TRegisteredClass<TExp_Add>{"TExp_Add"});
  Action(TRegisteredClass<TExp_Boolean>{"TExp_Boolean"});
  Action(TRegisteredClass<TExp_Equ>{"TExp_Equ"});
  Action(TRegisteredClass<TExp_NotEqu>{"TExp_NotEqu"});
  Action(TRegisteredClass<TExp_Great>{"TExp_Great"});
  Action(TRegisteredClass<TExp_GorE>{"TExp_GorE"});
  Action(TRegisteredClass<TExp_Less>{"TExp_Less"});
  Action(TRegisteredClass<TExp_LorE>{"TExp_LorE"});
  Action(TRegisteredClass<TExp_In>{"TExp_In"});
  Action(TRegisteredClass<TExp_And>{"TExp_And"});
  Action(TRegisteredClass<TExp_Or>{"TExp_Or"});
  Action(TRegisteredClass<TExp_VarRef>{"TExp_VarRef"});
  Action(TRegisteredClass<TExp_VarDef>{"TExp_VarDef"});
  Action(TRegisteredClass<TExp_VarAssign>{"TExp_VarAssign"});
}

void RegisterOperatorClasses() {
  ForEachOperatorClass(
      [](auto Class) { RegisterPersistentClass<typename decltype(Class)::Type>(Class.Name); });
}

void UnregisterOperatorClasses() {
  ForEachOperatorClass([](auto Class) { TClassRegistry::Instance().Unregister(Class.Name); });
}

const TLibraryClasses OperatorClasses(RegisterOperatorClasses, UnregisterOperatorClasses);

}  // namespace
