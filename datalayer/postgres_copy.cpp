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

// numeric: base-10000 digits with a weight (the power of the first), a sign and the scale.
void Numeric(std::string& Out, const TFieldValue& V) {
  TDecimal D = V.Kind() == vkDecimal ? V.AsDecimal() : As(V, vkDecimal).AsDecimal();
  if (D.Scale < 0) {
    D.Digits.append(static_cast<std::size_t>(-D.Scale), '0');
    D.Scale = 0;
  }
  const std::size_t Len = D.Digits.size(), Scale = static_cast<std::size_t>(D.Scale);
  std::string Int, Frac;
  if (Len > Scale) {
    Int = D.Digits.substr(0, Len - Scale);
    Frac = D.Digits.substr(Len - Scale);
  } else {
    Frac = std::string(Scale - Len, '0') + D.Digits;
  }
  Int.insert(0, (4 - Int.size() % 4) % 4, '0');
  Frac.append((4 - Frac.size() % 4) % 4, '0');
  const std::string All = Int + Frac;
  std::vector<int16_t> Groups(All.size() / 4);
  for (std::size_t G = 0; G < Groups.size(); ++G)
    Groups[G] = static_cast<int16_t>((All[G * 4] - '0') * 1000 + (All[G * 4 + 1] - '0') * 100 +
                                     (All[G * 4 + 2] - '0') * 10 + (All[G * 4 + 3] - '0'));
  int Weight = static_cast<int>(Int.size() / 4) - 1;
  std::size_t First = 0, Last = Groups.size();
  while (First < Last && Groups[First] == 0) {
    ++First;
    --Weight;
  }
  while (Last > First && Groups[Last - 1] == 0) --Last;
  if (First == Last) Weight = 0;
  if (Scale > 0x3fff || Last - First > 0x7fff)
    throw EConvertError("'" + D.ToString() + "' has too many digits for a numeric column");
  Put<int32_t>(Out, static_cast<int32_t>(8 + 2 * (Last - First)));
  Put<int16_t>(Out, static_cast<int16_t>(Last - First));
  Put<int16_t>(Out, static_cast<int16_t>(Weight));
  Put<uint16_t>(Out, First != Last && D.Negative ? 0x4000 : 0x0000);
  Put<int16_t>(Out, static_cast<int16_t>(Scale));
  for (std::size_t G = First; G < Last; ++G) Put<int16_t>(Out, Groups[G]);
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
