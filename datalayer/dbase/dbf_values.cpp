// Reading and writing field values of table records.
#include "datalayer/dbase/dbf_values.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libutil/date_time.h"
#include "datalayer/data_error.h"
#include "datalayer/dbase/dbf_memo.h"

namespace {

// Julian day number of 1899-12-30, day 0 of the date-time value.
constexpr int64_t kJulianDayZero = 2415019;
// Turns a T field's millisecond count into a fraction of a day: 43200000 ms is 0.5, noon.
constexpr double kMsPerDay = 86400000.0;

[[noreturn]] void BadValue(const TDbfField& F, const std::string& What) {
  throw EConvertError("Field '" + F.Name + "': " + What);
}

// Strips both spaces and NUL bytes from each end, since writers pad fields with either.
std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\0')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\0')) S.remove_suffix(1);
  return S;
}

uint32_t Le32(const char* P) {
  uint32_t V;
  std::memcpy(&V, P, 4);  // the engine runs on little-endian machines only
  return V;
}

static_assert(std::endian::native == std::endian::little, "dBase files are little-endian");

// Used only for D fields: a space, a sign or any other non-digit raises "is not a date".
int64_t Digits(const TDbfField& F, std::string_view S) {
  int64_t V = 0;
  for (const char C : S) {
    if (C < '0' || C > '9') BadValue(F, "'" + std::string(S) + "' is not a date");
    V = V * 10 + (C - '0');
  }
  return V;
}

// Conversions whose failure names the field.
void ToUtf8Checked(const TDbfField& F, TDbfCodec& Codec, std::string_view Bytes, std::string& Out) {
  // The converter's message is kept, with the field's name put before it.
  try {
    Codec.ToUtf8(Bytes, Out);
  } catch (const EConvertError& E) {
    BadValue(F, E.what());
  }
}

void FromUtf8Checked(const TDbfField& F, TDbfCodec& Codec, std::string_view Text,
                     std::string& Out) {
  try {
    Codec.FromUtf8(Text, Out);
  } catch (const EConvertError& E) {
    BadValue(F, E.what());
  }
}

// The memo block a pointer names; 0 for none.
uint32_t MemoBlock(const TDbfField& F, const char* Bytes, TDbfFormat Format) {
  // A Visual FoxPro pointer of 4 bytes is a binary block number. Otherwise the pointer is
  // right-aligned decimal text, so "        12" gives block 12 and a blank pointer gives 0,
  // meaning no memo. Text with any other character raises.
  if (Format == dfVisualFoxPro && F.Length == 4) return Le32(Bytes);
  const std::string_view S = Trimmed(std::string_view(Bytes, F.Length));
  uint32_t Block = 0;
  if (S.empty()) return 0;
  const auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), Block);
  if (Error != std::errc() || End != S.data() + S.size())
    BadValue(F, "the memo pointer '" + std::string(S) + "' is not a block number");
  return Block;
}

// Value with exactly Scale digits after the point, halves rounded away from zero.
std::string FixedText(const TDecimal& Value, int Scale) {
  std::string D = Value.Digits;
  int S = Value.Scale;
  if (S > Scale) {
    const std::size_t Keep = D.size() - static_cast<std::size_t>(S - Scale);
    const bool Up = D[Keep] >= '5';
    D.resize(Keep);
    if (Up) {
      int I = static_cast<int>(D.size()) - 1;
      for (; I >= 0 && D[static_cast<std::size_t>(I)] == '9'; --I)
        D[static_cast<std::size_t>(I)] = '0';
      if (I < 0)
        D.insert(D.begin(), '1');
      else
        ++D[static_cast<std::size_t>(I)];
    }
    S = Scale;
  }
  // Too few decimals are padded with zeros: "7" at Scale 0 with 2 wanted becomes "700", giving
  // "7.00".
  D.append(static_cast<std::size_t>(Scale - S), '0');
  // Guarantees at least one integer digit: 0.05, held as "5" at Scale 2, becomes "005", giving
  // "0.05".
  if (D.size() <= static_cast<std::size_t>(Scale)) D.insert(0, Scale + 1 - D.size(), '0');
  const std::size_t IntLen = D.size() - static_cast<std::size_t>(Scale);
  std::size_t Lead = 0;
  while (Lead + 1 < IntLen && D[Lead] == '0') ++Lead;
  std::string Out = D.substr(Lead, IntLen - Lead);
  if (Scale > 0) Out += '.' + D.substr(IntLen);
  // A negative value that rounds to zero, such as -0.004 at Scale 2, is written as "0.00" without
  // a sign.
  const bool Zero = Out.find_first_not_of("0.") == std::string::npos;
  return Value.Negative && !Zero ? "-" + Out : Out;
}

// Right-aligns Text in the field with blanks to its left. Text wider than the field raises instead
// of being cut or filled with '*'.
void PutRight(const TDbfField& F, const std::string& Text, char* Dest) {
  if (Text.size() > F.Length)
    BadValue(F, "the value " + Text + " does not fit the width " + std::to_string(F.Length));
  std::memset(Dest, ' ', F.Length);
  std::memcpy(Dest + F.Length - Text.size(), Text.data(), Text.size());
}

TDecimal DecimalOf(const TDbfField& F, const TFieldValue& V) {
  // NaN and infinities are rejected before AsDecimal is reached.
  if (V.Kind() == vkReal && !std::isfinite(V.AsReal()))
    BadValue(F, V.AsText() + " cannot be stored in a number field");
  return V.AsDecimal();
}

}  // namespace

bool IsAsciiText(std::string_view S) {
  for (const char C : S)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

TFieldDef DataLayerFieldDef(const TDbfField& F, TDbfFormat Format) {
  TFieldDef Def;
  Def.Name = F.Name;
  switch (F.Type) {
    case 'C':
      Def.DataType = ftString;
      Def.Size = F.Length;
      break;
    case 'N':
      // Up to 9 digits always fit a 32-bit integer (999999999) and up to 18 always fit 64 bits.
      // Wider fields, or any with decimals, read as BCD.
      if (F.Decimals == 0 && F.Length <= 9)
        Def.DataType = ftInteger;
      else if (F.Decimals == 0 && F.Length <= 18)
        Def.DataType = ftLargeint;
      else
        Def.DataType = ftBCD;
      Def.Precision = F.Length;
      Def.Scale = F.Decimals;
      break;
    case 'F':
      Def.DataType = ftFloat;
      Def.Precision = F.Length;
      Def.Scale = F.Decimals;
      break;
    case 'D':
      Def.DataType = ftDate;
      break;
    case 'L':
      Def.DataType = ftBoolean;
      break;
    case 'M':
      Def.DataType = ftMemo;
      break;
    case 'I':
      Def.DataType = ftInteger;
      break;
    case 'Y':
      Def.DataType = ftBCD;
      // Currency is a 64-bit count of ten-thousandths, so at most 19 digits with 4 after the
      // point.
      Def.Precision = 19;
      Def.Scale = 4;
      break;
    case 'T':
      Def.DataType = ftDateTime;
      break;
    case 'B':
      // In Visual FoxPro, B is an 8-byte double; in other formats it is a memo pointer to binary
      // data.
      Def.DataType = Format == dfVisualFoxPro ? ftFloat : ftBlob;
      break;
    default:
      // G, P and any unknown letter read as blobs.
      Def.DataType = ftBlob;
      break;  // G, P
  }
  return Def;
}

bool IsDbfMemoField(const TDbfField& F, TDbfFormat Format) {
  // These are the types that reach the memo branch of DecodeDbfValue and EncodeDbfValue.
  return F.Type == 'M' || F.Type == 'G' || F.Type == 'P' ||
         (F.Type == 'B' && Format != dfVisualFoxPro);
}

// FCodePage is declared before both converters, so it is initialized before they are built from
// it; reordering the members would break this. The converters live as long as the codec and are
// reused by every call.
TDbfCodec::TDbfCodec(std::string CodePage)
    : FCodePage(std::move(CodePage)),
      FToUtf8(FCodePage, cdToUtf8),
      FFromUtf8(FCodePage, cdFromUtf8) {}

void TDbfCodec::ToUtf8(std::string_view Bytes, std::string& Out) {
  Out.clear();
  // Pure ASCII skips iconv. Otherwise Reset clears any state left by an earlier call, and Finish
  // flushes what the converter still holds.
  if (IsAsciiText(Bytes)) {
    Out.assign(Bytes);
    return;
  }
  FToUtf8.Reset();
  FToUtf8.Convert(Bytes, Out);
  FToUtf8.Finish(Out);
}

void TDbfCodec::FromUtf8(std::string_view Text, std::string& Out) {
  Out.clear();
  if (IsAsciiText(Text)) {
    Out.assign(Text);
    return;
  }
  FFromUtf8.Reset();
  FFromUtf8.Convert(Text, Out);
  FFromUtf8.Finish(Out);
}

void DecodeDbfValue(const TDbfField& F, const char* Bytes, const TDbfValueContext& Cx,
                    TFieldValue& Out) {
  const std::string_view Raw(Bytes, F.Length);
  switch (F.Type) {
    case 'C': {
      std::string_view S = Raw;
      while (!S.empty() && (S.back() == ' ' || S.back() == '\0')) S.remove_suffix(1);
      if (IsAsciiText(S)) {
        Out.AssignText(S);
        return;
      }
      std::string Text;
      ToUtf8Checked(F, *Cx.Codec, S, Text);
      Out = TFieldValue::FromText(std::move(Text));
      return;
    }
    case 'N':
    case 'F': {
      std::string_view View = Trimmed(Raw);
      while (!View.empty() && View.back() == '*') View.remove_suffix(1);  // overflow marks
      if (View.empty()) {
        Out = TFieldValue::Null();
        return;
      }
      // Fast path for integer-sized N fields. A leading '+' is skipped because from_chars does not
      // accept it. Text such as "12.0" fails here and falls through to the decimal parse.
      if (F.Type == 'N' && F.Decimals == 0 && F.Length <= 18) {
        int64_t V;
        const char* B = View.data() + (View[0] == '+' ? 1 : 0);
        const auto [End, Error] = std::from_chars(B, View.data() + View.size(), V);
        if (Error == std::errc() && End == View.data() + View.size()) {
          Out = TFieldValue::FromInteger(V);
          return;
        }
      }
      // Some writers put a decimal comma.
      std::string Text(View);
      // "3,5" becomes "3.5" before parsing.
      for (char& C : Text)
        if (C == ',') C = '.';
      if (F.Type == 'F') {
        double V;
        if (!TryTextToReal(Text, V) || !std::isfinite(V))
          BadValue(F, "'" + Text + "' is not a number");
        Out = TFieldValue::FromReal(V);
        return;
      }
      TDecimal D;
      if (!TDecimal::TryParse(Text, D)) BadValue(F, "'" + Text + "' is not a number");
      // An integer-sized field whose text parsed only as a decimal still reads as an integer. If
      // ToInt64 rejects the value, it raises "is not an integer".
      if (F.Decimals == 0 && F.Length <= 18) {
        try {
          Out = TFieldValue::FromInteger(D.ToInt64());
        } catch (const EConvertError&) {
          BadValue(F, "'" + Text + "' is not an integer");
        }
        return;
      }
      Out = TFieldValue::FromDecimal(std::move(D));
      return;
    }
    case 'D': {
      // A date of all spaces or all zeros, such as "00000000", reads as null.
      if (Raw.find_first_not_of(" 0") == std::string_view::npos) {
        Out = TFieldValue::Null();
        return;
      }
      // The 8 bytes are the year, month and day in YYYYMMDD order. TryEncodeDate then rejects
      // impossible dates such as month 13.
      const int64_t Y = Digits(F, Raw.substr(0, 4)), M = Digits(F, Raw.substr(4, 2)),
                    D = Digits(F, Raw.substr(6, 2));
      TDateTime V;
      if (!TryEncodeDate(Y, M, D, V)) BadValue(F, "'" + std::string(Raw) + "' is not a date");
      Out = TFieldValue::FromDateTime(V);
      return;
    }
    case 'L':
      // Only the first byte decides the value; the rest of the field is ignored.
      switch (Raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          Out = TFieldValue::FromBoolean(true);
          return;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          Out = TFieldValue::FromBoolean(false);
          return;
        case '?':
        case ' ':
        case '\0':
          Out = TFieldValue::Null();
          return;
        default:
          BadValue(F, "'" + std::string(Raw) + "' is not a logical value");
      }
    case 'I': {
      int32_t V;
      // A 4-byte signed little-endian integer.
      std::memcpy(&V, Bytes, 4);
      Out = TFieldValue::FromInteger(V);
      return;
    }
    case 'Y': {
      int64_t V;
      std::memcpy(&V, Bytes, 8);
      TDecimal D = TDecimal::FromInt64(V);
      // FromInt64 gives the digits of V; four of them stand after the point.
      if (D.Digits.size() < 5) D.Digits.insert(0, 5 - D.Digits.size(), '0');
      D.Scale = 4;
      Out = TFieldValue::FromDecimal(std::move(D));
      return;
    }
    case 'T': {
      // A Julian day number followed by milliseconds since midnight. Day 0 with 0 ms, or a blank
      // field, reads as null.
      const uint32_t Day = Le32(Bytes), Ms = Le32(Bytes + 4);
      if (Day == 0 && (Ms == 0 || Raw.find_first_not_of(' ') == std::string_view::npos)) {
        Out = TFieldValue::Null();
        return;
      }
      if (Raw.find_first_not_of(' ') == std::string_view::npos) {
        Out = TFieldValue::Null();
        return;
      }
      // Day 2415020 gives Days 1, the day after day 0 of the date-time value.
      const int64_t Days = int64_t{Day} - kJulianDayZero;
      if (Ms >= 86400000 || Days < MinDateTime || Days > MaxDateTime)
        BadValue(F, "the date and time is out of range");
      Out = TFieldValue::FromDateTime(ComposeDateTime(static_cast<double>(Days), Ms / kMsPerDay));
      return;
    }
    case 'B':
      if (Cx.Format == dfVisualFoxPro) {
        double V;
        std::memcpy(&V, Bytes, 8);
        Out = TFieldValue::FromReal(V);
        return;
      }
      [[fallthrough]];
    default: {  // memo fields
      // A blank pointer reads as null. A non-zero block in a table without a memo file raises.
      const uint32_t Block = MemoBlock(F, Bytes, Cx.Format);
      if (Block == 0 || !Cx.Memo) {
        if (Block != 0) BadValue(F, "the table has no memo file");
        Out = TFieldValue::Null();
        return;
      }
      std::string Data = Cx.Memo->Read(Block);
      // G, P and non-FoxPro B data are returned as raw bytes; only M text is decoded from the code
      // page.
      if (F.Type != 'M') {
        Out = TFieldValue::FromBlob(std::move(Data));
        return;
      }
      std::string Text;
      ToUtf8Checked(F, *Cx.Codec, Data, Text);
      Out = TFieldValue::FromText(std::move(Text));
      return;
    }
  }
}

void EncodeDbfValue(const TDbfField& F, const TFieldValue& V, const TDbfValueContext& Cx,
                    char* Dest) {
  const bool Null = V.IsNull();
  switch (F.Type) {
    case 'C': {
      // The field is blanked first, so a null or a short text leaves spaces after it. Values of
      // other kinds go through AsText. Text that is too long raises rather than being cut.
      std::memset(Dest, ' ', F.Length);
      if (Null) return;
      std::string Bytes;
      const std::string Other = V.Kind() == vkText ? std::string() : V.AsText();
      FromUtf8Checked(F, *Cx.Codec, V.Kind() == vkText ? V.Bytes() : std::string_view(Other),
                      Bytes);
      if (Bytes.size() > F.Length)
        BadValue(F, "the text of " + std::to_string(Bytes.size()) +
                        " bytes is longer than the field's " + std::to_string(F.Length));
      std::memcpy(Dest, Bytes.data(), Bytes.size());
      return;
    }
    case 'N':
    case 'F':
      // The comma expression blanks the field and returns in one statement.
      if (Null) return std::memset(Dest, ' ', F.Length), void();
      // For example, 3.14159 in an N field of width 8 with 2 decimals is rounded to "3.14" and
      // stored as "    3.14".
      return PutRight(F, FixedText(DecimalOf(F, V), F.Decimals), Dest);
    case 'D': {
      if (Null) return std::memset(Dest, ' ', 8), void();
      int Y, M, D;
      try {
        DecodeDate(V.AsDateTime(), Y, M, D);
      } catch (const EConvertError& E) {
        BadValue(F, E.what());
      }
      char Text[16];
      // Zero-padded, so year 5 is written as "0005".
      std::snprintf(Text, sizeof Text, "%04d%02d%02d", Y, M, D);
      std::memcpy(Dest, Text, 8);
      return;
    }
    case 'L':
      // A null is written as '?', which decoding reads back as null.
      Dest[0] = Null ? '?' : (V.AsBoolean() ? 'T' : 'F');
      return;
    case 'I': {
      // A null is stored as 0, since the binary field has no null form. Values outside 32 bits
      // raise.
      const int64_t I = Null ? 0 : V.AsInteger();
      if (I < INT32_MIN || I > INT32_MAX) BadValue(F, std::to_string(I) + " is out of range");
      const auto I32 = static_cast<int32_t>(I);
      std::memcpy(Dest, &I32, 4);
      return;
    }
    case 'Y': {
      int64_t Units = 0;
      if (!Null) {
        // Rounded to 4 decimals, then Scale is set to 0 so the digits read as ten-thousandths:
        // 1.23456 becomes "1.2346", stored as 12346.
        TDecimal D = TDecimal::Parse(FixedText(DecimalOf(F, V), 4));
        D.Scale = 0;
        try {
          Units = D.ToInt64();
        } catch (const EConvertError&) {
          BadValue(F, V.AsText() + " is out of range");
        }
      }
      std::memcpy(Dest, &Units, 8);
      return;
    }
    case 'T': {
      // A null writes eight zero bytes, which decoding reads as null.
      uint32_t Day = 0, Ms = 0;
      if (!Null) {
        int Y, M, D, H, N, S, Z;
        try {
          DecodeDateTime(V.AsDateTime(), Y, M, D, H, N, S, Z);
        } catch (const EConvertError& E) {
          BadValue(F, E.what());
        }
        // EncodeDate counts from day 0, so adding kJulianDayZero gives the Julian day number.
        // 12:00:00.000 gives Ms 43200000.
        Day = static_cast<uint32_t>(static_cast<int64_t>(EncodeDate(Y, M, D)) + kJulianDayZero);
        Ms = static_cast<uint32_t>(((H * 60 + N) * 60 + S) * 1000 + Z);
      }
      std::memcpy(Dest, &Day, 4);
      std::memcpy(Dest + 4, &Ms, 4);
      return;
    }
    case 'B':
      if (Cx.Format == dfVisualFoxPro) {
        const double D = Null ? 0.0 : V.AsReal();
        std::memcpy(Dest, &D, 8);
        return;
      }
      [[fallthrough]];
    default: {  // memo fields
      uint32_t Block = 0;
      // Text and blob values give their bytes directly; other kinds go through AsText.
      const std::string Other =
          V.Kind() == vkText || V.Kind() == vkBlob ? std::string() : V.AsText();
      const std::string_view Source = Other.empty() ? V.Bytes() : std::string_view(Other);
      // A null or empty value writes no memo block and leaves the pointer blank, or 0 in binary
      // form.
      if (!Null && !Source.empty()) {
        if (!Cx.Memo) BadValue(F, "the table has no memo file");
        std::string Data;
        if (F.Type == 'M') {
          FromUtf8Checked(F, *Cx.Codec, Source, Data);
        } else {
          Data.assign(Source);
        }
        try {
          // The memo file's Write returns the block number that the pointer then records.
          Block = Cx.Memo->Write(Data);
        } catch (const EConvertError& E) {
          BadValue(F, E.what());
        }
      }
      // Visual FoxPro's 4-byte pointer is binary. Other pointers are right-aligned decimal text,
      // blank when there is no block.
      if (Cx.Format == dfVisualFoxPro && F.Length == 4) {
        std::memcpy(Dest, &Block, 4);
        return;
      }
      if (Block == 0) return std::memset(Dest, ' ', F.Length), void();
      PutRight(F, std::to_string(Block), Dest);
      return;
    }
  }
}
