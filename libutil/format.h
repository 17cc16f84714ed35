// The printf-like formatter: "%[index:][-][width][.precision]type" with the types d, u, x,
// e, f, g, n, m, s (and "%%"); width and precision may be "*", taken from the arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "libutil/format_settings.h"

// One argument of Format. Texts are viewed, not copied: the argument must outlive the call.
class TFormatArg {
 public:
  enum TKind : uint8_t { fkInteger, fkExtended, fkText };

  TFormatArg(int Value) : FKind(fkInteger), FInteger(Value) {}
  TFormatArg(long Value) : FKind(fkInteger), FInteger(Value) {}
  TFormatArg(long long Value) : FKind(fkInteger), FInteger(Value) {}
  TFormatArg(unsigned Value) : FKind(fkInteger), FInteger(Value) {}
  TFormatArg(double Value) : FKind(fkExtended), FExtended(Value) {}
  TFormatArg(long double Value) : FKind(fkExtended), FExtended(Value) {}
  TFormatArg(const char* Value) : FKind(fkText), FText(Value) {}
  TFormatArg(std::string_view Value) : FKind(fkText), FText(Value) {}
  TFormatArg(const std::string& Value) : FKind(fkText), FText(Value) {}
  // A character is a one-character text.
  TFormatArg(const char& Value) : FKind(fkText), FText(&Value, 1) {}

  TKind Kind() const { return FKind; }
  int64_t Integer() const { return FInteger; }
  long double Extended() const { return FExtended; }
  std::string_view Text() const { return FText; }

 private:
  TKind FKind;
  int64_t FInteger = 0;
  long double FExtended = 0;
  std::string_view FText;
};

// Raises EConvertError ("Format '...' invalid or incompatible with argument") when the format
// is malformed, asks for a missing argument, or gives an argument of the wrong kind.
std::string Format(std::string_view Fmt, std::span<const TFormatArg> Args,
                   const TFormatSettings& Settings);
inline std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args,
                          const TFormatSettings& Settings = DefaultFormatSettings()) {
  return Format(Fmt, std::span<const TFormatArg>(Args.begin(), Args.size()), Settings);
}
