// The per-thread context of the expression engine and the compile-and-run entry points.
#include "expression/context.h"

#include <utility>

#include "expression/messages.h"
#include "platform/exceptions.h"

namespace {

// Set when the thread's context is destroyed. Being trivially destructible it can still be
// read afterwards, when objects destroyed later at thread or program exit (a static variable
// list, say) ask for the current translator.
thread_local bool ContextGone = false;

struct TThreadContext {
  std::unique_ptr<TVarList> PubVarList;
  // The translator that CreatePubVarList made; the current one may be a caller's instead.
  std::unique_ptr<TExpTranslator> OwnedTranslator;
  std::weak_ptr<TExpTranslator* const> Current;

  // The list goes last: destroying it may ask for the current translator's list.
  ~TThreadContext() {
    ContextGone = true;
    Current.reset();
    OwnedTranslator.reset();
    PubVarList.reset();
  }
};

thread_local TThreadContext Context;

TExpTranslator& RequireTranslator() {
  TExpTranslator* Translator = GetTranslator();
  if (Translator == nullptr)
    throw Exception("No expression translator on this thread (CreatePubVarList or SetTranslator)");
  return *Translator;
}

// Switches a translator's folding mode for one call.
class TFoldModeScope {
 public:
  TFoldModeScope(TExpTranslator& Translator, bool FoldSideEffects)
      : FTranslator(Translator), FPrevious(Translator.GetFoldSideEffects()) {
    Translator.SetFoldSideEffects(FoldSideEffects);
  }
  ~TFoldModeScope() { FTranslator.SetFoldSideEffects(FPrevious); }
  TFoldModeScope(const TFoldModeScope&) = delete;
  TFoldModeScope& operator=(const TFoldModeScope&) = delete;

 private:
  TExpTranslator& FTranslator;
  bool FPrevious;
};

void EvaluateOnce(TExpression& Exp) {
  Exp.Evaluate(NextSyncFlag(Exp.GetSyncFlag()));
}

}  // namespace

TExpTranslator* GetTranslator() {
  if (ContextGone) return nullptr;
  const std::shared_ptr<TExpTranslator* const> Live = Context.Current.lock();
  return Live != nullptr ? *Live : nullptr;
}

void SetTranslator(TExpTranslator* Translator) {
  if (ContextGone) return;
  if (Translator == nullptr) {
    Context.Current.reset();
  } else {
    Context.Current = Translator->GetLiveToken();
  }
}

void FreeExpTranslator() {
  if (ContextGone) return;
  Context.Current.reset();
  Context.OwnedTranslator.reset();
}

TVarList* GetVarList() {
  const TExpTranslator* Translator = GetTranslator();
  return Translator != nullptr ? Translator->GetVarList() : nullptr;
}

void SetVarList(TVarList* List) {
  if (TExpTranslator* Translator = GetTranslator()) Translator->SetVarList(List);
}

std::unique_ptr<TExpression> TranslateExp(std::string_view Text) {
  return RequireTranslator().Translate(Text);
}

TExp_TransResult GetTranslateStatus() {
  const TExpTranslator* Translator = GetTranslator();
  return Translator != nullptr ? Translator->GetStatus() : trOK;
}

std::string GetTranslateStatusMsg() {
  const TExpTranslator* Translator = GetTranslator();
  return Translator != nullptr ? Translator->StatusMsg() : SExpTransResult_Compile.Text();
}

std::string GetExpErrorMsg() {
  const TExpTranslator* Translator = GetTranslator();
  return Translator != nullptr ? Translator->ErrorMsg() : std::string();
}

int GetExpErrorPos() {
  const TExpTranslator* Translator = GetTranslator();
  return Translator != nullptr ? Translator->GetPosition() : 0;
}

void SetIDFirstCharSet(const TExpCharSet& Set) {
  if (TExpTranslator* Translator = GetTranslator()) Translator->SetIDFirstCharSet(Set);
}

void SetIDCharSet(const TExpCharSet& Set) {
  if (TExpTranslator* Translator = GetTranslator()) Translator->SetIDCharSet(Set);
}

bool ValidateExp(std::string_view Text, std::unique_ptr<TExpression>& Exp) {
  Exp.reset();
  TExpTranslator& Translator = RequireTranslator();
  // Constants are still folded (1 + 2 is computed), but nothing that acts on the world.
  TFoldModeScope Mode(Translator, false);
  Exp = Translator.Translate(Text);
  return Translator.GetStatus() == trOK;
}

bool CalculateExp(std::string_view Text, std::unique_ptr<TExpression>& Exp) {
  Exp.reset();
  TExpTranslator& Translator = RequireTranslator();
  Exp = Translator.Translate(Text);
  if (Translator.GetStatus() != trOK) return false;
  if (Exp != nullptr) EvaluateOnce(*Exp);
  return true;
}

bool CheckCondition(std::string_view Text, std::unique_ptr<TExpression>& Exp) {
  Exp.reset();
  TExpTranslator& Translator = RequireTranslator();
  // A local root: it is freed also when the evaluation raises.
  const std::unique_ptr<TExpression> Root = Translator.Translate(Text);
  if (Translator.GetStatus() != trOK || Root == nullptr) return false;
  EvaluateOnce(*Root);
  return Root->GetBoolean();
}

TParsedExp::TParsedExp(std::unique_ptr<TExpression> Exp, bool Valid, std::string Message)
    : FExp(std::move(Exp)), FValid(Valid), FMessage(std::move(Message)) {}

bool CheckCondition(TParsedExp* Parsed) {
  if (Parsed == nullptr) return false;
  // A condition that did not compile stops the caller instead of reading as false.
  if (!Parsed->GetValid()) throw Exception(SExpressionError.Format(Parsed->GetMessage()));
  TExpression* Root = Parsed->GetExp();
  if (Root == nullptr) return false;
  EvaluateOnce(*Root);
  return Root->GetBoolean();
}

void CreatePubVarList() {
  Context.Current.reset();
  Context.OwnedTranslator.reset();
  Context.PubVarList = CreateVarList(nullptr);
  for (const bool Value : {true, false}) {
    auto Constant = std::make_unique<TExpression>();
    Constant->SetDataType(etBoolean);
    Constant->PutBoolean(Value);
    Context.PubVarList->SetVarExp(Value ? "Yes" : "No", Constant.release());
  }
  // The translator binds to the public list as it is made.
  Context.OwnedTranslator = std::make_unique<TExpTranslator>();
  SetTranslator(Context.OwnedTranslator.get());
  RegisterBaseFunctions(Context.OwnedTranslator->GetFunctions());
}

TVarList* GetPubVarList() {
  return ContextGone ? nullptr : Context.PubVarList.get();
}

void FreePubVarList() {
  if (!ContextGone) Context.PubVarList.reset();
}

