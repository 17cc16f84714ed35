// The printf-like formatter. Widths and text precisions count UTF-8 characters, so padding
// and cutting never split a multi-byte character.
#include "libutil/format.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "libutil/float_format.h"
#include "platform/exceptions.h"

namespace {

// Bounds the padding a width or a digit count may ask for.
constexpr int64_t kMaxFieldLength = 65536;

// The length of the character starting at Pos: a lead byte with the continuation bytes that
// follow it; a stray byte is a character of its own.
size_t CharLength(std::string_view Text, size_t Pos) {
  unsigned char Lead = static_cast<unsigned char>(Text[Pos]);
  // Lead bytes F0–F7, E0–EF and C0–DF promise four, three and two bytes; any other byte, including
  // a continuation byte met on its own, counts as one.
  size_t Expected = Lead >= 0xF0 && Lead <= 0xF7   ? 4
                    : Lead >= 0xE0 && Lead <= 0xEF ? 3
                    : Lead >= 0xC0 && Lead <= 0xDF ? 2
                                                   : 1;
  size_t Length = 1;
  // Stops at the first byte that is not of the form 10xxxxxx or at the end of the text, so a
  // cut-off sequence is shorter than Expected but never runs past the string: "\xE2\x82" at the
  // end gives 2.
  while (Length < Expected && Pos + Length < Text.size() &&
         (static_cast<unsigned char>(Text[Pos + Length]) & 0xC0) == 0x80)
    ++Length;
  return Length;
}

size_t CharCount(std::string_view Text) {
  size_t Count = 0;
  // CharLength is at least 1, so the loop always advances; an empty text counts 0.
  for (size_t Pos = 0; Pos < Text.size(); Pos += CharLength(Text, Pos)) ++Count;
  return Count;
}

// The first Count characters of Text.
std::string_view LeadingChars(std::string_view Text, int64_t Count) {
  size_t Pos = 0;
  // A Count of zero or less gives an empty view; a Count beyond the number of characters gives the
  // whole text.
  for (; Pos < Text.size() && Count > 0; --Count) Pos += CharLength(Text, Pos);
  return Text.substr(0, Pos);
}

std::string UnsignedDigits(uint64_t Value, int Base) {
  char Buffer[24];
  // 24 bytes hold the 20 decimal digits of UINT64_MAX or its 16 hex digits. to_chars writes
  // lowercase letters, and the loop below raises them; only 'a' to 'f' reach it, and every digit
  // is below 'a'.
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, Base);
  std::string Out(Buffer, Result.ptr);
  if (Base == 16)
    for (char& C : Out) C = static_cast<char>(C >= 'a' ? C - 32 : C);
  return Out;
}

// Holds the state of one Format call: FPos walks the format and FArgIndex the arguments, both
// starting at 0, so Run is called once.
class TFormatter {
 public:
  TFormatter(std::string_view Fmt, std::span<const TFormatArg> Args,
             const TFormatSettings& Settings)
      : FFmt(Fmt), FArgs(Args), FSettings(Settings) {}

  std::string Run() {
    std::string Out;
    Out.reserve(FFmt.size() + 16);
    // Copies literal text up to each '%', then either writes "%%" as one percent or hands over to
    // Specifier with FPos just after the '%'.
    while (FPos < FFmt.size()) {
      size_t Percent = FFmt.find('%', FPos);
      if (Percent == std::string_view::npos) {
        Out.append(FFmt, FPos);
        break;
      }
      Out.append(FFmt, FPos, Percent - FPos);
      FPos = Percent + 1;
      // A lone '%' at the end makes Peek return '\0', so Specifier runs and fails for want of a
      // type.
      if (Peek() == '%') {
        Out += '%';
        ++FPos;
        continue;
      }
      Specifier(Out);
    }
    return Out;
  }

 private:
  [[noreturn]] void Fail() const {
    throw EConvertError("Format '" + std::string(FFmt) + "' invalid or incompatible with argument");
  }

  // Returning '\0' past the end lets callers test characters without bounds checks; it matches no
  // digit, '*', ':', '-', '.' or type.
  char Peek() const { return FPos < FFmt.size() ? FFmt[FPos] : '\0'; }

  const TFormatArg& NextArg() {
    // Arguments are taken in order; an index specifier may move FArgIndex backward or forward
    // first.
    if (FArgIndex >= FArgs.size()) Fail();
    return FArgs[FArgIndex++];
  }

  // A decimal number, or "*" for the next argument (an integer); nothing when neither is
  // there.
  std::optional<int64_t> NumberOrStar() {
    if (Peek() == '*') {
      ++FPos;
      const TFormatArg& Arg = NextArg();
      if (Arg.Kind() != TFormatArg::fkInteger) Fail();
      return Arg.Integer();
    }
    if (Peek() < '0' || Peek() > '9') return std::nullopt;
    int64_t Value = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      Value = Value * 10 + (Peek() - '0');
      // Checked after each digit, so the value fails before int64_t could overflow: "2147483648"
      // fails on its last digit.
      if (Value > INT32_MAX) Fail();
      ++FPos;
    }
    return Value;
  }

  // "%" [index ":"] ["-"] [width] ["." precision] type, FPos just after the "%".
  void Specifier(std::string& Out) {
    std::optional<int64_t> First = NumberOrStar();
    // "%1:s" selects argument 1, and later specifiers continue from there; the number before ':'
    // is then not a width. A negative index from "*" fails.
    if (First && Peek() == ':') {
      if (*First < 0) Fail();
      FArgIndex = static_cast<size_t>(*First);
      ++FPos;
      First.reset();
    }
    bool Left = false;
    std::optional<int64_t> Width = First;
    if (!First) {
      if (Peek() == '-') {
        Left = true;
        ++FPos;
      }
      Width = NumberOrStar();
    }
    // The bound is checked before negation, so "*" given -70000 fails instead of padding.
    if (Width && (*Width > kMaxFieldLength || *Width < -kMaxFieldLength)) Fail();
    // A negative width from an argument aligns left, as in C.
    if (Width && *Width < 0) {
      Left = true;
      Width = -*Width;
    }
    // -1: no precision; a negative precision from "*" counts as none.
    int64_t Precision = -1;
    if (Peek() == '.') {
      ++FPos;
      // "." alone means precision 0; "*" given -5 becomes -1, that is, no precision.
      Precision = std::max<int64_t>(NumberOrStar().value_or(0), -1);
    }
    const bool HasPrecision = Precision >= 0;
    if (FPos >= FFmt.size()) Fail();
    char Type = FFmt[FPos++];
    // Types are case-insensitive: "%D" is handled as "%d".
    if (Type >= 'A' && Type <= 'Z') Type = static_cast<char>(Type + 32);

    const TFormatArg& Arg = NextArg();
    std::string Text;
    switch (Type) {
      case 'd':
      case 'u':
      case 'x': {
        if (Arg.Kind() != TFormatArg::fkInteger) Fail();
        if (Precision > kMaxFieldLength) Fail();
        int64_t Value = Arg.Integer();
        // Only 'd' is signed; 'u' and 'x' take the two's complement bits, so -1 with 'x' gives
        // FFFFFFFFFFFFFFFF.
        bool Negative = Type == 'd' && Value < 0;
        // The magnitude in unsigned arithmetic, so INT64_MIN has one.
        uint64_t Magnitude =
            Negative ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
        std::string Digits = UnsignedDigits(Magnitude, Type == 'x' ? 16 : 10);
        // Zeros go between the sign and the digits: -42 with ".5" gives "-00042".
        if (static_cast<int64_t>(Digits.size()) < Precision)
          Digits.insert(0, Precision - Digits.size(), '0');
        Text = Negative ? "-" + Digits : Digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (Arg.Kind() != TFormatArg::fkExtended) Fail();
        // Precisions beyond what FloatToStrF takes are clamped there.
        int P = static_cast<int>(std::min<int64_t>(std::max<int64_t>(Precision, 0), 100));
        long double Value = Arg.Extended();
        switch (Type) {
          case 'e':
            Text = FloatToStrF(Value, ffExponent, HasPrecision ? P : 15, 3, FSettings);
            break;
          case 'f':
            Text = FloatToStrF(Value, ffFixed, 18, HasPrecision ? P : 2, FSettings);
            break;
          case 'g':
            Text = FloatToStrF(Value, ffGeneral, HasPrecision ? P : 15, 0, FSettings);
            break;
          case 'n':
            Text = FloatToStrF(Value, ffNumber, 18, HasPrecision ? P : 2, FSettings);
            break;
          default:
            Text = FloatToStrF(Value, ffCurrency, 18, HasPrecision ? P : FSettings.CurrencyDecimals,
                               FSettings);
            break;
        }
        break;
      }
      case 's': {
        if (Arg.Kind() != TFormatArg::fkText) Fail();
        std::string_view Value = Arg.Text();
        // Cutting by characters through LeadingChars keeps multi-byte characters whole.
        Text = HasPrecision ? LeadingChars(Value, Precision) : Value;
        break;
      }
      default:
        Fail();
    }
    // Width counts UTF-8 characters, not bytes; text as wide as the width or wider is written
    // unchanged and never cut.
    size_t Chars = Width ? CharCount(Text) : 0;
    if (Width && static_cast<int64_t>(Chars) < *Width) {
      size_t Pad = static_cast<size_t>(*Width) - Chars;
      if (Left) {
        Out += Text;
        Out.append(Pad, ' ');
      } else {
        Out.append(Pad, ' ');
        Out += Text;
      }
    } else {
      Out += Text;
    }
  }

  std::string_view FFmt;
  std::span<const TFormatArg> FArgs;
  // Format builds the formatter as a temporary, so the referenced settings outlive it.
  const TFormatSettings& FSettings;
  size_t FPos = 0;
  size_t FArgIndex = 0;
};

}  // namespace

std::string Format(std::string_view Fmt, std::span<const TFormatArg> Args,
                   const TFormatSettings& Settings) {
  return TFormatter(Fmt, Args, Settings).Run();
}
