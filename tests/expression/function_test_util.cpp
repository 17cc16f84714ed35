// Evaluation helper of the function tests.
#include "tests/expression/function_test_util.h"

#include "expression/context.h"

namespace {

TVarList& PublicList() {
  if (!GetPubVarList()) CreatePubVarList();
  return *GetPubVarList();
}

}  // namespace

TEvalResult Eval(std::string_view Text) {
  PublicList();
  TEvalResult Result;
  std::unique_ptr<TExpression> Root = TranslateExp(Text);
  if (GetTranslateStatus() != trOK || !Root) {
    Result.TranslateMessage = GetExpErrorMsg();
    return Result;
  }
  Result.Translated = true;
  try {
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    Result.Type = Root->GetDataType();
    Result.IsNull = Root->GetIsNull();
    Result.Text = Root->GetString();
    if (Result.Type == etInteger || Result.Type == etReal || Result.Type == etDateTime) {
      Result.Real = Root->GetReal();
      Result.Integer = Result.Type == etInteger ? Root->GetInteger() : 0;
    }
  } catch (const std::exception& Error) {
    Result.RunError = Error.what();
  }
  return Result;
}

void DefineVar(std::string_view Name, const TExpression& Value) {
  auto Node = std::make_unique<TExpression>();
  Node->AssignFormatValue(Value);
  PublicList().SetVarExp(Name, Node.release());
}

std::string TypeName(TExpDataType Type) { return ExpDataTypeName(Type); }
