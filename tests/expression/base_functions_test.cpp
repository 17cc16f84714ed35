// The whole built-in library: 240 names in the language's order, group by group, each one
// reachable by name from a text.
#include <gtest/gtest.h>

#include "expression/context.h"

namespace {

const TFunctionList& BaseFunctions() {
  if (!GetPubVarList()) CreatePubVarList();
  return GetTranslator()->GetFunctions();
}

TEST(BaseFunctions, TheRegistryHoldsTheSixGroupsInOrder) {
  const TFunctionList& Functions = BaseFunctions();
  ASSERT_EQ(Functions.GetCount(), 240);
  struct TGroup {
    const char* First;
    const char* Last;
    int Count;
  };
  // Mathematical, text, conversion, date and time, logical and control, file and system.
  const TGroup Groups[] = {{"Abs", "Random", 53},        {"ASC", "WideCompareText", 29},
                           {"FloatToStr", "ToTime", 11}, {"Date", "StrToDateTime", 132},
                           {"Beep", "IsNull", 10},       {"WinExec", "CopyFile", 5}};
  int Start = 0;
  for (const TGroup& Group : Groups) {
    SCOPED_TRACE(Group.First);
    EXPECT_EQ(Functions.GetName(Start), Group.First);
    EXPECT_EQ(Functions.GetName(Start + Group.Count - 1), Group.Last);
    Start += Group.Count;
  }
}

TEST(BaseFunctions, EveryNameIsKnownToTheTranslator) {
  const TFunctionList& Functions = BaseFunctions();
  for (int I = 0; I < Functions.GetCount(); ++I) {
    const std::string& Name = Functions.GetName(I);
    SCOPED_TRACE(Name);
    std::unique_ptr<TExpression> Exp;
    // A call without arguments may lack some; it must never be an unknown function.
    ValidateExp(Name + "()", Exp);
    EXPECT_NE(GetTranslateStatus(), trNoFuncName);
    EXPECT_NE(Functions.CreateFunction(Name), nullptr);
  }
}

}  // namespace
