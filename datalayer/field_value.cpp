// Field values and their conversions.
#include "datalayer/field_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "libutil/date_time.h"
#include "libutil/float_format.h"
#include "platform/ascii_text.h"
#include "platform/exceptions.h"

namespace {

// Exponents beyond this would only make huge digit strings from a few bytes of input.
constexpr int kMaxDecimalExponent = 4096;
// The same bound for the scale of a value given whole (for instance read from a file).
constexpr int kMaxDecimalScale = 2 * kMaxDecimalExponent;

// Never returns. Blobs are described by their size, and every other value by its text in quotes,
// for instance "Cannot convert text value 'abc' to integer".
[[noreturn]] void ConvertFailure(const TFieldValue& Value, TValueKind To) {
  std::string Shown;
  switch (Value.Kind()) {
    case vkBlob: Shown = "(blob of " + std::to_string(Value.AsBlob().size()) + " bytes)"; break;
    default: Shown = "'" + Value.AsText() + "'"; break;
  }
  throw EConvertError("Cannot convert " + std::string(ValueKindName(Value.Kind())) + " value " +
                      Shown + " to " + ValueKindName(To));
}

// Drops leading zeros from the integer part and pads short digit strings: Digits "00123" with
// Scale 2 becomes "123" (1.23), and Digits "5" with Scale 2 becomes "005" (0.05).
void StripLeadingZeros(TDecimal& D) {
  // Keep at least Scale + 1 digits so that the point always has a digit before it.
  const std::size_t Keep = static_cast<std::size_t>(D.Scale) + 1;
  std::size_t Cut = 0;
  while (D.Digits.size() - Cut > Keep && D.Digits[Cut] == '0') ++Cut;
  D.Digits.erase(0, Cut);
  if (D.Digits.size() < Keep) D.Digits.insert(0, Keep - D.Digits.size(), '0');
  // A zero loses its sign, so -0.00 and 0.00 end up with the same representation.
  if (D.IsZero()) D.Negative = false;
}

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// Whichever locale the process runs in, reals read and write with a point and in the
// shortest form that reads back to the same double.

// [sign] digits [. digits] [e [sign] digits], or NAN, INF, -INF; blanks around.
bool TryParseReal(std::string_view Text, double& Value) {
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  std::string_view Body = Text;
  bool Negative = false;
  if (!Body.empty() && (Body[0] == '+' || Body[0] == '-')) {
    Negative = Body[0] == '-';
    Body.remove_prefix(1);
  }
  if (SameTextAscii(Body, "INF")) {
    Value = Negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  // Body is as long as Text only when no sign was stripped, so "NAN" reads but "-NAN" and "+NAN"
  // fail, while INF above may carry either sign.
  if (Body.size() == Text.size() && SameTextAscii(Body, "NAN")) {
    Value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // from_chars alone would also take "infinity", "nan(…)" and hexadecimal forms.
  std::size_t I = 0, Digits = 0;
  auto SkipDigits = [&] {
    std::size_t N = 0;
    for (; I < Body.size() && Body[I] >= '0' && Body[I] <= '9'; ++I) ++N;
    return N;
  };
  Digits += SkipDigits();
  if (I < Body.size() && Body[I] == '.') {
    ++I;
    Digits += SkipDigits();
  }
  // At least one mantissa digit is needed: ".5" and "5." read, but a lone "." does not.
  if (Digits == 0) return false;
  if (I < Body.size() && (Body[I] == 'e' || Body[I] == 'E')) {
    ++I;
    if (I < Body.size() && (Body[I] == '+' || Body[I] == '-')) ++I;
    // An exponent marker must be followed by digits, so "1e" and "1e+" fail.
    if (SkipDigits() == 0) return false;
  }
  if (I != Body.size()) return false;
  double Magnitude = 0;
  // Body carries no sign, because the sign is applied at the end; from_chars therefore never sees
  // one.
  const auto [End, Error] = std::from_chars(Body.data(), Body.data() + Body.size(), Magnitude);
  if (Error == std::errc::result_out_of_range) {
    // Too large is no real; too small to tell from zero reads as zero, as databases take it.
    const std::size_t E = Body.find_first_of("eE");
    const std::string_view Mantissa = Body.substr(0, E);
    const std::size_t Lead = Mantissa.find_first_not_of("0.");
    if (Lead == std::string_view::npos) return false;
    int Exponent = 0;
    if (E != std::string_view::npos) {
      std::string_view Power = Body.substr(E + 1);
      const bool NegativePower = Power[0] == '-';
      if (Power[0] == '+' || Power[0] == '-') Power.remove_prefix(1);
      // Each step is capped at 100000 so that a long run of exponent digits cannot overflow int.
      for (char C : Power) Exponent = std::min(Exponent * 10 + (C - '0'), 100000);
      if (NegativePower) Exponent = -Exponent;
    }
    // The power of ten of the first significant digit.
    const std::size_t Point = std::min(Mantissa.find('.'), Mantissa.size());
    // Counted from the point: in "123.4", Lead 0 and Point 3 give 2; in "0.005", Lead 4 and Point
    // 1 give -3.
    const long LeadPower =
        Lead < Point ? static_cast<long>(Point - Lead) - 1 : -static_cast<long>(Lead - Point);
    // A first significant digit at power zero or above means a value of at least 1, so the range
    // error was an overflow and the text is refused. Thus "1e400" fails, while "1e-400" reads as
    // 0.
    if (Exponent + LeadPower >= 0) return false;
    Magnitude = 0;
  } else if (Error != std::errc() || End != Body.data() + Body.size()) {
    return false;
  }
  Value = Negative ? -Magnitude : Magnitude;
  return true;
}

}  // namespace

// NaN, the infinities and zero of either sign get fixed texts that TryParseReal reads back.
std::string RealToText(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  if (Value == 0) return "0";
  // The shortest digits that read back to Value, as "d.ddde±x".
  char Buffer[40];
  // Scientific to_chars without a precision gives the shortest digits that round-trip.
  const auto Scientific = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(Value),
                                        std::chars_format::scientific);
  const std::string_view S(Buffer, static_cast<std::size_t>(Scientific.ptr - Buffer));
  const std::size_t E = S.find('e');
  // Digits gets the mantissa without its point: "1.2345e+03" gives "12345" with Exponent 3.
  std::string Digits(1, S[0]);
  if (E > 1) Digits.append(S.substr(2, E - 2));
  int Exponent = 0;
  // A leading '+' is skipped because from_chars does not accept one.
  std::from_chars(S.data() + E + 1 + (S[E + 1] == '+'), S.data() + S.size(), Exponent);
  std::string Out = Value < 0 ? "-" : "";
  // Written out in full from 0.0001 up to 17 integer digits (every integer a double holds
  // exactly); beyond that with an exponent, as the general number form does.
  const int IntegerDigits = Exponent + 1;
  // 1e20 has 21 integer digits and is written "1E20"; 1.5e-5 has -4 and is written "1.5E-5".
  if (IntegerDigits > 17 || IntegerDigits < -3) {
    Out += Digits[0];
    if (Digits.size() > 1) {
      Out += '.';
      Out.append(Digits, 1);
    }
    Out += 'E';
    Out += std::to_string(Exponent);
    return Out;
  }
  // For values below 1, 0.00015 has Exponent -4 and IntegerDigits -3, giving "0." plus three zeros
  // plus "15".
  if (IntegerDigits <= 0) {
    Out += "0.";
    Out.append(static_cast<std::size_t>(-IntegerDigits), '0');
    Out += Digits;
    return Out;
  }
  const auto Whole = static_cast<std::size_t>(IntegerDigits);
  // Too few digits are padded with zeros (1200 is "12" plus two zeros); otherwise the point goes
  // after Whole digits (1234.5 is "1234", ".", "5").
  if (Digits.size() <= Whole) {
    Out += Digits;
    Out.append(Whole - Digits.size(), '0');
  } else {
    Out.append(Digits, 0, Whole);
    Out += '.';
    Out.append(Digits, Whole);
  }
  return Out;
}

bool TryTextToReal(std::string_view Text, double& Value) { return TryParseReal(Text, Value); }

// Years outside 0..9999 do not fit the four-digit slot, so they go through snprintf with every
// part written.
std::string FormatIsoDateTime(double Value) {
  int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Ms = 0;
  DecodeDateTime(Value, Y, Mo, D, H, Mi, S, Ms);
  if (Y < 0 || Y > 9999) {
    char Buf[48];
    std::snprintf(Buf, sizeof Buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", Y, Mo, D, H, Mi, S, Ms);
    return Buf;
  }
  // Written by hand: this runs for every date of every row written. The shortest form that
  // holds the value: 'YYYY-MM-DD' for midnight, seconds without a fraction.
  std::string T = "0000-00-00 00:00:00.000";
  // A nonzero millisecond keeps all 23 characters; otherwise the text is cut to the date alone, or
  // to the date and time up to the seconds.
  if (Ms == 0) T.resize(H == 0 && Mi == 0 && S == 0 ? 10 : 19);
  // Writes Value right to left into Digits characters starting at At, leaving the template's zeros
  // where the number runs out.
  auto Put = [&](std::size_t At, int Value, int Digits) {
    for (int K = Digits - 1; K >= 0; --K, Value /= 10)
      T[At + static_cast<std::size_t>(K)] = static_cast<char>('0' + Value % 10);
  };
  Put(0, Y, 4);
  Put(5, Mo, 2);
  Put(8, D, 2);
  if (T.size() > 10) {
    Put(11, H, 2);
    Put(14, Mi, 2);
    Put(17, S, 2);
  }
  if (T.size() > 19) Put(20, Ms, 3);
  return T;
}

namespace {

// Reads fixed-width numbers and separators of an ISO 8601 text from its start.
struct TIsoReader {
  // The text being read and the position of the next unread character.
  std::string_view T;
  std::size_t I = 0;

  // Reads exactly Digits digits; it fails on text that is too short or on a non-digit, possibly
  // after moving I, and every caller then gives up.
  bool Num(int Digits, int64_t& Out) {
    if (I + static_cast<std::size_t>(Digits) > T.size()) return false;
    Out = 0;
    for (int K = 0; K < Digits; ++K, ++I) {
      if (T[I] < '0' || T[I] > '9') return false;
      Out = Out * 10 + (T[I] - '0');
    }
    return true;
  }
  bool Sep(char C) { return I < T.size() && T[I] == C ? (++I, true) : false; }
  // 'HH:MM', optionally ':SS' and a fraction (milliseconds kept).
  bool Time(int64_t& H, int64_t& Mi, int64_t& S, int64_t& Ms) {
    // Seconds are optional, and a fraction may follow only seconds.
    if (!Num(2, H) || !Sep(':') || !Num(2, Mi)) return false;
    if (!Sep(':')) return true;
    if (!Num(2, S)) return false;
    if (!Sep('.')) return true;
    int Digits = 0;
    // Any number of fraction digits is accepted, but only the first three are kept, cut rather
    // than rounded: ".5" gives 500 and ".12345" gives 123.
    for (; I < T.size() && T[I] >= '0' && T[I] <= '9'; ++I, ++Digits)
      if (Digits < 3) Ms = Ms * 10 + (T[I] - '0');
    if (Digits == 0) return false;
    for (; Digits < 3; ++Digits) Ms *= 10;
    return true;
  }
};

}  // namespace

// Accepts 'YYYY-MM-DD' alone, or followed by a space or 'T' and a time. Nothing may follow, and
// the numbers are then handed to TryEncodeDateTime, whose answer decides the result.
bool TryParseIsoDateTime(std::string_view T, double& Value) {
  TIsoReader R{T};
  int64_t Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Ms = 0;
  if (!R.Num(4, Y) || !R.Sep('-') || !R.Num(2, Mo) || !R.Sep('-') || !R.Num(2, D)) return false;
  if (R.I < T.size()) {
    if (T[R.I] != ' ' && T[R.I] != 'T') return false;
    ++R.I;
    if (!R.Time(H, Mi, S, Ms)) return false;
  }
  return R.I == T.size() && TryEncodeDateTime(Y, Mo, D, H, Mi, S, Ms, Value);
}

// A time with nothing before or after it.
bool TryParseIsoTime(std::string_view T, double& Value) {
  TIsoReader R{T};
  int64_t H = 0, Mi = 0, S = 0, Ms = 0;
  return R.Time(H, Mi, S, Ms) && R.I == T.size() && TryEncodeTime(H, Mi, S, Ms, Value);
}

// ---- TDecimal ----------------------------------------------------------------------------

bool TDecimal::TryParse(std::string_view Text, TDecimal& Value) {
  // Only spaces are trimmed here, not the tabs that TryParseReal also trims.
  std::size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  std::size_t End = Text.size();
  while (End > I && Text[End - 1] == ' ') --End;
  TDecimal D;
  // Digits starts empty so that only digits read from Text end up in it.
  D.Digits.clear();
  if (I < End && (Text[I] == '+' || Text[I] == '-')) D.Negative = Text[I++] == '-';
  bool AnyDigit = false;
  bool Point = false;
  // Digits gathers every digit with the point dropped, and Scale counts those after it: "12.340"
  // gives "12340" with Scale 3.
  for (; I < End; ++I) {
    const char C = Text[I];
    if (C >= '0' && C <= '9') {
      D.Digits += C;
      AnyDigit = true;
      if (Point) ++D.Scale;
    } else if (C == '.' && !Point) {
      Point = true;
    } else {
      // A second point or any other character stops the loop; unless it begins an exponent, the
      // check that the whole text was read then fails.
      break;
    }
  }
  // ".5" reads as Digits "5" with Scale 1, padded later to "05"; a lone "." fails.
  if (!AnyDigit) return false;
  if (I < End && (Text[I] == 'e' || Text[I] == 'E')) {
    ++I;
    bool NegExp = false;
    if (I < End && (Text[I] == '+' || Text[I] == '-')) NegExp = Text[I++] == '-';
    if (I == End) return false;
    int Exp = 0;
    for (; I < End; ++I) {
      if (Text[I] < '0' || Text[I] > '9') return false;
      Exp = Exp * 10 + (Text[I] - '0');
      // Exponents above kMaxDecimalExponent fail so that a short text cannot ask for thousands of
      // zeros.
      if (Exp > kMaxDecimalExponent) return false;
    }
    // A negative exponent adds to the scale; a positive one first uses up the scale, then appends
    // zeros. For example, "1.5e3" has Digits "15" and Scale 1, so Exp 3 appends two zeros for
    // "1500" with Scale 0, while "12.5e-2" gets Scale 3, which is 0.125.
    if (NegExp) {
      D.Scale += Exp;
    } else if (Exp <= D.Scale) {
      D.Scale -= Exp;
    } else {
      D.Digits.append(static_cast<std::size_t>(Exp - D.Scale), '0');
      D.Scale = 0;
    }
  }
  if (I != End || D.Scale > kMaxDecimalScale) return false;
  StripLeadingZeros(D);
  Value = std::move(D);
  return true;
}

TDecimal TDecimal::Parse(std::string_view Text) {
  TDecimal D;
  if (!TryParse(Text, D))
    throw EConvertError("'" + std::string(Text) + "' is not a valid decimal number");
  return D;
}

TDecimal TDecimal::FromInt64(int64_t Value) {
  TDecimal D;
  D.Negative = Value < 0;
  // Through the unsigned magnitude: -INT64_MIN does not exist as int64_t.
  const uint64_t Magnitude =
      D.Negative ? uint64_t{0} - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  D.Digits = std::to_string(Magnitude);
  return D;
}

// A digit string of zeros only, or an empty one, counts as zero.
bool TDecimal::IsZero() const { return Digits.find_first_not_of('0') == std::string::npos; }

// Overflow is remembered rather than thrown at once, so the error raised after the loop can show
// the whole value.
int64_t TDecimal::ToInt64() const {
  const std::size_t IntLen = Digits.size() - static_cast<std::size_t>(Scale);
  uint64_t Magnitude = 0;
  bool Overflow = false;
  for (std::size_t I = 0; I < IntLen; ++I) {
    if (__builtin_mul_overflow(Magnitude, uint64_t{10}, &Magnitude) ||
        __builtin_add_overflow(Magnitude, uint64_t(Digits[I] - '0'), &Magnitude))
      Overflow = true;
  }
  // Rounds to nearest, ties to even, deciding on the first fraction digit with the rest as
  // tie-breaker: 2.5 gives 2, 3.5 gives 4, 2.51 gives 3, and -2.5 gives -2.
  if (Scale > 0) {
    const char First = Digits[IntLen];
    const bool RestNonZero = Digits.find_first_not_of('0', IntLen + 1) != std::string::npos;
    const bool Odd = (Magnitude & 1) != 0;
    if (First > '5' || (First == '5' && (RestNonZero || Odd)))
      if (__builtin_add_overflow(Magnitude, uint64_t{1}, &Magnitude)) Overflow = true;
  }
  // The negative limit is one larger, so INT64_MIN converts.
  const uint64_t Limit = Negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (Overflow || Magnitude > Limit)
    throw EConvertError("'" + ToString() + "' is out of the range of a 64-bit integer");
  // The negation is done in unsigned arithmetic, where a magnitude of 2^63 wraps to the INT64_MIN
  // bit pattern.
  return Negative ? static_cast<int64_t>(uint64_t{0} - Magnitude) : static_cast<int64_t>(Magnitude);
}

std::string TDecimal::ToString() const {
  std::string S;
  // A zero never gets a minus sign.
  if (Negative && !IsZero()) S += '-';
  // IntLen is at least 1 for decimals normalized by StripLeadingZeros, so the text always has a
  // digit before any point.
  const std::size_t IntLen = Digits.size() - static_cast<std::size_t>(Scale);
  S.append(Digits, 0, IntLen);
  if (Scale > 0) {
    S += '.';
    S.append(Digits, IntLen, std::string::npos);
  }
  return S;
}

double TDecimal::ToDouble() const {
  double Value = 0;
  // Digits only: the one failure left is a value beyond the double range.
  if (!TryParseReal(ToString(), Value))
    return Negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  return Value;
}

// Zeros of either sign are equal; otherwise the sign decides first.
int CompareDecimal(const TDecimal& A, const TDecimal& B) {
  const bool NegA = A.Negative && !A.IsZero();
  const bool NegB = B.Negative && !B.IsZero();
  if (NegA != NegB) return NegA ? -1 : 1;
  // Same sign: compare magnitudes aligned on the point.
  const std::string_view DA(A.Digits), DB(B.Digits);
  const auto IntA = DA.substr(0, DA.size() - static_cast<std::size_t>(A.Scale));
  const auto IntB = DB.substr(0, DB.size() - static_cast<std::size_t>(B.Scale));
  // Integer parts without leading zeros compare first by length, then digit by digit, so 12.5
  // beats 9.75 on length alone.
  const auto TrimA = IntA.substr(std::min(IntA.find_first_not_of('0'), IntA.size()));
  const auto TrimB = IntB.substr(std::min(IntB.find_first_not_of('0'), IntB.size()));
  int Mag = 0;
  if (TrimA.size() != TrimB.size()) {
    Mag = TrimA.size() < TrimB.size() ? -1 : 1;
  } else if (const int C = TrimA.compare(TrimB); C != 0) {
    Mag = C < 0 ? -1 : 1;
  } else {
    // When the integer parts are equal, the fractions are compared with the shorter one padded by
    // zeros, so 1.5 equals 1.50.
    const auto FracA = DA.substr(IntA.size()), FracB = DB.substr(IntB.size());
    const std::size_t N = std::max(FracA.size(), FracB.size());
    for (std::size_t I = 0; I < N && Mag == 0; ++I) {
      const char CA = I < FracA.size() ? FracA[I] : '0';
      const char CB = I < FracB.size() ? FracB[I] : '0';
      if (CA != CB) Mag = CA < CB ? -1 : 1;
    }
  }
  // For two negatives, the larger magnitude is the smaller value.
  return NegA ? -Mag : Mag;
}

// ---- TFieldValue -------------------------------------------------------------------------

const char* ValueKindName(TValueKind Kind) {
  switch (Kind) {
    case vkNull: return "null";
    case vkInteger: return "integer";
    case vkReal: return "real";
    case vkDecimal: return "decimal";
    case vkText: return "text";
    case vkBoolean: return "Boolean";
    case vkDateTime: return "date-time";
    case vkBlob: return "blob";
  }
  return "unknown";
}

// Bitwise equality: 0.0 and -0.0 differ, while any two NaNs are equal whatever their payload.
static bool SameDouble(double A, double B) {
  if (std::isnan(A) && std::isnan(B)) return true;
  return std::memcmp(&A, &B, sizeof A) == 0;
}

bool TFieldValue::TRealBox::operator==(const TRealBox& O) const { return SameDouble(V, O.V); }
bool TFieldValue::TDateBox::operator==(const TDateBox& O) const { return SameDouble(V, O.V); }
// Compares the representation, not the number: 1.5 and 1.50 differ here, although CompareDecimal
// calls them equal.
bool TFieldValue::TDecimalBox::operator==(const TDecimalBox& O) const {
  return V.Digits == O.V.Digits && V.Scale == O.V.Scale && (V.Negative == O.V.Negative);
}

TFieldValue TFieldValue::FromInteger(int64_t Value) {
  TFieldValue R;
  R.FData = Value;
  return R;
}
TFieldValue TFieldValue::FromReal(double Value) {
  TFieldValue R;
  R.FData = TRealBox{Value};
  return R;
}
TFieldValue TFieldValue::FromDecimal(TDecimal Value) {
  TFieldValue R;
  // Checks the raw parts before normalizing: digits only, at least one of them, and Scale between
  // 0 and kMaxDecimalScale. After that, "0012" with Scale 1 becomes "12", that is 1.2.
  if (Value.Digits.empty() || Value.Scale < 0 || Value.Scale > kMaxDecimalScale ||
      Value.Digits.find_first_not_of("0123456789") != std::string::npos)
    throw EConvertError("Invalid decimal value (digits '" + Value.Digits + "', scale " +
                        std::to_string(Value.Scale) + ")");
  StripLeadingZeros(Value);
  R.FData = TDecimalBox{std::move(Value)};
  return R;
}
TFieldValue TFieldValue::FromText(std::string Value) {
  TFieldValue R;
  R.FData = std::move(Value);
  return R;
}
TFieldValue TFieldValue::FromBoolean(bool Value) {
  TFieldValue R;
  R.FData = Value;
  return R;
}
TFieldValue TFieldValue::FromDateTime(double Value) {
  TFieldValue R;
  R.FData = TDateBox{Value};
  return R;
}
TFieldValue TFieldValue::FromBlob(std::string Bytes) {
  TFieldValue R;
  // Stored boxed so that bytes are a separate alternative from text with the same contents.
  R.FData = TBlobBox{std::move(Bytes)};
  return R;
}

// Null reads as 0; date-times and blobs fail.
int64_t TFieldValue::AsInteger() const {
  switch (Kind()) {
    case vkNull: return 0;
    case vkInteger: return std::get<int64_t>(FData);
    case vkReal: {
      const double V = std::get<TRealBox>(FData).V;
      try {
        // RoundHalfEven's conversion error is replaced by the standard message that names the
        // value.
        return RoundHalfEven(V);
      } catch (const EConvertError&) {
        ConvertFailure(*this, vkInteger);
      }
    }
    case vkDecimal: return std::get<TDecimalBox>(FData).V.ToInt64();
    case vkText: {
      int64_t V = 0;
      // Text is tried as an integer first, then as a decimal rounded half to even, so "2.5" gives
      // 2 and "3.5" gives 4.
      if (TryStrToInt64(std::get<std::string>(FData), V)) return V;
      TDecimal D;
      if (TDecimal::TryParse(std::get<std::string>(FData), D)) return D.ToInt64();
      ConvertFailure(*this, vkInteger);
    }
    case vkBoolean: return std::get<bool>(FData) ? 1 : 0;
    case vkDateTime:
    case vkBlob: break;
  }
  ConvertFailure(*this, vkInteger);
}

double TFieldValue::AsReal() const {
  switch (Kind()) {
    case vkNull: return 0.0;
    case vkInteger: return static_cast<double>(std::get<int64_t>(FData));
    case vkReal: return std::get<TRealBox>(FData).V;
    case vkDecimal: return std::get<TDecimalBox>(FData).V.ToDouble();
    case vkText: {
      double V = 0;
      if (TryParseReal(std::get<std::string>(FData), V)) return V;
      ConvertFailure(*this, vkReal);
    }
    case vkBoolean: return std::get<bool>(FData) ? 1.0 : 0.0;
    // A date-time yields its stored number unchanged.
    case vkDateTime: return std::get<TDateBox>(FData).V;
    case vkBlob: break;
  }
  ConvertFailure(*this, vkReal);
}

TDecimal TFieldValue::AsDecimal() const {
  switch (Kind()) {
    case vkNull: return TDecimal{};
    case vkInteger: return TDecimal::FromInt64(std::get<int64_t>(FData));
    case vkReal: {
      const double V = std::get<TRealBox>(FData).V;
      // NaN and the infinities have no decimal form and fail.
      if (!std::isfinite(V)) break;
      // Going through RealToText takes the shortest digits, so 0.1 becomes exactly 0.1 rather than
      // its binary expansion, and an exponent form such as "1E20" reads back through TDecimal's
      // exponent branch.
      return TDecimal::Parse(RealToText(V));
    }
    case vkDecimal: return std::get<TDecimalBox>(FData).V;
    case vkText: {
      TDecimal D;
      if (TDecimal::TryParse(std::get<std::string>(FData), D)) return D;
      break;
    }
    case vkBoolean: return TDecimal::FromInt64(std::get<bool>(FData) ? 1 : 0);
    case vkDateTime:
    case vkBlob: break;
  }
  ConvertFailure(*this, vkDecimal);
}

std::string TFieldValue::AsText() const {
  switch (Kind()) {
    case vkNull: return {};
    case vkInteger: return IntToStr(std::get<int64_t>(FData));
    case vkReal: return RealToText(std::get<TRealBox>(FData).V);
    case vkDecimal: return std::get<TDecimalBox>(FData).V.ToString();
    case vkText: return std::get<std::string>(FData);
    // Booleans are written as "True" and "False", the words AsBoolean reads back.
    case vkBoolean: return std::get<bool>(FData) ? "True" : "False";
    case vkDateTime: {
      const double V = std::get<TDateBox>(FData).V;
      try {
        return FormatIsoDateTime(V);
      } catch (const EConvertError&) {
        return RealToText(V);  // out of the calendar: still show something readable
      }
    }
    case vkBlob: return std::get<TBlobBox>(FData).V;
  }
  return {};
}

bool TFieldValue::AsBoolean() const {
  switch (Kind()) {
    case vkNull: return false;
    case vkInteger: return std::get<int64_t>(FData) != 0;
    case vkReal: return std::get<TRealBox>(FData).V != 0.0;
    case vkDecimal: return !std::get<TDecimalBox>(FData).V.IsZero();
    case vkText: {
      const std::string& S = std::get<std::string>(FData);
      // Text accepts "True" and "False" in any ASCII case, or a decimal number, which is true when
      // nonzero; "yes" fails.
      if (SameTextAscii(S, "True")) return true;
      if (SameTextAscii(S, "False")) return false;
      TDecimal D;
      if (TDecimal::TryParse(S, D)) return !D.IsZero();
      break;
    }
    case vkBoolean: return std::get<bool>(FData);
    case vkDateTime:
    case vkBlob: break;
  }
  ConvertFailure(*this, vkBoolean);
}

double TFieldValue::AsDateTime() const {
  switch (Kind()) {
    case vkNull: return 0.0;
    case vkInteger:
    case vkReal:
    // Numbers are taken as date-time values as they stand, through AsReal.
    case vkDecimal: return AsReal();
    case vkText: {
      double V = 0;
      const std::string& Text = std::get<std::string>(FData);
      // Text may be a date, with or without a time, or a time alone.
      if (TryParseIsoDateTime(Text, V) || TryParseIsoTime(Text, V)) return V;
      break;
    }
    case vkDateTime: return std::get<TDateBox>(FData).V;
    case vkBoolean:
    case vkBlob: break;
  }
  ConvertFailure(*this, vkDateTime);
}

std::string TFieldValue::AsBlob() const {
  switch (Kind()) {
    case vkNull: return {};
    case vkText: return std::get<std::string>(FData);
    case vkBlob: return std::get<TBlobBox>(FData).V;
    default: break;
  }
  ConvertFailure(*this, vkBlob);
}

TFieldValue TFieldValue::ConvertTo(TValueKind To) const {
  // A null stays null whatever the target, and a value already of that kind is copied unchanged.
  if (IsNull() || Kind() == To) return *this;
  switch (To) {
    case vkNull: return {};
    case vkInteger: return FromInteger(AsInteger());
    case vkReal: return FromReal(AsReal());
    case vkDecimal: return FromDecimal(AsDecimal());
    case vkText: return FromText(AsText());
    case vkBoolean: return FromBoolean(AsBoolean());
    case vkDateTime: return FromDateTime(AsDateTime());
    case vkBlob: return FromBlob(AsBlob());
  }
  ConvertFailure(*this, To);
}

// Only conversion errors become false, and Result then keeps its old contents.
bool TFieldValue::TryConvertTo(TValueKind To, TFieldValue& Result) const {
  try {
    Result = ConvertTo(To);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// ---- Comparison --------------------------------------------------------------------------

namespace {

// Booleans count as exact numbers, 0 and 1.
bool IsExactNumber(TValueKind K) { return K == vkInteger || K == vkDecimal || K == vkBoolean; }
bool IsNumber(TValueKind K) { return IsExactNumber(K) || K == vkReal || K == vkDateTime; }

// A NaN on either side compares equal to anything.
int Sign(double A, double B) { return A < B ? -1 : (A > B ? 1 : 0); }

int CompareBytes(const std::string& A, const std::string& B) {
  const int C = A.compare(B);
  return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

}  // namespace

int CompareValues(const TFieldValue& A, const TFieldValue& B, bool CaseInsensitive) {
  const TValueKind KA = A.Kind(), KB = B.Kind();
  // Null sorts before any value: null against null gives 0, and null against a value gives -1.
  if (KA == vkNull || KB == vkNull) return (KA == vkNull ? 0 : 1) - (KB == vkNull ? 0 : 1);
  if (KA == vkText && KB == vkText)
    return CaseInsensitive ? CompareTextAscii(A.AsText(), B.AsText())
                           : CompareBytes(A.AsText(), B.AsText());
  // Text against another kind is first converted to that kind, so "10" against integer 9 gives 1,
  // while as two texts "10" sorts before "9". A failed conversion throws EConvertError.
  if (KA == vkText) return CompareValues(A.ConvertTo(KB), B, CaseInsensitive);
  if (KB == vkText) return CompareValues(A, B.ConvertTo(KA), CaseInsensitive);
  // A blob against text arrives here as two blobs, because the text was converted above, so the
  // two compare as bytes.
  if (KA == vkBlob && KB == vkBlob) return CompareBytes(A.AsBlob(), B.AsBlob());
  if (KA == vkInteger && KB == vkInteger) {
    const int64_t X = A.AsInteger(), Y = B.AsInteger();
    return X < Y ? -1 : (X > Y ? 1 : 0);
  }
  // Exact numbers compare as decimals, so large int64 values and decimals lose no digits to
  // double.
  if (IsExactNumber(KA) && IsExactNumber(KB)) return CompareDecimal(A.AsDecimal(), B.AsDecimal());
  // Any mix with a real or a date-time falls back to doubles.
  if (IsNumber(KA) && IsNumber(KB)) return Sign(A.AsReal(), B.AsReal());
  // The remaining pairs, such as a Boolean and a blob, cannot be compared.
  throw EConvertError(std::string("Cannot compare a ") + ValueKindName(KA) + " value with a " +
                      ValueKindName(KB) + " value");
}

bool SameValue(const TFieldValue& A, const TFieldValue& B, bool CaseInsensitive) {
  try {
    // Values that cannot be compared count as different instead of throwing.
    return CompareValues(A, B, CaseInsensitive) == 0;
  } catch (const EConvertError&) {
    return false;
  }
}

// A view into the stored text or blob, empty for other kinds; it is valid only while this value
// lives unchanged.
std::string_view TFieldValue::Bytes() const {
  if (const auto* Text = std::get_if<std::string>(&FData)) return *Text;
  if (const auto* Blob = std::get_if<TBlobBox>(&FData)) return Blob->V;
  return {};
}
