// TFunction's constancy and the function registry.
#include "expression/function.h"

#include <algorithm>

#include "platform/ascii_text.h"

bool TFunction::IsConst() const {
  const int Fixed = FixedParamCount();
  const int Optional = OptionalParamCount();
  // A negative count means no upper limit: every operand slot may hold an argument.
  const int Count =
      (Optional < 0 || Fixed + Optional < 0) ? MaxSubExp : std::min(Fixed + Optional, MaxSubExp);
  for (int I = 0; I < Count; ++I)
    if (const TExpression* Arg = GetSubExp(I); Arg && !Arg->IsConst()) return false;
  return true;
}

void TFunctionList::AddFunction(std::string_view Name, TExpClassFactory FuncClass) {
  FEntries.push_back({std::string(Name), TFuncionRegisterInfo{FuncClass}});
}

void TFunctionList::AddFunctions(std::span<const TEntry> Entries) {
  FEntries.reserve(FEntries.size() + Entries.size());
  for (const TEntry& Entry : Entries) AddFunction(Entry.Name, Entry.FuncClass);
}

TExpClassFactory TFunctionList::GetFuncClass(std::string_view Name) const {
  // The first entry wins, so a name registered twice keeps its first class.
  for (const TRegistered& Entry : FEntries)
    if (SameTextAscii(Entry.Name, Name)) return Entry.Info.FuncClass;
  return nullptr;
}

std::unique_ptr<TExpression> TFunctionList::CreateFunction(std::string_view Name) const {
  const TExpClassFactory FuncClass = GetFuncClass(Name);
  return FuncClass ? FuncClass() : nullptr;
}
