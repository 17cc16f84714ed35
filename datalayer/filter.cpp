// The filter-text parser and the row test it builds.
#include "datalayer/filter.h"

#include <vector>

#include "platform/ascii_text.h"
#include "datalayer/data_error.h"

enum TFilterOp : uint8_t { foEq, foNe, foLt, foGt, foLe, foGe, foIsNull, foNotNull, foAnd, foOr, foNot, foConst };

struct TFilterNode {
  TFilterOp Op = foConst;
  int Field = -1;
  TFieldValue Literal;
  bool Constant = false;  // foConst: the comparison with NULL, always false
  std::unique_ptr<TFilterNode> Left, Right;
};

namespace {

// Deeply nested brackets would otherwise recurse without bound.
constexpr int kMaxDepth = 200;

// Recursive descent over FText with FPos as the only cursor: Condition handles OR, Term handles
// AND, and Factor handles NOT, brackets and single comparisons, so AND binds tighter than OR. Each
// reader skips blanks before it looks at the text.
class TParser {
 public:
  TParser(std::string_view Text, const TFieldDefs& Defs) : FText(Text), FDefs(Defs) {}

  // The whole text must be used up. For "A = 1 B", the parser stops before "B", so Fail reports
  // "unexpected 'B'".
  std::unique_ptr<TFilterNode> Parse() {
    auto Root = Condition(0);
    SkipBlanks();
    if (FPos != FText.size()) Fail("unexpected '" + std::string(FText.substr(FPos, 20)) + "'");
    return Root;
  }

 private:
  // The reported position is 1-based, so a failure at FPos 0 reads "at 1".
  [[noreturn]] void Fail(const std::string& What) const {
    throw EDatabaseError("Invalid filter \"" + std::string(FText) + "\": " + What + " at " +
                         std::to_string(FPos + 1));
  }
  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                   FText[FPos] == '\r' || FText[FPos] == '\n'))
      ++FPos;
  }
  static bool IsNameChar(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
           C == '_' || C == '.' || static_cast<unsigned char>(C) >= 0x80;
  }
  // Consumes the keyword when it stands here as a whole word.
  bool Keyword(std::string_view Word) {
    SkipBlanks();
    // This length check keeps substr from reading past the end when the keyword is longer than
    // what is left.
    if (FText.size() - FPos < Word.size()) return false;
    if (!SameTextAscii(FText.substr(FPos, Word.size()), Word)) return false;
    // The keyword must stand alone: in "ORDERS = 1" the "D" after "OR" is a name char, so "OR"
    // does not match there.
    if (FPos + Word.size() < FText.size() && IsNameChar(FText[FPos + Word.size()])) return false;
    FPos += Word.size();
    return true;
  }
  bool Symbol(std::string_view S) {
    SkipBlanks();
    // Symbols match byte for byte, unlike keywords, which ignore case.
    if (FText.substr(FPos, S.size()) != S) return false;
    FPos += S.size();
    return true;
  }

  std::unique_ptr<TFilterNode> Join(TFilterOp Op, std::unique_ptr<TFilterNode> L,
                                    std::unique_ptr<TFilterNode> R) {
    auto N = std::make_unique<TFilterNode>();
    N->Op = Op;
    N->Left = std::move(L);
    N->Right = std::move(R);
    return N;
  }

  // Chains of OR and AND are built in loops and grow to the left, so "a OR b OR c" becomes
  // Or(Or(a,b),c). Depth rises only through NOT and brackets, so a long flat list never reaches
  // kMaxDepth.
  std::unique_ptr<TFilterNode> Condition(int Depth) {
    auto Node = Term(Depth);
    while (Keyword("OR")) Node = Join(foOr, std::move(Node), Term(Depth));
    return Node;
  }
  std::unique_ptr<TFilterNode> Term(int Depth) {
    auto Node = Factor(Depth);
    while (Keyword("AND")) Node = Join(foAnd, std::move(Node), Factor(Depth));
    return Node;
  }
  std::unique_ptr<TFilterNode> Factor(int Depth) {
    // With kMaxDepth 200, the 202nd nested NOT or bracket fails here, before it can recurse
    // further.
    if (Depth > kMaxDepth) Fail("nested too deeply");
    if (Keyword("NOT")) return Join(foNot, Factor(Depth + 1), nullptr);
    if (Symbol("(")) {
      auto Node = Condition(Depth + 1);
      if (!Symbol(")")) Fail("')' expected");
      return Node;
    }
    return Comparison();
  }

  // The name runs to the first Close with no escape, so "[a]b]" names "a" and leaves "b]" to be
  // read next.
  std::string QuotedName(char Close) {
    const std::size_t End = FText.find(Close, FPos);
    if (End == std::string_view::npos) Fail(std::string("'") + Close + "' expected");
    std::string Name(FText.substr(FPos, End - FPos));
    FPos = End + 1;
    return Name;
  }

  std::unique_ptr<TFilterNode> Comparison() {
    SkipBlanks();
    std::string Name;
    if (Symbol("[")) {
      Name = QuotedName(']');
    } else if (Symbol("\"")) {
      Name = QuotedName('"');
    } else {
      // An unquoted name takes letters, digits, "_", "." and any byte from 0x80 up, so UTF-8 names
      // need no quotes.
      const std::size_t Start = FPos;
      while (FPos < FText.size() && IsNameChar(FText[FPos])) ++FPos;
      Name = FText.substr(Start, FPos - Start);
      if (Name.empty()) Fail("field name expected");
    }
    const int Field = FDefs.IndexOf(Name);
    if (Field < 0) Fail("unknown field '" + Name + "'");
    auto Node = std::make_unique<TFilterNode>();
    Node->Field = Field;
    if (Keyword("IS")) {
      Node->Op = Keyword("NOT") ? foNotNull : foIsNull;
      if (!Keyword("NULL")) Fail("NULL expected");
      return Node;
    }
    // The two-char operators are tried first. Otherwise "<=" would match "<", and "=" would then
    // fail as a literal.
    static const struct {
      const char* Text;
      TFilterOp Op;
    } kOps[] = {{"<>", foNe}, {"<=", foLe}, {">=", foGe}, {"=", foEq}, {"<", foLt}, {">", foGt}};
    bool Found = false;
    for (const auto& O : kOps)
      if (Symbol(O.Text)) {
        Node->Op = O.Op;
        Found = true;
        break;
      }
    if (!Found) Fail("comparison operator expected");
    const TFieldValue Literal = ReadLiteral();
    // "= NULL" and "<> NULL" alike become foConst, which Evaluate always answers with false.
    if (Literal.IsNull()) {
      Node->Op = foConst;  // "= NULL" never holds
      return Node;
    }
    // The literal is converted to the field's type once, here. A conversion error is reported
    // through Fail, at the position just after the literal.
    try {
      Node->Literal = FDefs[Field].Coerce(Literal);
    } catch (const EConvertError& E) {
      Fail(E.what());
    }
    return Node;
  }

  // In a quoted text, a doubled quote stands for one quote: 'it''s' reads as it's. The text ends
  // at the first single quote.
  TFieldValue ReadLiteral() {
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == '\'') {
      std::string S;
      ++FPos;
      for (;;) {
        if (FPos >= FText.size()) Fail("unterminated text literal");
        const char C = FText[FPos++];
        if (C != '\'') {
          S += C;
        } else if (FPos < FText.size() && FText[FPos] == '\'') {
          S += '\'';
          ++FPos;
        } else {
          break;
        }
      }
      return TFieldValue::FromText(std::move(S));
    }
    if (Keyword("NULL")) return {};
    if (Keyword("TRUE")) return TFieldValue::FromBoolean(true);
    if (Keyword("FALSE")) return TFieldValue::FromBoolean(false);
    // A number is scanned greedily over name chars and signs, so "1.5E-3" is taken whole, and
    // TDecimal::TryParse decides whether it is valid. On failure, FPos goes back to Start so that
    // the error points at the literal's first character.
    const std::size_t Start = FPos;
    while (FPos < FText.size() && (IsNameChar(FText[FPos]) || FText[FPos] == '-' ||
                                   FText[FPos] == '+'))
      ++FPos;
    TDecimal D;
    if (FPos == Start || !TDecimal::TryParse(FText.substr(Start, FPos - Start), D)) {
      FPos = Start;
      Fail("literal expected");
    }
    return TFieldValue::FromDecimal(std::move(D));
  }

  std::string_view FText;
  const TFieldDefs& FDefs;
  std::size_t FPos = 0;
};

// AND and OR short-circuit. A comparison on a null field is false, so NOT (A = 1) is true where A
// is null.
bool Evaluate(const TFilterNode& N, std::span<const TFieldValue> Row, bool CaseInsensitive) {
  switch (N.Op) {
    case foAnd: return Evaluate(*N.Left, Row, CaseInsensitive) && Evaluate(*N.Right, Row, CaseInsensitive);
    case foOr: return Evaluate(*N.Left, Row, CaseInsensitive) || Evaluate(*N.Right, Row, CaseInsensitive);
    case foNot: return !Evaluate(*N.Left, Row, CaseInsensitive);
    case foConst: return false;
    default: break;
  }
  // A field index beyond the row's end matches nothing.
  const auto Index = static_cast<std::size_t>(N.Field);
  if (Index >= Row.size()) return false;
  const TFieldValue& V = Row[Index];
  if (N.Op == foIsNull) return V.IsNull();
  if (N.Op == foNotNull) return !V.IsNull();
  if (V.IsNull()) return false;
  int C = 0;
  try {
    C = CompareValues(V, N.Literal, CaseInsensitive);
  } catch (const EConvertError&) {
    return false;  // a variant field holding another kind does not match
  }
  switch (N.Op) {
    case foEq: return C == 0;
    case foNe: return C != 0;
    case foLt: return C < 0;
    case foGt: return C > 0;
    case foLe: return C <= 0;
    case foGe: return C >= 0;
    default: return false;
  }
}

}  // namespace

// The text is parsed at once, so every syntax or field error is raised by the constructor. FRoot
// then always holds a tree.
TFilter::TFilter(std::string_view Text, const TFieldDefs& Defs, bool CaseInsensitive)
    : FRoot(TParser(Text, Defs).Parse()), FCaseInsensitive(CaseInsensitive) {}

TFilter::~TFilter() = default;

bool TFilter::Matches(std::span<const TFieldValue> Row) const {
  return Evaluate(*FRoot, Row, FCaseInsensitive);
}

// The quote doubling matches what ReadLiteral reads back: O'Neil becomes 'O''Neil'.
std::string QuoteFilterLiteral(std::string_view Text) {
  std::string S = "'";
  for (const char C : Text) {
    S += C;
    if (C == '\'') S += '\'';
  }
  S += '\'';
  return S;
}
