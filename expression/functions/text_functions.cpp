// The text functions. Positions, lengths and the plain comparisons count bytes of the UTF-8
// text; the Wide functions count characters. Case mapping never splits a multi-byte
// character.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expression/functions/builtin_function.h"
#include "libutil/text.h"
#include "persistence/class_registry.h"
#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

// ChrS refuses a result longer than this rather than allocating without bound.
constexpr int64_t MaxChrSBytes = 100000000;
// Concat takes two texts and at most this many more.
constexpr int ConcatOptionalCount = 9999;

// The text of an argument: a view of the node's own text when it holds one without a format
// (no copy per row), otherwise its formatted text kept in Buffer.
std::string_view TextOf(const TExpression& Arg, std::string& Buffer) {
  if (Arg.GetDataType() == etString && !Arg.GetFormatExp()) return Arg.GetValue().Text;
  Buffer = Arg.GetString();
  return Buffer;
}

std::string_view ArgText(const TBuiltinFunction& F, int Index, std::string& Buffer) {
  return TextOf(*F.Arg(Index), Buffer);
}

// The character that starts Text: its whole UTF-8 sequence (or the one ill-formed byte), so
// that ChrS and RPos never work on half a character. Empty for the empty text.
std::string_view FirstCharacter(std::string_view Text) {
  if (Text.empty()) return {};
  return Text.substr(0, DecodeUtf8(Text, 0).Length);
}

int Sign(int Value) {
  return (Value > 0) - (Value < 0);
}

// Trim removes only NUL, tab, line feed, carriage return and blank (the runtime's Trim
// would remove every control character).
bool IsTrimmed(char C) {
  return C == '\0' || C == '\t' || C == '\n' || C == '\r' || C == ' ';
}

std::string_view TrimStart(std::string_view Text) {
  std::size_t I = 0;
  while (I < Text.size() && IsTrimmed(Text[I])) ++I;
  return Text.substr(I);
}

std::string_view TrimEnd(std::string_view Text) {
  std::size_t N = Text.size();
  while (N > 0 && IsTrimmed(Text[N - 1])) --N;
  return Text.substr(0, N);
}

// The bytes that Copy(Text, Start, Count) takes: a start below 1 counts from the first byte,
// a negative count takes nothing, fewer bytes are taken at the end and none past it.
struct TByteRange {
  std::size_t Offset = 0;
  std::size_t Length = 0;
};

TByteRange CopyRange(std::string_view Text, int64_t Start, int64_t Count) {
  const auto Size = static_cast<int64_t>(Text.size());
  Start = std::max<int64_t>(Start, 1);
  if (Count <= 0 || Start > Size) return {};
  // Start - 1 < Size, so neither subtraction can overflow.
  const int64_t Available = Size - (Start - 1);
  return {static_cast<std::size_t>(Start - 1),
          static_cast<std::size_t>(std::min(Count, Available))};
}

void PutCopy(TBuiltinFunction& F, int64_t Start, int64_t Count) {
  std::string Buffer;
  const std::string_view Text = ArgText(F, 0, Buffer);
  const TByteRange Range = CopyRange(Text, Start, Count);
  F.PutString(Text.substr(Range.Offset, Range.Length));
}

// ---- computations, in table order ----------------------------------------------------------

void CalcASC(TBuiltinFunction& F) {
  std::string Buffer;
  const std::string_view Text = ArgText(F, 0, Buffer);
  F.PutInteger(Text.empty() ? 0 : static_cast<unsigned char>(Text[0]));
}

void CalcChr(TBuiltinFunction& F) {
  const char C = static_cast<char>(static_cast<uint8_t>(F.Arg(0)->GetInteger() & 0xFF));
  F.PutString(std::string_view(&C, 1));
}

void CalcChrS(TBuiltinFunction& F) {
  std::string Buffer;
  const std::string_view Character = FirstCharacter(ArgText(F, 0, Buffer));
  const int64_t Count = F.Arg(1)->GetInteger();
  const int64_t MaxCount = MaxChrSBytes / std::max<int64_t>(1, std::ssize(Character));
  if (Count > MaxCount)
    throw Exception("ChrS: " + std::to_string(Count) + " copies are too many (at most " +
                    std::to_string(MaxCount) + ")");
  std::string Out;
  if (Count > 0 && !Character.empty()) {
    // Doubling copies instead of one append per character.
    Out.resize(Character.size() * static_cast<std::size_t>(Count));
    std::memcpy(Out.data(), Character.data(), Character.size());
    for (std::size_t Filled = Character.size(); Filled < Out.size();) {
      const std::size_t Chunk = std::min(Filled, Out.size() - Filled);
      std::memcpy(Out.data() + Filled, Out.data(), Chunk);
      Filled += Chunk;
    }
  }
  F.PutString(Out);
}

void CalcCompareStr(TBuiltinFunction& F) {
  std::string A, B;
  // string_view compares as unsigned bytes.
  F.PutInteger(Sign(ArgText(F, 0, A).compare(ArgText(F, 1, B))));
}

void CalcCompareText(TBuiltinFunction& F) {
  std::string A, B;
  F.PutInteger(Sign(CompareTextAscii(ArgText(F, 0, A), ArgText(F, 1, B))));
}

void CalcCopy(TBuiltinFunction& F) {
  PutCopy(F, F.Arg(1)->GetInteger(), F.Arg(2)->GetInteger());
}

void CalcDelete(TBuiltinFunction& F) {
  std::string Buffer;
  const std::string_view Text = ArgText(F, 0, Buffer);
  // Removes exactly what Copy with the same numbers would take.
  const TByteRange Range = CopyRange(Text, F.Arg(1)->GetInteger(), F.Arg(2)->GetInteger());
  std::string Out;
  Out.reserve(Text.size() - Range.Length);
  Out.append(Text.substr(0, Range.Offset));
  Out.append(Text.substr(Range.Offset + Range.Length));
  F.PutString(Out);
}

void CalcInsert(TBuiltinFunction& F) {
  std::string SubBuffer, Buffer;
  const std::string_view Sub = ArgText(F, 0, SubBuffer);
  const std::string_view Text = ArgText(F, 1, Buffer);
  // A position below 1 inserts in front, one past the end appends.
  const int64_t Position =
      std::clamp<int64_t>(F.Arg(2)->GetInteger(), 1, static_cast<int64_t>(Text.size()) + 1);
  const auto At = static_cast<std::size_t>(Position - 1);
  std::string Out;
  Out.reserve(Text.size() + Sub.size());
  Out.append(Text.substr(0, At));
  Out.append(Sub);
  Out.append(Text.substr(At));
  F.PutString(Out);
}

void CalcLTrim(TBuiltinFunction& F) {
  std::string Buffer;
  F.PutString(TrimStart(ArgText(F, 0, Buffer)));
}

void CalcLeftStr(TBuiltinFunction& F) {
  PutCopy(F, 1, F.Arg(1)->GetInteger());
}

void CalcLength(TBuiltinFunction& F) {
  std::string Buffer;
  F.PutInteger(static_cast<int64_t>(ArgText(F, 0, Buffer).size()));
}

void CalcLower(TBuiltinFunction& F) {
  std::string Buffer;
  F.PutString(LowerCase(ArgText(F, 0, Buffer)));
}

void CalcPos(TBuiltinFunction& F) {
  std::string SubBuffer, Buffer;
  const std::string_view Sub = ArgText(F, 0, SubBuffer);
  const std::string_view Text = ArgText(F, 1, Buffer);
  const std::size_t At = Sub.empty() ? std::string_view::npos : Text.find(Sub);
  F.PutInteger(At == std::string_view::npos ? 0 : static_cast<int64_t>(At) + 1);
}

void CalcRightStr(TBuiltinFunction& F) {
  // From the n-th byte to the end, not the last n bytes.
  PutCopy(F, F.Arg(1)->GetInteger(), INT64_MAX);
}

void CalcRPos(TBuiltinFunction& F) {
  std::string CharBuffer, Buffer;
  const std::string_view Character = FirstCharacter(ArgText(F, 0, CharBuffer));
  const std::string_view Text = ArgText(F, 1, Buffer);
  const std::size_t At = Character.empty() ? std::string_view::npos : Text.rfind(Character);
  F.PutInteger(At == std::string_view::npos ? 0 : static_cast<int64_t>(At) + 1);
}

void CalcRTrim(TBuiltinFunction& F) {
  std::string Buffer;
  F.PutString(TrimEnd(ArgText(F, 0, Buffer)));
}

void CalcSameText(TBuiltinFunction& F) {
  std::string A, B;
  F.PutBoolean(CompareTextAscii(ArgText(F, 0, A), ArgText(F, 1, B)) == 0);
}

void CalcSubS(TBuiltinFunction& F) {
  PutCopy(F, F.Arg(1)->GetInteger(), F.Arg(2)->GetInteger());
}

void CalcTrim(TBuiltinFunction& F) {
  std::string Buffer;
  F.PutString(TrimEnd(TrimStart(ArgText(F, 0, Buffer))));
}

void CalcUpLower(TBuiltinFunction& F) {
  std::string Buffer;
  std::string Out = LowerCase(ArgText(F, 0, Buffer));
  if (!Out.empty()) Out[0] = AsciiUpper(Out[0]);
  F.PutString(Out);
}

void CalcUpper(TBuiltinFunction& F) {
  std::string Buffer;
  F.PutString(UpperCase(ArgText(F, 0, Buffer)));
}

void CalcWideSameStr(TBuiltinFunction& F) {
  std::string A, B;
  F.PutBoolean(WideSameStr(ArgText(F, 0, A), ArgText(F, 1, B)));
}

void CalcWideSameText(TBuiltinFunction& F) {
  std::string A, B;
  F.PutBoolean(WideSameText(ArgText(F, 0, A), ArgText(F, 1, B)));
}

// The Wide case functions map through the same Unicode tables as Upper and Lower.
void CalcWideUpperCase(TBuiltinFunction& F) {
  CalcUpper(F);
}

void CalcWideLowerCase(TBuiltinFunction& F) {
  CalcLower(F);
}

// By code point: Linux offers no locale collation that would be the same for every user,
// so the order is that of the characters' numbers.
void CalcWideCompareStr(TBuiltinFunction& F) {
  std::string A, B;
  F.PutInteger(Sign(WideCompareStr(ArgText(F, 0, A), ArgText(F, 1, B))));
}

void CalcWideCompareText(TBuiltinFunction& F) {
  std::string A, B;
  F.PutInteger(Sign(WideCompareText(ArgText(F, 0, A), ArgText(F, 1, B))));
}

// ---- Concat --------------------------------------------------------------------------------

// Concat keeps its arguments itself, so that a call takes more than the eight operand slots:
// the first eight sit in the slots (and are stored with the node), the others in FMore.
class TExp_Concat final : public TFunction {
 public:
  int FixedParamCount() const override { return 2; }
  int OptionalParamCount() const override { return ConcatOptionalCount; }

  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override {
    if (!Exp || !ArgKindAccepts(akText, Exp->GetDataType())) return false;
    if (Index < 0 || Index >= MaxArgs()) return false;
    PutSubExp(Index, std::move(Exp));
    return true;
  }

  TExpression* GetSubExp(int Index) const override {
    if (Index < MaxSubExp) return TExpression::GetSubExp(Index);
    const auto Extra = static_cast<std::size_t>(Index - MaxSubExp);
    return Extra < FMore.size() ? FMore[Extra].get() : nullptr;
  }

  void PutSubExp(int Index, std::unique_ptr<TExpression> Exp) override {
    if (Index < MaxSubExp) {
      TExpression::PutSubExp(Index, std::move(Exp));
      return;
    }
    if (Index >= MaxArgs()) return;  // beyond the limit: freed
    const auto Extra = static_cast<std::size_t>(Index - MaxSubExp);
    if (Extra >= FMore.size()) FMore.resize(Extra + 1);
    FMore[Extra] = std::move(Exp);
  }

  bool TransOverOK() override {
    FDataType = etString;
    return true;
  }

  bool IsConst() const override {
    for (int I = 0; I < SlotCount(); ++I)
      if (const TExpression* Arg = GetSubExp(I); Arg && !Arg->IsConst()) return false;
    return true;
  }

  std::unique_ptr<TExpression> CopySelf() const override {
    auto Copy = std::make_unique<TExp_Concat>();
    for (int I = 0; I < SlotCount(); ++I)
      if (const TExpression* Arg = GetSubExp(I)) Copy->PutSubExp(I, Arg->CopySelf());
    Copy->AssignFormatValue(*this);
    return Copy;
  }

  void Evaluate(int32_t Flag) override {
    if (Flag == FSyncFlag) return;
    FSyncFlag = Flag;
    for (int I = 0; I < SlotCount(); ++I)
      if (TExpression* Arg = GetSubExp(I)) Arg->Evaluate(Flag);
    Calculate();
  }

  void Calculate() override {
    // Built in the node's own text, whose capacity stays from row to row.
    std::string& Out = FValue.Text;
    Out.clear();
    std::string Buffer;
    for (int I = 0; I < SlotCount(); ++I) {
      const TExpression* Arg = GetSubExp(I);
      if (!Arg) continue;
      if (Arg->GetDataType() == etChar)
        Out.push_back(Arg->GetChar());
      else
        Out.append(TextOf(*Arg, Buffer));
    }
  }

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override {
    // The stored form has eight operand slots; losing arguments silently would be worse.
    if (Mode == emWrite && !FMore.empty())
      throw EWriteError("Concat with " + std::to_string(SlotCount()) +
                        " arguments cannot be stored (at most " + std::to_string(MaxSubExp) + ")");
    TFunction::EnumrateProperties(Proc, Mode);
  }

 private:
  int MaxArgs() const { return FixedParamCount() + OptionalParamCount(); }
  int SlotCount() const { return MaxSubExp + static_cast<int>(FMore.size()); }

  std::vector<std::unique_ptr<TExpression>> FMore;
};

// Registration order of the language.
constexpr TFunctionDef TextFunctions[] = {
    {"ASC", 1, 0, "A", rrInteger, ffNone, CalcASC},
    {"Chr", 1, 0, "N", rrString, ffNone, CalcChr},
    {"ChrS", 2, 0, "A", rrString, ffNone, CalcChrS},
    {"CompareStr", 2, 0, "A", rrInteger, ffNone, CalcCompareStr},
    {"CompareText", 2, 0, "A", rrInteger, ffNone, CalcCompareText},
    {"Concat", 2, ConcatOptionalCount, "T", rrString, ffNone, nullptr, MakeExpNode<TExp_Concat>},
    {"Copy", 3, 0, "TI!", rrString, ffNone, CalcCopy},
    {"Delete", 3, 0, "TI!", rrString, ffNone, CalcDelete},
    {"Insert", 3, 0, "TTI!", rrString, ffNone, CalcInsert},
    {"LTrim", 1, 0, "A", rrString, ffNone, CalcLTrim},
    {"LeftStr", 2, 0, "TI!", rrString, ffNone, CalcLeftStr},
    {"Length", 1, 0, "A", rrInteger, ffNone, CalcLength},
    {"Lower", 1, 0, "A", rrString, ffNone, CalcLower},
    {"MidStr", 3, 0, "TI!", rrString, ffNone, CalcSubS},
    {"Pos", 2, 0, "A", rrInteger, ffNone, CalcPos},
    {"RightStr", 2, 0, "TI!", rrString, ffNone, CalcRightStr},
    {"RPos", 2, 0, "A", rrInteger, ffNone, CalcRPos},
    {"RTrim", 1, 0, "A", rrString, ffNone, CalcRTrim},
    {"SameText", 2, 0, "A", rrBoolean, ffNone, CalcSameText},
    {"SubS", 3, 0, "A", rrString, ffNone, CalcSubS},
    {"Trim", 1, 0, "A", rrString, ffNone, CalcTrim},
    {"UpLower", 1, 0, "A", rrString, ffNone, CalcUpLower},
    {"Upper", 1, 0, "A", rrString, ffNone, CalcUpper},
    {"WideSameStr", 2, 0, "A", rrBoolean, ffNone, CalcWideSameStr},
    {"WideSameText", 2, 0, "A", rrBoolean, ffNone, CalcWideSameText},
    {"WideUpperCase", 1, 0, "A", rrString, ffNone, CalcWideUpperCase},
    {"WideLowerCase", 1, 0, "A", rrString, ffNone, CalcWideLowerCase},
    {"WideCompareStr", 2, 0, "A", rrInteger, ffNone, CalcWideCompareStr},
    {"WideCompareText", 2, 0, "A", rrInteger, ffNone, CalcWideCompareText},
};
static_assert(std::size(TextFunctions) == 29);

void RegisterTextClasses() {
  RegisterFunctionTableClasses<TextFunctions>();
  RegisterPersistentClass<TExp_Concat>("TExp_Concat");
}

void UnregisterTextClasses() {
  UnregisterFunctionTableClasses<TextFunctions>();
  TClassRegistry::Instance().Unregister("TExp_Concat");
}

const TLibraryClasses TextClasses(RegisterTextClasses, UnregisterTextClasses);

}  // namespace

void RegisterTextFunctions(TFunctionList& Functions) {
  AddFunctionTable<TextFunctions>(Functions);
}
