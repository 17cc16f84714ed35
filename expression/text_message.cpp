// Reading the placeholders of a message text, the same grammar as Format's.
#include "expression/text_message.h"

#include <cctype>

#include "platform/exceptions.h"

namespace {

// Every refusal raises EConvertError that quotes the whole text and the offset of the
// placeholder's '%', not the offset of the byte that broke it.
[[noreturn]] void Refuse(std::string_view Text, std::size_t Offset, std::string_view Why) {
  throw EConvertError("message text \"" + std::string(Text) + "\": " + std::string(Why) +
                      " at offset " + std::to_string(Offset));
}

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

}  // namespace

// Scans from each '%' through the optional parts in order: digits (a width, or an index if ':'
// follows), then '-' with a width, then '.' with digits it requires, then one type letter in
// either case. For example, "%-8.2f" stops at 'f' and yields Real with Written "%-8.2f".
std::vector<TMsgPlaceholder> MessagePlaceholders(std::string_view Text) {
  std::vector<TMsgPlaceholder> Result;
  std::size_t I = 0;
  while ((I = Text.find('%', I)) != std::string_view::npos) {
    const std::size_t Start = I++;
    // "%%" is a literal percent and is skipped whole, so its second '%' never starts a
    // placeholder.
    if (I < Text.size() && Text[I] == '%') {
      ++I;
      continue;
    }
    // "%[index:][-][width][.precision]type"
    const std::size_t Digits = I;
    while (I < Text.size() && IsDigit(Text[I])) ++I;
    // A '*' is refused here only when no digit came before it; "%5*d" instead reaches the type
    // switch at '*' and is refused as an unknown type.
    if (I < Text.size() && (Text[I] == ':' || (Text[I] == '*' && I == Digits)))
      Refuse(Text, Start, Text[I] == ':' ? "an argument index" : "a \"*\" width");
    // The '-' is taken only when no digits were read, so "%5-d" reaches the type switch at '-' and
    // is refused there.
    if (I == Digits && I < Text.size() && Text[I] == '-') {
      ++I;
      while (I < Text.size() && IsDigit(Text[I])) ++I;
      if (I < Text.size() && Text[I] == '*') Refuse(Text, Start, "a \"*\" width");
    }
    if (I < Text.size() && Text[I] == '.') {
      ++I;
      if (I < Text.size() && Text[I] == '*') Refuse(Text, Start, "a \"*\" precision");
      if (I >= Text.size() || !IsDigit(Text[I])) Refuse(Text, Start, "a precision without digits");
      while (I < Text.size() && IsDigit(Text[I])) ++I;
    }
    if (I >= Text.size()) Refuse(Text, Start, "a placeholder without type");
    TMsgArg Kind;
    switch (std::tolower(static_cast<unsigned char>(Text[I]))) {
      case 'd':
      case 'u':
      case 'x':
        Kind = TMsgArg::Integer;
        break;
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm':
        Kind = TMsgArg::Real;
        break;
      case 's':
        Kind = TMsgArg::Text;
        break;
      default:
        Refuse(Text, Start, "an unknown placeholder type");
    }
    ++I;
    // Written runs from the '%' through the type letter.
    Result.push_back({std::string(Text.substr(Start, I - Start)), Kind});
  }
  return Result;
}
