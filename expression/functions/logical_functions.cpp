// The logical and control functions: the lazy choices (Iif, Case, Decode), pattern matching
// (Like, LikeAny), negation, nulls, and the functions run for their effect (Void, Beep).
#include "expression/functions/logical_functions.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "expression/functions/builtin_function.h"
#include "expression/messages.h"
#include "persistence/class_registry.h"
#include "platform/exceptions.h"

// ---- Like -----------------------------------------------------------------------------------

bool LikeMatch(std::string_view Text, std::string_view Pattern) {
  std::size_t P = 0, T = 0;
  bool StarPending = false;
  // One walk over both; a mismatch after a star skips the text to the next occurrence of the
  // pattern character and never goes back, so "abcbc" does not match "a*bc".
  while (P < Pattern.size() && T < Text.size()) {
    char C = Pattern[P];
    if (C == '*') {
      StarPending = true;
      ++P;
      continue;
    }
    if (C == '?') {
      if (!StarPending) ++T;
      ++P;
      continue;
    }
    // A trailing "\" has nothing to escape and stands for itself.
    if (C == '\\' && P + 1 < Pattern.size()) C = Pattern[++P];
    if (Text[T] == C) {
      StarPending = false;
      ++P;
      ++T;
      continue;
    }
    if (!StarPending) return false;
    const std::size_t Next = Text.find(C, T);
    // The text is used up with this pattern character unmatched.
    if (Next == std::string_view::npos) return false;
    StarPending = false;
    ++P;
    T = Next + 1;
  }
  // Pattern characters left over count as used only when they are all stars.
  const bool PatternUsed = Pattern.find_first_not_of('*', P) == std::string_view::npos;
  return PatternUsed && (T == Text.size() || StarPending);
}

// ---- Iif --------------------------------------------------------------------------------------

bool TExp_Iif::TransOverOK() {
  FDataType = etAny;  // the chosen value's type, settled at each evaluation
  return FSubExp[0] && FSubExp[1] && FSubExp[2];
}

void TExp_Iif::Evaluate(int32_t Flag) {
  if (Flag == FSyncFlag) return;
  FSyncFlag = Flag;
  Calculate();
}

void TExp_Iif::Calculate() {
  TExpression* Condition = FSubExp[0].get();
  if (!Condition) return;
  Condition->Evaluate(FSyncFlag);
  TExpression* Chosen = FSubExp[Condition->GetBoolean() ? 1 : 2].get();
  if (!Chosen) return;
  Chosen->Evaluate(FSyncFlag);
  AssignValue(*Chosen);
}

// ---- Case -------------------------------------------------------------------------------------

bool TExp_Case::SetSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  // Arguments arrive in call order and alternate: condition, result, condition, ...
  const auto Given = static_cast<int>(FConditions.size() + FResults.size());
  if (!Exp || Index != Given || FDefault) return false;
  if (Index % 2 == 0)
    FConditions.push_back(std::move(Exp));
  else
    FResults.push_back(std::move(Exp));
  return true;
}

bool TExp_Case::TransOverOK() {
  // An odd count: the last argument, taken as a condition, is the default.
  if (FConditions.size() > FResults.size()) {
    FDefault = std::move(FConditions.back());
    FConditions.pop_back();
  }
  if (FResults.empty()) return false;
  FDataType = FResults.front()->GetDataType();
  return true;
}

void TExp_Case::CopyListsTo(TExp_Case& Copy) const {
  Copy.FConditions.reserve(FConditions.size());
  for (const auto& Condition : FConditions) Copy.FConditions.push_back(Condition->CopySelf());
  Copy.FResults.reserve(FResults.size());
  for (const auto& Result : FResults) Copy.FResults.push_back(Result->CopySelf());
  if (FDefault) Copy.FDefault = FDefault->CopySelf();
  Copy.AssignFormatValue(*this);
}

std::unique_ptr<TExpression> TExp_Case::CopySelf() const {
  auto Copy = std::make_unique<TExp_Case>();
  CopyListsTo(*Copy);
  return Copy;
}

void TExp_Case::Evaluate(int32_t Flag) {
  if (Flag == FSyncFlag) return;
  FSyncFlag = Flag;
  Calculate();
}

void TExp_Case::Calculate() {
  TExpression* Result = ResultExp(FSyncFlag);
  if (!Result) throw Exception(SExpTransResult_HaveNoMatchValue.Text());
  Result->Evaluate(FSyncFlag);
  AssignValue(*Result);
}

TExpression* TExp_Case::ResultExp(int32_t Flag) {
  for (std::size_t I = 0; I < FConditions.size(); ++I) {
    FConditions[I]->Evaluate(Flag);
    if (FConditions[I]->GetBoolean()) return FResults[I].get();
  }
  return FDefault.get();
}

// ---- Decode -----------------------------------------------------------------------------------

bool TExp_Decode::SetSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  if (Index == 0) {
    if (!Exp || FSubject) return false;
    FSubject = std::move(Exp);
    return true;
  }
  // After the subject the arguments alternate as Case's do: key, result, key, ...
  return FSubject && TExp_Case::SetSubExp(Index - 1, std::move(Exp));
}

bool TExp_Decode::TransOverOK() {
  return FSubject && TExp_Case::TransOverOK();
}

std::unique_ptr<TExpression> TExp_Decode::CopySelf() const {
  auto Copy = std::make_unique<TExp_Decode>();
  if (FSubject) Copy->FSubject = FSubject->CopySelf();
  CopyListsTo(*Copy);
  return Copy;
}

TExpression* TExp_Decode::ResultExp(int32_t Flag) {
  if (!FSubject) return FDefault.get();
  FSubject->Evaluate(Flag);
  const std::string Subject = FSubject->GetString();
  for (std::size_t I = 0; I < FConditions.size(); ++I) {
    FConditions[I]->Evaluate(Flag);
    if (FConditions[I]->GetString() == Subject) return FResults[I].get();
  }
  return FDefault.get();
}

// ---- LikeAny ----------------------------------------------------------------------------------

bool TExp_LikeAny::SetSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  if (!Exp) return false;
  if (Index == 0) {
    PutSubExp(0, std::move(Exp));
    return true;
  }
  if (Index != PatternCount() + 1) return false;
  FPatterns.push_back(std::move(Exp));
  return true;
}

bool TExp_LikeAny::TransOverOK() {
  FDataType = etBoolean;
  return FSubExp[0] && !FPatterns.empty();
}

bool TExp_LikeAny::IsConst() const {
  if (FSubExp[0] && !FSubExp[0]->IsConst()) return false;
  for (const auto& Pattern : FPatterns)
    if (!Pattern->IsConst()) return false;
  return true;
}

std::unique_ptr<TExpression> TExp_LikeAny::CopySelf() const {
  auto Copy = std::make_unique<TExp_LikeAny>();
  if (FSubExp[0]) Copy->PutSubExp(0, FSubExp[0]->CopySelf());
  Copy->FPatterns.reserve(FPatterns.size());
  for (const auto& Pattern : FPatterns) Copy->FPatterns.push_back(Pattern->CopySelf());
  Copy->AssignFormatValue(*this);
  return Copy;
}

void TExp_LikeAny::Evaluate(int32_t Flag) {
  if (Flag == FSyncFlag) return;
  FSyncFlag = Flag;
  if (FSubExp[0]) FSubExp[0]->Evaluate(Flag);
  Calculate();
}

void TExp_LikeAny::Calculate() {
  if (!FSubExp[0]) return;
  const std::string Text = FSubExp[0]->GetString();
  for (const auto& Pattern : FPatterns) {
    if (LikeMatch(Text, Pattern->GetString())) {
      PutBoolean(true);
      return;
    }
  }
  PutBoolean(false);
}

// ---- the table-driven functions ---------------------------------------------------------------

namespace {

// The terminal's bell when there is a terminal; a server or a redirected run stays silent.
void CalcBeep(TBuiltinFunction& F) {
  if (::isatty(STDERR_FILENO) == 1) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
  F.PutString("");
}

void CalcLike(TBuiltinFunction& F) {
  F.PutBoolean(LikeMatch(F.Arg(0)->GetString(), F.Arg(1)->GetString()));
}

void CalcNot(TBuiltinFunction& F) {
  const TExpression& X = *F.Arg(0);
  if (F.GetDataType() == etBoolean)
    F.PutBoolean(!X.GetBoolean());
  else
    F.PutInteger(~X.GetInteger());
}

// The arguments were evaluated for their effect; the value is the empty text.
void CalcVoid(TBuiltinFunction& F) {
  F.PutString("");
}

void CalcNull(TBuiltinFunction& F) {
  F.SetIsNull(true);
}

void CalcIsNull(TBuiltinFunction& F) {
  F.PutBoolean(F.Arg(0)->GetIsNull());
}

// Registration order. The rows with a class of their own describe their arguments for the
// reader; the class itself decides.
constexpr TFunctionDef LogicalFunctions[] = {
    {"Beep", 0, 0, "", rrString, ffNone, CalcBeep},
    {"Case", 2, MaxOpenParamCount, "A", rrAny, ffNeverConst, nullptr, MakeExpNode<TExp_Case>},
    {"Decode", 3, MaxOpenParamCount, "A", rrAny, ffNeverConst, nullptr, MakeExpNode<TExp_Decode>},
    {"Iif", 3, 0, "A", rrAny, ffNone, nullptr, MakeExpNode<TExp_Iif>},
    {"Like", 2, 0, "A", rrBoolean, ffNone, CalcLike},
    {"LikeAny", 2, MaxOpenParamCount, "A", rrBoolean, ffNone, nullptr, MakeExpNode<TExp_LikeAny>},
    {"Not", 1, 0, "A", rrArg0, ffNone, CalcNot},
    {"Void", 0, 8, "A", rrString, ffNone, CalcVoid},
    {"Null", 0, 0, "", rrAny, ffNone, CalcNull},
    {"IsNull", 1, 0, "A", rrBoolean, ffNone, CalcIsNull},
};
static_assert(std::size(LogicalFunctions) == 10);

void RegisterLogicalClasses() {
  RegisterFunctionTableClasses<LogicalFunctions>();
  RegisterPersistentClass<TExp_Case>("TExp_Case");
  RegisterPersistentClass<TExp_Decode>("TExp_Decode");
  RegisterPersistentClass<TExp_Iif>("TExp_Iif");
  RegisterPersistentClass<TExp_LikeAny>("TExp_LikeAny");
}

void UnregisterLogicalClasses() {
  UnregisterFunctionTableClasses<LogicalFunctions>();
  TClassRegistry& Registry = TClassRegistry::Instance();
  Registry.Unregister("TExp_Case");
  Registry.Unregister("TExp_Decode");
  Registry.Unregister("TExp_Iif");
  Registry.Unregister("TExp_LikeAny");
}

const TLibraryClasses LogicalClasses(RegisterLogicalClasses, UnregisterLogicalClasses);

}  // namespace

void RegisterLogicalFunctions(TFunctionList& Functions) {
  AddFunctionTable<LogicalFunctions>(Functions);
}
