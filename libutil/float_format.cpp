// Numbers as text and back. Digits come from the C library in the "C" locale (never the
// process's locale); everything regional comes from the settings passed in.
#include "libutil/float_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/c_locale.h"
#include "platform/exceptions.h"

namespace {

// An extended real carries 18 significant decimal digits; rounding to fewer digits starts
// from these, so a double's 0.15 (0.149999999999999994…) writes as 0.1 with one decimal.
constexpr int kExtendedDigits = 18;
// Bounds the text that a requested number of digits may make.
constexpr int kMaxPadding = 65536;

// A finite value in decimal: |Value| = 0.Digits × 10^Exponent. Digits has no leading or
// trailing zeros and is empty for zero.
struct TDecimal {
  // Set even for zero, from the sign bit of -0.0, so every writer below that puts out a minus also
  // checks IsZero.
  bool Negative = false;
  std::string Digits;
  // Position of the decimal point relative to the first digit: 123.45 is Digits "12345", Exponent
  // 3; 0.05 is Digits "5", Exponent -1.
  int Exponent = 0;

  bool IsZero() const { return Digits.empty(); }
};

// Resetting Exponent when no digit remains keeps zero in one form (Digits empty, Exponent 0), so
// the IsZero tests below need nothing else.
void StripTrailingZeros(TDecimal& D) {
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
  if (D.Digits.empty()) D.Exponent = 0;
}

TDecimal ToDecimal(long double Value) {
  TDecimal D;
  // The sign is read before the zero test, so -0.0 returns with Negative set and no digits.
  D.Negative = std::signbit(Value);
  Value = std::fabs(Value);
  if (Value == 0) return D;
  char Buffer[64];
  int Length;
  {
    // The scope lasts only for the snprintf call; the fixed offsets below rely on the
    // one-character point that the "C" locale writes at Buffer[1].
    TCLocaleScope Scope;
    Length = std::snprintf(Buffer, sizeof Buffer, "%.*Le", kExtendedDigits - 1, Value);
  }
  // "d.ddddddddddddddddde±x…"
  if (Length < kExtendedDigits + 3) throw EConvertError("Cannot convert a real to text");
  D.Digits.assign(1, Buffer[0]);
  D.Digits.append(Buffer + 2, kExtendedDigits - 1);
  int Exponent = 0;
  // The exponent starts after the 'e' at index kExtendedDigits + 2 (20); std::from_chars takes a
  // leading '-' but not '+', so a '+' is skipped.
  std::from_chars(Buffer + kExtendedDigits + 2 + (Buffer[kExtendedDigits + 2] == '+'),
                  Buffer + Length, Exponent);
  // Adding 1 turns d.ddd×10^x into 0.dddd×10^(x+1): 123.45 prints as 1.2345…e+02 and becomes
  // Digits "12345", Exponent 3.
  D.Exponent = Exponent + 1;
  // Drops the zero padding of the 18 printed digits so Digits ends on a nonzero digit.
  StripTrailingZeros(D);
  return D;
}

// Keeps the first Keep digits, rounding half away from zero (Keep may be 0 or negative: a
// digit position left of the first digit).
void RoundDigits(TDecimal& D, int Keep) {
  // With no more digits than Keep there is nothing to round. Example: 123.45 (Digits "12345",
  // Exponent 3) kept to 4 digits looks at the '5', cuts to "1234" and rounds up to "1235", that is
  // 123.5.
  if (static_cast<int>(D.Digits.size()) <= Keep) return;
  // A negative Keep lies more than one place left of the first digit, so the value is below half a
  // unit there and becomes zero: 0.006 (Exponent -2) to one decimal gives Keep -1.
  if (Keep < 0) {
    D.Digits.clear();
    D.Exponent = 0;
    return;
  }
  // With Keep 0 the first digit alone decides: 0.06 (Digits "6", Exponent -1) to one decimal keeps
  // no digits, rounds up and becomes Digits "1", Exponent 0, that is 0.1.
  bool Up = D.Digits[Keep] >= '5';
  D.Digits.resize(Keep);
  if (Up) {
    int I = Keep - 1;
    while (I >= 0 && D.Digits[I] == '9') D.Digits[I--] = '0';
    // A carry through all nines adds a leading 1 and moves the point: 0.999 (Digits "999",
    // Exponent 0) kept to 2 gives "00", then "100" with Exponent 1, stripped to "1", that is 1.
    if (I < 0) {
      D.Digits.insert(D.Digits.begin(), '1');
      ++D.Exponent;
    } else {
      ++D.Digits[I];
    }
  }
  // Cutting or carrying can leave trailing zeros: "1299" kept to 3 becomes "130", stripped to
  // "13".
  StripTrailingZeros(D);
}

// The digits before the decimal point, without leading zeros ("" below 1).
std::string IntegerDigits(const TDecimal& D) {
  // Digits past the point's position are cut and missing ones filled with zeros: Digits "12",
  // Exponent 4 gives "1200".
  if (D.Exponent <= 0) return {};
  std::string Out = D.Digits.substr(0, D.Exponent);
  Out.resize(D.Exponent, '0');
  return Out;
}

// Count digits after the decimal point, zeros included.
std::string FractionDigits(const TDecimal& D, int Count) {
  std::string Out(Count, '0');
  for (int K = 0; K < Count; ++K) {
    // Fraction place K maps to digit Exponent + K; places before the first digit or after the last
    // stay '0'. Example: 0.05 (Digits "5", Exponent -1) with Count 3 gives "050".
    int Index = D.Exponent + K;
    if (Index >= 0 && Index < static_cast<int>(D.Digits.size())) Out[K] = D.Digits[Index];
  }
  return Out;
}

std::string Grouped(const std::string& Digits, const std::string& Separator) {
  // Groups of three are counted from the right: "1234567" with "," gets a separator before indexes
  // 1 and 4, where 6 and 3 digits remain, giving "1,234,567".
  if (Separator.empty() || Digits.size() <= 3) return Digits;
  std::string Out;
  Out.reserve(Digits.size() + (Digits.size() / 3) * Separator.size());
  for (size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0) Out += Separator;
    Out += Digits[I];
  }
  return Out;
}

// The sign comes before the zero padding: -5 with MinDigits 2 writes "-05"; MinDigits 0 adds no
// padding.
void AppendExponent(std::string& Out, int Exponent, bool AlwaysSign, int MinDigits) {
  if (Exponent < 0)
    Out += '-';
  else if (AlwaysSign)
    Out += '+';
  std::string Digits = std::to_string(std::abs(Exponent));
  if (static_cast<int>(Digits.size()) < MinDigits) Out.append(MinDigits - Digits.size(), '0');
  Out += Digits;
}

// Called only for values that are not finite, so a value that is not NaN is one of the infinities.
const char* NonFinite(long double Value) {
  if (std::isnan(Value)) return "NAN";
  return Value > 0 ? "INF" : "-INF";
}

// Rounds to Precision significant digits first, so the choice of form sees the rounded exponent.
// Example: 1e15 with Precision 15 is Digits "1", Exponent 16, which exceeds 15 and writes "1E15".
std::string GeneralForm(long double Value, int Precision, int ExponentDigits,
                        const TFormatSettings& Settings) {
  TDecimal D = ToDecimal(Value);
  RoundDigits(D, Precision);
  if (D.IsZero()) return "0";
  std::string Out = D.Negative ? "-" : "";
  // Scientific below 0.0001 and when the integer digits do not fit the precision.
  if (D.Exponent > Precision || D.Exponent < -3) {
    // One digit goes before the separator, so the written exponent is Exponent - 1.
    Out += D.Digits[0];
    if (D.Digits.size() > 1) {
      Out += Settings.DecimalSeparator;
      Out.append(D.Digits, 1);
    }
    Out += 'E';
    AppendExponent(Out, D.Exponent - 1, false, ExponentDigits);
    return Out;
  }
  // 0.0001 (Exponent -3) stays fixed: integer part "0", three zeros for the places before the
  // first digit, then "1", giving "0.0001"; 0.00001 has Exponent -4 and writes "1E-5".
  std::string Integer = IntegerDigits(D);
  Out += Integer.empty() ? "0" : Integer;
  // A separator is written only when digits remain past the integer part, so whole values have
  // none.
  if (static_cast<int>(D.Digits.size()) > D.Exponent) {
    Out += Settings.DecimalSeparator;
    if (D.Exponent < 0) Out.append(-D.Exponent, '0');
    Out.append(D.Digits, std::max(D.Exponent, 0));
  }
  return Out;
}

// Unlike the general form, the mantissa is padded to exactly Precision digits and the exponent
// always has a sign. Example: 123.45 with Precision 4 and Digits 2 rounds to "1235" and writes
// "1.235E+02".
std::string ExponentForm(long double Value, int Precision, int ExponentDigits,
                         const TFormatSettings& Settings) {
  TDecimal D = ToDecimal(Value);
  RoundDigits(D, Precision);
  std::string Mantissa = D.Digits;
  // Precision is at least 1 after FloatToStrF's clamp, so Mantissa[0] exists.
  Mantissa.resize(Precision, '0');
  // Zero has empty Digits, so its mantissa is all padding: with Precision 3 and Digits 2 it writes
  // "0.00E+00", with no minus even for -0.0.
  std::string Out = D.Negative && !D.IsZero() ? "-" : "";
  Out += Mantissa[0];
  if (Precision > 1) {
    Out += Settings.DecimalSeparator;
    Out.append(Mantissa, 1);
  }
  Out += 'E';
  AppendExponent(Out, D.IsZero() ? 0 : D.Exponent - 1, true, ExponentDigits);
  return Out;
}

// Number comes in unsigned. CurrencyFormat places the symbol in one of four ways and NegCurrFormat
// picks one of sixteen negative styles; values outside the listed cases take the default branch,
// which also serves CurrencyFormat 0 and NegCurrFormat 1. Example: "$" and "1.00" with
// NegCurrFormat 0 give "($1.00)".
std::string WithCurrency(const std::string& Number, bool Negative,
                         const TFormatSettings& Settings) {
  const std::string& C = Settings.CurrencyString;
  if (!Negative) {
    switch (Settings.CurrencyFormat) {
      case 1:
        return Number + C;
      case 2:
        return C + " " + Number;
      case 3:
        return Number + " " + C;
      default:
        return C + Number;
    }
  }
  switch (Settings.NegCurrFormat) {
    case 0:
      return "(" + C + Number + ")";
    case 2:
      return C + "-" + Number;
    case 3:
      return C + Number + "-";
    case 4:
      return "(" + Number + C + ")";
    case 5:
      return "-" + Number + C;
    case 6:
      return Number + "-" + C;
    case 7:
      return Number + C + "-";
    case 8:
      return "-" + Number + " " + C;
    case 9:
      return "-" + C + " " + Number;
    case 10:
      return Number + " " + C + "-";
    case 11:
      return C + " " + Number + "-";
    case 12:
      return C + " -" + Number;
    case 13:
      return Number + "- " + C;
    case 14:
      return "(" + C + " " + Number + ")";
    case 15:
      return "(" + Number + " " + C + ")";
    default:
      return "-" + C + Number;
  }
}

// Rounds at Decimals places after the point, since Exponent + Decimals counts the digits up to
// there. Example: Digits "12345678", Exponent 4 with Decimals 2 keeps 6 digits, rounds to "123457"
// and, as ffNumber with ",", writes "1,234.57".
std::string FixedForm(long double Value, TFloatFormat Format, int Precision, int Decimals,
                      const TFormatSettings& Settings) {
  TDecimal D = ToDecimal(Value);
  if (!D.IsZero()) RoundDigits(D, D.Exponent + Decimals);
  // The test uses the rounded exponent, but the fallback rounds the original Value again with no
  // minimum exponent width: 1e20 with Precision 15 writes "1E20".
  if (D.Exponent > Precision) return GeneralForm(Value, Precision, 0, Settings);
  std::string Integer = IntegerDigits(D);
  if (Integer.empty()) Integer = "0";
  // ffFixed never groups; ffNumber and ffCurrency use the thousands separator, which adds nothing
  // when empty.
  std::string Number = Format == ffFixed ? Integer : Grouped(Integer, Settings.ThousandSeparator);
  if (Decimals > 0) Number += Settings.DecimalSeparator + FractionDigits(D, Decimals);
  // A value that rounds to zero has no sign.
  bool Negative = D.Negative && !D.IsZero();
  if (Format == ffCurrency) return WithCurrency(Number, Negative, Settings);
  return Negative ? "-" + Number : Number;
}

// --- FormatFloat pictures ---

// One section of a picture, read once into the items to write and the counts that decide
// the rounding.
struct TPicture {
  // The kinds RenderPicture writes in order; only literals carry text, and digit items take their
  // digits from the number.
  enum TItemKind : uint8_t { pkLiteral, pkIntDigit, pkPoint, pkDecDigit, pkExponent };
  struct TItem {
    TItemKind Kind;
    std::string Text;  // pkLiteral
  };
  std::vector<TItem> Items;
  // Counts of '0' and '#' placeholders before and after the point.
  int IntCount = 0;
  int DecCount = 0;
  int MinInt = 0;  // integer digits always written: from the leftmost '0' to the point
  int MinDec = 0;  // decimals always written: up to the rightmost '0'
  // Set by a ',' anywhere outside quotes before the exponent; the separator then goes every three
  // digits of the whole integer part.
  bool Thousands = false;
  bool Scientific = false;
  char ExponentChar = 'E';
  bool ExponentSign = false;
  int ExponentDigits = 0;

  // Adjacent literal text is merged into one item, and empty text, as from '', adds nothing.
  void AddLiteral(std::string_view Text) {
    if (Text.empty()) return;
    if (Items.empty() || Items.back().Kind != pkLiteral) Items.push_back({pkLiteral, {}});
    Items.back().Text += Text;
  }
};

// Reads the section once from the left. Example: "#,##0.00" gives four integer placeholders with
// the first '0' at index 3, so MinInt 1, the Thousands flag, a point, and DecCount 2 with MinDec
// 2.
TPicture ParsePicture(std::string_view Section) {
  TPicture P;
  bool HasPoint = false;
  int FirstZero = -1;
  size_t I = 0;
  while (I < Section.size()) {
    char C = Section[I];
    if (C == '\'' || C == '"') {
      size_t End = Section.find(C, I + 1);
      if (End == std::string_view::npos) End = Section.size();
      P.AddLiteral(Section.substr(I + 1, End - I - 1));
      I = End + 1;
      continue;
    }
    // After the exponent, each character outside quotes is literal text, including further '0',
    // '#', '.' and ','.
    if (!P.Scientific) {
      if (C == '0' || C == '#') {
        if (HasPoint) {
          ++P.DecCount;
          if (C == '0') P.MinDec = P.DecCount;
          P.Items.push_back({TPicture::pkDecDigit, {}});
        } else {
          if (C == '0' && FirstZero < 0) FirstZero = P.IntCount;
          ++P.IntCount;
          P.Items.push_back({TPicture::pkIntDigit, {}});
        }
        ++I;
        continue;
      }
      if (C == '.') {
        // Only the first point counts; later ones are dropped.
        if (!HasPoint) P.Items.push_back({TPicture::pkPoint, {}});
        HasPoint = true;
        ++I;
        continue;
      }
      if (C == ',') {
        P.Thousands = true;
        ++I;
        continue;
      }
      // An 'E' or 'e' not followed by a sign is a literal. The zeros after the sign set the
      // minimum exponent width, capped at 4.
      if ((C == 'E' || C == 'e') && I + 1 < Section.size() &&
          (Section[I + 1] == '+' || Section[I + 1] == '-')) {
        P.Scientific = true;
        P.ExponentChar = C;
        P.ExponentSign = Section[I + 1] == '+';
        I += 2;
        while (I < Section.size() && Section[I] == '0') {
          ++P.ExponentDigits;
          ++I;
        }
        P.ExponentDigits = std::min(P.ExponentDigits, 4);
        P.Items.push_back({TPicture::pkExponent, {}});
        continue;
      }
    }
    P.AddLiteral(Section.substr(I, 1));
    ++I;
  }
  // No '0' in the integer part forces no digit, so 0.5 with "#.#" writes ".5".
  P.MinInt = FirstZero < 0 ? 0 : P.IntCount - FirstZero;
  // Scientific pictures never group digits.
  if (P.Scientific) P.Thousands = false;
  return P;
}

// Rounds the magnitude as the picture asks: to its decimals, or in scientific form to its
// significant digits.
TDecimal RoundForPicture(long double Magnitude, const TPicture& P) {
  // Only the magnitude is rounded; the caller handles the sign through its choice of section. In
  // scientific form 1234 with "0.00E+00" keeps 1 + 2 = 3 significant digits, Digits "123",
  // Exponent 4.
  TDecimal D = ToDecimal(Magnitude);
  D.Negative = false;
  if (D.IsZero()) return D;
  if (P.Scientific)
    RoundDigits(D, std::max(P.IntCount, 1) + P.DecCount);
  else
    RoundDigits(D, D.Exponent + P.DecCount);
  return D;
}

std::string RenderPicture(const TPicture& P, const TDecimal& D, const TFormatSettings& Settings) {
  std::string Integer;
  std::string Fraction;
  int Exponent = 0;
  // The integer part takes IntLength digits, so the exponent is D.Exponent - IntLength: Digits
  // "123", Exponent 4 with one integer place gives "1", "23" and exponent 3, written "1.23E+03".
  if (P.Scientific) {
    int IntLength = std::max(P.IntCount, 1);
    if (!D.IsZero()) {
      std::string Mantissa = D.Digits;
      Mantissa.resize(IntLength + P.DecCount, '0');
      Integer = Mantissa.substr(0, IntLength);
      Fraction = Mantissa.substr(IntLength);
      Exponent = D.Exponent - IntLength;
    } else {
      // Zero in scientific form has no integer digits before MinInt padding, zeros for the
      // fraction and exponent 0.
      Fraction.assign(P.DecCount, '0');
    }
  } else {
    Integer = IntegerDigits(D);
    Fraction = FractionDigits(D, P.DecCount);
  }
  // Zeros are padded on the left up to MinInt, then fraction zeros past MinDec are trimmed: 1.5
  // with "0.0#" has Fraction "50", trimmed to "5", writing "1.5".
  if (static_cast<int>(Integer.size()) < P.MinInt)
    Integer.insert(0, P.MinInt - Integer.size(), '0');
  while (static_cast<int>(Fraction.size()) > P.MinDec && Fraction.back() == '0')
    Fraction.pop_back();

  std::string Out;
  const int Length = static_cast<int>(Integer.size());
  // Integer digits are written from the left; Next is the next one to write.
  int Next = 0;
  // A separator depends on a digit's place counted from the right of the whole integer part, not
  // on the placeholders, so "1234567" with Thousands writes "1,234,567" whatever the picture's
  // width.
  auto WriteIntegerDigits = [&](int Upto) {
    for (; Next < Upto; ++Next) {
      Out += Integer[Next];
      int FromRight = Length - 1 - Next;
      if (P.Thousands && FromRight > 0 && FromRight % 3 == 0) Out += Settings.ThousandSeparator;
    }
  };
  int IntSeen = 0;
  int DecSeen = 0;
  for (const TPicture::TItem& Item : P.Items) {
    switch (Item.Kind) {
      case TPicture::pkLiteral:
        Out += Item.Text;
        break;
      case TPicture::pkIntDigit: {
        // The placeholder's position from the right; digits beyond the leftmost placeholder
        // are all written at it.
        int FromRight = P.IntCount - 1 - IntSeen++;
        WriteIntegerDigits(std::max(Next, Length - FromRight));
        break;
      }
      case TPicture::pkPoint:
        // With no integer placeholders, the integer digits are written at the point or the
        // exponent instead: ".00" with 12.5 writes "12.50".
        if (P.IntCount == 0) WriteIntegerDigits(Length);
        // No separator when every decimal was trimmed: "0.##" with 3 writes "3".
        if (!Fraction.empty()) Out += Settings.DecimalSeparator;
        break;
      case TPicture::pkDecDigit:
        // Placeholders past the trimmed fraction write nothing.
        if (DecSeen < static_cast<int>(Fraction.size())) Out += Fraction[DecSeen];
        ++DecSeen;
        break;
      case TPicture::pkExponent:
        if (P.IntCount == 0) WriteIntegerDigits(Length);
        Out += P.ExponentChar;
        // The exponent has at least one digit even when no zeros follow the sign in the picture.
        AppendExponent(Out, Exponent, P.ExponentSign, std::max(P.ExponentDigits, 1));
        break;
    }
  }
  return Out;
}

// Splits on ';' outside quotes into at most three sections; the result has at least one section,
// possibly empty, and text after a third ';' is dropped.
std::vector<std::string_view> PictureSections(std::string_view Picture) {
  std::vector<std::string_view> Sections;
  size_t Start = 0;
  char Quote = 0;
  for (size_t I = 0; I < Picture.size(); ++I) {
    char C = Picture[I];
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == '\'' || C == '"') {
      Quote = C;
    } else if (C == ';') {
      Sections.push_back(Picture.substr(Start, I - Start));
      Start = I + 1;
      if (Sections.size() == 3) return Sections;  // further sections are ignored
    }
  }
  Sections.push_back(Picture.substr(Start));
  return Sections;
}

// --- Parsing ---

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

std::string_view TrimBlanks(std::string_view Text) {
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Reads an integer of Bits bits (32 or 64); hexadecimal is read as the bit pattern.
bool ParseInteger(std::string_view Text, int Bits, int64_t& Value) {
  // Only spaces and tabs are trimmed, on both sides.
  Text = TrimBlanks(Text);
  bool Negative = false;
  if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  // The 64-bit mask is built without a shift by 64.
  const uint64_t Mask = Bits == 64 ? ~uint64_t{0} : (uint64_t{1} << Bits) - 1;
  uint64_t Magnitude = 0;
  if (!Text.empty() && (Text[0] == '$' || (Text.size() > 1 && Text[0] == '0' &&
                                           (Text[1] == 'x' || Text[1] == 'X')))) {
    Text.remove_prefix(Text[0] == '$' ? 1 : 2);
    if (Text.empty()) return false;
    while (!Text.empty() && Text[0] == '0') Text.remove_prefix(1);
    // Leading zeros are dropped first so "$00000001" fits; more than Bits/4 significant hex digits
    // fail.
    if (static_cast<int>(Text.size()) > Bits / 4) return false;
    for (char C : Text) {
      int Digit = HexValue(C);
      if (Digit < 0) return false;
      Magnitude = Magnitude << 4 | static_cast<uint64_t>(Digit);
    }
    // A minus before hexadecimal negates the pattern within Bits bits: "-$1" in 32 bits becomes
    // 0xFFFFFFFF, that is -1.
    if (Negative) Magnitude = (0 - Magnitude) & Mask;
    // Sign-extend the pattern to 64 bits.
    const uint64_t SignBit = uint64_t{1} << (Bits - 1);
    // Example in 32 bits: "$FFFFFFFF" reads 0xFFFFFFFF; flipping and then subtracting the sign bit
    // 0x80000000 gives -1.
    Value = static_cast<int64_t>((Magnitude ^ SignBit) - SignBit);
    return true;
  }
  if (Text.empty()) return false;
  // A negative value may reach one more than a positive one. The check keeps Magnitude*10+Digit
  // within Limit: in 32 bits "2147483648" fails at its last digit since 214748364 > (2147483647 -
  // 8) / 10, while "-2147483648" passes.
  const uint64_t Limit = (uint64_t{1} << (Bits - 1)) - (Negative ? 0 : 1);
  for (char C : Text) {
    if (C < '0' || C > '9') return false;
    uint64_t Digit = static_cast<uint64_t>(C - '0');
    if (Magnitude > (Limit - Digit) / 10) return false;
    Magnitude = Magnitude * 10 + Digit;
  }
  // 0 - Magnitude wraps in unsigned arithmetic, so the most negative value comes out without
  // signed overflow.
  Value = Negative ? static_cast<int64_t>(0 - Magnitude) : static_cast<int64_t>(Magnitude);
  return true;
}

// ASCII-only comparison, folding 'a' to 'z' to upper case.
bool EqualsNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'a' && X <= 'z') X = static_cast<char>(X - 32);
    if (Y >= 'a' && Y <= 'z') Y = static_cast<char>(Y - 32);
    if (X != Y) return false;
  }
  return true;
}

// Default-constructed settings, built once on first use; RoundHalfEven writes its messages with
// them.
const TFormatSettings& CSettings() {
  static const TFormatSettings Settings;
  return Settings;
}

}  // namespace

std::string FloatToStr(long double Value, const TFormatSettings& Settings) {
  return FloatToStrF(Value, ffGeneral, 15, 0, Settings);
}

std::string FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& Settings) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  // Out-of-range precision is clamped, not rejected: 0 becomes 1, 30 becomes 18.
  Precision = std::clamp(Precision, 1, kExtendedDigits);
  switch (Format) {
    case ffGeneral:
      return GeneralForm(Value, Precision, std::clamp(Digits, 0, 4), Settings);
    case ffExponent:
      return ExponentForm(Value, Precision, std::clamp(Digits, 0, 4), Settings);
    case ffFixed:
    case ffNumber:
    case ffCurrency:
      return FixedForm(Value, Format, Precision, std::clamp(Digits, 0, kExtendedDigits), Settings);
  }
  // Reached only for a Format value that no case names.
  throw EConvertError("Unknown float format " + std::to_string(static_cast<int>(Format)));
}

std::string FormatFloat(std::string_view Picture, long double Value,
                        const TFormatSettings& Settings) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  std::vector<std::string_view> Sections = PictureSections(Picture);
  // An empty first section, as for an empty picture, falls back to the general form with 15
  // digits.
  if (Sections[0].empty()) return FloatToStrF(Value, ffGeneral, 15, 0, Settings);

  bool Negative = Value < 0;
  std::string_view Section = Sections[0];
  // Only the positive section puts a minus sign in front of a negative value.
  bool AddMinus = Negative;
  // An empty negative section, as in "0;;0", leaves the positive one in use with a minus.
  if (Negative && Sections.size() >= 2 && !Sections[1].empty()) {
    Section = Sections[1];
    AddMinus = false;
  }
  TPicture P = ParsePicture(Section);
  // D is rounded by the chosen section, so the zero test sees what that section would write:
  // -0.004 with "0.00;(0.00)" rounds to zero.
  TDecimal D = RoundForPicture(std::fabs(Value), P);
  // A value that rounds to zero takes the zero section, else the positive one, unsigned.
  if (D.IsZero()) {
    AddMinus = false;
    std::string_view ZeroSection =
        Sections.size() >= 3 && !Sections[2].empty() ? Sections[2] : Sections[0];
    // Sections are compared by their place in Picture, so the zero section is parsed again only
    // when it differs from the one already read.
    if (ZeroSection.data() != Section.data()) P = ParsePicture(ZeroSection);
  }
  // Beyond the digits a real carries, a fixed picture would only write invented zeros.
  if (!P.Scientific && D.Exponent > kExtendedDigits)
    return FloatToStrF(Value, ffGeneral, 15, 0, Settings);
  std::string Out = RenderPicture(P, D, Settings);
  return AddMinus ? "-" + Out : Out;
}

std::string IntToStr(int64_t Value) {
  // Holds any int64's decimal text, at most 20 characters with the sign.
  char Buffer[24];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

// Negative values show their two's-complement bits as 16 digits; Digits of zero or below adds no
// padding, and more than kMaxPadding throws.
std::string IntToHex(int64_t Value, int Digits) {
  if (Digits > kMaxPadding)
    throw EConvertError("IntToHex: " + std::to_string(Digits) + " digits are too many");
  char Buffer[17];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, static_cast<uint64_t>(Value), 16);
  std::string Out(Buffer, Result.ptr);
  // to_chars writes lower-case letters; subtracting 32 turns 'a' to 'f' into upper case, while
  // digits lie below 'a'.
  for (char& C : Out) C = static_cast<char>(C >= 'a' ? C - 32 : C);
  if (static_cast<int>(Out.size()) < Digits) Out.insert(0, Digits - Out.size(), '0');
  return Out;
}

bool TryStrToInt64(std::string_view Text, int64_t& Value) {
  return ParseInteger(Text, 64, Value);
}

int64_t StrToInt64(std::string_view Text) {
  int64_t Value;
  if (!TryStrToInt64(Text, Value))
    throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
  return Value;
}

bool TryStrToInt(std::string_view Text, int32_t& Value) {
  int64_t Wide;
  if (!ParseInteger(Text, 32, Wide)) return false;
  // ParseInteger with 32 bits returns only values within int32, so the cast keeps the value.
  Value = static_cast<int32_t>(Wide);
  return true;
}

int32_t StrToInt(std::string_view Text) {
  int32_t Value;
  if (!TryStrToInt(Text, Value))
    throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
  return Value;
}

bool TryStrToFloat(std::string_view Text, long double& Value, const TFormatSettings& Settings) {
  Text = TrimBlanks(Text);
  // Only these exact spellings, in any case, are read as NaN and the infinities; "+NAN" is not.
  if (EqualsNoCase(Text, "NAN")) {
    Value = std::numeric_limits<long double>::quiet_NaN();
    return true;
  }
  if (EqualsNoCase(Text, "INF") || EqualsNoCase(Text, "+INF") || EqualsNoCase(Text, "-INF")) {
    Value = Text[0] == '-' ? -std::numeric_limits<long double>::infinity()
                           : std::numeric_limits<long double>::infinity();
    return true;
  }
  // An empty separator falls back to '.'; a separator of several characters is matched whole.
  std::string_view Separator = Settings.DecimalSeparator;
  if (Separator.empty()) Separator = ".";
  // Check the grammar here and hand strtold only what it reads the same in every locale:
  // [sign] digits [point digits] [e [sign] digits].
  std::string C;
  C.reserve(Text.size());
  size_t I = 0;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) C += Text[I++];
  size_t MantissaDigits = 0;
  while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') {
    C += Text[I++];
    ++MantissaDigits;
  }
  // Example with separator ",": " -1,5e3 " becomes "-1.5e3" and reads -1500. A point with no
  // digits on either side fails the digit count.
  if (Text.substr(I).starts_with(Separator)) {
    C += '.';
    I += Separator.size();
    while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') {
      C += Text[I++];
      ++MantissaDigits;
    }
  }
  if (MantissaDigits == 0) return false;
  if (I < Text.size() && (Text[I] == 'e' || Text[I] == 'E')) {
    C += 'e';
    ++I;
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) C += Text[I++];
    size_t ExponentDigits = 0;
    while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') {
      C += Text[I++];
      ++ExponentDigits;
    }
    if (ExponentDigits == 0) return false;
  }
  // Any character left over, such as a thousands separator, rejects the text.
  if (I != Text.size()) return false;
  locale_t Locale = CLocale();
  // Without a "C" locale the text is rejected rather than read in the process's locale.
  if (Locale == static_cast<locale_t>(0)) return false;
  char* End = nullptr;
  long double Result = strtold_l(C.c_str(), &End, Locale);
  // Overflow to an infinity is rejected.
  if (End != C.c_str() + C.size() || std::isinf(Result)) return false;
  Value = Result;
  return true;
}

long double StrToFloat(std::string_view Text, const TFormatSettings& Settings) {
  long double Value;
  if (!TryStrToFloat(Text, Value, Settings))
    throw EConvertError("'" + std::string(Text) + "' is not a valid floating point value");
  return Value;
}

// Examples: 2.5 gives Whole 2, even, kept; 3.5 gives Whole 3, odd, moved to 4; -2.5 keeps -2 since
// fmod(-2, 2) is -0, which equals 0; -3.5 moves to -4.
int64_t RoundHalfEven(long double Value) {
  if (!std::isfinite(Value))
    throw EConvertError("Cannot round " + FloatToStr(Value, CSettings()) + " to an integer");
  long double Whole = std::trunc(Value);
  long double Fraction = std::fabs(Value - Whole);  // exact: the whole part is subtracted
  if (Fraction > 0.5L || (Fraction == 0.5L && std::fmod(Whole, 2.0L) != 0))
    Whole += Value < 0 ? -1 : 1;
  // The range test follows rounding, so it checks the result: a value that rounds to 2^63 or more
  // throws.
  if (Whole < -0x1p63L || Whole >= 0x1p63L)
    throw EConvertError("Cannot round " + FloatToStr(Value, CSettings()) +
                        ": outside the 64-bit integer range");
  return static_cast<int64_t>(Whole);
}
