// The logical and control functions through the translator: the registry rows, lazy
// evaluation of Iif, Case and Decode, their lists beyond eight arguments and their copies,
// the greedy Like walk and LikeAny, Not, nulls, Void and Beep.
#include "expression/functions/logical_functions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "expression/context.h"
#include "expression/functions/builtin_function.h"
#include "persistence/class_registry.h"
#include "tests/expression/function_test_util.h"

namespace {

// SetUpTestSuite defines the variables once per suite in the public list that Eval also uses. That
// lets rows read values that are known only at evaluation time.
class LogicalFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DefineVar("LIntZero", *CreateIntExp(0));
    DefineVar("LIntTwo", *CreateIntExp(2));
    DefineVar("LIntSeven", *CreateIntExp(7));
    DefineVar("LText", *CreateStrExp("abc"));
    DefineVar("LPattern", *CreateStrExp("a*"));
    // LNullField is a string-typed node marked null. IsNull can therefore be checked on a
    // variable, not only on a Null() call.
    auto Null = std::make_unique<TExpression>();
    Null->SetDataType(etString);
    Null->SetIsNull(true);
    DefineVar("LNullField", *Null);
  }

  // Returns the tree without evaluating it, so a test can look at the node's class and its
  // translation-time type before any pass runs.
  static std::unique_ptr<TExpression> Translate(std::string_view Text) {
    if (!GetPubVarList()) CreatePubVarList();
    return TranslateExp(Text);
  }

  // Moving to the next sync flag forces one real pass, rather than repeating the pass the node
  // already recorded.
  static void EvaluateOnce(TExpression& Root) { Root.Evaluate(NextSyncFlag(Root.GetSyncFlag())); }
};

TEST_F(LogicalFunctions, RegistersTheGroupInOrder) {
  const std::vector<std::string> Expected = {"Beep",    "Case", "Decode", "Iif",  "Like",
                                             "LikeAny", "Not",  "Void",   "Null", "IsNull"};
  TFunctionList Functions;
  RegisterLogicalFunctions(Functions);
  // The registry must keep this exact order, because Expected[I] is compared with the name at
  // position I.
  ASSERT_EQ(Functions.GetCount(), 10);
  for (int I = 0; I < Functions.GetCount(); ++I) EXPECT_EQ(Functions.GetName(I), Expected[I]);
  const TClassRegistry& Classes = TClassRegistry::Instance();
  for (const std::string& Name : Expected)
    EXPECT_NE(Classes.FindClass("TExp_" + Name), nullptr) << Name;
  // The lazy and list-keeping functions are classes of their own.
  EXPECT_EQ(Classes.FindClass("TExp_Case")->Type, typeid(TExp_Case));
  // These four class entries must name these exact types.
  EXPECT_EQ(Classes.FindClass("TExp_Decode")->Type, typeid(TExp_Decode));
  EXPECT_EQ(Classes.FindClass("TExp_Iif")->Type, typeid(TExp_Iif));
  EXPECT_EQ(Classes.FindClass("TExp_LikeAny")->Type, typeid(TExp_LikeAny));
}

// This TValueCase, together with the ExpectValues below, hides the header's versions inside this
// namespace. Rows here carry no Name but do check IsNull.
struct TValueCase {
  std::string Text;
  TExpDataType Type;
  std::string Expected;  // GetString of the result
  bool IsNull = false;
};

void ExpectValues(const std::vector<TValueCase>& Cases) {
  for (const TValueCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    ASSERT_EQ(Result.RunError, "");
    EXPECT_EQ(TypeName(Result.Type), TypeName(Case.Type));
    EXPECT_EQ(Result.Text, Case.Expected);
    // IsNull defaults to false, so every row that does not set it also asserts that the result is
    // not null.
    EXPECT_EQ(Result.IsNull, Case.IsNull);
  }
}

// A division by the variable LIntZero raises when it is evaluated: rows that hold one in a
// branch that is not chosen show that it was not.
TEST_F(LogicalFunctions, ChoicesEvaluateOnlyWhatTheySelect) {
  // The rows show what each literal gives: a one-character literal such as 'a' gives etChar, and
  // 'yes' gives etString. In Iif(LIntSeven > 5, 10, 'small'), 7 > 5 picks 10, so the result is
  // etInteger.
  ExpectValues({
      {"Iif(1 = 1, 'yes', 1 / LIntZero)", etString, "yes"},
      {"Iif(1 = 2, 1 / LIntZero, 'no')", etString, "no"},
      // The chosen value brings its type.
      {"Iif(LIntSeven > 5, 10, 'small')", etInteger, "10"},
      {"Iif(LIntSeven > 50, 10, 'small')", etString, "small"},
      {"Iif(1 = 1, Null(), 1)", etAny, "", true},
      {"Case(1 = 2, 'a', 2 = 2, 'b')", etChar, "b"},
      {"Case(1 = 2, 'a', 'z')", etChar, "z"},
      {"Case(1 = 1, 'a', 1 / LIntZero = 1, 'b')", etChar, "a"},
      {"Case(1 = 2, 1 / LIntZero, 2 = 2, 'b')", etChar, "b"},
      {"Case(1 = 2, 10, 'default')", etString, "default"},
      {"Case(LIntSeven = 7, 70, 0)", etInteger, "70"},
      {"Decode(2, 1, 'one', 2, 'two', 'many')", etString, "two"},
      {"Decode(3, 1, 'one', 2, 'two', 'many')", etString, "many"},
      {"Decode(LIntSeven, 7, 'seven', 1 / LIntZero, 'never')", etString, "seven"},
      // Keys compare by their texts, byte for byte.
      {"Decode(2.0, 2, 'same text')", etString, "same text"},
      {"Decode('b', 'B', 1, 'b', 2)", etInteger, "2"},
  });
}

TEST_F(LogicalFunctions, ListsReachBeyondEightArguments) {
  // These rows pass more than eight arguments. Case has seven pairs and a default (15 arguments),
  // Decode has a subject and eight pairs (17), and LikeAny has a text and ten patterns (11). The
  // match sits near the end of each list.
  ExpectValues({
      {"Case(LIntSeven = 1, 'a', LIntSeven = 2, 'b', LIntSeven = 3, 'c', LIntSeven = 4, 'd', "
       "LIntSeven = 5, 'e', LIntSeven = 6, 'f', LIntSeven = 7, 'g', 'z')",
       etChar, "g"},
      {"Decode(LIntSeven, 1, 'a', 2, 'b', 3, 'c', 4, 'd', 5, 'e', 6, 'f', 7, 'g', 8, 'h')", etChar,
       "g"},
      {"LikeAny(LText, 'b*', 'c*', 'd*', 'e*', 'f*', 'g*', 'h*', 'i*', 'j*', '*c')", etBoolean,
       "Yes"},
  });
}

TEST_F(LogicalFunctions, NoMatchWithoutDefaultIsAnError) {
  // Each text has pairs but no trailing default. It translates, and the missing match surfaces
  // only at evaluation.
  for (const char* Text : {"Case(1 = 2, 'a')", "Case(LIntSeven = 1, 'a', LIntSeven = 2, 'b')",
                           "Decode(3, 1, 'one', 2, 'two')"}) {
    SCOPED_TRACE(Text);
    const TEvalResult Result = Eval(Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    EXPECT_EQ(Result.RunError, "Function have no matching result value.");
  }
}

// For "abcbc" against "a*bc", the expected walk is this. 'a' matches, the star stops at the first
// 'b', and "bc" matches positions 1 and 2. That leaves "bc" of the text with the pattern spent, so
// the result is false.
TEST_F(LogicalFunctions, LikeWalksGreedilyWithoutBackTracking) {
  struct TLikeCase {
    const char* Text;
    const char* Pattern;
    bool Matches;
  };
  const std::vector<TLikeCase> Cases = {
      {"abc", "a*c", true},     {"abc", "a?c", true},   {"abc", "abc*", true}, {"abc", "abc", true},
      {"abcbc", "a*bc", false},  // the star is spent on the first "b"
      {"abc", "a*", true},      {"abc", "*c", true},    {"abc", "*b", false},  {"abc", "???", true},
      {"abc", "?", false},      {"ab", "a?c", false},   {"abc", "ABC", false},  // case significant
      {"", "*", true},          {"", "**", true},       {"", "", true},        {"a", "", false},
      {"", "?", false},         {"a*c", "a\\*c", true},  // an escaped star is a literal
      {"abc", "a\\*c", false},  {"a?c", "*\\?c", true}, {"abc", "*?", true},  // "?" after a star
                                                                              // consumes nothing
      {"a\\", "a\\", true},  // a trailing backslash stands for itself
  };
  for (const TLikeCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Text) + " like " + Case.Pattern);
    // LikeMatch is called directly here, with no translator between the pattern and the matcher.
    EXPECT_EQ(LikeMatch(Case.Text, Case.Pattern), Case.Matches);
  }
  // Through the translator.
  ExpectValues({
      {"Like('abc', 'a*c')", etBoolean, "Yes"},
      {"Like('abc', 'abc*')", etBoolean, "Yes"},
      {"Like('abcbc', 'a*bc')", etBoolean, "No"},
      {"Like('a*c', 'a\\*c')", etBoolean, "Yes"},
      {"Like('', '*')", etBoolean, "Yes"},
      {"Like(LText, LPattern)", etBoolean, "Yes"},
      {"Like(12345, '1*5')", etBoolean, "Yes"},  // any argument, read as text
  });
}

// The first argument is evaluated, so LText acts as "abc". Patterns are taken as written, so
// LPattern gives No even though its value "a*" would match "abc".
TEST_F(LogicalFunctions, LikeAnyEvaluatesTheTextButNotThePatterns) {
  ExpectValues({
      {"LikeAny('abc', 'x*', 'a*')", etBoolean, "Yes"},
      {"LikeAny('abc', 'x*', 'y*')", etBoolean, "No"},
      {"LikeAny(LText, '*c')", etBoolean, "Yes"},
      // A variable pattern is read as it stands and never looked up: it holds no text.
      {"LikeAny('abc', LPattern)", etBoolean, "No"},
  });
}

// On a Boolean, Not negates. On an integer it takes the bitwise complement: Not(0) is -1 and
// Not(5) is -6. An empty text is not null, but a null-marked variable is.
TEST_F(LogicalFunctions, NotNullIsNullVoidBeep) {
  ExpectValues({
      {"Not(1 = 1)", etBoolean, "No"},
      {"Not(1 = 2)", etBoolean, "Yes"},
      {"Not(0)", etInteger, "-1"},
      {"Not(5)", etInteger, "-6"},
      {"Null()", etAny, "", true},
      {"IsNull(Null())", etBoolean, "Yes"},
      {"IsNull(1)", etBoolean, "No"},
      {"IsNull('')", etBoolean, "No"},
      {"IsNull(LNullField)", etBoolean, "Yes"},
      {"IsNull(LText)", etBoolean, "No"},
      {"Void()", etString, ""},
      {"Void(1, 'a', 2 = 2, 4, 5, 6, 7, 8)", etString, ""},
      {"Beep()", etString, ""},
  });
  // Void runs its arguments for their effect.
  ASSERT_EQ(Eval("Void(LVoidSet := 5, LVoidOther := 'x')").RunError, "");
  // LVoidSet and LVoidOther are not defined in SetUpTestSuite. These reads succeed only because
  // the assignments inside Void left them in the public list.
  EXPECT_EQ(Eval("LVoidSet").Integer, 5);
  EXPECT_EQ(Eval("LVoidOther").Text, "x");
}

// Too few arguments give "Parameter not enough", with the marker after the call. A surplus
// argument gives "Need bracket", with the marker before that argument. Void takes up to eight
// arguments.
TEST_F(LogicalFunctions, TranslationChecksCounts) {
  struct TErrorCase {
    const char* Text;
    const char* Message;
  };
  const std::vector<TErrorCase> Cases = {
      {"Case(1 = 1)", "Parameter not enough (Case(1 = 1)[Error])"},
      {"Decode(1, 2)", "Parameter not enough (Decode(1, 2)[Error])"},
      {"Iif(1 = 1, 2)", "Parameter not enough (Iif(1 = 1, 2)[Error])"},
      {"Iif(1 = 1, 2, 3, 4)", "Need bracket (Iif(1 = 1, 2, 3,[Error] 4))"},
      {"Like('a')", "Parameter not enough (Like('a')[Error])"},
      {"LikeAny('a')", "Parameter not enough (LikeAny('a')[Error])"},
      {"Not()", "Parameter not enough (Not()[Error])"},
      {"IsNull()", "Parameter not enough (IsNull()[Error])"},
      {"Null(1)", "Need bracket (Null([Error]1))"},
      {"Beep(1)", "Need bracket (Beep([Error]1))"},
      {"Void(1, 2, 3, 4, 5, 6, 7, 8, 9)", "Need bracket (Void(1, 2, 3, 4, 5, 6, 7, 8,[Error] 9))"},
  };
  for (const TErrorCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    // These texts must fail at translation, so Eval returns before any evaluation.
    EXPECT_FALSE(Result.Translated);
    EXPECT_EQ(Result.TranslateMessage, Case.Message);
  }
}

// Even with constant arguments, Case and Decode come back as their own node classes. The other
// calls come back as a plain TExpression, which means their value was computed during translation.
TEST_F(LogicalFunctions, CaseAndDecodeAreNeverFolded) {
  for (const char* Text : {"Case(1 = 1, 'a')", "Decode(1, 1, 'a')"}) {
    SCOPED_TRACE(Text);
    auto Root = Translate(Text);
    ASSERT_NE(Root, nullptr);
    EXPECT_NE(typeid(*Root), typeid(TExpression));
  }
  for (const char* Text : {"Iif(1 = 1, 'a', 'b')", "LikeAny('abc', 'a*')", "Like('a', 'a')",
                           "Null()", "IsNull(Null())", "Not(1)"}) {
    SCOPED_TRACE(Text);
    auto Root = Translate(Text);
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(typeid(*Root), typeid(TExpression));
  }
}

TEST_F(LogicalFunctions, CaseTakesTheFirstResultsTypeAtTranslation) {
  auto Root = Translate("Case(LIntSeven = 1, 10, 'text')");
  ASSERT_NE(Root, nullptr);
  // At translation, Case takes the type of its first result, 10, and so reports etInteger.
  EXPECT_EQ(Root->GetDataType(), etInteger);
  EvaluateOnce(*Root);  // the default is chosen, and with it its type
  // LIntSeven = 1 is false, so the default 'text' is chosen and the node's type changes to
  // etString. A caller must read the type after evaluating, not only after translating.
  EXPECT_EQ(Root->GetDataType(), etString);
  EXPECT_EQ(Root->GetString(), "text");
}

TEST_F(LogicalFunctions, CopiesKeepTheirOwnLists) {
  auto Case = Translate("Case(LIntSeven = 1, 'one', LIntSeven = 7, 'seven', 'other')");
  auto Decode = Translate("Decode(LIntSeven, 1, 'one', 7, 'seven', 'other')");
  auto LikeAny = Translate("LikeAny(LText, 'x*', '*c')");
  ASSERT_NE(Case, nullptr);
  ASSERT_NE(Decode, nullptr);
  ASSERT_NE(LikeAny, nullptr);
  std::unique_ptr<TExpression> Copies[] = {Case->CopySelf(), Decode->CopySelf(),
                                           LikeAny->CopySelf()};
  // The originals are destroyed before the copies are inspected, so the copies must hold their
  // lists apart from the originals.
  Case.reset();
  Decode.reset();
  LikeAny.reset();

  const auto* CaseCopy = dynamic_cast<const TExp_Case*>(Copies[0].get());
  ASSERT_NE(CaseCopy, nullptr);
  // "Case(... 'one', ... 'seven', 'other')" gives two pairs plus a default, and the default is
  // kept apart from PairCount.
  EXPECT_EQ(CaseCopy->PairCount(), 2);
  EXPECT_NE(CaseCopy->GetDefault(), nullptr);
  const auto* DecodeCopy = dynamic_cast<const TExp_Decode*>(Copies[1].get());
  ASSERT_NE(DecodeCopy, nullptr);
  EXPECT_EQ(DecodeCopy->PairCount(), 2);
  EXPECT_NE(DecodeCopy->GetSubject(), nullptr);
  const auto* LikeAnyCopy = dynamic_cast<const TExp_LikeAny*>(Copies[2].get());
  ASSERT_NE(LikeAnyCopy, nullptr);
  // LText is the text argument, so only 'x*' and '*c' count as patterns.
  EXPECT_EQ(LikeAnyCopy->PatternCount(), 2);

  EvaluateOnce(*Copies[0]);
  EvaluateOnce(*Copies[1]);
  EvaluateOnce(*Copies[2]);
  // LIntSeven is 7, which selects 'seven' in both Case and Decode. '*c' matches "abc", so LikeAny
  // is true.
  EXPECT_EQ(Copies[0]->GetString(), "seven");
  EXPECT_EQ(Copies[1]->GetString(), "seven");
  EXPECT_TRUE(Copies[2]->GetBoolean());
}

}  // namespace
