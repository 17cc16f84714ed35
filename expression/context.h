// The per-thread context of the expression engine (the public variable list and the current
// translator) and the entry points with which callers compile a text once and evaluate it
// per row.
//
// Lifetime rule: a compiled tree stays bound to the variable list that was current when it
// was translated. The binding is a TVarListHandle, so a tree that outlives its list finds no
// variables (references keep their previous value, assignments store nothing) and never
// reads freed memory. Owners that want the tree to keep working destroy the tree before the
// list. The thread's current translator is held the same way: a translator destroyed while
// it is current on some thread simply stops being current there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "expression/expression.h"
#include "expression/function.h"
#include "expression/translator.h"
#include "expression/var_list.h"

// The thread's current translator; null when it has none (or it was destroyed).
TExpTranslator* GetTranslator();
// Makes Translator current on this thread (null for none). The caller keeps ownership.
void SetTranslator(TExpTranslator* Translator);
// Destroys the translator that CreatePubVarList made for this thread and clears the current
// one; a translator that a caller set stays with that caller.
void FreeExpTranslator();

// The current translator's variable list; null, and no effect, without a translator.
TVarList* GetVarList();
void SetVarList(TVarList* List);

// Translation with the current translator: the root, or null when the text is empty or the
// translation failed. Raises Exception when the thread has no translator, which is a fault
// of the caller (CreatePubVarList or SetTranslator come first).
std::unique_ptr<TExpression> TranslateExp(std::string_view Text);
// The result of the last translation on the current translator (trOK without one).
TExp_TransResult GetTranslateStatus();
std::string GetTranslateStatusMsg();
// The message with the marked text, as ErrorMsg of the translator.
std::string GetExpErrorMsg();
// 1-based position at which the last translation stopped.
int GetExpErrorPos();
void SetIDFirstCharSet(const TExpCharSet& Set);
void SetIDCharSet(const TExpCharSet& Set);

// Frees Exp and translates Text into it, without evaluating anything: subtrees with side
// effects are not folded. Whether the translation succeeded.
bool ValidateExp(std::string_view Text, std::unique_ptr<TExpression>& Exp);
// Frees Exp, translates Text into it and, when that succeeded, evaluates it once. Whether
// the translation succeeded; errors of the evaluation reach the caller.
bool CalculateExp(std::string_view Text, std::unique_ptr<TExpression>& Exp);
// Translates Text, evaluates it once and returns its Boolean value; false when the
// translation fails. Exp is null afterwards in every case, also when the evaluation raises.
bool CheckCondition(std::string_view Text, std::unique_ptr<TExpression>& Exp);

// The next evaluation stamp after Flag (wraps around instead of overflowing).
inline int32_t NextSyncFlag(int32_t Flag) {
  return static_cast<int32_t>(static_cast<uint32_t>(Flag) + 1u);
}

// A compiled expression as callers keep it: the root (owned), whether the translation
// succeeded, and the translator's message at that time.
class TParsedExp {
 public:
  TParsedExp(std::unique_ptr<TExpression> Exp, bool Valid, std::string Message);
  TExpression* GetExp() const { return FExp.get(); }
  bool GetValid() const { return FValid; }
  const std::string& GetMessage() const { return FMessage; }

 private:
  std::unique_ptr<TExpression> FExp;
  bool FValid;
  std::string FMessage;
};

// For a failed translation raises Exception "Expression: %s error" with its message;
// otherwise evaluates the root once and returns its Boolean value (false without a root).
bool CheckCondition(TParsedExp* Parsed);

// Creates this thread's public variable list with the Boolean constants "Yes" and "No",
// a translator on it that becomes current, and registers the base functions into it.
// Called again, it replaces both (trees bound to the old list then find no variables).
void CreatePubVarList();
TVarList* GetPubVarList();
// Destroys this thread's public variable list (it also goes when the thread ends).
void FreePubVarList();

// Registers the built-in functions into Functions.
void RegisterBaseFunctions(TFunctionList& Functions);
