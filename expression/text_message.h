// Messages declared with the kinds of their arguments: a message is formatted from the text of
// the current language, and a call with the wrong number or kinds of arguments does not
// compile. Whether each language's text has the placeholders the declaration promises is
// checked against the tables by the tests (MessagePlaceholders).
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "expression/text_table.h"
#include "libutil/format.h"

// Text takes %s, Integer %d, %u and %x, Real %e, %f, %g, %n and %m.
enum class TMsgArg : uint8_t { Text, Integer, Real };

// A message as the tables see it: its key and the kinds of its arguments in order.
struct TMessageInfo {
  std::string_view Name;
  std::span<const TMsgArg> Kinds;
};

struct TMsgPlaceholder {
  std::string Written;  // as written, "%-8.2f"
  TMsgArg Kind;
};

// The placeholders of a message text in order ("%%" is none). Raises EConvertError for a
// malformed placeholder and for the forms a message may not use: an argument index ("%1:s"),
// which would let a translation reorder or repeat arguments, and "*" widths, which take an
// argument of their own.
std::vector<TMsgPlaceholder> MessagePlaceholders(std::string_view Text);

namespace MessageDetail {

template <class T>
inline constexpr bool IsCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> ||
    std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t>;

// Booleans and characters are not numbers here, and an unsigned 64-bit value may not fit.
template <class T>
inline constexpr bool IsInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !IsCharacter<T> &&
    (std::is_signed_v<T> || sizeof(T) < sizeof(int64_t));

template <class T>
inline constexpr bool IsText =
    std::is_convertible_v<const T&, std::string_view> && !std::is_arithmetic_v<T>;

template <TMsgArg Kind, class T>
constexpr bool Fits() {
  using TValue = std::remove_cvref_t<T>;
  if constexpr (Kind == TMsgArg::Text) return IsText<TValue>;
  if constexpr (Kind == TMsgArg::Integer) return IsInteger<TValue>;
  if constexpr (Kind == TMsgArg::Real) return std::is_floating_point_v<TValue>;
  return false;
}

template <TMsgArg Kind, class T>
TFormatArg ToFormatArg(const T& Value) {
  if constexpr (Kind == TMsgArg::Text) {
    return TFormatArg(std::string_view(Value));
  } else if constexpr (Kind == TMsgArg::Integer) {
    return TFormatArg(static_cast<long long>(Value));
  } else {
    return TFormatArg(static_cast<long double>(Value));
  }
}

}  // namespace MessageDetail

// A message of the catalogue TCatalogOf::Catalog(), named by its key in the tables.
template <class TCatalogOf, TMsgArg... Kinds>
class TTextMessage {
 public:
  static constexpr std::array<TMsgArg, sizeof...(Kinds)> ArgKinds{Kinds...};

  consteval explicit TTextMessage(std::string_view Name) : FName(Name) {}

  constexpr std::string_view GetName() const { return FName; }
  constexpr TMessageInfo Info() const { return {FName, ArgKinds}; }

  // The text in the current language as it stands, placeholders included.
  std::string Text() const { return std::string(TCatalogOf::Catalog().MessageText(FName)); }

  // Whether Format takes arguments of these types, in this order.
  template <class... TArgs>
  static constexpr bool Accepts() {
    if constexpr (sizeof...(TArgs) != sizeof...(Kinds)) {
      return false;
    } else {
      return (MessageDetail::Fits<Kinds, TArgs>() && ...);
    }
  }

  template <class... TArgs>
  std::string Format(const TArgs&... Args) const {
    static_assert(sizeof...(TArgs) == sizeof...(Kinds),
                  "the message takes another number of arguments");
    if constexpr (sizeof...(TArgs) == sizeof...(Kinds)) {
      static_assert(Accepts<TArgs...>(),
                    "an argument is not of the kind the message takes (Text: a string, "
                    "Integer: a whole number, Real: a floating-point number)");
      const std::array<TFormatArg, sizeof...(Kinds)> FormatArgs{
          MessageDetail::ToFormatArg<Kinds>(Args)...};
      return TCatalogOf::Catalog().FormatMessage(FName, FormatArgs);
    } else {
      return {};
    }
  }

 private:
  std::string_view FName;
};
