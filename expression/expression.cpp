// TExpression: the typed value of a node, its conversions, evaluation stamp, copying and
// stored form; TExp_Ref; the free helpers on nodes; and the library's persistent classes.
#include "expression/expression.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeindex>

#include "expression/messages.h"
#include "expression/var_list.h"
#include "libutil/date_format.h"
#include "libutil/float_format.h"
#include "libutil/format.h"
#include "persistence/class_registry.h"
#include "platform/ascii_text.h"

namespace {

// Atomic so any thread can set or clear the handler while GetString reads it on a format error.
std::atomic<TExpFormatErrorHandler> FormatErrorHandler{nullptr};

// Used when a node has no format expression or its text is empty; Booleans, characters, strings
// and unsettled types all fall to "%s".
constexpr std::string_view DefaultFormat(TExpDataType Type) {
  switch (Type) {
    case etInteger:
      return "%d";
    case etReal:
      return "%g";
    case etDateTime:
      return "YYYY.MM.DD hh:nn:ss";
    default:
      return "%s";
  }
}

// Property names of the operand slots in the stored form, index for index with FSubExp.
constexpr std::string_view SubExpNames[MaxSubExp] = {"SubExp0", "SubExp1", "SubExp2", "SubExp3",
                                                     "SubExp4", "SubExp5", "SubExp6", "SubExp7"};

// A real out of the double's range becomes an infinity, as the hardware rounds it.
double ToDouble(long double Value) {
  // NaN and infinities pass straight through the cast; only finite values beyond DBL_MAX are
  // mapped here, so 1e400L becomes +infinity.
  if (std::isfinite(Value) && std::fabs(Value) > DBL_MAX)
    return Value < 0 ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
  return static_cast<double>(Value);
}

// Keeps bits 0 to 7 of the two's complement value: 321 gives 65 and -1 gives 255.
char LowByte(int64_t Value) {
  return static_cast<char>(static_cast<uint8_t>(Value & 0xFF));
}

// The whole part of Value, modulo 256.
char TruncatedLowByte(long double Value) {
  // Infinities and NaN raise EConvertError. Trace: 321.7 truncates to 321, and fmod gives 65; -1.5
  // truncates to -1, fmod keeps the sign (-1), and LowByte turns that into 255.
  if (!std::isfinite(Value))
    throw EConvertError("Cannot convert " + FloatToStr(Value) + " to a character");
  // fmod is exact, so the remainder fits an int whatever the magnitude.
  return LowByte(static_cast<int>(std::fmod(std::trunc(Value), 256.0L)));
}

// A single character is true only for Y or y; longer text only for "Yes" in any ASCII case. "1",
// "true" and empty text are false.
bool BooleanFromText(std::string_view S) {
  if (S.size() == 1) return S[0] == 'Y' || S[0] == 'y';
  return SameTextAscii(S, "Yes");
}

// On failure the literal 0 is returned, whatever TryStrToFloat left in Value.
long double RealFromText(std::string_view S) {
  long double Value = 0;
  // Malformed text is 0: reading a real from text never fails.
  if (!TryStrToFloat(S, Value)) return 0;
  return Value;
}

// A rounding failure while loading is rethrown as EReadError naming the "Value" property, so it
// reports as a bad stored value.
int64_t StoredInteger(long double Value) {
  try {
    return RoundHalfEven(Value);
  } catch (const EConvertError& Error) {
    throw EReadError(std::string("Invalid property value: property \"Value\": ") + Error.what());
  }
}

}  // namespace

// ---- construction, operands ------------------------------------------------------------

TExpression::TExpression() = default;

TExpression::~TExpression() = default;

// A node takes the type of its first operand, or etReal when it has none; this version never
// rejects.
bool TExpression::TransOverOK() {
  const TExpression* First = GetSubExp(0);
  FDataType = First ? First->GetDataType() : etReal;
  return true;
}

// An index outside 0..MaxSubExp-1 gives null instead of raising, so callers can probe every slot.
TExpression* TExpression::GetSubExp(int Index) const {
  if (Index < 0 || Index >= MaxSubExp) return nullptr;
  return FSubExp[Index].get();
}

// An out-of-range index ignores Exp, which is then freed on return.
void TExpression::PutSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  if (Index < 0 || Index >= MaxSubExp) return;
  FSubExp[Index] = std::move(Exp);
}

// A null Exp is refused with false, so an existing operand is never cleared through this call.
bool TExpression::SetSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  if (!Exp) return false;
  PutSubExp(Index, std::move(Exp));
  return true;
}

// The slot is left empty and the caller owns the operand.
std::unique_ptr<TExpression> TExpression::ExtractSubExp(int Index) {
  if (Index < 0 || Index >= MaxSubExp) return nullptr;
  return std::move(FSubExp[Index]);
}

// A node is constant when every present operand is; a node with no operands is constant. GetSubExp
// is virtual, so a reference's target is consulted here.
bool TExpression::IsConst() const {
  for (int I = 0; I < MaxSubExp; ++I)
    if (const TExpression* Sub = GetSubExp(I); Sub && !Sub->IsConst()) return false;
  return true;
}

// Makes a fresh node of the same dynamic class through the registry's factory, then copies
// operands slot by slot and stops at the first empty slot, so operands after a gap are not copied.
std::unique_ptr<TExpression> TExpression::CopySelf() const {
  const TClassInfo* Info = TClassRegistry::Instance().FindClass(std::type_index(typeid(*this)));
  if (!Info)
    throw EConvertError("Cannot copy an expression node of class " + ClassNameOf(typeid(*this)) +
                        ": the class is not registered");
  std::unique_ptr<TBaseObject> Made = Info->Factory();
  if (!dynamic_cast<TExpression*>(Made.get()))
    throw EConvertError("Cannot copy an expression node: class " + Info->Name +
                        " does not make expression nodes");
  std::unique_ptr<TExpression> Copy(static_cast<TExpression*>(Made.release()));
  for (int I = 0; I < MaxSubExp; ++I) {
    const TExpression* Sub = GetSubExp(I);
    if (!Sub) break;
    Copy->PutSubExp(I, Sub->CopySelf());
  }
  // The fresh node has no format expression yet, so AssignFormatValue copies the source's format
  // too.
  Copy->AssignFormatValue(*this);
  return Copy;
}

// The stamp makes each node compute once per pass even when reached twice: Evaluate(5) twice
// computes once, and the next pass uses NextSyncFlag(5), which is 6. Operands come first, then an
// unsettled type takes operand 0's type, then Calculate.
void TExpression::Evaluate(int32_t Flag) {
  if (Flag == FSyncFlag) return;
  FSyncFlag = Flag;
  // The owned operands, not GetSubExp: a reference must not evaluate the node it stands for.
  for (const auto& Sub : FSubExp)
    if (Sub) Sub->Evaluate(Flag);
  if (FDataType == etAny && FSubExp[0]) FDataType = FSubExp[0]->FDataType;
  Calculate();
}

// Stamps the whole owned subtree without computing, so a following Evaluate with the same flag
// does nothing.
void TExpression::SetSyncFlag(int32_t Flag) {
  FSyncFlag = Flag;
  for (const auto& Sub : FSubExp)
    if (Sub) Sub->SetSyncFlag(Flag);
}

// ---- value as text ---------------------------------------------------------------------

std::string TExpression::GetFormatStr() const {
  // The format expression wins only when its text is not empty.
  if (FFormatExp) {
    std::string Text = FFormatExp->GetString();
    if (!Text.empty()) return Text;
  }
  return std::string(DefaultFormat(FDataType));
}

std::string TExpression::GetString() const {
  // An unsettled type reads as empty text.
  if (FDataType == etAny) return {};
  std::string Custom;
  if (FFormatExp) Custom = FFormatExp->GetString();
  const std::string_view Fmt = Custom.empty() ? DefaultFormat(FDataType) : Custom;
  // A plain string with the default format is returned raw, without going through Format.
  if (FDataType == etString && Fmt == "%s") return FValue.Text;
  try {
    switch (FDataType) {
      case etInteger:
        return Format(Fmt, {static_cast<long long>(FValue.Integer)});
      case etReal:
        return Format(Fmt, {FValue.Real});
      case etBoolean:
        // Booleans are formatted as the text Yes or No, so "%s" is the fitting format for them.
        return Format(Fmt, {FValue.Ordinal != 0 ? "Yes" : "No"});
      case etChar: {
        const char C = static_cast<char>(FValue.Ordinal);
        return Format(Fmt, {C});
      }
      case etString:
        return Format(Fmt, {FValue.Text});
      case etDateTime:
        return FormatDateTime(Fmt, FValue.DateTime);
      default:
        return {};
    }
  } catch (const EConvertError& Error) {
    // A format that does not fit the value is reported and the evaluation goes on with
    // the format string as the text.
    if (TExpFormatErrorHandler Handler = FormatErrorHandler.load())
      Handler(SExpFormatStringError.Text(), Error.what());
    return std::string(Fmt);
  }
}

// ---- Get accessors ---------------------------------------------------------------------

char TExpression::GetChar() const {
  // Conversions to one character: integers keep their low byte (321 gives 'A'), Booleans give 'Y'
  // or 'N', texts and date-times give their first character or '\0' when empty.
  switch (FDataType) {
    case etInteger:
      return LowByte(FValue.Integer);
    case etReal:
      return TruncatedLowByte(FValue.Real);
    case etBoolean:
      return FValue.Ordinal != 0 ? 'Y' : 'N';
    case etChar:
      return static_cast<char>(FValue.Ordinal);
    case etString:
      return FValue.Text.empty() ? '\0' : FValue.Text[0];
    case etDateTime: {
      const std::string Text = GetString();
      return Text.empty() ? '\0' : Text[0];
    }
    default:
      return '\0';
  }
}

// Unlike GetReal, which reads malformed text as 0, a string goes through StrToInt here.
int64_t TExpression::GetInteger() const {
  switch (FDataType) {
    case etInteger:
      return FValue.Integer;
    case etReal:
      return RoundHalfEven(FValue.Real);
    case etBoolean:
      return FValue.Ordinal != 0 ? 1 : 0;
    case etChar:
      return FValue.Ordinal;
    case etString:
      return StrToInt(FValue.Text);
    case etDateTime:
      return RoundHalfEven(FValue.DateTime);
    default:
      return 0;
  }
}

long double TExpression::GetReal() const {
  switch (FDataType) {
    case etInteger:
      return static_cast<long double>(FValue.Integer);
    case etReal:
      return FValue.Real;
    case etBoolean:
      return FValue.Ordinal != 0 ? 1 : 0;
    case etChar:
      return FValue.Ordinal;
    case etString:
      return RealFromText(FValue.Text);
    case etDateTime:
      return FValue.DateTime;
    default:
      return 0;
  }
}

// Numbers are true only when strictly positive, so -1 is false. Strings accept only "Yes" (ASCII
// case ignored), not the single "Y" that BooleanFromText accepts on input.
bool TExpression::GetBoolean() const {
  switch (FDataType) {
    case etInteger:
      return FValue.Integer > 0;
    case etReal:
      return FValue.Real > 0;
    case etBoolean:
      return FValue.Ordinal != 0;
    case etChar:
      return AsciiUpper(static_cast<char>(FValue.Ordinal)) == 'Y';
    case etString:
      return SameTextAscii(FValue.Text, "Yes");
    case etDateTime:
      return FValue.DateTime != 0;
    default:
      return false;
  }
}

double TExpression::GetDateTime() const {
  switch (FDataType) {
    case etInteger:
      return static_cast<double>(FValue.Integer);
    case etReal:
      return ToDouble(FValue.Real);
    case etDateTime:
      return FValue.DateTime;
    default:
      // Booleans, characters, texts and an unsettled type are read from their text.
      return DateTimeFromText(GetString(), DefaultFormatSettings());
  }
}

// ---- Put accessors ---------------------------------------------------------------------

void TExpression::PutString(std::string_view S) {
  // Converts S to the node's current type without changing that type; an unsettled type ignores S.
  switch (FDataType) {
    case etInteger:
      FValue.Integer = StrToInt(S);
      break;
    case etReal:
      FValue.Real = RealFromText(S);
      break;
    case etBoolean:
      FValue.Ordinal = BooleanFromText(S) ? 1 : 0;
      break;
    case etChar:
      // Only the first byte is kept; empty text stores 0.
      FValue.Ordinal = S.empty() ? 0 : static_cast<uint8_t>(S[0]);
      break;
    case etString:
      FValue.Text = S;
      break;
    case etDateTime:
      FValue.DateTime = DateTimeFromText(S, DefaultFormatSettings());
      break;
    default:
      break;
  }
}

// The code is taken as unsigned, so byte 0xE9 stores 233 and never a negative number.
void TExpression::PutChar(char C) {
  const auto Code = static_cast<uint8_t>(C);
  switch (FDataType) {
    case etInteger:
      FValue.Integer = Code;
      break;
    case etReal:
      FValue.Real = Code;
      break;
    case etBoolean:
    case etChar:
      FValue.Ordinal = Code;
      break;
    case etString:
      FValue.Text.assign(1, C);
      break;
    case etDateTime:
      FValue.DateTime = Code;
      break;
    default:
      break;
  }
}

// Booleans and characters keep only the low byte: 256 stored into a Boolean gives ordinal 0, which
// reads as false.
void TExpression::PutInteger(int64_t I) {
  switch (FDataType) {
    case etInteger:
      FValue.Integer = I;
      break;
    case etReal:
      FValue.Real = static_cast<long double>(I);
      break;
    case etBoolean:
    case etChar:
      FValue.Ordinal = static_cast<uint8_t>(LowByte(I));
      break;
    case etString:
      FValue.Text = IntToStr(I);
      break;
    case etDateTime:
      FValue.DateTime = static_cast<double>(I);
      break;
    default:
      break;
  }
}

// Text is produced with "%g", not with the node's format expression.
void TExpression::PutReal(long double R) {
  switch (FDataType) {
    case etInteger:
      FValue.Integer = RoundHalfEven(R);
      break;
    case etReal:
      FValue.Real = R;
      break;
    case etBoolean:
    case etChar:
      FValue.Ordinal = static_cast<uint8_t>(LowByte(RoundHalfEven(R)));
      break;
    case etString:
      FValue.Text = Format("%g", {R});
      break;
    case etDateTime:
      FValue.DateTime = ToDouble(R);
      break;
    default:
      break;
  }
}

// A character target gets 'Y' or 'N', which GetChar returns and GetBoolean reads back as the same
// value.
void TExpression::PutBoolean(bool B) {
  switch (FDataType) {
    case etInteger:
      FValue.Integer = B ? 1 : 0;
      break;
    case etReal:
      FValue.Real = B ? 1 : 0;
      break;
    case etBoolean:
      FValue.Ordinal = B ? 1 : 0;
      break;
    case etChar:
      FValue.Ordinal = B ? 'Y' : 'N';
      break;
    case etString:
      FValue.Text = B ? "Yes" : "No";
      break;
    case etDateTime:
      FValue.DateTime = B ? 1 : 0;
      break;
    default:
      break;
  }
}

void TExpression::PutDateTime(double D) {
  switch (FDataType) {
    case etInteger:
      FValue.Integer = RoundHalfEven(D);
      break;
    case etReal:
      FValue.Real = D;
      break;
    case etBoolean:
      FValue.Ordinal = 0;
      break;
    case etChar:
      FValue.Ordinal = static_cast<uint8_t>(LowByte(RoundHalfEven(D)));
      break;
    case etString:
      FValue.Text = DateTimeToStr(D, DefaultFormatSettings());
      break;
    case etDateTime:
      FValue.DateTime = D;
      break;
    default:
      break;
  }
}

// ---- assignment ------------------------------------------------------------------------

void TExpression::AssignValue(const TExpression& Src) {
  // Without this guard ClearNumeric would wipe the value before it is copied from itself.
  if (&Src == this) return;
  SetIsNull(Src.GetIsNull());
  FDataType = Src.FDataType;
  FValue.ClearNumeric();
  // The text is taken through the source's GetString, so a string source with a format expression
  // gives its formatted text.
  if (FDataType == etString)
    FValue.Text = Src.GetString();
  else
    FValue = Src.FValue;
}

// A node that already has a format expression keeps it; the source's one is copied only when this
// node has none.
void TExpression::AssignFormatValue(const TExpression& Src) {
  AssignValue(Src);
  if (!FFormatExp && Src.FFormatExp) FFormatExp = Src.FFormatExp->CopySelf();
}

void TExpression::SetFormatExp(std::unique_ptr<TExpression> Exp) {
  FFormatExp = std::move(Exp);
}

void TExpression::SetInitValue(const TExpression* Exp) {
  // Made before the old one goes: Exp may be the current initial value.
  std::unique_ptr<TExpression> Init;
  // A null Exp clears the initial value. The copy gets the value and type, never the format
  // expression.
  if (Exp) {
    Init = std::make_unique<TExpression>();
    Init->AssignValue(*Exp);
  }
  FInitValue = std::move(Init);
}

// ---- stored form -----------------------------------------------------------------------

void TExpression::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumrateValueProperties(Proc, Mode);
  // Modes outside 1..emRead store only the base properties; the value, initial value and operands
  // are skipped.
  if (Mode < 1 || Mode > emRead) return;
  EnumObjectProp(Proc, FInitValue, "InitValue");
  for (int I = 0; I < MaxSubExp; ++I) EnumObjectProp(Proc, FSubExp[I], SubExpNames[I]);
}

void TExpression::EnumrateValueProperties(TPropProcessor& Proc, TEnumMode Mode) {
  if (Mode < 1 || Mode > emRead) return;
  uint8_t DataType = FDataType;
  EnumProp<ptByte>(Proc, DataType, "DataType", true);
  // The type byte is checked on reading before it is cast to the enumeration.
  if (Mode == emRead && DataType > etAny)
    throw EReadError("Invalid property value: property \"DataType\" holds " +
                     std::to_string(DataType) + ", which is no expression type");
  FDataType = static_cast<TExpDataType>(DataType);
  if (FDataType == etString) {
    EnumProp<ptString>(Proc, FValue.Text, "Value", !FValue.Text.empty());
  } else {
    // Other types store the value itself as an extended real (see AfterLoad).
    if (Mode == emWrite) FValueImage = ValueAsExtended();
    EnumProp<ptExtended>(Proc, FValueImage, "Value", true);
  }
  EnumObjectProp(Proc, FFormatExp, "FormatExp");
}

// Strings and unsettled types give 0; strings are stored as their text instead.
long double TExpression::ValueAsExtended() const {
  switch (FDataType) {
    case etInteger:
      return static_cast<long double>(FValue.Integer);  // exact: 64 significand bits
    case etReal:
      return FValue.Real;
    case etBoolean:
      return FValue.Ordinal != 0 ? 1 : 0;
    case etChar:
      return FValue.Ordinal;
    case etDateTime:
      return FValue.DateTime;
    default:
      return 0;
  }
}

// The image is needed only between reading and this point, so it is reset afterwards.
void TExpression::AfterLoad(TObjReader& Reader) {
  TBaseObject::AfterLoad(Reader);
  if (FDataType != etString) LoadValueImage();
  FValueImage = 0;
}

void TExpression::LoadValueImage() {
  uint8_t Bytes[10];
  std::memcpy(Bytes, &FValueImage, sizeof Bytes);
  // An all-zero image is a stored zero in either form and takes the normal path below.
  bool AllZero = true;
  for (uint8_t Byte : Bytes) AllZero = AllZero && Byte == 0;
  FValue.ClearNumeric();
  // Files of earlier versions hold the first ten bytes of the value record instead: a text
  // pointer, the ordinal byte and three padding bytes, two bytes of the numeric slot. Their
  // byte 7 is padding, so the explicit integer bit of a real extended is clear there, which
  // no stored whole number or normal real has.
  if (!AllZero && (Bytes[7] & 0x80) == 0) {
    switch (FDataType) {
      case etBoolean:
      case etChar:
        FValue.Ordinal = Bytes[4];
        break;
      case etInteger:
        FValue.Integer = Bytes[8] | (Bytes[9] << 8);
        break;
      default:
        break;  // reals and date-times did not survive that form
    }
    return;
  }
  // The normal path: whole types are rounded through StoredInteger, and a Boolean is 1 for any
  // nonzero value.
  const long double Value = FValueImage;
  switch (FDataType) {
    case etInteger:
      FValue.Integer = StoredInteger(Value);
      break;
    case etReal:
      FValue.Real = Value;
      break;
    case etBoolean:
      FValue.Ordinal = Value != 0 ? 1 : 0;
      break;
    case etChar:
      FValue.Ordinal = static_cast<uint8_t>(LowByte(StoredInteger(Value)));
      break;
    case etDateTime:
      FValue.DateTime = ToDouble(Value);
      break;
    default:
      break;
  }
}

// ---- TExp_Ref --------------------------------------------------------------------------

TExp_Ref::TExp_Ref(TExpression* Target) : FTarget(Target) {}

TExp_Ref::~TExp_Ref() {
  FTarget = nullptr;  // shared, never freed here
}

void TExp_Ref::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumrateValueProperties(Proc, Mode);
}

// Copies whatever value and type the target holds now; the target is not evaluated here.
void TExp_Ref::Calculate() {
  if (FTarget) AssignValue(*FTarget);
}

// A reference without a target counts as constant.
bool TExp_Ref::IsConst() const {
  return FTarget ? FTarget->IsConst() : true;
}

std::unique_ptr<TExpression> TExp_Ref::CopySelf() const {
  // The copy points at the same target node rather than at a copy of it.
  auto Copy = std::make_unique<TExp_Ref>(FTarget);
  Copy->AssignFormatValue(*this);
  return Copy;
}

TExpression* TExp_Ref::GetSubExp(int Index) const {
  // Slot 0 is the shared target, not owned; the other slots are owned operands.
  return Index == 0 ? FTarget : TExpression::GetSubExp(Index);
}

void TExp_Ref::PutSubExp(int Index, std::unique_ptr<TExpression> Exp) {
  if (Index == 0)
    throw EConvertError("A reference node cannot own the node it stands for; use SetTarget");
  TExpression::PutSubExp(Index, std::move(Exp));
}

// ---- free functions --------------------------------------------------------------------

void SetExpFormatErrorHandler(TExpFormatErrorHandler Handler) {
  // A null handler turns the reporting off.
  FormatErrorHandler.store(Handler);
}

// A missing node reads as an empty value.
std::string ExpAsString(const TExpression* E) {
  return E ? E->GetString() : std::string();
}

char ExpAsChar(const TExpression* E) {
  return E ? E->GetChar() : '\0';
}

int64_t ExpAsInteger(const TExpression* E) {
  return E ? E->GetInteger() : 0;
}

long double ExpAsReal(const TExpression* E) {
  return E ? E->GetReal() : 0;
}

bool ExpAsBoolean(const TExpression* E) {
  return E ? E->GetBoolean() : false;
}

double ExpAsDateTime(const TExpression* E) {
  return E ? E->GetDateTime() : 0;
}

bool IsExpression(const TObject* O) {
  return dynamic_cast<const TExpression*>(O) != nullptr;
}

// One character makes a character node ("A"), anything else a string node ("AB", or empty text).
std::unique_ptr<TExpression> CreateStrExp(std::string_view S) {
  auto Exp = std::make_unique<TExpression>();
  Exp->SetDataType(S.size() == 1 ? etChar : etString);
  Exp->PutString(S);
  return Exp;
}

std::unique_ptr<TExpression> CreateIntExp(int64_t I) {
  auto Exp = std::make_unique<TExpression>();
  Exp->PutInteger(I);
  return Exp;
}

// Only spaces are replaced: "Ship Date" gives "Ship_Date"; every other character stays.
std::string GetRightVarName(std::string_view S) {
  std::string Name(S);
  for (char& C : Name)
    if (C == ' ') C = '_';
  return Name;
}

// ---- persistent classes of the expression library ----------------------------------------

namespace {

void RegisterExpressionClasses() {
  RegisterPersistentClass<TExpression>("TExpression");
  RegisterPersistentClass<TExp_Ref>("TExp_Ref");
  RegisterPersistentClass<TVarList>("TVarList");
}

// Lists the same three class names as RegisterExpressionClasses; a class added to one belongs in
// the other.
void UnregisterExpressionClasses() {
  TClassRegistry& Registry = TClassRegistry::Instance();
  Registry.Unregister("TExpression");
  Registry.Unregister("TExp_Ref");
  Registry.Unregister("TVarList");
}

const TLibraryClasses ExpressionClasses(RegisterExpressionClasses, UnregisterExpressionClasses);

}  // namespace

const char* ExpDataTypeName(TExpDataType Type) {
  static const char* const Names[] = {"Integer", "Real",     "Boolean", "Char",
                                      "String",  "DateTime", "Any"};
  // Names follows the enumeration order from Integer to Any; a value past etAny reads as "Any".
  return Type <= etAny ? Names[Type] : "Any";
}
