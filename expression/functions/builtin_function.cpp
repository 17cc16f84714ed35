// The table-driven function node: argument checks, result types, constancy.
#include "expression/functions/builtin_function.h"

// An etAny operand, whose type is known only after its first evaluation, passes every kind except
// akIntegerOnly, which is the one kind that demands etInteger itself.
bool ArgKindAccepts(TArgKind Kind, TExpDataType Type) {
  switch (Kind) {
    case akAny:
      return true;
    case akNumber:
      return Type == etInteger || Type == etReal || Type == etDateTime || Type == etAny;
    case akText:
      return Type == etChar || Type == etString || Type == etAny;
    case akInteger:
      return Type == etInteger || Type == etAny;
    case akIntegerOnly:
      return Type == etInteger;
    case akChar:
      return Type == etChar || Type == etAny;
  }
  // Reached only for a Kind outside the enumeration.
  return false;
}

std::string BuiltinClassName(std::string_view FunctionName) {
  if (FunctionName == "Div") return "TExp_DivFunction";
  return "TExp_" + std::string(FunctionName);
}

// Each '!' is skipped without advancing Position, and an Index past the letters gets the last
// letter's kind. With "NI", Index 0 is akNumber and Index 3 is akInteger; "I!" gives akIntegerOnly
// at 0; an empty string gives akAny.
TArgKind TBuiltinFunction::ArgKind(int Index) const {
  // Letters: A N T I C, and "!" after an I making it integer-only.
  std::string_view Kinds = FDef.Kinds;
  TArgKind Last = akAny;
  int Position = 0;
  for (std::size_t I = 0; I < Kinds.size(); ++I) {
    TArgKind Kind;
    switch (Kinds[I]) {
      case 'N':
        Kind = akNumber;
        break;
      case 'T':
        Kind = akText;
        break;
      case 'I':
        Kind = (I + 1 < Kinds.size() && Kinds[I + 1] == '!') ? akIntegerOnly : akInteger;
        break;
      case 'C':
        Kind = akChar;
        break;
      case '!':
        continue;
      default:
        Kind = akAny;
        break;
    }
    if (Position == Index) return Kind;
    Last = Kind;
    ++Position;
  }
  return Last;
}

// A refused operand is freed when Exp goes out of scope, and the slot keeps what it held.
bool TBuiltinFunction::SetSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  if (!Exp || !ArgKindAccepts(ArgKind(Index), Exp->GetDataType())) return false;
  PutSubExp(Index, std::move(Exp));
  return true;
}

// Counting stops at the first empty slot, so an argument after a gap is not counted.
int TBuiltinFunction::ArgCount() const {
  int Count = 0;
  while (Count < MaxSubExp && FSubExp[Count]) ++Count;
  return Count;
}

// Always accepts, because SetSubExp already checked each argument against its kind.
bool TBuiltinFunction::TransOverOK() {
  switch (FDef.Result) {
    case rrArg0:
      FDataType = FSubExp[0] ? FSubExp[0]->GetDataType() : etReal;
      break;
    case rrInteger:
      FDataType = etInteger;
      break;
    case rrReal:
      FDataType = etReal;
      break;
    case rrBoolean:
      FDataType = etBoolean;
      break;
    case rrChar:
      FDataType = etChar;
      break;
    case rrString:
      FDataType = etString;
      break;
    case rrDateTime:
      FDataType = etDateTime;
      break;
    case rrAny:
      FDataType = etAny;
      break;
  }
  return true;
}

// A never-constant row is not folded, however constant its arguments are.
bool TBuiltinFunction::IsConst() const {
  if (FDef.Flags & ffNeverConst) return false;
  return TFunction::IsConst();
}
