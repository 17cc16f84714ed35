// Entity replacement, XML names and Base64 for the HTML and XML writers.
#include "engine/exports/markup_text.h"

#include <cstdint>

#include "platform/exceptions.h"

namespace {

// The UTF-8 forms of the characters that get entities of their own.
struct TSpecialChar {
  std::string_view Utf8;
  const char* Html;
  const char* Xml;
};
constexpr TSpecialChar kSpecials[] = {
    {"\xE2\x84\xA2", "&trade;", "&#8482;"},  {"\xC2\xA9", "&copy;", "&#169;"},
    {"\xC2\xB0", "&deg;", "&#176;"},         {"\xC2\xB1", "&plusmn;", "&#177;"},
    {"\xC2\xB6", "&para;", "&#182;"},
};

// The entity of the special character at Text[I], advancing I past it; null when none.
const TSpecialChar* SpecialAt(std::string_view Text, std::size_t& I) {
  // Every entry of kSpecials starts with byte 0xC2 or 0xE2, so any other byte skips the table
  // scan.
  const auto C = static_cast<unsigned char>(Text[I]);
  if (C != 0xC2 && C != 0xE2) return nullptr;
  for (const TSpecialChar& S : kSpecials)
    if (Text.substr(I, S.Utf8.size()) == S.Utf8) {
      I += S.Utf8.size() - 1;
      return &S;
    }
  return nullptr;
}

// Decodes the UTF-8 character at Text[I], advancing I to its last byte; an invalid
// sequence gives 0 (no name character).
char32_t DecodeAt(std::string_view Text, std::size_t& I) {
  const auto C = static_cast<unsigned char>(Text[I]);
  if (C < 0x80) return C;
  // The lead byte gives the count of continuation bytes; a stray continuation byte (0x80 to 0xBF)
  // as lead gives 0.
  const int More = C >= 0xF0 ? 3 : C >= 0xE0 ? 2 : C >= 0xC0 ? 1 : 0;
  if (More == 0) return 0;
  char32_t Code = More == 3 ? C & 0x07 : More == 2 ? C & 0x0F : C & 0x1F;
  for (int K = 1; K <= More; ++K) {
    if (I + K >= Text.size()) return 0;
    const auto B = static_cast<unsigned char>(Text[I + K]);
    if ((B & 0xC0) != 0x80) return 0;
    Code = (Code << 6) | (B & 0x3F);
  }
  I += More;
  return Code;
}

bool IsNameStart(char32_t C) {
  // The characters an XML name may start with; IsNameChar adds digits, '-', '.', and the ranges
  // allowed only after the first character.
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C == ':' ||
         (C >= 0xC0 && C <= 0xD6) || (C >= 0xD8 && C <= 0xF6) || (C >= 0xF8 && C <= 0x2FF) ||
         (C >= 0x370 && C <= 0x37D) || (C >= 0x37F && C <= 0x1FFF) ||
         (C >= 0x200C && C <= 0x200D) || (C >= 0x2070 && C <= 0x218F) ||
         (C >= 0x2C00 && C <= 0x2FEF) || (C >= 0x3001 && C <= 0xD7FF) ||
         (C >= 0xF900 && C <= 0xFDCF) || (C >= 0xFDF0 && C <= 0xFFFD) ||
         (C >= 0x10000 && C <= 0xEFFFF);
}

bool IsNameChar(char32_t C) {
  return IsNameStart(C) || C == '-' || C == '.' || (C >= '0' && C <= '9') || C == 0xB7 ||
         (C >= 0x300 && C <= 0x36F) || (C >= 0x203F && C <= 0x2040);
}

}  // namespace

namespace {

// HTML takes the named entities; XML has only five, so the others become character
// references, and line breaks are kept from the parser's normalisation.
void AppendEscaped(std::string& Out, std::string_view Text, bool Xml, bool InAttribute) {
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    switch (C) {
      // These five are replaced in both HTML and XML output.
      case '"': Out += "&quot;"; continue;
      case '&': Out += "&amp;"; continue;
      case '\'': Out += "&apos;"; continue;
      case '<': Out += "&lt;"; continue;
      case '>': Out += "&gt;"; continue;
      default: break;
    }
    if (Xml && static_cast<unsigned char>(C) < 0x20) {
      // CR is always written as a reference, in element text as well as in attributes.
      if (C == '\r')
        Out += "&#13;";
      else if (C == '\n')
        Out += InAttribute ? "&#10;" : "\n";
      else if (C == '\t')
        Out += InAttribute ? "&#9;" : "\t";
      else
        throw EConvertError("The value holds the control character " +
                            std::to_string(static_cast<int>(C)) + ", which XML cannot hold");
      continue;
    }
    // Bytes that are not special, including the bytes of other multibyte characters, are copied
    // one at a time.
    if (const TSpecialChar* S = SpecialAt(Text, I))
      Out += Xml ? S->Xml : S->Html;
    else
      Out += C;
  }
}

}  // namespace

void AppendHtmlText(std::string& Out, std::string_view Text) {
  AppendEscaped(Out, Text, false, false);
}

void AppendXmlText(std::string& Out, std::string_view Text, bool InAttribute) {
  AppendEscaped(Out, Text, true, InAttribute);
}

std::string XmlName(std::string_view Name) {
  std::string Out;
  for (std::size_t I = 0; I < Name.size(); ++I) {
    const std::size_t Start = I;
    const char32_t C = DecodeAt(Name, I);
    const bool Valid = Out.empty() ? IsNameStart(C) : IsNameChar(C);
    // Example: "1st" gives "_1st" and "a b" gives "a_b"; a ':' is never kept wherever it stands,
    // and an invalid UTF-8 byte also becomes "_".
    if (Out.empty() && !Valid && IsNameChar(C) && C != ':') {
      // "1st", "-x": kept, behind an underscore.
      Out += '_';
      Out.append(Name.substr(Start, I - Start + 1));
    } else if (Valid && C != ':') {
      Out.append(Name.substr(Start, I - Start + 1));
    } else {
      Out += '_';
    }
  }
  // Each loop pass appends at least one character, so only an empty Name gets here with Out empty.
  if (Out.empty()) Out = "_";
  return Out;
}

std::string Base64Encode(std::string_view Bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  // Each started group of three bytes gives four characters.
  Out.reserve((Bytes.size() + 2) / 3 * 4);
  std::size_t I = 0;
  // Full groups of three; the one or two bytes left over are handled after the loop.
  for (; I + 2 < Bytes.size(); I += 3) {
    const uint32_t V = (static_cast<uint8_t>(Bytes[I]) << 16) |
                       (static_cast<uint8_t>(Bytes[I + 1]) << 8) | static_cast<uint8_t>(Bytes[I + 2]);
    Out += kAlphabet[(V >> 18) & 63];
    Out += kAlphabet[(V >> 12) & 63];
    Out += kAlphabet[(V >> 6) & 63];
    Out += kAlphabet[V & 63];
  }
  if (I < Bytes.size()) {
    uint32_t V = static_cast<uint8_t>(Bytes[I]) << 16;
    const bool Two = I + 1 < Bytes.size();
    if (Two) V |= static_cast<uint8_t>(Bytes[I + 1]) << 8;
    Out += kAlphabet[(V >> 18) & 63];
    Out += kAlphabet[(V >> 12) & 63];
    // Example: "Ma" gives "TWE=", with one pad; "M" gives "TQ==", with two.
    Out += Two ? kAlphabet[(V >> 6) & 63] : '=';
    Out += '=';
  }
  return Out;
}

std::string HtmlColor(int32_t Color) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto V = static_cast<uint32_t>(Color);
  // The low byte is red, so 0x00804020 gives "204080"; the high byte is ignored.
  const uint8_t Parts[3] = {static_cast<uint8_t>(V & 0xFF), static_cast<uint8_t>((V >> 8) & 0xFF),
                            static_cast<uint8_t>((V >> 16) & 0xFF)};
  std::string Out;
  for (const uint8_t P : Parts) {
    Out += kHex[P >> 4];
    Out += kHex[P & 15];
  }
  return Out;
}
