// The translator: turns the text of an expression into a tree of nodes, binding names against
// a variable list and function names against its own registry, and reports the first error
// with a result code, a position and a message.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expression/expression.h"
#include "expression/function.h"
#include "expression/var_list.h"

// Result codes of a translation; the message of each is SExpTransResult_* (messages.h).
enum TExp_TransResult : uint8_t {
  trOK,              // Compile complete
  trNoVarName,       // Variable not defined
  trNoFuncName,      // Invalid function
  trQuotNotMatch,    // Inverted comma no matching (never set: a literal runs to the end)
  trBrktNotMatch,    // Bracket no matching
  trInvalidOpData,   // Invalid operand
  trInvalidOP,       // Invalid operator
  trInvalidParam,    // Invalid parameter
  trTypeMismatch,    // Type no matching
  trNeedOpData,      // Need operator
  trNeedBracket,     // Need bracket
  trNeedParameters,  // Parameter not enough
  // Evaluating a constant part at translation raised an error; the message is that error's.
  trEvalError,
  trIntTooLarge,       // an integer literal beyond 32 bits (decimal or hexadecimal)
  trRealTooLarge,      // a real literal beyond the range of reals
  trCharCodeTooLarge,  // a character code (#n, #$n) beyond Unicode
  trNestTooDeep,       // parentheses and calls nested deeper than MaxNesting
  trTooManyOperands,   // operands that make the tree deeper than MaxTreeDepth
};

enum TExp_Operator : uint8_t {
  op_Power,
  op_Mul,
  op_Div,
  op_Add,
  op_Sub,
  op_Equ,
  op_NotEqu,
  op_Great,
  op_GorE,
  op_Less,
  op_LorE,
  op_in,
  op_And,
  op_Or,
  op_Format,  // attaches a format; handled by the translator, no node
  op_Assign,
  Op_Nul,  // the end of an operand list
};

inline constexpr int OperatorCount = Op_Nul + 1;

// A smaller number binds tighter; equal ones combine from left to right.
inline constexpr std::array<uint8_t, OperatorCount> Precedence{0, 1, 1, 2, 2, 3, 3, 3, 3,
                                                               3, 3, 3, 4, 5, 6, 7, 8};

// A set of byte values (identifier characters).
using TExpCharSet = std::bitset<256>;

// One element of the operand list: an operand and the operator that follows it.
struct TExpNode {
  std::unique_ptr<TExpression> Exp;
  TExp_Operator Operator = Op_Nul;
  int Position = 0;  // where the operand begins (1-based)
  int OperatorPosition = 0;
  int Depth = 0;         // levels of nodes under and including Exp
  bool Effects = false;  // Exp holds a node with side effects
};

class TExpTranslator {
 public:
  // Parentheses and calls nested deeper than this (trNestTooDeep), or a tree deeper than
  // MaxTreeDepth (trTooManyOperands: a list of operands on one level makes the tree as deep
  // as it is long), end the translation: recursion over such a text would exhaust the stack.
  static constexpr int MaxNesting = 256;
  static constexpr int MaxTreeDepth = 1024;

  // The variable list is the thread's public list (none when there is none); the registry is
  // empty.
  TExpTranslator();
  virtual ~TExpTranslator();
  TExpTranslator(const TExpTranslator&) = delete;
  TExpTranslator& operator=(const TExpTranslator&) = delete;

  // The root of the tree of Text; null for the empty text and when the translation fails
  // (then GetStatus, GetPosition, StatusMsg and ErrorMsg say why). No exception leaves it
  // for a fault of the text.
  std::unique_ptr<TExpression> Translate(std::string_view Text);

  // Translates from the current position up to and including EndPos (1-based) and returns
  // the root of that part, also when the status is no longer trOK (the caller discards it).
  virtual std::unique_ptr<TExpression> TransExp(int EndPos);
  // Translates the call whose name begins at the current position and whose closing
  // parenthesis is at EndPos; null with the status set when it fails.
  virtual std::unique_ptr<TExpression> TransFunction(int EndPos);
  // The message of the current status: the translator's own cut to at most 50 characters,
  // the error of a failed folding (trEvalError) whole.
  virtual std::string StatusMsg() const;
  // StatusMsg, " (", the text with "[Error]" before the character at the position, ")";
  // what the secret finder finds is shown as "****".
  virtual std::string ErrorMsg() const;

  TExp_TransResult GetStatus() const { return FStatus; }
  const std::string& GetText() const { return FText; }
  // 1-based; after a failure, where the translation stopped.
  int GetPosition() const { return FPosition; }

  // Names are bound against this list and its enabled parents; null once it is destroyed.
  TVarList* GetVarList() const { return FVarList.Get(); }
  void SetVarList(TVarList* List) { FVarList = TVarListHandle(List); }

  TFunctionList& GetFunctions() { return FFunctions; }
  const TFunctionList& GetFunctions() const { return FFunctions; }

  // The class that implements a binary operator (none for op_Format and Op_Nul).
  TExpClassFactory GetOperatorClass(TExp_Operator Operator) const {
    return FOperatorClasses[Operator];
  }
  void SetOperatorClass(TExp_Operator Operator, TExpClassFactory Class) {
    FOperatorClasses[Operator] = Class;
  }

  const TExpCharSet& GetIDFirstCharSet() const { return FIDFirstChars; }
  void SetIDFirstCharSet(const TExpCharSet& Set) { FIDFirstChars = Set; }
  const TExpCharSet& GetIDCharSet() const { return FIDChars; }
  void SetIDCharSet(const TExpCharSet& Set) { FIDChars = Set; }
  // The default sets. First characters: ! # $ % ; ? ^ _ ` ~, the digits, the letters and the
  // bytes 161 to 255; where an operand begins, only letters, "_" and bytes from 129 up are
  // read as names (a digit begins a number, # a literal). Name characters: those, the point,
  // and the bytes 128 to 160, so that no UTF-8 character is cut inside a name.
  static TExpCharSet DefaultIDFirstCharSet();
  static TExpCharSet DefaultIDCharSet();

  // Whether constant folding also evaluates subtrees that act on the world (HasSideEffects):
  // true (the default) when compiling for a run, false when only checking a text, so that a
  // check never copies a file or runs a program. A tree made without folding them runs
  // those functions at each evaluation instead of once.
  bool GetFoldSideEffects() const { return FFoldSideEffects; }
  void SetFoldSideEffects(bool Value) { FFoldSideEffects = Value; }

  // Expires when the translator is destroyed: the thread context holds the current
  // translator through it.
  std::weak_ptr<TExpTranslator* const> GetLiveToken() const { return FLive; }

 protected:
  // Sets the status and position unless an earlier error holds them (the first error wins).
  void Fail(TExp_TransResult Status, int Position);
  void FailWithMessage(const std::string& Message, int Position);

 private:
  char Ch(int Position) const;
  bool IsAt(int Position, int EndPos, char C) const;
  bool IsIDChar(int Position) const;
  int SkipBlanksFrom(int Position) const;
  int SkipQuoted(int Position, int EndPos) const;
  int FindMatchingBracket(int Open, int EndPos) const;
  int FindArgumentEnd(int Start, int EndPos) const;
  int ScanName(int Position, bool AllowSign) const;
  bool IsWordAt(int Position, int EndPos, std::string_view Word) const;
  // The operand readers start at the current position and leave it after the operand.
  bool ReadOperand(int EndPos, TExpNode& Node);
  bool ReadNumber(int EndPos, TExpNode& Node);
  bool ReadHexNumber(int EndPos, TExpNode& Node);
  bool ReadTextLiteral(int EndPos, TExpNode& Node);
  bool ReadName(int EndPos, TExpNode& Node);
  bool ReadSignCall(int EndPos, TExpNode& Node);
  bool ReadCall(int Open, int EndPos, TExpNode& Node);
  bool ReadParenthesised(int EndPos, TExpNode& Node);
  TExp_Operator ReadOperator(int EndPos, int& OperatorPosition);
  TExpNode Reduce(std::vector<TExpNode>& List);
  void Combine(TExpNode& Left, TExpNode& Right);
  std::unique_ptr<TExpression> Fold(std::unique_ptr<TExpression> Exp, bool Effects, int Position);

  std::shared_ptr<TExpTranslator* const> FLive;
  TExp_TransResult FStatus = trOK;
  std::string FText;
  int FPosition = 1;
  TVarListHandle FVarList;
  TFunctionList FFunctions;
  std::array<TExpClassFactory, OperatorCount> FOperatorClasses{};
  TExpCharSet FIDFirstChars;
  TExpCharSet FIDChars;
  bool FFoldSideEffects = true;
  std::string FEvalMessage;  // the error of a failed folding (trEvalError), secrets hidden
  int FNesting = 0;
  // What the last TransExp or TransFunction returned holds: whether a node with side
  // effects, and how many levels of nodes.
  bool FPartEffects = false;
  int FPartDepth = 0;
};

// Finds what a translator message must not show of the text it quotes, or of the error of a
// failed folding: byte ranges [first, second) of the text given, sorted and apart, each shown
// as "****" (the database functions install one that finds passwords). Null: none.
using TExpSecretFinder =
    std::vector<std::pair<std::size_t, std::size_t>> (*)(std::string_view Text);
void SetExpSecretFinder(TExpSecretFinder Finder);
