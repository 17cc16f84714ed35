// Tests of the translator (operands, operators, precedence, calls, folding, result codes and
// messages) and of the per-thread context with its compile-and-run entry points.
#include "expression/translator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "expression/context.h"
#include "expression/messages.h"
#include "expression/operators.h"
#include "platform/exceptions.h"

namespace {

// ---- test functions: small stand-ins for the function library ----

class TTestFunction : public TFunction {
 public:
  // Describe prints this name for a call node. Each test function returns the name it is
  // registered under.
  virtual std::string Name() const = 0;
};

// etAny is accepted as a number as well, so an operand whose type is settled only at evaluation is
// let through.
bool IsNumberType(TExpDataType Type) {
  return Type == etInteger || Type == etReal || Type == etDateTime || Type == etAny;
}

// Abs(number) -> real.
class TTestAbs : public TTestFunction {
 public:
  std::string Name() const override { return "Abs"; }
  // Returning false refuses the argument. The translator then reports trTypeMismatch, as Abs('x')
  // shows.
  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override {
    if (Exp == nullptr || !IsNumberType(Exp->GetDataType())) return false;
    return TFunction::SetSubExp(Index, std::move(Exp));
  }
  // Runs once the arguments are set. Whatever the argument type, the result is made real, so Abs(0
  // - a) gives the etReal value 10.
  bool TransOverOK() override {
    FDataType = etReal;
    return true;
  }
  void Calculate() override { PutReal(std::fabs(GetSubExp(0)->GetReal())); }
};

// Copy(text, start, count) -> text; start and count must be integers, so a variable (whose
// type is not known at translation) is refused.
class TTestCopy : public TTestFunction {
 public:
  std::string Name() const override { return "Copy"; }
  int FixedParamCount() const override { return 3; }
  // Slot 0 takes a character, a text or etAny. Slots 1 and 2 need exactly etInteger, so a variable
  // or a real there fails translation with "Type no matching".
  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override {
    if (Exp == nullptr) return false;
    const TExpDataType Type = Exp->GetDataType();
    const bool Fits =
        Index == 0 ? (Type == etChar || Type == etString || Type == etAny) : Type == etInteger;
    return Fits && TFunction::SetSubExp(Index, std::move(Exp));
  }
  bool TransOverOK() override {
    FDataType = etString;
    return true;
  }
  // A start outside 1 to the text length, or a count at or below zero, gives "". Otherwise substr
  // clips a count that runs past the end. Example: Copy('abcdef', 2, 4) gives "bcde".
  void Calculate() override {
    const std::string Text = GetSubExp(0)->GetString();
    const int64_t Start = GetSubExp(1)->GetInteger();
    const int64_t Count = GetSubExp(2)->GetInteger();
    if (Start < 1 || Start > static_cast<int64_t>(Text.size()) || Count <= 0) {
      PutString("");
    } else {
      PutString(Text.substr(static_cast<std::size_t>(Start - 1), static_cast<std::size_t>(Count)));
    }
  }
};

// Null() -> a null value of a type known only at evaluation; never constant here.
class TTestNull : public TTestFunction {
 public:
  std::string Name() const override { return "Null"; }
  int FixedParamCount() const override { return 0; }
  // Reporting non-constant keeps Null() from folding, so it stays a call in the tree.
  bool IsConst() const override { return false; }
  bool TransOverOK() override {
    FDataType = etAny;
    return true;
  }
  void Calculate() override { SetIsNull(true); }
};

// Touch(x) -> x, counting its calls: a function that acts on the world.
class TTestTouch : public TTestFunction {
 public:
  // Shared by all instances and reset in SetUp, so each test counts only its own calls.
  static inline int Calls = 0;
  std::string Name() const override { return "Touch"; }
  // Validation folds nothing that reports side effects. Compiling for a run still folds it.
  bool HasSideEffects() const override { return true; }
  void Calculate() override {
    ++Calls;
    // The result takes the argument's value, so Touch(1) + 1 can fold to 2.
    AssignValue(*GetSubExp(0));
  }
};

// Concat(t1, t2, ...) -> text, keeping its arguments in a list of its own, as the library's
// open-ended functions do.
class TTestConcat : public TTestFunction {
 public:
  std::string Name() const override { return "Concat"; }
  int FixedParamCount() const override { return 2; }
  // -1 allows any number of arguments after the two fixed ones.
  int OptionalParamCount() const override { return -1; }
  // The slot index is ignored, and every argument is appended to FArgs. Nothing reaches the base
  // slots, so the list can hold more than MaxSubExp arguments.
  bool SetSubExp(int, std::unique_ptr<TExpression> Exp) override {
    if (Exp == nullptr) return false;
    FArgs.push_back(std::move(Exp));
    return true;
  }
  bool TransOverOK() override {
    FDataType = etString;
    return true;
  }
  // Constant only if every listed argument is. The base slots are empty and cannot answer this.
  bool IsConst() const override {
    for (const auto& Arg : FArgs)
      if (!Arg->IsConst()) return false;
    return true;
  }
  // Evaluates the listed arguments itself. An equal flag means this pass has already run, so the
  // cached value is kept.
  void Evaluate(int32_t Flag) override {
    if (Flag == FSyncFlag) return;
    FSyncFlag = Flag;
    for (const auto& Arg : FArgs) Arg->Evaluate(Flag);
    Calculate();
  }
  void Calculate() override {
    std::string Text;
    for (const auto& Arg : FArgs) Text += Arg->GetString();
    PutString(Text);
  }
  std::size_t ArgCount() const { return FArgs.size(); }

 private:
  std::vector<std::unique_ptr<TExpression>> FArgs;
};

// Fail(x) raises an error naming x when it is computed.
class TTestFail : public TTestFunction {
 public:
  std::string Name() const override { return "Fail"; }
  // With a constant argument, the error rises during folding at translation. The translator
  // reports it as trEvalError with this text.
  void Calculate() override { throw Exception("Boom " + GetSubExp(0)->GetString()); }
};

// Pair(...) takes up to three arguments but accepts only two.
class TTestPair : public TTestFunction {
 public:
  std::string Name() const override { return "Pair"; }
  int FixedParamCount() const override { return 0; }
  int OptionalParamCount() const override { return 3; }
  // The call is accepted only when slot 1 is filled and slot 2 is empty, which means exactly two
  // arguments. Returning false gives trNeedParameters, as Pair(1) shows.
  bool TransOverOK() override {
    FDataType = etInteger;
    return GetSubExp(1) != nullptr && GetSubExp(2) == nullptr;
  }
};

// Declared ahead so UseTestFunctions can call it before its definition.
void RegisterTestFunctions(TFunctionList& Functions);

// The translator of this thread knows the test functions only, not the built-in library, so
// that each test controls what a name means.
void UseTestFunctions() {
  TFunctionList& Functions = GetTranslator()->GetFunctions();
  // Clears this thread's translator of all functions, including the built-in ones, before the test
  // functions are added.
  Functions = TFunctionList();
  RegisterTestFunctions(Functions);
}

void RegisterTestFunctions(TFunctionList& Functions) {
  Functions.AddFunction("Abs", MakeExpNode<TTestAbs>);
  Functions.AddFunction("Copy", MakeExpNode<TTestCopy>);
  Functions.AddFunction("Null", MakeExpNode<TTestNull>);
  Functions.AddFunction("Touch", MakeExpNode<TTestTouch>);
  Functions.AddFunction("Concat", MakeExpNode<TTestConcat>);
  Functions.AddFunction("Fail", MakeExpNode<TTestFail>);
  Functions.AddFunction("Pair", MakeExpNode<TTestPair>);
}

// ---- the shape of a tree, as text ----

std::string Describe(const TExpression* Exp) {
  if (Exp == nullptr) return "nil";
  const std::type_info& Type = typeid(*Exp);
  if (Type == typeid(TExpression)) return Exp->GetString();  // a plain value
  if (Type == typeid(TExp_VarAssign))
    return "(" + Exp->GetSubExp(0)->GetString() + " := " + Describe(Exp->GetSubExp(1)) + ")";
  if (Type == typeid(TExp_VarRef)) return Exp->GetSubExp(0)->GetString();
  const std::vector<std::pair<const std::type_info*, const char*>> Operators = {
      {&typeid(TExp_Power), "^"},   {&typeid(TExp_Mul), "*"},   {&typeid(TExp_Div), "/"},
      {&typeid(TExp_Add), "+"},     {&typeid(TExp_Sub), "-"},   {&typeid(TExp_Equ), "="},
      {&typeid(TExp_NotEqu), "<>"}, {&typeid(TExp_Great), ">"}, {&typeid(TExp_GorE), ">="},
      {&typeid(TExp_Less), "<"},    {&typeid(TExp_LorE), "<="}, {&typeid(TExp_In), "$"},
      {&typeid(TExp_And), "&"},     {&typeid(TExp_Or), "|"}};
  for (const auto& [Class, Symbol] : Operators)
    if (Type == *Class)
      return "(" + Describe(Exp->GetSubExp(0)) + " " + Symbol + " " + Describe(Exp->GetSubExp(1)) +
             ")";
  if (const auto* Function = dynamic_cast<const TTestFunction*>(Exp)) {
    std::string Text = Function->Name() + "(";
    // Stops at the first empty slot. Arguments kept in a list of the function's own never show
    // here.
    for (int I = 0; I < MaxSubExp && Exp->GetSubExp(I) != nullptr; ++I)
      Text += (I > 0 ? ", " : "") + Describe(Exp->GetSubExp(I));
    return Text + ")";
  }
  return std::string("?") + Type.name();
}

void Define(TVarList& List, const std::string& Name, std::unique_ptr<TExpression> Value) {
  // The list takes ownership of the released value.
  List.SetVarExp(Name, Value.release());
}

std::unique_ptr<TExpression> RealExp(long double Value) {
  auto Exp = std::make_unique<TExpression>();
  // The type is set before the value, so the node is real even though 2.5 is passed.
  Exp->SetDataType(etReal);
  Exp->PutReal(Value);
  return Exp;
}

std::string Repeat(const std::string& Text, int Count) {
  std::string Result;
  for (int I = 0; I < Count; ++I) Result += Text;
  return Result;
}

const char* TypeName(TExpDataType Type) {
  static const char* const Names[] = {"Integer", "Real",     "Boolean", "Char",
                                      "String",  "DateTime", "Any"};
  // Indexes by the enumerator's value, so the array follows the order etInteger to etAny. Any
  // value above etAny gives "?".
  return Type <= etAny ? Names[Type] : "?";
}

// Each test starts with this thread's public list, a translator on it with the test
// functions, and a few variables.
class TranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Expected messages are English, so the language is set before every test.
    XFSetXFLibEnglish();
    CreatePubVarList();
    UseTestFunctions();
    TVarList& List = *GetPubVarList();
    Define(List, "a", CreateIntExp(10));
    Define(List, "b", CreateIntExp(3));
    Define(List, "c", CreateIntExp(2));
    Define(List, "x", CreateIntExp(1));
    Define(List, "r", RealExp(2.5));
    Define(List, "Name", CreateStrExp("Bob"));
    // A name containing a point shows that the point can be part of an identifier.
    Define(List, "Orders.Amount", CreateIntExp(250));
    // The dollar sign can also appear inside a name.
    Define(List, "x$y", CreateIntExp(7));
    Define(List, "Größe", CreateIntExp(4));
    Define(List, "数量", CreateIntExp(5));   // bytes 0x87 and 0x8F inside
    Define(List, "voilà", CreateIntExp(6));  // byte 0xA0 inside
    TTestTouch::Calls = 0;
  }
  void TearDown() override {
    // Frees this thread's translator and public list. It also restores English, because one test
    // switches to Chinese.
    FreeExpTranslator();
    FreePubVarList();
    XFSetXFLibEnglish();
  }
};

// ---- result codes, positions and messages ----

struct TStatusCase {
  const char* Name;
  const char* Text;
  TExp_TransResult Status;
  const char* ErrorMsg;
};

// Every case must fail with no tree. The message is the status text followed by the source in
// parentheses, with "[Error]" inserted where translation stopped.
TEST_F(TranslatorTest, FailuresGiveTheirCodeAndMarkWhereTranslationStopped) {
  const std::vector<TStatusCase> Cases = {
      {"unknown variable", "a + zz", trNoVarName, "Variable not defined (a + [Error]zz)"},
      {"a^2 without blanks is one name", "a^2", trNoVarName, "Variable not defined ([Error]a^2)"},
      {"x$z is one name", "x$z", trNoVarName, "Variable not defined ([Error]x$z)"},
      {"a byte that is no character start gives an empty name", "\xA0", trNoVarName,
       "Variable not defined ([Error]\xA0)"},
      {"unknown function", "Foo(1)", trNoFuncName, "Invalid function ([Error]Foo(1))"},
      {"minus before a parenthesis is a call", "-(a)", trNoFuncName,
       "Invalid function ([Error]-(a))"},
      {"dollar before a parenthesis is a call", "$ (a)", trNoFuncName,
       "Invalid function ([Error]$ (a))"},
      {"bang before a parenthesis is a call", "!(a)", trNoFuncName,
       "Invalid function ([Error]!(a))"},
      {"unclosed parenthesis", "(1 + 2", trBrktNotMatch, "Bracket no matching ([Error](1 + 2)"},
      {"unclosed call", "Abs(1", trBrktNotMatch, "Bracket no matching (Abs[Error](1)"},
      {"parenthesis inside a literal", "(')'", trBrktNotMatch, "Bracket no matching ([Error](')')"},
      {"parenthesis inside a comment", "(1 {)}", trBrktNotMatch,
       "Bracket no matching ([Error](1 {)})"},
      {"operator where an operand belongs", "1 + * 2", trInvalidOpData,
       "Invalid operand (1 + [Error]* 2)"},
      {"integer literal beyond 32 bits", "2147483648", trIntTooLarge,
       "Integer literal too large for 32 bits ([Error]2147483648)"},
      {"negative literal beyond 32 bits", "1 + -2147483649", trIntTooLarge,
       "Integer literal too large for 32 bits (1 + [Error]-2147483649)"},
      {"hexadecimal literal beyond 32 bits", "$100000000", trIntTooLarge,
       "Integer literal too large for 32 bits ([Error]$100000000)"},
      {"real literal beyond the range", "1e99999", trRealTooLarge,
       "Real literal out of range ([Error]1e99999)"},
      {"character code beyond Unicode", "'a'#1114112", trCharCodeTooLarge,
       "Character code beyond Unicode ('a'[Error]#1114112)"},
      {"surrogate character code", "#$D800", trCharCodeTooLarge,
       "Character code beyond Unicode ([Error]#$D800)"},
      {"hash without a code", "#x", trInvalidOpData, "Invalid operand ([Error]#x)"},
      {"caret without a letter", "^1", trInvalidOpData, "Invalid operand ([Error]^1)"},
      {"byte 128 begins nothing", "\x80", trInvalidOpData, "Invalid operand ([Error]\x80)"},
      {"no argument where one is due", "Copy('a', , 1)", trInvalidOpData,
       "Invalid operand (Copy('a', [Error], 1))"},
      {"AND glued to a name", "a andb", trInvalidOP, "Invalid operator (a [Error]andb)"},
      {"OR glued to a name", "a ORb", trInvalidOP, "Invalid operator (a [Error]ORb)"},
      {"letter that begins no word", "a o b", trInvalidOP, "Invalid operator (a [Error]o b)"},
      {"two operands", "1 2", trInvalidOP, "Invalid operator (1 [Error]2)"},
      {"point where an operator belongs", "1.5 .6", trInvalidOP,
       "Invalid operator (1.5 [Error].6)"},
      {"comma outside a call", "(1, 2)", trInvalidOP, "Invalid operator ((1[Error], 2))"},
      {"comma nested inside an argument", "Abs((1, 2))", trInvalidOP,
       "Invalid operator (Abs((1[Error], 2)))"},
      {"operand of a wrong type", "'a' * 2", trTypeMismatch, "Type no matching ('a' [Error]* 2)"},
      {"argument of a wrong type", "Abs('x')", trTypeMismatch,
       "Type no matching (Abs([Error]'x'))"},
      {"variable where an integer is required", "Copy(Name, a, 2)", trTypeMismatch,
       "Type no matching (Copy(Name, [Error]a, 2))"},
      {"text ends after an operator", "1 +", trNeedOpData, "Need operator (1 +[Error])"},
      {"blanks only", "   ", trNeedOpData, "Need operator (   [Error])"},
      {"comment only", "{nothing}", trNeedOpData, "Need operator ({nothing}[Error])"},
      {"empty parentheses", "()", trNeedOpData, "Need operator (([Error]))"},
      {"more arguments than the function takes", "Abs(1, 2)", trNeedBracket,
       "Need bracket (Abs(1,[Error] 2))"},
      {"argument to a function without any", "Null(1)", trNeedBracket,
       "Need bracket (Null([Error]1))"},
      {"minus before a blank", "- 5", trNeedBracket, "Need bracket ([Error]- 5)"},
      {"minus before a name", "-x", trNeedBracket, "Need bracket ([Error]-x)"},
      {"dollar before a name", "$x", trNeedBracket, "Need bracket ([Error]$x)"},
      {"fewer arguments than fixed", "Copy('abc', 1)", trNeedParameters,
       "Parameter not enough (Copy('abc', 1)[Error])"},
      {"no argument at all", "Abs( )", trNeedParameters, "Parameter not enough (Abs( )[Error])"},
      {"function refuses its arguments", "Pair(1)", trNeedParameters,
       "Parameter not enough (Pair(1)[Error])"},
      {"integer division by zero between constants", "7 / 0", trEvalError,
       "Divide by 0 iDiv(7,0) ([Error]7 / 0)"},
      {"folding error inside a parenthesis", "a + (1 / 0)", trEvalError,
       "Divide by 0 iDiv(1,0) (a + ([Error]1 / 0))"},
      {"folding error in an argument", "Copy(Name, 1 / 0, 2)", trEvalError,
       "Divide by 0 iDiv(1,0) (Copy(Name, [Error]1 / 0, 2))"},
      {"function failing at folding", "a + Fail('x')", trEvalError,
       "Boom x (a + [Error]Fail('x'))"},
  };
  for (const TStatusCase& C : Cases) {
    const std::unique_ptr<TExpression> Exp = TranslateExp(C.Text);
    EXPECT_EQ(Exp, nullptr) << C.Name;
    EXPECT_EQ(GetTranslateStatus(), C.Status) << C.Name;
    EXPECT_EQ(GetExpErrorMsg(), C.ErrorMsg) << C.Name;
  }
}

// Each status code maps to its message; the empty text gives "Compile complete". Error positions
// are 1-based: in "a + zz" the z is at 5, and for "1 +", which is three bytes long, the position
// is 4.
TEST_F(TranslatorTest, StatusMessagesAndPosition) {
  const std::vector<std::pair<const char*, const char*>> Cases = {
      {"", "Compile complete"},
      {"zz", "Variable not defined"},
      {"Foo(1)", "Invalid function"},
      {"(1", "Bracket no matching"},
      {"*", "Invalid operand"},
      {"1 2", "Invalid operator"},
      {"'a' * 2", "Type no matching"},
      {"1 +", "Need operator"},
      {"-x", "Need bracket"},
      {"Copy('a', 1)", "Parameter not enough"},
      {"2147483648", "Integer literal too large for 32 bits"},
      {"1e5000", "Real literal out of range"},
      {"#1114112", "Character code beyond Unicode"},
  };
  for (const auto& [Text, Message] : Cases) {
    TranslateExp(Text);
    EXPECT_EQ(GetTranslateStatusMsg(), Message) << Text;
  }
  TranslateExp("a + zz");
  EXPECT_EQ(GetExpErrorPos(), 5);
  TranslateExp("1 +");
  EXPECT_EQ(GetExpErrorPos(), 4);  // past the end
  // A text literal that is not closed runs to the end: the quote code is never set.
  std::unique_ptr<TExpression> Exp;
  ASSERT_TRUE(CalculateExp("'abc", Exp));
  EXPECT_EQ(Exp->GetString(), "abc");
  // The quote-mismatch message exists and has its text, even though an unclosed literal
  // translates.
  EXPECT_EQ(SExpTransResult_QuoteNoMatch.Text(), "Inverted comma no matching");
}

TEST_F(TranslatorTest, FoldingErrorsAreShownWhole) {
  // Each "é" takes two bytes; the error text is "Boom " followed by sixty of them. Only the
  // translator's own messages are cut to 50 characters; a function's error is shown whole.
  EXPECT_EQ(TranslateExp("Fail('" + Repeat("é", 60) + "')"), nullptr);
  EXPECT_EQ(GetTranslateStatusMsg(), "Boom " + Repeat("é", 60));
  EXPECT_EQ(GetExpErrorMsg(),
            "Boom " + Repeat("é", 60) + " ([Error]Fail('" + Repeat("é", 60) + "'))");

  // Switches messages to Simplified Chinese. Both the status text and the "[Error]" marker come
  // from localized strings. TearDown switches back.
  XFSetXFLibChineseSimp();
  TranslateExp("zz");
  const std::string Chinese = SExpTransResult_VariantNoDefine.Text();
  EXPECT_NE(Chinese, "Variable not defined");
  EXPECT_EQ(GetExpErrorMsg(), Chinese + " (" + SExpErrorMsg.Text() + "zz)");
}

TEST_F(TranslatorTest, EmptyTextTranslatesToNoTree) {
  // Starts with a non-null tree, so the test shows that ValidateExp resets it to nullptr.
  std::unique_ptr<TExpression> Exp = CreateIntExp(1);
  EXPECT_TRUE(ValidateExp("", Exp));
  EXPECT_EQ(Exp, nullptr);
  EXPECT_EQ(GetTranslateStatus(), trOK);
  // With no text, the marker lands at the very end.
  EXPECT_EQ(GetExpErrorMsg(), "Compile complete ([Error])");
}

// ---- values ----

struct TValueCase {
  const char* Name;
  const char* Text;
  TExpDataType Type;
  const char* Value;
  bool IsNull = false;
};

// Worked values: 2 ^ 3 ^ 2 groups as (2 ^ 3) ^ 2, which is 64. a-b-c is 10 - 3 - 2 = 5. a+b*c is
// 10 + 6 = 16. $FFFFFFFF is read as a 32-bit pattern, giving -1. 'a' + 1 stays a character, 'b',
// while 1 + 'a' is 98. 7 / 2 between integers is 3. a & b on integers is 10 & 3 = 2. a ^ b is 10 ^
// 3 = 1000.
TEST_F(TranslatorTest, TextsEvaluateToTypedValues) {
  const std::vector<TValueCase> Cases = {
      // precedence and associativity
      {"power is left-associative", "2 ^ 3 ^ 2", etInteger, "64"},
      {"power without blanks after a number", "2^3", etInteger, "8"},
      {"power between blanks", "a ^ 2", etInteger, "100"},
      {"subtraction from the left", "a-b-c", etInteger, "5"},
      {"multiplication first", "a+b*c", etInteger, "16"},
      {"parentheses first", "(a + b) * c", etInteger, "26"},
      {"comparison below arithmetic", "1 + 2 = 3", etBoolean, "Yes"},
      {"AND below comparison", "a = 10 & b = 3", etBoolean, "Yes"},
      {"OR below AND", "No & No | Yes", etBoolean, "Yes"},
      // names with operator characters
      {"point inside a name", "Orders.Amount", etInteger, "250"},
      {"dollar inside a name", "x$y", etInteger, "7"},
      {"containment between blanks", "'o' $ Name", etBoolean, "Yes"},
      {"name with UTF-8 letters", "Größe + 1", etInteger, "5"},
      {"name with a 0x87 byte", "数量 * 2", etInteger, "10"},
      {"name with a 0xA0 byte", "voilà", etInteger, "6"},
      {"case does not matter in names", "ORDERS.amount", etInteger, "250"},
      // numbers
      {"hexadecimal", "$FF", etInteger, "255"},
      {"hexadecimal E is a digit", "$1E", etInteger, "30"},
      {"hexadecimal lower case", "$ff", etInteger, "255"},
      {"hexadecimal bit pattern", "$FFFFFFFF", etInteger, "-1"},
      {"exponent", "1e3", etReal, "1000"},
      {"exponent upper case", "1E3", etReal, "1000"},
      {"negative exponent", "25e-1", etReal, "2.5"},
      {"second point ends the value", "1.5.6", etReal, "1.5"},
      {"negative number", "-5", etInteger, "-5"},
      {"minus a negative number", "3 - -5", etInteger, "8"},
      {"minus glued to a negative number", "3--5", etInteger, "8"},
      {"zero minus negates", "0 - a", etInteger, "-10"},
      {"largest integer literal", "2147483647", etInteger, "2147483647"},
      {"smallest integer literal", "-2147483648", etInteger, "-2147483648"},
      // text literals
      {"doubled quote", "'it''s'", etString, "it's"},
      {"double quotes", "\"say \"\"hi\"\"\"", etString, "say \"hi\""},
      {"pieces joined", "'a'#13#10'b'", etString, "a\r\nb"},
      {"control character", "^M", etChar, "\r"},
      {"control character from lower case", "'x'^m", etString, "x\r"},
      {"one character is a character", "'A'", etChar, "A"},
      {"two characters are a text", "'AB'", etString, "AB"},
      {"empty literal is a text", "''", etString, ""},
      {"character code", "#65", etChar, "A"},
      {"hexadecimal character codes", "#$41#$42", etString, "AB"},
      {"code beyond ASCII is a UTF-8 character", "#233", etString, "é"},
      {"caret after a literal and a blank is power", "a ^ b", etInteger, "1000"},
      // AND and OR words
      {"ampersand", "Yes & No", etBoolean, "No"},
      {"AND", "Yes AND No", etBoolean, "No"},
      {"and", "Yes and Yes", etBoolean, "Yes"},
      {"And before a parenthesis", "Yes And(No)", etBoolean, "No"},
      {"bar", "No | Yes", etBoolean, "Yes"},
      {"or", "No or No", etBoolean, "No"},
      {"bitwise on integers", "a & b", etInteger, "2"},
      // blanks and comments
      {"comments between tokens", "{start} 1 {one} + {plus} 2 {end}", etInteger, "3"},
      {"control characters are blanks", "1\t+\n2", etInteger, "3"},
      // calls
      {"function of a variable", "Abs(0 - a)", etReal, "10"},
      {"nested calls", "Copy(Copy('abcdef', 2, 4), 2, 2)", etString, "cd"},
      {"blanks around arguments", "Copy( 'abcdef' , 1 , 3 )", etString, "abc"},
      {"comma inside a literal argument", "Copy('a,b)', 1, 4)", etString, "a,b)"},
      {"open argument list", "Concat('a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j')", etString,
       "abcdefghij"},
      // nulls
      {"null", "Null()", etAny, "", true},
      {"null equals null", "Null() = Null()", etBoolean, "Yes"},
      {"null differs from a value", "Null() <> 1", etBoolean, "Yes"},
      {"null is not less", "Null() < 1", etBoolean, "No"},
      {"null is not greater", "Null() > 1", etBoolean, "No"},
      {"null greater or equal null", "Null() >= Null()", etBoolean, "Yes"},
      // mixed types
      {"character plus integer", "'a' + 1", etChar, "b"},
      {"integer plus character", "1 + 'a'", etInteger, "98"},
      {"text plus integer", "'ab' + 1", etString, "ab1"},
      {"integer plus text", "1 + 'ab'", etString, "1ab"},
      {"integer division", "7 / 2", etInteger, "3"},
      {"real division", "7.0 / 2", etReal, "3.5"},
      {"format attached", "'a' + 'b' : '[%s]'", etString, "[ab]"},
      // assignment
      {"assignment", "x := 5", etInteger, "5"},
      {"assignment without blanks", "x:=5", etInteger, "5"},
      {"assignment of a sum", "x := a + 1", etInteger, "11"},
  };
  // Types are compared by name so that a failure prints readable types rather than enum numbers.
  for (const TValueCase& C : Cases) {
    std::unique_ptr<TExpression> Exp;
    ASSERT_TRUE(CalculateExp(C.Text, Exp)) << C.Name << ": " << GetExpErrorMsg();
    ASSERT_NE(Exp, nullptr) << C.Name;
    EXPECT_STREQ(TypeName(Exp->GetDataType()), TypeName(C.Type)) << C.Name;
    EXPECT_EQ(Exp->GetString(), C.Value) << C.Name;
    EXPECT_EQ(Exp->GetIsNull(), C.IsNull) << C.Name;
  }
}

// CalculateExp evaluates once, writing 5 into x. "x := x + 1" then evaluates once more in
// CalculateExp (x becomes 6) and again explicitly, leaving 7.
TEST_F(TranslatorTest, AssignmentStoresIntoTheBoundList) {
  std::unique_ptr<TExpression> Exp;
  ASSERT_TRUE(CalculateExp("x := 5", Exp));
  EXPECT_EQ(GetVarExp(GetPubVarList(), "x")->GetInteger(), 5);
  // A new name is defined by the assignment when it runs, not at translation.
  ASSERT_TRUE(ValidateExp("Fresh := 'abc'", Exp));
  EXPECT_EQ(GetVarExp(GetPubVarList(), "Fresh"), nullptr);
  // Only this evaluation defines Fresh in the public list.
  Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
  ASSERT_NE(GetVarExp(GetPubVarList(), "Fresh"), nullptr);
  EXPECT_EQ(GetVarExp(GetPubVarList(), "Fresh")->GetString(), "abc");
  // Counting rows: the same tree evaluated again sees its own earlier assignment.
  ASSERT_TRUE(CalculateExp("x := x + 1", Exp));
  Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
  EXPECT_EQ(GetVarExp(GetPubVarList(), "x")->GetInteger(), 7);
}

// a / (x - 1) is 10 / 0 at evaluation. The exception reaches the caller with the operands named.
TEST_F(TranslatorTest, RuntimeErrorsReachTheCaller) {
  std::unique_ptr<TExpression> Exp;
  ASSERT_TRUE(ValidateExp("a / (x - 1)", Exp));  // not constant: no folding, no error yet
  try {
    Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
    ADD_FAILURE() << "no error";
  } catch (const Exception& Error) {
    EXPECT_STREQ(Error.what(), "Divide by 0 iDiv(10,0)");
  }
}

// ---- the trees ----

struct TShapeCase {
  const char* Name;
  const char* Text;
  const char* Shape;
};

// Folding joins only constant subtrees. "x + 1 + 2" groups (x + 1) first, so nothing is left to
// fold. Abs(0 - 2) folds to the real 2, which prints "2".
TEST_F(TranslatorTest, OperatorsGroupByPrecedenceAndConstantsFold) {
  const std::vector<TShapeCase> Cases = {
      {"constants fold into one value", "1 + 2", "3"},
      {"folding stops at the first variable", "x + 1 + 2", "((x + 1) + 2)"},
      {"a parenthesised constant folds", "x + (1 + 2)", "(x + 3)"},
      {"constant call folds", "Abs(0 - 2) * x", "(2 * x)"},
      {"call with a variable stays", "Abs(x)", "Abs(x)"},
      {"constant arguments fold inside a call", "Copy(Name, 1 + 1, 2)", "Copy(Name, 2, 2)"},
      {"non-constant function stays", "Null()", "Null()"},
      {"tighter first", "a+b*c", "(a + (b * c))"},
      {"equal from the left", "a-b-c", "((a - b) - c)"},
      {"power from the left", "a ^ b ^ c", "((a ^ b) ^ c)"},
      {"all levels", "a = b + c * x ^ 2 & Yes | No", "(((a = (b + (c * (x ^ 2)))) & Yes) | No)"},
      {"comparison operators", "a <> b", "(a <> b)"},
      {"two-character operators", "a >= b <= c", "((a >= b) <= c)"},
      {"in", "Name $ Name", "(Name $ Name)"},
      {"assignment binds loosest", "x := a + 1", "(x := (a + 1))"},
      {"assignment from a constant part", "x := (1 + 2)", "(x := 3)"},
  };
  for (const TShapeCase& C : Cases) {
    const std::unique_ptr<TExpression> Exp = TranslateExp(C.Text);
    ASSERT_EQ(GetTranslateStatus(), trOK) << C.Name << ": " << GetExpErrorMsg();
    EXPECT_EQ(Describe(Exp.get()), C.Shape) << C.Name;
  }
  // A fully constant text becomes one exact TExpression, and its type stays integer.
  const std::unique_ptr<TExpression> Folded = TranslateExp("1 + 2");
  const TExpression& Node = *Folded;
  EXPECT_TRUE(typeid(Node) == typeid(TExpression));
  EXPECT_EQ(Node.GetDataType(), etInteger);
}

// The format is kept apart from the tree (GetFormatExp). r is 2.5, so "%.2f" gives "2.50". r + 1
// is 3.5, shown with one decimal. Describe still sees only the sum.
TEST_F(TranslatorTest, FormatOperatorAttachesTheFormat) {
  std::unique_ptr<TExpression> Exp;
  ASSERT_TRUE(CalculateExp("r : '%.2f'", Exp));
  EXPECT_EQ(Exp->GetString(), "2.50");
  ASSERT_NE(Exp->GetFormatExp(), nullptr);
  // The format binds looser than arithmetic: it applies to the sum.
  ASSERT_TRUE(CalculateExp("r + 1 : '%.1f'", Exp));
  EXPECT_EQ(Exp->GetString(), "3.5");
  EXPECT_EQ(Describe(Exp.get()), "(r + 1)");
}

// Name, ten 'x' and one 'y' make 12 arguments, all kept in TTestConcat's own list. Name is "Bob".
TEST_F(TranslatorTest, OperandsBeyondEightGoToFunctionsWithListsOfTheirOwn) {
  const std::unique_ptr<TExpression> Exp =
      TranslateExp("Concat(Name, " + Repeat("'x', ", 10) + "'y')");
  ASSERT_NE(Exp, nullptr) << GetExpErrorMsg();
  EXPECT_EQ(dynamic_cast<TTestConcat&>(*Exp).ArgCount(), 12u);
  Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
  EXPECT_EQ(Exp->GetString(), "Bob" + Repeat("x", 10) + "y");
}

// ---- side effects: validation folds nothing that acts on the world ----

TEST_F(TranslatorTest, ValidationNeverRunsSideEffects) {
  const std::vector<const char*> Texts = {"Touch(1)", "Touch(1) + 1", "(Touch(1))",
                                          "Concat(Touch('a'), 'b')", "Abs(Touch(2))"};
  for (const char* Text : Texts) {
    std::unique_ptr<TExpression> Exp;
    ASSERT_TRUE(ValidateExp(Text, Exp)) << Text << ": " << GetExpErrorMsg();
    EXPECT_EQ(TTestTouch::Calls, 0) << Text;
    // The tree is whole: evaluating it runs the function.
    Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
    EXPECT_EQ(TTestTouch::Calls, 1) << Text;
    TTestTouch::Calls = 0;
  }
  // Compiling for a run folds constant calls, side effects included, once.
  std::unique_ptr<TExpression> Exp = TranslateExp("Touch(1) + 1");
  EXPECT_EQ(TTestTouch::Calls, 1);
  EXPECT_EQ(Describe(Exp.get()), "2");
  // The mode is the translator's for the duration of ValidateExp only.
  EXPECT_TRUE(GetTranslator()->GetFoldSideEffects());
  GetTranslator()->SetFoldSideEffects(false);
  // With folding of side effects turned off, Touch(1) stays a call. The count is still 1, from the
  // fold above.
  Exp = TranslateExp("Touch(1)");
  EXPECT_EQ(TTestTouch::Calls, 1);
  EXPECT_EQ(Describe(Exp.get()), "Touch(1)");
}

// ---- hostile texts end in an error, not in a crash ----

TEST_F(TranslatorTest, DeepNestingIsRefusedCleanly) {
  const int Limit = TExpTranslator::MaxNesting;
  std::unique_ptr<TExpression> Exp;
  // Limit - 1 levels of parentheses still translate and give a = 10.
  ASSERT_TRUE(CalculateExp(Repeat("(", Limit - 1) + "a" + Repeat(")", Limit - 1), Exp))
      << GetExpErrorMsg();
  EXPECT_EQ(Exp->GetInteger(), 10);

  struct THostileCase {
    const char* Name;
    std::string Text;
    TExp_TransResult Status;
  };
  // Unclosed parentheses are found before any depth check applies. A long flat sum builds a
  // left-leaning tree one level deeper per operand. The call case fails at MaxTreeDepth - 2
  // repetitions because the call adds one more level. An unclosed comment swallows the rest of the
  // text, so no operand follows "+".
  const std::vector<THostileCase> Cases = {
      {"100000 opening parentheses", Repeat("(", 100000), trBrktNotMatch},
      {"parentheses nested too deep", Repeat("(", 100000) + "1" + Repeat(")", 100000),
       trNestTooDeep},
      {"nesting just beyond the limit", Repeat("(", Limit) + "1" + Repeat(")", Limit),
       trNestTooDeep},
      {"calls nested too deep", Repeat("Abs(", 5000) + "1" + Repeat(")", 5000), trNestTooDeep},
      {"calls nested just beyond the limit", Repeat("Abs(", Limit) + "1" + Repeat(")", Limit),
       trNestTooDeep},
      {"a tree too deep from a flat list", "x" + Repeat(" + x", 50000), trTooManyOperands},
      {"a long list of constants", "1" + Repeat("+1", 50000), trTooManyOperands},
      {"one operand more than the tree may be deep",
       "x" + Repeat(" + x", TExpTranslator::MaxTreeDepth - 1), trTooManyOperands},
      {"a call over a list as deep as the tree may be",
       "Abs(x" + Repeat(" + x", TExpTranslator::MaxTreeDepth - 2) + ")", trTooManyOperands},
      {"unclosed comment", "1 + {", trNeedOpData},
  };
  // Each limit names itself, at the character that passed it.
  const std::string Nesting = "Parentheses and calls nested deeper than 256";
  const std::string Operands = "Too many operands: deeper than 1024 levels";
  for (const THostileCase& C : Cases) {
    EXPECT_EQ(TranslateExp(C.Text), nullptr) << C.Name;
    EXPECT_EQ(GetTranslateStatus(), C.Status) << C.Name;
    if (C.Status == trNestTooDeep) {
      EXPECT_EQ(GetTranslateStatusMsg(), Nesting) << C.Name;
    }
    if (C.Status == trTooManyOperands) {
      EXPECT_EQ(GetTranslateStatusMsg(), Operands) << C.Name;
    }
  }
  TranslateExp(Repeat("(", Limit) + "1" + Repeat(")", Limit));
  EXPECT_EQ(GetExpErrorPos(), Limit + 1);  // where the 257th level begins
  TranslateExp("x" + Repeat(" + x", TExpTranslator::MaxTreeDepth - 1));
  // The first x is at 1, and each " + x" adds four bytes. The x of the (MaxTreeDepth - 1)-th
  // repetition is therefore at 1 + 4 * (MaxTreeDepth - 1).
  EXPECT_EQ(GetExpErrorPos(), 1 + 4 * (TExpTranslator::MaxTreeDepth - 2) + 4);  // the last x
  ASSERT_TRUE(CalculateExp(Repeat("Abs(", Limit - 1) + "1" + Repeat(")", Limit - 1), Exp))
      << GetExpErrorMsg();
  EXPECT_EQ(Exp->GetInteger(), 1);
  // A list as long as the tree may be deep still translates, and evaluates (a reference is
  // two levels: the node and its name).
  ASSERT_TRUE(CalculateExp("x" + Repeat(" + x", TExpTranslator::MaxTreeDepth - 2), Exp))
      << GetTranslateStatusMsg();
  // The sum has MaxTreeDepth - 1 operands, each x = 1, so the value equals the operand count.
  EXPECT_EQ(Exp->GetInteger(), TExpTranslator::MaxTreeDepth - 1);
}

// ---- identifier sets ----

TEST_F(TranslatorTest, IdentifierCharacterSetsCanBeReplaced) {
  // Without '.', "Orders.Amount" reads as the name "Orders" followed by ".Amount". Before Orders
  // is defined the name is unknown. After that, the point sits where an operator is expected.
  TExpCharSet Chars = TExpTranslator::DefaultIDCharSet();
  Chars.reset('.');
  SetIDCharSet(Chars);
  EXPECT_EQ(TranslateExp("Orders.Amount"), nullptr);
  EXPECT_EQ(GetExpErrorMsg(), "Variable not defined ([Error]Orders.Amount)");  // "Orders" unknown
  Define(*GetPubVarList(), "Orders", CreateIntExp(1));
  EXPECT_EQ(TranslateExp("Orders.Amount"), nullptr);
  EXPECT_EQ(GetExpErrorMsg(), "Invalid operator (Orders[Error].Amount)");

  TExpCharSet First = TExpTranslator::DefaultIDFirstCharSet();
  // With 'O' no longer allowed first, the identifier scan takes nothing, and the empty name is
  // unknown.
  First.reset('O');
  SetIDFirstCharSet(First);
  EXPECT_EQ(TranslateExp("Orders"), nullptr);
  EXPECT_EQ(GetTranslateStatus(), trNoVarName);  // an empty name
}

// ---- the context ----

TEST_F(TranslatorTest, ConditionsAndParsedExpressions) {
  // CheckCondition resets Exp to nullptr whether it returns true (10 > 3), returns false on a
  // translation error, or throws on a run-time division by zero.
  std::unique_ptr<TExpression> Exp = CreateIntExp(1);
  EXPECT_TRUE(CheckCondition("a > b", Exp));
  EXPECT_EQ(Exp, nullptr);
  Exp = CreateIntExp(1);
  EXPECT_FALSE(CheckCondition("a > zz", Exp));
  EXPECT_EQ(Exp, nullptr);
  EXPECT_THROW(CheckCondition("a / (x - 1) > 0", Exp), Exception);
  EXPECT_EQ(Exp, nullptr);

  // A parsed expression holds a tree, a success flag and the message. A null tree flagged as
  // valid, or no parsed expression at all, counts as false. One flagged invalid throws, with its
  // message wrapped.
  TParsedExp Valid(TranslateExp("a = 10"), true, GetExpErrorMsg());
  EXPECT_TRUE(CheckCondition(&Valid));
  TParsedExp Empty(nullptr, true, "");
  EXPECT_FALSE(CheckCondition(&Empty));
  EXPECT_FALSE(CheckCondition(nullptr));

  const bool Ok = TranslateExp("a = zz") != nullptr;
  TParsedExp Invalid(nullptr, Ok, GetExpErrorMsg());
  try {
    CheckCondition(&Invalid);
    ADD_FAILURE() << "no error";
  } catch (const Exception& Error) {
    EXPECT_STREQ(Error.what(), "Expression: Variable not defined (a = [Error]zz) error");
  }
}

TEST_F(TranslatorTest, TranslatorThatIsNotCurrentBindsItsOwnList) {
  // The own list has no parent, so only its "a" is visible, and "Name" from the public list is
  // not.
  auto Own = CreateVarList(nullptr);
  Define(*Own, "a", CreateIntExp(42));
  TExpTranslator Translator;
  EXPECT_EQ(Translator.GetVarList(), GetPubVarList());  // made on the public list
  Translator.SetVarList(Own.get());
  std::unique_ptr<TExpression> Exp = Translator.Translate("a + 1");
  ASSERT_NE(Exp, nullptr) << Translator.ErrorMsg();
  EXPECT_EQ(GetTranslator()->GetVarList(), GetPubVarList());  // the current one is unchanged
  Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
  EXPECT_EQ(Exp->GetInteger(), 43);
  EXPECT_EQ(Translator.Translate("Name"), nullptr);  // not in its list
  EXPECT_EQ(Translator.GetStatus(), trNoVarName);
}

TEST_F(TranslatorTest, TreeOutlivingItsListFindsNoVariables) {
  // The own list has the public list as its parent, so v = 1 and a = 10 are both found, giving 11.
  auto Own = CreateVarList(GetPubVarList());
  Define(*Own, "v", CreateIntExp(1));
  SetVarList(Own.get());
  EXPECT_EQ(GetVarList(), Own.get());
  std::unique_ptr<TExpression> Exp = TranslateExp("v + a");
  ASSERT_NE(Exp, nullptr) << GetExpErrorMsg();
  Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
  EXPECT_EQ(Exp->GetInteger(), 11);
  // Destroying the bound list makes the translator fall back to the parent. The tree keeps its
  // last values and still gives 11, but a new translation of "v" fails.
  Own.reset();
  // The translator's list fell back to the parent, and the tree keeps its last values.
  EXPECT_EQ(GetVarList(), GetPubVarList());
  Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
  EXPECT_EQ(Exp->GetInteger(), 11);
  EXPECT_EQ(TranslateExp("v"), nullptr);
}

TEST_F(TranslatorTest, DestroyedTranslatorStopsBeingCurrent) {
  auto Translator = std::make_unique<TExpTranslator>();
  // The translator becomes current for this thread. Once it is destroyed, the thread has no
  // translator, no list and status trOK, and both entry points throw.
  SetTranslator(Translator.get());
  EXPECT_EQ(GetTranslator(), Translator.get());
  Translator.reset();
  EXPECT_EQ(GetTranslator(), nullptr);
  EXPECT_EQ(GetVarList(), nullptr);
  EXPECT_EQ(GetTranslateStatus(), trOK);
  EXPECT_THROW(TranslateExp("1"), Exception);
  std::unique_ptr<TExpression> Exp;
  EXPECT_THROW(ValidateExp("1", Exp), Exception);
}

TEST_F(TranslatorTest, PublicListHoldsYesAndNo) {
  std::unique_ptr<TExpression> Exp;
  ASSERT_TRUE(CalculateExp("Yes", Exp));
  EXPECT_EQ(Exp->GetDataType(), etBoolean);
  EXPECT_TRUE(Exp->GetBoolean());
  ASSERT_TRUE(CalculateExp("no", Exp));
  EXPECT_FALSE(Exp->GetBoolean());
  // Made again, the list is new: the variables of the old one are gone.
  CreatePubVarList();
  EXPECT_EQ(GetVarExp(GetPubVarList(), "a"), nullptr);
  EXPECT_NE(GetVarExp(GetPubVarList(), "Yes"), nullptr);
  EXPECT_EQ(GetTranslator()->GetFunctions().GetCount(), 240);  // the built-in library
}

TEST_F(TranslatorTest, FunctionsNamedBySignsCanBeRegistered) {
  // No built-in function has these names, but a caller may register them.
  class TNegate : public TTestFunction {
   public:
    // "-" before a parenthesis is read as a call, so once registered "-(a)" and "- (b)" give -10 +
    // -3 = -13.
    std::string Name() const override { return "-"; }
    void Calculate() override { PutInteger(-GetSubExp(0)->GetInteger()); }
  };
  GetTranslator()->GetFunctions().AddFunction("-", MakeExpNode<TNegate>);
  std::unique_ptr<TExpression> Exp;
  ASSERT_TRUE(CalculateExp("-(a) + - (b)", Exp)) << GetExpErrorMsg();
  EXPECT_EQ(Exp->GetInteger(), -13);
}

// Each thread has its own public list and translator; both translate and evaluate at once.
TEST(TranslatorThreadsTest, TwoThreadsTranslateAndEvaluateWithTheirOwnTranslators) {
  constexpr int Rows = 2000;
  // Each thread makes its own public list and translator. N is owned by that list. Every row
  // stores Row in n and evaluates with a fresh flag. The text 'b' plus an integer joins as text,
  // so for Factor 2 and Row 5 the result is "b" + 15, "b15". A translation error ends that
  // thread's work.
  auto Work = [](int Factor, std::vector<std::string>& Errors) {
    CreatePubVarList();
    UseTestFunctions();
    auto* N = new TExpression();
    GetPubVarList()->SetVarExp("n", N);
    for (int Round = 0; Round < 4; ++Round) {
      std::unique_ptr<TExpression> Exp =
          TranslateExp("Copy('abc', 2, 1) + (n * " + std::to_string(Factor) + " + Abs(0 - n))");
      if (Exp == nullptr) {
        Errors.push_back(GetExpErrorMsg());
        break;
      }
      for (int Row = 0; Row < Rows; ++Row) {
        N->PutInteger(Row);
        Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
        const std::string Expected = "b" + std::to_string(Row * Factor + Row);
        if (Exp->GetDataType() != etString || Exp->GetString() != Expected)
          Errors.push_back(Exp->GetString() + " instead of " + Expected);
      }
    }
    // Frees what this thread made before it ends.
    FreeExpTranslator();
    FreePubVarList();
  };
  std::vector<std::string> ErrorsA, ErrorsB;
  std::thread A(Work, 2, std::ref(ErrorsA));
  std::thread B(Work, 3, std::ref(ErrorsB));
  A.join();
  B.join();
  EXPECT_TRUE(ErrorsA.empty()) << ErrorsA.front();
  EXPECT_TRUE(ErrorsB.empty()) << ErrorsB.front();
  // Neither worker ever set up a context for the main thread.
  EXPECT_EQ(GetTranslator(), nullptr);  // this thread's context was never touched
}

}  // namespace
