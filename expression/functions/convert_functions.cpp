// The conversion functions: the node accessors under a function's name, and numbers written
// and read as text with the regional settings of the process.
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>

#include "expression/functions/builtin_function.h"
#include "libutil/float_format.h"
#include "libutil/format_settings.h"
#include "persistence/class_registry.h"
#include "platform/exceptions.h"

namespace {

void CalcFloatToStr(TBuiltinFunction& F) {
  F.PutString(FloatToStr(F.Arg(0)->GetReal(), DefaultFormatSettings()));
}

void CalcFormatFloat(TBuiltinFunction& F) {
  F.PutString(FormatFloat(F.Arg(0)->GetString(), F.Arg(1)->GetReal(), DefaultFormatSettings()));
}

void CalcIntToHex(TBuiltinFunction& F) {
  const int64_t Value = F.Arg(0)->GetInteger();
  const int64_t Digits = F.Arg(1)->GetInteger();
  // IntToHex itself refuses widths beyond its padding limit; this keeps the count exact in
  // the message where it does not fit an int.
  if (Digits > INT_MAX)
    throw EConvertError("IntToHex: " + std::to_string(Digits) + " digits are too many");
  F.PutString(IntToHex(Value, Digits < 0 ? 0 : static_cast<int>(Digits)));
}

void CalcIntToStr(TBuiltinFunction& F) {
  F.PutString(IntToStr(F.Arg(0)->GetInteger()));
}

void CalcStrToFloat(TBuiltinFunction& F) {
  // Unlike GetReal, which reads malformed text as 0, this raises the conversion error.
  F.PutReal(StrToFloat(F.Arg(0)->GetString(), DefaultFormatSettings()));
}

void CalcToBool(TBuiltinFunction& F) {
  F.PutBoolean(F.Arg(0)->GetBoolean());
}

void CalcToChar(TBuiltinFunction& F) {
  F.PutChar(F.Arg(0)->GetChar());
}

void CalcToInt(TBuiltinFunction& F) {
  F.PutInteger(F.Arg(0)->GetInteger());
}

void CalcToReal(TBuiltinFunction& F) {
  F.PutReal(F.Arg(0)->GetReal());
}

void CalcToStr(TBuiltinFunction& F) {
  // GetString applies the argument's own format: ToStr(Amount : '%.2f').
  F.PutString(F.Arg(0)->GetString());
}

void CalcToTime(TBuiltinFunction& F) {
  F.PutDateTime(F.Arg(0)->GetDateTime());
}

// Registration order of the language.
constexpr TFunctionDef ConvertFunctions[] = {
    {"FloatToStr", 1, 0, "N", rrString, ffNone, CalcFloatToStr},
    {"FormatFloat", 2, 0, "TN", rrString, ffNone, CalcFormatFloat},
    {"IntToHex", 2, 0, "I", rrString, ffNone, CalcIntToHex},
    {"IntToStr", 1, 0, "I", rrString, ffNone, CalcIntToStr},
    {"StrToFloat", 1, 0, "A", rrReal, ffNone, CalcStrToFloat},
    {"ToBool", 1, 0, "A", rrBoolean, ffNone, CalcToBool},
    {"ToChar", 1, 0, "A", rrChar, ffNone, CalcToChar},
    {"ToInt", 1, 0, "A", rrInteger, ffNone, CalcToInt},
    {"ToReal", 1, 0, "A", rrReal, ffNone, CalcToReal},
    {"ToStr", 1, 0, "A", rrString, ffNone, CalcToStr},
    {"ToTime", 1, 0, "A", rrDateTime, ffNone, CalcToTime},
};
static_assert(std::size(ConvertFunctions) == 11);

const TLibraryClasses ConvertClasses(RegisterFunctionTableClasses<ConvertFunctions>,
                                     UnregisterFunctionTableClasses<ConvertFunctions>);

}  // namespace

void RegisterConvertFunctions(TFunctionList& Functions) {
  AddFunctionTable<ConvertFunctions>(Functions);
}
