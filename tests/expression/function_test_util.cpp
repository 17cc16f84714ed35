// Evaluation helper of the function tests.
#include "tests/expression/function_test_util.h"

#include <gtest/gtest.h>

#include "expression/context.h"

namespace {

// Creates the public variable list on its first use and returns that same list afterwards, so Eval
// and DefineVar may be called in either order.
TVarList& PublicList() {
  if (!GetPubVarList()) CreatePubVarList();
  return *GetPubVarList();
}

}  // namespace

TEvalResult Eval(std::string_view Text) {
  // The list must exist before TranslateExp runs, because translation resolves variable names
  // against it.
  PublicList();
  TEvalResult Result;
  std::unique_ptr<TExpression> Root = TranslateExp(Text);
  // When translation fails, only TranslateMessage is filled in. Translated stays false and the
  // other fields keep their defaults: etAny, not null, an empty text and zeros.
  if (GetTranslateStatus() != trOK || !Root) {
    Result.TranslateMessage = GetExpErrorMsg();
    return Result;
  }
  Result.Translated = true;
  try {
    // A fresh sync flag makes this call a new pass. Passing the node's current flag would count as
    // the pass it has already run.
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    Result.Type = Root->GetDataType();
    Result.IsNull = Root->GetIsNull();
    Result.Text = Root->GetString();
    if (Result.Type == etInteger || Result.Type == etReal || Result.Type == etDateTime) {
      Result.Real = Root->GetReal();
      // Integer is read only for an etInteger result. Real and date-time results leave it at 0, so
      // a check on Integer suits integer rows only.
      Result.Integer = Result.Type == etInteger ? Root->GetInteger() : 0;
    }
  } catch (const std::exception& Error) {
    // If the evaluation throws, fields set before the throw keep their values, and RunError
    // carries what().
    Result.RunError = Error.what();
  }
  return Result;
}

void DefineVar(std::string_view Name, const TExpression& Value) {
  // The value is put into a new node. release() gives up the unique_ptr's hold, so this function
  // never deletes the node handed to SetVarExp.
  auto Node = std::make_unique<TExpression>();
  Node->AssignFormatValue(Value);
  PublicList().SetVarExp(Name, Node.release());
}

std::string TypeName(TExpDataType Type) {
  return ExpDataTypeName(Type);
}

void ExpectValues(const std::vector<TValueCase>& Cases) {
  for (const TValueCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + ": " + C.Text);
    const TEvalResult R = Eval(C.Text);
    // An ASSERT here returns from the whole helper, so the rows after the first failing one are
    // not checked.
    ASSERT_TRUE(R.Translated) << R.TranslateMessage;
    ASSERT_EQ(R.RunError, "");
    // Types are compared by name, so a mismatch prints readable type names rather than enum
    // numbers.
    EXPECT_EQ(TypeName(R.Type), TypeName(C.Type));
    EXPECT_EQ(R.Text, C.Expected);
  }
}

void ExpectTranslateErrors(const std::vector<TErrorCase>& Cases) {
  for (const TErrorCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + ": " + C.Text);
    const TEvalResult R = Eval(C.Text);
    EXPECT_FALSE(R.Translated);
    EXPECT_EQ(R.TranslateMessage, C.Message);
  }
}

void ExpectRunErrors(const std::vector<TErrorCase>& Cases) {
  for (const TErrorCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + ": " + C.Text);
    const TEvalResult R = Eval(C.Text);
    ASSERT_TRUE(R.Translated) << R.TranslateMessage;
    EXPECT_EQ(R.RunError, C.Message);
  }
}
