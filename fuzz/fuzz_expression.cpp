// Feeds arbitrary texts to the translator and evaluates what translates, with every built-in
// function except those that act outside the process (files, programs). Translation may fail
// with a status and evaluation with an exception; a crash, a hang or a sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "expression/context.h"

namespace {

// A translator with the pure built-in functions and a few variables of each type.
TExpTranslator& Translator() {
  static TExpTranslator* Instance = [] {
    static TVarList Vars;
    static TExpTranslator Result;
    TFunctionList All;
    RegisterBaseFunctions(All);
    for (int I = 0; I < All.GetCount(); ++I) {
      const std::string& Name = All.GetName(I);
      if (!All.CreateFunction(Name)->HasSideEffects())
        Result.GetFunctions().AddFunction(Name, All.GetFuncClass(Name));
    }
    auto Define = [](std::string_view Name, std::unique_ptr<TExpression> Value) {
      Vars.SetVarExp(Name, Value.release());
    };
    Define("i", CreateIntExp(42));
    Define("s", CreateStrExp("text 中文"));
    Define("c", CreateStrExp("x"));
    auto Real = std::make_unique<TExpression>();
    Real->SetDataType(etReal);
    Real->PutReal(2.5L);
    Define("r", std::move(Real));
    auto Date = std::make_unique<TExpression>();
    Date->SetDataType(etDateTime);
    Date->PutDateTime(45356.5);
    Define("d", std::move(Date));
    Result.SetVarList(&Vars);
    return &Result;
  }();
  return *Instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TExpTranslator& T = Translator();
  SetTranslator(&T);
  std::unique_ptr<TExpression> Root = T.Translate(Text);
  if (Root) {
    try {
      for (int Pass = 0; Pass < 2; ++Pass) {
        Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
        (void)Root->GetString();
      }
      (void)Root->CopySelf();
    } catch (const Exception&) {
    }
  }
  SetTranslator(nullptr);
  return 0;
}
