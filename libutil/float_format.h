// Numbers as text and back: the general, scientific, fixed, grouped and money forms of reals,
// FormatFloat pictures, integer and real parsing, and rounding with halves to even.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libutil/format_settings.h"

enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The shortest general form with up to 15 significant digits: 0.1 is "0.1", 1e15 is "1E15".
// NaN is "NAN", the infinities "INF" and "-INF".
std::string FloatToStr(long double Value,
                       const TFormatSettings& Settings = DefaultFormatSettings());

// Precision: significant digits (1 to 18); a fixed form with more integer digits than that
// falls back to the general form. Digits: the minimum number of exponent digits (0 to 4) for
// ffGeneral and ffExponent, the number of decimals (0 to 18) for the other forms.
std::string FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& Settings = DefaultFormatSettings());

// Writes Value with a picture: 0 # . , E+ E- e+ e-, 'quoted' and "quoted" literals and up to
// three sections separated by ';' for positive, negative and zero values.
std::string FormatFloat(std::string_view Picture, long double Value,
                        const TFormatSettings& Settings = DefaultFormatSettings());

std::string IntToStr(int64_t Value);
// Upper-case hexadecimal of the value's 64 bits, zero-padded to at least Digits digits.
std::string IntToHex(int64_t Value, int Digits);

// Decimal with an optional sign, or hexadecimal after "$" or "0x", with blanks around.
// Hexadecimal gives the bit pattern: "$FFFFFFFFFFFFFFFF" is -1 (StrToInt: "$FFFFFFFF").
int64_t StrToInt64(std::string_view Text);
bool TryStrToInt64(std::string_view Text, int64_t& Value);
// The same in 32 bits, the range of the expression language's text-to-integer conversion.
int32_t StrToInt(std::string_view Text);
bool TryStrToInt(std::string_view Text, int32_t& Value);

// A decimal number with the settings' decimal separator and an optional exponent, blanks
// around; also "NAN", "INF" and "-INF" as FloatToStr writes them. No thousands separators.
long double StrToFloat(std::string_view Text,
                       const TFormatSettings& Settings = DefaultFormatSettings());
bool TryStrToFloat(std::string_view Text, long double& Value,
                   const TFormatSettings& Settings = DefaultFormatSettings());

// The nearest integer, halves to even (2.5 is 2, 3.5 is 4); raises EConvertError for NaN,
// the infinities and values outside the 64-bit range.
int64_t RoundHalfEven(long double Value);
