// The translator: operands, operators, the operand-list reduction, function calls and
// constant folding over a text read byte by byte with 1-based positions.
#include "expression/translator.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <new>
#include <typeinfo>
#include <utility>

#include "expression/context.h"
#include "expression/messages.h"
#include "expression/operators.h"
#include "libutil/float_format.h"
#include "libutil/secret_mask.h"
#include "libutil/text.h"
#include "platform/ascii_text.h"

namespace {

// The longest status message, in bytes, before StatusMsg cuts it.
constexpr std::size_t MaxStatusMsgLength = 50;
// Positions are int; texts beyond this are refused rather than counted wrongly.
constexpr std::size_t MaxTextLength = INT_MAX / 2;
// The highest Unicode code point; a #code above it is refused.
constexpr uint32_t MaxCodePoint = 0x10FFFF;

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}
bool IsHexDigit(char C) {
  return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}
bool IsLetter(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}
// Called only with a hex digit; letters go through upper case, so 'a' and 'A' both give 10.
int HexValue(char C) {
  if (IsDigit(C)) return C - '0';
  return AsciiUpper(C) - 'A' + 10;
}

// Encodes Code as UTF-8 in one to four bytes. Callers pass at most 0x10FFFF and no surrogates. For
// example, 0xE9 is below 0x800, so it becomes 0xC3 0xA9.
void AppendUtf8(std::string& Text, uint32_t Code) {
  if (Code < 0x80) {
    Text += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Text += static_cast<char>(0xC0 | (Code >> 6));
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Text += static_cast<char>(0xE0 | (Code >> 12));
    Text += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Text += static_cast<char>(0xF0 | (Code >> 18));
    Text += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Text += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

// Number literals are part of the language, so they read with the point whatever the locale.
const TFormatSettings& LiteralSettings() {
  // The settings are a function-local static, so C++ initializes them once, even when threads
  // race.
  static const TFormatSettings Settings{};
  return Settings;
}

// Makes a translator current on this thread while it translates, so that references and
// assignments bound in TransOverOK (through GetVarList) take its list even when the caller
// translates with a translator that it has not made current.
class TCurrentTranslatorScope {
 public:
  // The destructor restores the previous translator, so a nested or exceptional exit leaves the
  // thread's current translator as it was.
  explicit TCurrentTranslatorScope(TExpTranslator* Translator) : FPrevious(GetTranslator()) {
    SetTranslator(Translator);
  }
  ~TCurrentTranslatorScope() { SetTranslator(FPrevious); }
  TCurrentTranslatorScope(const TCurrentTranslatorScope&) = delete;
  TCurrentTranslatorScope& operator=(const TCurrentTranslatorScope&) = delete;

 private:
  TExpTranslator* FPrevious;
};

class TNestingScope {
 public:
  // The counter is raised for the scope's lifetime and lowered on any exit, exceptions included,
  // so FNesting counts only the TransExp levels still running.
  explicit TNestingScope(int& Nesting) : FNesting(Nesting) { ++FNesting; }
  ~TNestingScope() { --FNesting; }
  TNestingScope(const TNestingScope&) = delete;
  TNestingScope& operator=(const TNestingScope&) = delete;

 private:
  int& FNesting;
};

}  // namespace

TExpTranslator::TExpTranslator()
    : FLive(std::make_shared<TExpTranslator* const>(this)),
      FVarList(GetPubVarList()),
      FIDFirstChars(DefaultIDFirstCharSet()),
      FIDChars(DefaultIDCharSet()) {
  // op_Format gets no factory: Combine attaches the format to the left operand instead of building
  // a node for it.
  FOperatorClasses[op_Power] = MakeExpNode<TExp_Power>;
  FOperatorClasses[op_Mul] = MakeExpNode<TExp_Mul>;
  FOperatorClasses[op_Div] = MakeExpNode<TExp_Div>;
  FOperatorClasses[op_Add] = MakeExpNode<TExp_Add>;
  FOperatorClasses[op_Sub] = MakeExpNode<TExp_Sub>;
  FOperatorClasses[op_Equ] = MakeExpNode<TExp_Equ>;
  FOperatorClasses[op_NotEqu] = MakeExpNode<TExp_NotEqu>;
  FOperatorClasses[op_Great] = MakeExpNode<TExp_Great>;
  FOperatorClasses[op_GorE] = MakeExpNode<TExp_GorE>;
  FOperatorClasses[op_Less] = MakeExpNode<TExp_Less>;
  FOperatorClasses[op_LorE] = MakeExpNode<TExp_LorE>;
  FOperatorClasses[op_in] = MakeExpNode<TExp_In>;
  FOperatorClasses[op_And] = MakeExpNode<TExp_And>;
  FOperatorClasses[op_Or] = MakeExpNode<TExp_Or>;
  FOperatorClasses[op_Assign] = MakeExpNode<TExp_VarAssign>;
}

TExpTranslator::~TExpTranslator() = default;

TExpCharSet TExpTranslator::DefaultIDFirstCharSet() {
  TExpCharSet Set;
  // These are the punctuation marks that may start a name. Digits are in the set too, though
  // ReadOperand sends only letters, '_' and bytes from 129 to ReadName.
  for (const char C : std::string_view("!#$%;?^_`~")) Set.set(static_cast<unsigned char>(C));
  for (int C = '0'; C <= '9'; ++C) Set.set(C);
  for (int C = 'A'; C <= 'Z'; ++C) Set.set(C);
  for (int C = 'a'; C <= 'z'; ++C) Set.set(C);
  // Bytes 161 to 255 cover the UTF-8 lead bytes and the continuation bytes from 161 up.
  for (int C = 161; C <= 255; ++C) Set.set(C);
  return Set;
}

TExpCharSet TExpTranslator::DefaultIDCharSet() {
  TExpCharSet Set = DefaultIDFirstCharSet();
  Set.set('.');
  // UTF-8 continuation bytes from 128 to 160 as well, or a name would end inside a character.
  for (int C = 128; C <= 160; ++C) Set.set(C);
  return Set;
}

// ---- the text ----

char TExpTranslator::Ch(int Position) const {
  // Positions are 1-based. Anything outside the text reads as '\0', so a caller's lookahead past
  // the end needs no bounds check.
  return Position >= 1 && Position <= static_cast<int>(FText.size()) ? FText[Position - 1] : '\0';
}

// Unlike Ch, this is bounded by EndPos, so a look past the end of a parenthesised part never sees
// the text after it.
bool TExpTranslator::IsAt(int Position, int EndPos, char C) const {
  return Position >= 1 && Position <= EndPos && FText[Position - 1] == C;
}

bool TExpTranslator::IsIDChar(int Position) const {
  return Position >= 1 && Position <= static_cast<int>(FText.size()) &&
         FIDChars.test(static_cast<unsigned char>(FText[Position - 1]));
}

// Skips control characters, spaces and {comments}; an unclosed '{' runs to the end. Returns Size +
// 1 when only blanks remain. For example, "  {x} a" from 1 returns 7.
int TExpTranslator::SkipBlanksFrom(int Position) const {
  const int Size = static_cast<int>(FText.size());
  while (Position <= Size) {
    const auto C = static_cast<unsigned char>(FText[Position - 1]);
    if (C <= 32) {
      ++Position;
    } else if (C == '{') {
      // find starts at index Position, which is the byte after the '{'. Index Close is position
      // Close + 1, so Close + 2 is just past the '}'.
      const std::size_t Close = FText.find('}', static_cast<std::size_t>(Position));
      Position = Close == std::string::npos ? Size + 1 : static_cast<int>(Close) + 2;
    } else {
      break;
    }
  }
  return Position;
}

// Returns the position just after the next quote of the same kind, or 0 when the literal does not
// close by EndPos. Callers treat 0 as an unmatched part.
int TExpTranslator::SkipQuoted(int Position, int EndPos) const {
  const char Quote = FText[Position - 1];
  for (int P = Position + 1; P <= EndPos; ++P) {
    if (FText[P - 1] == Quote) return P + 1;  // a doubled quote closes and opens again
  }
  return 0;
}

// Literals and comments hide parentheses: a ")" inside 'text' or {a comment} does not count.
int TExpTranslator::FindMatchingBracket(int Open, int EndPos) const {
  // Depth starts at 0 and the '(' at Open raises it to 1, so the result is the ')' that brings it
  // back to 0. For example, "f(a,(b))" with Open 2 returns 8.
  int Depth = 0;
  int P = Open;
  while (P <= EndPos) {
    const char C = FText[P - 1];
    if (C == '\'' || C == '"') {
      P = SkipQuoted(P, EndPos);
      if (P == 0) return 0;
      continue;
    }
    if (C == '{') {
      const std::size_t Close = FText.find('}', static_cast<std::size_t>(P));
      // A comment whose '}' lies past EndPos counts as unmatched.
      if (Close == std::string::npos || static_cast<int>(Close) + 1 > EndPos) return 0;
      P = static_cast<int>(Close) + 2;
      continue;
    }
    if (C == '(') {
      ++Depth;
    } else if (C == ')') {
      if (--Depth == 0) return P;
    }
    ++P;
  }
  return 0;
}

// The "," or ")" that ends the argument beginning at Start: the first one outside nested
// parentheses, literals and comments.
int TExpTranslator::FindArgumentEnd(int Start, int EndPos) const {
  // A nested '(' is skipped together with its matching ')', so only the enclosing call's
  // separators are found. Returns 0 when the scan runs past EndPos or meets an unclosed literal,
  // comment or bracket.
  int P = Start;
  while (P <= EndPos) {
    const char C = FText[P - 1];
    if (C == ',' || C == ')') return P;
    if (C == '\'' || C == '"') {
      P = SkipQuoted(P, EndPos);
      if (P == 0) return 0;
    } else if (C == '{') {
      const std::size_t Close = FText.find('}', static_cast<std::size_t>(P));
      if (Close == std::string::npos) return 0;
      P = static_cast<int>(Close) + 2;
    } else if (C == '(') {
      const int Close = FindMatchingBracket(P, EndPos);
      if (Close == 0) return 0;
      P = Close + 1;
    } else {
      ++P;
    }
  }
  return 0;
}

// Returns the position after the name, or Position itself when no name starts there. AllowSign
// lets a function name start with '!', '$' or '-'; '-' is not in the default first set, so only a
// sign call can start with it.
int TExpTranslator::ScanName(int Position, bool AllowSign) const {
  const char C = Ch(Position);
  if (Position > static_cast<int>(FText.size())) return Position;
  if (!FIDFirstChars.test(static_cast<unsigned char>(C)) &&
      !(AllowSign && (C == '!' || C == '$' || C == '-')))
    return Position;
  int P = Position + 1;
  while (IsIDChar(P)) ++P;
  return P;
}

// ---- errors ----

namespace {

// The finder is held atomically, so SetExpSecretFinder may swap it while other threads build error
// texts. Null means nothing is hidden.
std::atomic<TExpSecretFinder> SecretFinder{nullptr};

// What the secret finder finds in Text, each part shown as "****".
std::string HideSecrets(const std::string& Text) {
  const TExpSecretFinder Finder = SecretFinder.load();
  return Finder != nullptr ? HideRanges(Text, Finder(Text)) : Text;
}

}  // namespace

void SetExpSecretFinder(TExpSecretFinder Finder) { SecretFinder.store(Finder); }

// While a failure stands, later calls leave the status and position alone, so the reported error
// is the first one found.
void TExpTranslator::Fail(TExp_TransResult Status, int Position) {
  if (FStatus != trOK) return;
  FStatus = Status;
  FPosition = Position;
}

// The check comes before Fail so that a later message never replaces the message of an earlier
// failure.
void TExpTranslator::FailWithMessage(const std::string& Message, int Position) {
  if (FStatus != trOK) return;
  Fail(trEvalError, Position);
  // The error of a query function may quote another call's password or its statement.
  FEvalMessage = HideSecrets(Message);
}

// Each status maps to its text in the current language; the two limit messages take the limit as
// their argument.
std::string TExpTranslator::StatusMsg() const {
  std::string Message;
  switch (FStatus) {
    case trOK:
      Message = SExpTransResult_Compile.Text();
      break;
    case trNoVarName:
      Message = SExpTransResult_VariantNoDefine.Text();
      break;
    case trNoFuncName:
      Message = SExpTransResult_ErrFunName.Text();
      break;
    case trQuotNotMatch:
      Message = SExpTransResult_QuoteNoMatch.Text();
      break;
    case trBrktNotMatch:
      Message = SExpTransResult_BracketNoMatch.Text();
      break;
    case trInvalidOpData:
      Message = SExpTransResult_ErrOperand.Text();
      break;
    case trInvalidOP:
      Message = SExpTransResult_ErrOper.Text();
      break;
    case trInvalidParam:
      Message = SExpTransResult_ErrParam.Text();
      break;
    case trTypeMismatch:
      Message = SExpTransResult_TypeNoMatch.Text();
      break;
    case trNeedOpData:
      Message = SExpTransResult_NeedOper.Text();
      break;
    case trNeedBracket:
      Message = SExpTransResult_NeedBracket.Text();
      break;
    case trNeedParameters:
      Message = SExpTransResult_ParamNoEnougth.Text();
      break;
    case trEvalError:
      // A folding error is the error of a function or an operator, shown whole.
      return FEvalMessage;
    case trIntTooLarge:
      Message = SExpTransResult_IntTooLarge.Text();
      break;
    case trRealTooLarge:
      Message = SExpTransResult_RealTooLarge.Text();
      break;
    case trCharCodeTooLarge:
      Message = SExpTransResult_CharCodeTooLarge.Text();
      break;
    case trNestTooDeep:
      Message = SExpTransResult_NestTooDeep.Format(MaxNesting);
      break;
    case trTooManyOperands:
      Message = SExpTransResult_TooManyOperands.Format(MaxTreeDepth);
      break;
  }
  // Cut by characters: a Chinese message must not end in half a character.
  if (Message.size() > MaxStatusMsgLength) Message = WideCopy(Message, 1, MaxStatusMsgLength);
  return Message;
}

std::string TExpTranslator::ErrorMsg() const {
  // The mark goes at the 0-based byte index of FPosition, clamped to the text's end, so a position
  // past the text puts the mark at the end.
  std::size_t At = std::min(static_cast<std::size_t>(std::max(FPosition, 1) - 1), FText.size());
  // Never inside a character.
  while (At > 0 && At < FText.size() && (static_cast<unsigned char>(FText[At]) & 0xC0) == 0x80)
    --At;
  const TExpSecretFinder Finder = SecretFinder.load();
  // Each range runs from First up to Last, not including Last, as byte offsets into FText; the
  // loops below read them in the order returned.
  const auto Hidden = Finder ? Finder(FText) : std::vector<std::pair<std::size_t, std::size_t>>();
  // A mark inside a hidden part goes before it.
  for (const auto& [First, Last] : Hidden)
    if (First < At && At < Last) At = First;
  std::string Message = StatusMsg();
  Message += " (";
  std::size_t Range = 0;
  // Copies the text byte by byte, puts the mark before the byte at At and replaces each hidden
  // range with "****". The mark is tested before the end, so a mark at the end still appears. For
  // example, "1+x" with FPosition 3 gives "(1+", then SExpErrorMsg, then "x)".
  for (std::size_t I = 0;;) {
    if (I == At) Message += SExpErrorMsg.Text();
    if (I >= FText.size()) break;
    while (Range < Hidden.size() && Hidden[Range].first < I) ++Range;
    if (Range < Hidden.size() && Hidden[Range].first == I && Hidden[Range].second > I) {
      Message += "****";
      // Clamped so that a range reaching past the text ends the copy.
      I = std::min(Hidden[Range].second, FText.size());
      ++Range;
      continue;
    }
    Message += FText[I++];
  }
  Message += ")";
  return Message;
}

// ---- translation ----

std::unique_ptr<TExpression> TExpTranslator::Translate(std::string_view Text) {
  // All per-call state is reset so the translator can be reused; FPosition starts at 1 because
  // positions are 1-based.
  FStatus = trOK;
  FPosition = 1;
  FEvalMessage.clear();
  FNesting = 0;
  // A text that is too long fails before it is copied, and FText is left empty so ErrorMsg shows
  // no text.
  if (Text.size() > MaxTextLength) {
    FText.clear();
    Fail(trInvalidOpData, 1);
    return nullptr;
  }
  FText = Text;
  // The scope holds until the whole tree is built, so the TransOverOK of every node sees this
  // translator.
  TCurrentTranslatorScope Current(this);
  std::unique_ptr<TExpression> Root = TransExp(static_cast<int>(FText.size()));
  // A partial tree is dropped on any failure; the caller gets null and can read StatusMsg and
  // ErrorMsg.
  if (FStatus != trOK) return nullptr;
  return Root;
}

// Reads operand-operator pairs up to EndPos or the first failure, reduces them by precedence and
// folds the result. The part's side effects and depth go out through FPartEffects and FPartDepth;
// callers must read them at once, because nested calls overwrite them.
std::unique_ptr<TExpression> TExpTranslator::TransExp(int EndPos) {
  // Cleared first, so an early return for too deep nesting reports an empty part.
  FPartEffects = false;
  FPartDepth = 0;
  // The limit is checked before the scope is made, so the counter never goes above MaxNesting.
  if (FNesting >= MaxNesting) {
    Fail(trNestTooDeep, FPosition);
    return nullptr;
  }
  TNestingScope Nesting(FNesting);
  const int PartStart = SkipBlanksFrom(FPosition);
  std::vector<TExpNode> List;
  // The loop stops on an operand failure, on an operator failure (the status is then no longer
  // trOK), or when the position has passed EndPos.
  while (FStatus == trOK && FPosition <= EndPos) {
    TExpNode Node;
    if (!ReadOperand(EndPos, Node)) break;
    Node.Operator = ReadOperator(EndPos, Node.OperatorPosition);
    List.push_back(std::move(Node));
  }
  TExpNode Root = Reduce(List);
  std::unique_ptr<TExpression> Exp = Fold(std::move(Root.Exp), Root.Effects, PartStart);
  FPartEffects = Root.Effects;
  FPartDepth = Root.Depth;
  return Exp;
}

// The first non-blank byte picks the reader. Each reader either sets Node.Exp and Node.Depth and
// moves FPosition past the operand, or fails and returns false.
bool TExpTranslator::ReadOperand(int EndPos, TExpNode& Node) {
  FPosition = SkipBlanksFrom(FPosition);
  if (FPosition > EndPos) {
    Fail(trNeedOpData, FPosition);
    return false;
  }
  Node.Position = FPosition;
  const char C = FText[FPosition - 1];
  const auto Byte = static_cast<unsigned char>(C);
  // Bytes from 129 start a name so that UTF-8 names can be read; 128 does not.
  if (IsLetter(C) || C == '_' || Byte >= 129) return ReadName(EndPos, Node);
  if (IsDigit(C)) return ReadNumber(EndPos, Node);
  switch (C) {
    case '-':
      // "-5" reads as a negative literal, while "-(" or "-x" becomes a sign call. A binary minus
      // is read only by ReadOperator, after an operand.
      if (IsDigit(Ch(FPosition + 1)) && FPosition + 1 <= EndPos) return ReadNumber(EndPos, Node);
      return ReadSignCall(EndPos, Node);
    case '$':
      // "$1F" is a hex number; '$' followed by anything else is a call of the function whose name
      // begins with the sign.
      if (IsHexDigit(Ch(FPosition + 1)) && FPosition + 1 <= EndPos)
        return ReadHexNumber(EndPos, Node);
      return ReadSignCall(EndPos, Node);
    case '!':
      return ReadSignCall(EndPos, Node);
    case '\'':
    case '"':
    case '#':
    case '^':
      // Each of these four opens a text literal, which may be a run of several pieces.
      return ReadTextLiteral(EndPos, Node);
    case '(':
      return ReadParenthesised(EndPos, Node);
    default:
      Fail(trInvalidOpData, FPosition);
      return false;
  }
}

bool TExpTranslator::ReadNumber(int EndPos, TExpNode& Node) {
  const int Start = FPosition;
  int P = Start;
  // Steps over the sign; the loops that follow read the digits and points.
  if (Ch(P) == '-') ++P;
  while (P <= EndPos && IsDigit(FText[P - 1])) ++P;
  // The longest leading part that reads as a decimal real ends before a second point.
  int RealEnd = 0;
  bool SeenPoint = false;
  bool IsReal = false;
  while (P <= EndPos && (IsDigit(FText[P - 1]) || FText[P - 1] == '.')) {
    if (FText[P - 1] == '.') {
      IsReal = true;
      // RealEnd marks a second point, so "1.5.6e3" is read as 1.5, while P still moves past the
      // whole run and its exponent, which are consumed.
      if (SeenPoint && RealEnd == 0) RealEnd = P;
      SeenPoint = true;
    }
    ++P;
  }
  // An 'E' without digits after it, or after its sign, is not part of the number and is left
  // unread.
  if (P <= EndPos && (FText[P - 1] == 'E' || FText[P - 1] == 'e')) {
    int Q = P + 1;
    if (Q <= EndPos && (FText[Q - 1] == '+' || FText[Q - 1] == '-')) ++Q;
    if (Q <= EndPos && IsDigit(FText[Q - 1])) {
      IsReal = true;
      while (Q <= EndPos && IsDigit(FText[Q - 1])) ++Q;
      P = Q;
    }
  }
  const std::string_view Literal(FText.data() + Start - 1, static_cast<std::size_t>(P - Start));
  if (IsReal) {
    std::string_view Leading = Literal.substr(
        0, RealEnd == 0 ? Literal.size() : static_cast<std::size_t>(RealEnd - Start));
    // "1." reads as 1; the exponent of "1.5.6e3" is not part of 1.5.
    if (!Leading.empty() && Leading.back() == '.') Leading.remove_suffix(1);
    long double Value = 0;
    // Any conversion failure is reported as trRealTooLarge at the literal's start.
    if (!TryStrToFloat(Leading, Value, LiteralSettings())) {
      Fail(trRealTooLarge, Start);
      return false;
    }
    Node.Exp = std::make_unique<TExpression>();
    Node.Exp->SetDataType(etReal);
    Node.Exp->PutReal(Value);
  } else {
    // Integer literals are read into 32 bits, and a failed conversion is reported as
    // trIntTooLarge.
    int32_t Value = 0;
    if (!TryStrToInt(Literal, Value)) {
      Fail(trIntTooLarge, Start);
      return false;
    }
    Node.Exp = CreateIntExp(Value);
  }
  Node.Depth = 1;
  FPosition = P;
  return true;
}

bool TExpTranslator::ReadHexNumber(int EndPos, TExpNode& Node) {
  const int Start = FPosition;
  int P = Start + 1;
  while (P <= EndPos && IsHexDigit(FText[P - 1])) ++P;
  int32_t Value = 0;
  // The text passed on includes the leading '$'.
  if (!TryStrToInt(std::string_view(FText.data() + Start - 1, static_cast<std::size_t>(P - Start)),
                   Value)) {
    Fail(trIntTooLarge, Start);
    return false;
  }
  Node.Exp = CreateIntExp(Value);
  Node.Depth = 1;
  FPosition = P;
  return true;
}

// Joins adjacent pieces: quoted runs, #codes, #$hex codes and ^letter controls, and stops at the
// first byte that starts none of them. For example, 'ab'#65^M gives "abA" followed by code 13.
bool TExpTranslator::ReadTextLiteral(int EndPos, TExpNode& Node) {
  const int Start = FPosition;
  std::string Value;
  int P = Start;
  bool AnyPiece = false;
  while (P <= EndPos) {
    const char C = FText[P - 1];
    if (C == '\'' || C == '"') {
      // An unclosed piece runs to the end.
      ++P;
      while (P <= EndPos) {
        if (FText[P - 1] == C) {
          // Two quotes in a row inside a piece stand for one quote character.
          if (P + 1 <= EndPos && FText[P] == C) {
            Value += C;
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        Value += FText[P - 1];
        ++P;
      }
    } else if (C == '#') {
      int Q = P + 1;
      const bool Hex = IsAt(Q, EndPos, '$');
      if (Hex) ++Q;
      const int DigitsStart = Q;
      uint32_t Code = 0;
      while (Q <= EndPos && (Hex ? IsHexDigit(FText[Q - 1]) : IsDigit(FText[Q - 1]))) {
        const uint32_t Digit =
            static_cast<uint32_t>(Hex ? HexValue(FText[Q - 1]) : FText[Q - 1] - '0');
        // Once Code has passed MaxCodePoint it stops growing, so a long run of digits cannot wrap
        // around and slip past the check below.
        Code = Code > MaxCodePoint ? Code : Code * (Hex ? 16 : 10) + Digit;
        ++Q;
      }
      // A '#' without digits ends the literal, and a literal that is only "#" fails as an invalid
      // operand.
      if (Q == DigitsStart) break;  // no code: not a piece
      // Codes name Unicode characters, written in UTF-8 like every text of the system.
      if (Code > MaxCodePoint || (Code >= 0xD800 && Code <= 0xDFFF)) {
        Fail(trCharCodeTooLarge, P);
        return false;
      }
      AppendUtf8(Value, Code);
      P = Q;
    } else if (C == '^') {
      // A '^' is a piece only when a letter or '_' follows it. Case does not matter: "^a" and "^A"
      // both give code 1.
      if (P + 1 > EndPos) break;
      const char Letter = FText[P];
      if (!IsLetter(Letter) && Letter != '_') break;
      Value += static_cast<char>(AsciiUpper(Letter) - 64);
      P += 2;
    } else {
      break;
    }
    AnyPiece = true;
  }
  if (!AnyPiece) {
    Fail(trInvalidOpData, Start);
    return false;
  }
  Node.Exp = CreateStrExp(Value);
  Node.Depth = 1;
  FPosition = P;
  return true;
}

bool TExpTranslator::ReadName(int EndPos, TExpNode& Node) {
  const int Start = FPosition;
  // Capped at EndPos + 1 so a name cannot run past the end of the current part.
  const int End = std::min(ScanName(Start, false), EndPos + 1);
  const std::string Name =
      FText.substr(static_cast<std::size_t>(Start - 1), static_cast<std::size_t>(End - Start));
  const int Next = SkipBlanksFrom(End);
  // A name followed by '(' is a call; ReadCall reads it again from the name's start.
  if (IsAt(Next, EndPos, '(')) return ReadCall(Next, EndPos, Node);
  // Before ":=", the name becomes a text constant for TExp_VarAssign to take as its target, so the
  // variable does not have to exist.
  if (IsAt(Next, EndPos, ':') && IsAt(Next + 1, EndPos, '=')) {
    Node.Exp = CreateStrExp(Name);
    Node.Depth = 1;
    FPosition = End;
    return true;
  }
  // A reference to an undeclared variable fails here, while translating.
  const TVarList* List = GetVarList();
  if (List == nullptr || List->GetVarExp(Name) == nullptr) {
    Fail(trNoVarName, Start);
    return false;
  }
  auto Ref = std::make_unique<TExp_VarRef>();
  if (!Ref->SetSubExp(0, CreateStrExp(Name)) || !Ref->TransOverOK()) {
    Fail(trTypeMismatch, Start);
    return false;
  }
  Node.Exp = std::move(Ref);
  // A depth of 2 counts the reference node and the name constant below it.
  Node.Depth = 2;
  Node.Effects = Node.Exp->HasSideEffects();
  FPosition = End;
  return true;
}

// "-", "$" and "!" that begin no number: a call of the function of that name, or an error.
bool TExpTranslator::ReadSignCall(int EndPos, TExpNode& Node) {
  // ReadCall goes back to Node.Position, so TransFunction reads the sign itself as the function
  // name.
  const int Next = SkipBlanksFrom(FPosition + 1);
  if (!IsAt(Next, EndPos, '(')) {
    Fail(trNeedBracket, FPosition);
    return false;
  }
  return ReadCall(Next, EndPos, Node);
}

bool TExpTranslator::ReadCall(int Open, int EndPos, TExpNode& Node) {
  // The matching bracket is found first so that the call's arguments are bounded by Close rather
  // than EndPos.
  const int Close = FindMatchingBracket(Open, EndPos);
  if (Close == 0) {
    Fail(trBrktNotMatch, Open);
    return false;
  }
  // Rewinds to the name's start, as TransFunction reads the name itself.
  FPosition = Node.Position;
  FPartEffects = false;
  FPartDepth = 0;
  std::unique_ptr<TExpression> Exp = TransFunction(Close);
  if (FStatus != trOK) return false;
  const bool Effects = FPartEffects;
  Node.Depth = FPartDepth;
  // The call as a whole is folded when it is constant; each of its arguments was already folded in
  // TransFunction.
  Node.Exp = Fold(std::move(Exp), Effects, Node.Position);
  if (FStatus != trOK) return false;
  Node.Effects = Effects;
  FPosition = Close + 1;
  return true;
}

bool TExpTranslator::ReadParenthesised(int EndPos, TExpNode& Node) {
  const int Open = FPosition;
  const int Close = FindMatchingBracket(Open, EndPos);
  if (Close == 0) {
    Fail(trBrktNotMatch, Open);
    return false;
  }
  FPosition = Open + 1;
  std::unique_ptr<TExpression> Exp = TransExp(Close - 1);
  if (FStatus != trOK) return false;
  // TransExp returns null without failing only for an empty part, so "()" gets its own error.
  if (Exp == nullptr) {
    Fail(trNeedOpData, Close);  // "()"
    return false;
  }
  Node.Exp = std::move(Exp);
  Node.Depth = FPartDepth;
  Node.Effects = FPartEffects;
  FPosition = Close + 1;
  return true;
}

// Compares case-insensitively and requires that no name character follows, so "ORDER" is not read
// as OR.
bool TExpTranslator::IsWordAt(int Position, int EndPos, std::string_view Word) const {
  const int End = Position + static_cast<int>(Word.size());
  if (End - 1 > EndPos) return false;
  if (!SameTextAscii(
          std::string_view(FText).substr(static_cast<std::size_t>(Position - 1), Word.size()),
          Word))
    return false;
  return !IsIDChar(End);
}

// Returns Op_Nul without failing once the part has ended, so TransExp can stop; OperatorPosition
// is set even then.
TExp_Operator TExpTranslator::ReadOperator(int EndPos, int& OperatorPosition) {
  FPosition = SkipBlanksFrom(FPosition);
  OperatorPosition = FPosition;
  if (FPosition > EndPos) return Op_Nul;
  const int P = FPosition;
  TExp_Operator Operator;
  int Length = 1;
  switch (FText[P - 1]) {
    case '^':
      Operator = op_Power;
      break;
    case '*':
      Operator = op_Mul;
      break;
    case '/':
      Operator = op_Div;
      break;
    case '+':
      Operator = op_Add;
      break;
    case '-':
      Operator = op_Sub;
      break;
    case '=':
      Operator = op_Equ;
      break;
    case '$':
      Operator = op_in;
      break;
    case '&':
      Operator = op_And;
      break;
    case '|':
      Operator = op_Or;
      break;
    case '<':
      if (IsAt(P + 1, EndPos, '>')) {
        Operator = op_NotEqu;
        Length = 2;
      } else if (IsAt(P + 1, EndPos, '=')) {
        Operator = op_LorE;
        Length = 2;
      } else {
        Operator = op_Less;
      }
      break;
    case '>':
      if (IsAt(P + 1, EndPos, '=')) {
        Operator = op_GorE;
        Length = 2;
      } else {
        Operator = op_Great;
      }
      break;
    case ':':
      if (IsAt(P + 1, EndPos, '=')) {
        Operator = op_Assign;
        Length = 2;
      } else {
        // A lone ':' starts a format: the operand after it formats the value before it.
        Operator = op_Format;
      }
      break;
    default:
      // Words are tried only when no symbol matched. Any other byte fails with trInvalidOP, which
      // TransFunction also meets at the ',' or ')' that ends each argument.
      if (IsWordAt(P, EndPos, "AND")) {
        Operator = op_And;
        Length = 3;
      } else if (IsWordAt(P, EndPos, "OR")) {
        Operator = op_Or;
        Length = 2;
      } else {
        Fail(trInvalidOP, P);
        return Op_Nul;
      }
  }
  FPosition = P + Length;
  return Operator;
}

// Combines the operand list into one tree: tighter operators first, equal ones from left
// to right. A stack keeps the pending elements, whose precedences strictly rise towards
// the bottom; this builds the same tree as rescanning the list from its start after each
// combination, in linear time.
TExpNode TExpTranslator::Reduce(std::vector<TExpNode>& List) {
  if (List.empty()) return TExpNode{};
  // A trailing operator is cleared so the list still reduces, and the failure points at the end of
  // the part.
  if (List.back().Operator != Op_Nul) {
    List.back().Operator = Op_Nul;  // the text ended after an operator
    Fail(trNeedOpData, FPosition);
  }
  std::vector<TExpNode> Stack;
  // The stack holds strictly rising precedences, so it needs no more slots than there are operator
  // values up to Op_Nul.
  Stack.reserve(std::min<std::size_t>(List.size(), Op_Nul + 1));
  for (TExpNode& Element : List) {
    Stack.push_back(std::move(Element));
    // The two top elements are combined while the lower one binds at least as tightly, which makes
    // equal operators associate to the left. For example, in "1-2-3", 1-2 is combined when 2 is
    // pushed, before 3 arrives.
    while (Stack.size() >= 2 &&
           Precedence[Stack[Stack.size() - 2].Operator] <= Precedence[Stack.back().Operator]) {
      Combine(Stack[Stack.size() - 2], Stack.back());
      Stack.pop_back();
    }
  }
  return std::move(Stack.front());
}

// Left becomes the node of Left's operator over Left and Right and takes Right's operator.
void TExpTranslator::Combine(TExpNode& Left, TExpNode& Right) {
  // The pair takes Right's operator because Right's operand is now absorbed, so the combined node
  // waits on whatever followed Right.
  const TExp_Operator Operator = Left.Operator;
  const int OperatorPosition = Left.OperatorPosition;
  Left.Operator = Right.Operator;
  Left.OperatorPosition = Right.OperatorPosition;
  // A format adds no node level of its own; only the format operand sits one level below.
  const int Depth = Operator == op_Format ? std::max(Left.Depth, Right.Depth + 1)
                                          : std::max(Left.Depth, Right.Depth) + 1;
  Left.Effects = Left.Effects || Right.Effects;
  // Depth is checked before any node is built. On failure Left is left without a tree, and later
  // combinations go on only under the standing failure.
  if (Depth > MaxTreeDepth) {
    Fail(trTooManyOperands, Right.Position);
    Left.Exp.reset();
    return;
  }
  Left.Depth = Depth;
  if (Operator == op_Format) {
    // The format is read as it stands when the value is turned into text.
    if (Left.Exp != nullptr) Left.Exp->SetFormatExp(std::move(Right.Exp));
    return;
  }
  const TExpClassFactory Class = FOperatorClasses[Operator];
  std::unique_ptr<TExpression> Exp = Class != nullptr ? Class() : nullptr;
  // Both subexpressions are handed over before TransOverOK checks their types; any refusal is
  // reported at the operator.
  if (Exp == nullptr || !Exp->SetSubExp(0, std::move(Left.Exp)) ||
      !Exp->SetSubExp(1, std::move(Right.Exp)) || !Exp->TransOverOK()) {
    Fail(trTypeMismatch, OperatorPosition);
    Left.Exp.reset();
    return;
  }
  Left.Effects = Left.Effects || Exp->HasSideEffects();
  Left.Exp = std::move(Exp);
}

// A constant subtree that is not already a plain value becomes one, computed now, so it
// costs nothing per row.
std::unique_ptr<TExpression> TExpTranslator::Fold(std::unique_ptr<TExpression> Exp, bool Effects,
                                                  int Position) {
  // While a failure stands, Fold changes nothing. TransFunction relies on this and folds an
  // argument only after it has cleared the stop at the argument's ',' or ')'.
  if (Exp == nullptr || FStatus != trOK) return Exp;
  const TExpression& Node = *Exp;
  // Only a node of a derived type whose IsConst holds is folded; a plain TExpression is already a
  // value.
  if (typeid(Node) == typeid(TExpression) || !Node.IsConst()) return Exp;
  // A constant with side effects is folded only when FFoldSideEffects allows it, because folding
  // runs it once during translation.
  if (Effects && !FFoldSideEffects) return Exp;
  try {
    Exp->Evaluate(NextSyncFlag(Exp->GetSyncFlag()));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& Error) {
    // 1 / 0 between constants: the text cannot be compiled, say why instead of throwing.
    FailWithMessage(Error.what(), Position);
    return Exp;
  }
  auto Plain = std::make_unique<TExpression>();
  // The plain value keeps the folded node's format as well as its value.
  Plain->AssignFormatValue(*Exp);
  // AssignValue takes a text through GetString, which applies the format that the copy
  // keeps as well; the raw text avoids formatting it twice.
  if (Plain->GetDataType() == etString) Plain->SetStrValue(Exp->GetValue().Text);
  return Plain;
}

std::unique_ptr<TExpression> TExpTranslator::TransFunction(int EndPos) {
  FPartEffects = false;
  FPartDepth = 0;
  const int NameStart = FPosition;
  // The name is scanned with signs allowed, so the calls that ReadSignCall starts find their
  // function.
  const int NameEnd = ScanName(NameStart, true);
  const std::string Name = FText.substr(static_cast<std::size_t>(NameStart - 1),
                                        static_cast<std::size_t>(NameEnd - NameStart));
  std::unique_ptr<TExpression> Exp = FFunctions.CreateFunction(Name);
  if (Exp == nullptr) {
    Fail(trNoFuncName, NameStart);
    return nullptr;
  }
  const int Open = SkipBlanksFrom(NameEnd);
  if (!IsAt(Open, EndPos, '(')) {
    Fail(trNeedBracket, Open);
    return nullptr;
  }
  const auto* Function = dynamic_cast<const TFunction*>(Exp.get());
  // An expression that is not a TFunction takes exactly one argument.
  const int Fixed = Function != nullptr ? Function->FixedParamCount() : 1;
  const int Optional = Function != nullptr ? Function->OptionalParamCount() : 0;
  // A negative optional count, or a sum that overflows to a negative number, means there is no
  // upper limit.
  const bool Unlimited = Optional < 0 || Fixed + Optional < 0;
  const int Maximum = Unlimited ? INT_MAX : Fixed + Optional;
  bool Effects = Exp->HasSideEffects();
  int Depth = 0;

  FPosition = SkipBlanksFrom(Open + 1);
  char Last = '(';
  // "f()" means no arguments: Count stays 0, and only the check against Fixed can then fail.
  if (IsAt(FPosition, EndPos, ')')) {  // no arguments
    Last = ')';
    ++FPosition;
  }
  int Count = 0;
  if (Maximum > 0) {
    while (Count < Maximum && Last != ')' && FStatus == trOK) {
      const int ArgStart = SkipBlanksFrom(FPosition);
      // ArgEnd is found by bracket scanning before the argument is translated, to tell the
      // expected stop at its own ',' or ')' apart from a real operator error.
      const int ArgEnd = FindArgumentEnd(FPosition, EndPos);
      // Translated up to the call's end, the argument stops with trInvalidOP at its ',' or ')',
      // because neither is an operator.
      std::unique_ptr<TExpression> Argument = TransExp(EndPos);
      // An argument ends where the operator list meets its "," or ")": that stop is no
      // error. A stop at a "," inside a nested part is one and stays.
      if (FStatus == trInvalidOP && ArgEnd != 0 && FPosition == ArgEnd) {
        FStatus = trOK;
        Effects = Effects || FPartEffects;
        Depth = std::max(Depth, FPartDepth);
        // TransExp could not fold it while the stop stood as an error.
        Argument = Fold(std::move(Argument), FPartEffects, ArgStart);
        if (FStatus != trOK) break;
        if (!Exp->SetSubExp(Count, std::move(Argument))) {
          Fail(trTypeMismatch, ArgStart);
          break;
        }
        ++Count;
        // Last is the ',' or ')' just passed; a ')' ends the loop.
        Last = FText[FPosition - 1];
        ++FPosition;
      } else if (FStatus == trOK) {
        // A part that ended without reaching its ',' or ')' counts as a bad parameter.
        Fail(trInvalidParam, FPosition);
      }
    }
    if (FStatus == trOK) {
      // Too few arguments are reported only when the list ended without another failure.
      if (Count < Fixed) {
        Fail(trNeedParameters, FPosition);
      } else if (Last != ')') {
        Fail(trNeedBracket, FPosition);  // more arguments than the function takes
      }
    }
  } else if (Last != ')') {
    Fail(trNeedBracket, FPosition);
  }
  if (FStatus != trOK) return nullptr;
  // The call adds one level above its deepest argument.
  if (Depth + 1 > MaxTreeDepth) {
    Fail(trTooManyOperands, NameStart);
    return nullptr;
  }
  // TransOverOK checks the arguments together, and a refusal is reported as missing parameters at
  // the position after the call.
  if (!Exp->TransOverOK()) {
    Fail(trNeedParameters, FPosition);
    return nullptr;
  }
  FPartEffects = Effects;
  FPartDepth = Depth + 1;
  return Exp;
}
