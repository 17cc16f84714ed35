// Text helpers over the system code page (UTF-8): case mapping, comparison without case,
// trimming, and the character-counting forms behind the Wide text functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ascii_text.h"

// Unicode simple case mapping of every character, so a multi-byte character is never split
// and its mapping may take another number of bytes. Bytes that are not well-formed UTF-8
// pass through unchanged. No locale is consulted: the mapping is the same for every user.
std::string UpperCase(std::string_view Text);
std::string LowerCase(std::string_view Text);

// Only the ASCII letters change; every other byte stays as it is.
std::string UpperCaseAscii(std::string_view Text);
std::string LowerCaseAscii(std::string_view Text);

// CompareTextAscii and SameTextAscii come from platform/ascii_text.h: byte by byte as
// unsigned bytes, with the ASCII letters a..z taken as A..Z (so "_" sorts above "A" and "a").

// Remove the characters at or below the blank (control characters, NUL, blank) from both
// ends, from the start, or from the end.
std::string Trim(std::string_view Text);
std::string TrimLeft(std::string_view Text);
std::string TrimRight(std::string_view Text);

// Character-counting forms: a character is a code point, and each maximal ill-formed byte
// sequence counts as one character (kept byte for byte where text is returned).
int64_t WideLength(std::string_view Text);
// Count characters from the 1-based character position Start; a Start below 1 counts from
// the first character, fewer are returned at the end, none past it or when Count <= 0.
std::string WideCopy(std::string_view Text, int64_t Start, int64_t Count);
// 1-based character position of the first occurrence of Sub in Text that starts on a
// character boundary, 0 when there is none or Sub is empty.
int64_t WidePos(std::string_view Sub, std::string_view Text);
// Character-by-character comparison by code point, an ill-formed sequence comparing as
// U+FFFD: with case, or with both sides case folded (lower case of the upper case, so that
// "ς", "σ" and "Σ" are the same letter).
int WideCompareStr(std::string_view A, std::string_view B);
int WideCompareText(std::string_view A, std::string_view B);
inline bool WideSameStr(std::string_view A, std::string_view B) {
  return WideCompareStr(A, B) == 0;
}
inline bool WideSameText(std::string_view A, std::string_view B) {
  return WideCompareText(A, B) == 0;
}
