// Text into HTML and XML: the entity replacements of cell values, valid XML names, and
// Base64 for binary values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends Text with the double quote, "&", the apostrophe, "<", ">" and the characters
// ™ © ° ± ¶ replaced by their HTML entities (&quot; ... &para;). "|" stays itself: the
// entity of a broken bar would give readers another character.
void AppendHtmlText(std::string& Out, std::string_view Text);

// Appends Text as XML character data: the same characters replaced, those without a
// predefined XML entity by character references (&#8482; for ™, ...), a CR
// by &#13; and, inside an attribute value, a LF and a TAB by &#10; and &#9; so that a parser
// gives them back unchanged. A control character that XML 1.0 cannot hold raises
// EConvertError.
void AppendXmlText(std::string& Out, std::string_view Text, bool InAttribute);

// Name as a valid XML name: blanks and every character a name cannot hold become "_", and a
// name that cannot start as it does gets a leading "_" (an empty name is "_").
std::string XmlName(std::string_view Name);

// RFC 4648 Base64 with "=" padding.
std::string Base64Encode(std::string_view Bytes);

// The platform colour 0x00BBGGRR as six hexadecimal digits in red, green, blue order.
std::string HtmlColor(int32_t Color);
