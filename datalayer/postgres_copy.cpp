// Batches of a plain INSERT as binary COPY: the rows are encoded in PostgreSQL's binary form,
// one encoder per column chosen once from the column's type, and sent as one COPY FROM STDIN.
#include <bit>
#include <cmath>
#include <cstring>

#include "libutil/date_time.h"
#include "datalayer/postgres_session.h"

namespace {

template <class T>
void Put(std::string& Out, T Value) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  U Big = static_cast<U>(Value);
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof(U) == 2) Big = static_cast<U>(__builtin_bswap16(Big));
    if constexpr (sizeof(U) == 4) Big = __builtin_bswap32(Big);
    if constexpr (sizeof(U) == 8) Big = __builtin_bswap64(Big);
  }
  char Bytes[sizeof(U)];
  std::memcpy(Bytes, &Big, sizeof(U));
  Out.append(Bytes, sizeof(U));
}

// The value as Kind, raising EConvertError as the readers of TFieldValue do.
TFieldValue As(const TFieldValue& V, TValueKind Kind) {
  return V.Kind() == Kind ? V : V.ConvertTo(Kind);
}

int64_t Integer(const TFieldValue& V, int64_t Min, int64_t Max) {
  const int64_t I = V.Kind() == vkInteger ? V.AsInteger() : As(V, vkInteger).AsInteger();
  if (I < Min || I > Max)
    throw EConvertError("'" + std::to_string(I) + "' is out of the column's integer range");
  return I;
}

void Int2(std::string& Out, const TFieldValue& V) {
  Put<int32_t>(Out, 2);
  Put<int16_t>(Out, static_cast<int16_t>(Integer(V, INT16_MIN, INT16_MAX)));
}
void Int4(std::string& Out, const TFieldValue& V) {
  Put<int32_t>(Out, 4);
  Put<int32_t>(Out, static_cast<int32_t>(Integer(V, INT32_MIN, INT32_MAX)));
}
void Int8(std::string& Out, const TFieldValue& V) {
  Put<int32_t>(Out, 8);
  Put<int64_t>(Out, Integer(V, INT64_MIN, INT64_MAX));
}
void Float8(std::string& Out, const TFieldValue& V) {
  Put<int32_t>(Out, 8);
  Put<uint64_t>(Out, std::bit_cast<uint64_t>(V.AsReal()));
}
void Float4(std::string& Out, const TFieldValue& V) {
  Put<int32_t>(Out, 4);
  Put<uint32_t>(Out, std::bit_cast<uint32_t>(static_cast<float>(V.AsReal())));
}
void Bool(std::string& Out, const TFieldValue& V) {
  Put<int32_t>(Out, 1);
  Out += V.AsBoolean() ? '\1' : '\0';
}
void Bytes(std::string& Out, std::string_view B) {
  if (B.size() > INT32_MAX) throw EConvertError("A value of more than 2 GB cannot be sent");
  Put<int32_t>(Out, static_cast<int32_t>(B.size()));
  Out.append(B);
}
void Text(std::string& Out, const TFieldValue& V) {
  if (V.Kind() == vkText || V.Kind() == vkBlob) return Bytes(Out, V.Bytes());
  Bytes(Out, V.AsText());
}
void Bytea(std::string& Out, const TFieldValue& V) {
  if (V.Kind() == vkText || V.Kind() == vkBlob) return Bytes(Out, V.Bytes());
  Bytes(Out, V.AsBlob());
}

// Milliseconds from 2000-01-01 00:00, PostgreSQL's epoch.
int64_t MillisSince2000(const TFieldValue& V) {
  static const int64_t Epoch = DateTimeToMilliseconds(EncodeDate(2000, 1, 1));
  const double D = V.Kind() == vkDateTime ? V.AsDateTime() : As(V, vkDateTime).AsDateTime();
  // Outside years 1..9999 the date-time value holds no date.
  if (!(D >= -693593.0 && D < 2958466.0))
    throw EConvertError("'" + RealToText(D) + "' is not a valid date");
  return DateTimeToMilliseconds(D) - Epoch;
}
constexpr int64_t kMsPerDay = 86400000;
int64_t FloorDiv(int64_t A, int64_t B) {
  return A / B - ((A % B != 0) && ((A < 0) != (B < 0)));
}
void Timestamp(std::string& Out, const TFieldValue& V) {
  Put<int32_t>(Out, 8);
  Put<int64_t>(Out, MillisSince2000(V) * 1000);
}
void Date(std::string& Out, const TFieldValue& V) {
  Put<int32_t>(Out, 4);
  Put<int32_t>(Out, static_cast<int32_t>(FloorDiv(MillisSince2000(V), kMsPerDay)));
}
void Time(std::string& Out, const TFieldValue& V) {
  const int64_t Ms = MillisSince2000(V);
  Put<int32_t>(Out, 8);
  Put<int64_t>(Out, (Ms - FloorDiv(Ms, kMsPerDay) * kMsPerDay) * 1000);
}

// numeric: base-10000 digits with a weight (the power of 10000 of the first), a sign and the
// scale. The digit groups are read straight off the decimal's digits, aligned at the point,
// without building padded copies of them: this runs for every value of a numeric column.
struct TNumericDigits {
  std::string_view Digits;  // the decimal's ASCII digits
  int Scale;                // powers of ten below the last digit (negative: zeros to add)

  // The base-10000 group of powers 4W .. 4W + 3.
  int16_t Group(int W) const {
    const int Len = static_cast<int>(Digits.size());
    int Value = 0;
    for (int P = 4 * W + 3; P >= 4 * W; --P) {
      const int I = Len - 1 - Scale - P;  // the digit of power P
      Value = Value * 10 + (I >= 0 && I < Len ? Digits[static_cast<std::size_t>(I)] - '0' : 0);
    }
    return static_cast<int16_t>(Value);
  }
};

int FloorDiv4(int A) {
  return A >= 0 ? A / 4 : -((-A + 3) / 4);
}

void Numeric(std::string& Out, const TFieldValue& V) {
  const TDecimal D = V.Kind() == vkDecimal ? V.AsDecimal() : As(V, vkDecimal).AsDecimal();
  if (D.Digits.size() > 0x7fff * 4 || D.Scale > 0x3fff || D.Scale < -0x7fff * 4)
    throw EConvertError("'" + D.ToString() + "' has too many digits for a numeric column");
  const TNumericDigits N{D.Digits, D.Scale};
  const int Len = static_cast<int>(D.Digits.size());
  int High = FloorDiv4(Len - 1 - D.Scale), Low = FloorDiv4(-D.Scale);
  while (High >= Low && N.Group(High) == 0) --High;
  while (Low <= High && N.Group(Low) == 0) ++Low;
  const bool Zero = High < Low;
  const int Count = Zero ? 0 : High - Low + 1;
  if (Count > 0x7fff || (!Zero && (High > 0x7fff || High < -0x8000)))
    throw EConvertError("'" + D.ToString() + "' has too many digits for a numeric column");
  Put<int32_t>(Out, 8 + 2 * Count);
  Put<int16_t>(Out, static_cast<int16_t>(Count));
  Put<int16_t>(Out, static_cast<int16_t>(Zero ? 0 : High));
  Put<uint16_t>(Out, !Zero && D.Negative ? 0x4000 : 0x0000);
  Put<int16_t>(Out, static_cast<int16_t>(std::max(D.Scale, 0)));
  for (int W = High; W >= Low; --W) Put<int16_t>(Out, N.Group(W));
}

using TEncoderFn = void (*)(std::string&, const TFieldValue&);

TEncoderFn EncoderOf(Oid Type) {
  switch (Type) {
    case kPgBool:
      return Bool;
    case kPgBytea:
      return Bytea;
    case kPgInt2:
      return Int2;
    case kPgInt4:
      return Int4;
    case kPgInt8:
      return Int8;
    case kPgFloat4:
      return Float4;
    case kPgFloat8:
      return Float8;
    case kPgNumeric:
      return Numeric;
    case kPgText:
    case kPgBpchar:
    case kPgVarchar:
      return Text;
    case kPgDate:
      return Date;
    case kPgTime:
      return Time;
    case kPgTimestamp:
      return Timestamp;
    default:
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<TPgCopy> TPgCopy::ForInsert(const TParsedSql& Parsed,
                                            const std::vector<Oid>& ParamTypes) {
  TPlainInsert Insert;
  if (!ParsePlainInsert(Parsed, Insert) || ParamTypes.size() != Insert.Count) return nullptr;
  std::vector<TEncoder> Encoders;
  for (const Oid Type : ParamTypes) {
    const TEncoder E = EncoderOf(Type);
    if (!E) return nullptr;
    Encoders.push_back(E);
  }
  // The names as the server accepted them in the INSERT.
  return std::unique_ptr<TPgCopy>(
      new TPgCopy("COPY " + Insert.Table + " (" + Insert.Columns + ") FROM STDIN (FORMAT binary)",
                  std::move(Encoders)));
}

void TPgCopy::Begin(std::string& Out) const {
  Out.append("PGCOPY\n\xff\r\n\0", 11);
  Put<int32_t>(Out, 0);  // flags
  Put<int32_t>(Out, 0);  // header extension
}

void TPgCopy::Row(std::string& Out, const TFieldValue* const* Values) const {
  Put<int16_t>(Out, static_cast<int16_t>(FEncoders.size()));
  for (std::size_t I = 0; I < FEncoders.size(); ++I) {
    const TFieldValue& V = *Values[I];
    if (V.IsNull())
      Put<int32_t>(Out, -1);
    else
      FEncoders[I](Out, V);
  }
}

int64_t TPgCopy::Transmit(TPgSession& Session, const std::string& Data) const {
  Session.Claim(true);
  PGconn* C = Session.Conn;
  // A savepoint set or released just before goes in the same round trip.
  TPgResult Start(PQexec(C, (Session.TakeDeferred() + FCommand).c_str()));
  Session.Check(Start.get(), PGRES_COPY_IN);
  constexpr std::size_t kPiece = 1 << 18;
  bool Sent = true;
  for (std::size_t At = 0; At < Data.size() && Sent; At += kPiece) {
    const std::size_t N = std::min(kPiece, Data.size() - At);
    Sent = PQputCopyData(C, Data.data() + At, static_cast<int>(N)) == 1;
  }
  if (Sent) Sent = PQputCopyEnd(C, nullptr) == 1;
  TPgResult End(PQgetResult(C));
  // Whatever follows (nothing, normally) is read off so that the session is ready again.
  while (PGresult* More = PQgetResult(C)) PQclear(More);
  if (!Sent && (!End || PQresultStatus(End.get()) == PGRES_COMMAND_OK))
    Session.RaiseConnection("the COPY could not be sent");
  Session.Check(End.get(), PGRES_COMMAND_OK);
  return std::atoll(PQcmdTuples(End.get()));
}
