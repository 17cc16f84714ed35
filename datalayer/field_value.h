// The value of one field in one row: null or one of the kinds the data layer carries, with
// the conversions between kinds that reading and writing fields need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// An exact decimal number: the digits of its unscaled value and how many of them stand
// after the decimal point ("-123.4500" is Negative, Digits "1234500", Scale 4). The scale is
// kept as given, so 1.50 and 1.5 are equal but print differently. No fixed limit on digits.
struct TDecimal {
  bool Negative = false;
  std::string Digits = "0";  // ASCII digits, no leading zeros beyond what Scale needs
  int Scale = 0;

  // Plain decimal text with an optional sign and an optional exponent ("1.5E3" is 1500);
  // raises EConvertError ("'x' is not a valid decimal number").
  static TDecimal Parse(std::string_view Text);
  static bool TryParse(std::string_view Text, TDecimal& Value);
  static TDecimal FromInt64(int64_t Value);
  // Exact when the value has no fraction and fits in 64 bits; a fraction rounds halves to
  // even; out of range raises EConvertError.
  int64_t ToInt64() const;
  // "-123.4500"; zero is never negative.
  std::string ToString() const;
  double ToDouble() const;
  bool IsZero() const;
};

// <0, 0 or >0 by numeric value.
int CompareDecimal(const TDecimal& A, const TDecimal& B);

// The text forms of values inside the data layer: the same in every locale (the process's
// locale follows the user's environment in the desktop program) and exact.
// A real in the shortest form that reads back to the same double, with a point: "0.1",
// "123456789.12345679", "1E-5", "1.5E300"; "NAN", "INF", "-INF".
std::string RealToText(double Value);
// A decimal number with a point and an optional exponent, blanks around, or NAN, INF, -INF;
// correctly rounded. Too large is false; too small to tell from zero reads as zero.
bool TryTextToReal(std::string_view Text, double& Value);
// ISO 8601 with a blank between date and time: "2024-03-05" at midnight, else
// "2024-03-05 14:30:00", with ".250" when there are milliseconds. Raises EConvertError for a
// value that is no date.
std::string FormatIsoDateTime(double Value);
// 'YYYY-MM-DD', optionally followed by ' ' or 'T' and 'HH:MM', ':SS' and a fraction.
bool TryParseIsoDateTime(std::string_view Text, double& Value);
// 'HH:MM', optionally ':SS' and a fraction: that time on day 0 (1899-12-30).
bool TryParseIsoTime(std::string_view Text, double& Value);

enum TValueKind : uint8_t {
  vkNull,
  vkInteger,   // 64-bit signed
  vkReal,      // double
  vkDecimal,   // TDecimal
  vkText,      // UTF-8 bytes
  vkBoolean,
  vkDateTime,  // days since 1899-12-30 (libutil/date_time.h)
  vkBlob       // bytes, zero bytes allowed
};

// "integer", "text", ...; for messages.
const char* ValueKindName(TValueKind Kind);

class TFieldValue {
 public:
  TFieldValue() = default;
  static TFieldValue Null() { return {}; }
  static TFieldValue FromInteger(int64_t Value);
  static TFieldValue FromReal(double Value);
  static TFieldValue FromDecimal(TDecimal Value);
  static TFieldValue FromText(std::string Value);
  static TFieldValue FromBoolean(bool Value);
  static TFieldValue FromDateTime(double Value);
  static TFieldValue FromBlob(std::string Bytes);

  TValueKind Kind() const { return static_cast<TValueKind>(FData.index()); }
  bool IsNull() const { return Kind() == vkNull; }

  // Reading as a kind. Null reads as 0, 0.0, decimal 0, empty text, False, date 0 or no bytes.
  // A conversion that cannot hold (text that is no number, a real out of the integer range,
  // a blob read as a number, ...) raises EConvertError naming the value and the kind.
  // Reals and decimals read as integers round halves to even.
  int64_t AsInteger() const;
  double AsReal() const;
  TDecimal AsDecimal() const;
  // Reals as RealToText writes them, dates as FormatIsoDateTime does, Booleans as
  // "True"/"False", blobs as their bytes. The same in every locale.
  std::string AsText() const;
  // Texts "True"/"False" (ASCII case ignored) or a number; numbers are True when not zero.
  bool AsBoolean() const;
  // Numbers as day counts; texts in ISO 8601 (TryParseIsoDateTime, or a time alone).
  double AsDateTime() const;
  // Texts as their bytes; nothing else.
  std::string AsBlob() const;
  // Makes this value the text Text, reusing the storage of a text it holds already (for
  // readers that fill the same row again and again).
  void AssignText(std::string_view Text) {
    // Inline: readers call it for every value they read.
    if (auto* Current = std::get_if<std::string>(&FData))
      Current->assign(Text.data(), Text.size());
    else
      FData.emplace<std::string>(Text);
  }
  // The bytes of a text or blob in place (valid while the value lives and is not changed);
  // empty for every other kind.
  std::string_view Bytes() const;

  // This value as Kind (null stays null); raises EConvertError as the As… readers do.
  TFieldValue ConvertTo(TValueKind Kind) const;
  bool TryConvertTo(TValueKind Kind, TFieldValue& Result) const;

  // Exact identity: same kind and same value (reals bit for bit apart from NaN == NaN;
  // decimals by digits and scale). What the file round trip and the change log compare by.
  bool operator==(const TFieldValue& Other) const = default;

 private:
  struct TRealBox {
    double V;
    bool operator==(const TRealBox& O) const;
  };
  struct TDateBox {
    double V;
    bool operator==(const TDateBox& O) const;
  };
  struct TBlobBox {
    std::string V;
    bool operator==(const TBlobBox&) const = default;
  };
  struct TDecimalBox {
    TDecimal V;
    bool operator==(const TDecimalBox& O) const;
  };
  // Alternatives in TValueKind order.
  std::variant<std::monostate, int64_t, TRealBox, TDecimalBox, std::string, bool, TDateBox,
               TBlobBox>
      FData;
};

// Ordering used by locate and filters: null before everything; numbers (integer, real,
// decimal, Boolean as 0/1) and dates by value; texts and blobs byte by byte, texts with ASCII
// letters folded when CaseInsensitive. A text against another kind is read as that kind.
// Raises EConvertError when the two cannot be compared (a blob against a number, ...).
int CompareValues(const TFieldValue& A, const TFieldValue& B, bool CaseInsensitive = false);
// Equal by CompareValues; false instead of an exception when they cannot be compared.
bool SameValue(const TFieldValue& A, const TFieldValue& B, bool CaseInsensitive = false);
