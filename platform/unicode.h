// UTF-8 as the system keeps its text: decoding one character at a time, counting and locating
// characters, validity, and conversion to and from UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr char32_t kReplacementChar = 0xFFFD;

enum TUtf8Status : uint8_t {
  usValid,
  // A byte that cannot start a character, or a sequence broken by a byte that does not fit.
  usInvalid,
  // A sequence that is well formed so far but cut by the end of the text; more bytes could
  // complete it (what a chunked reader waits for).
  usIncomplete
};

struct TUtf8Char {
  // The decoded character; U+FFFD unless Status is usValid.
  char32_t CodePoint = kReplacementChar;
  // Bytes taken: the character's length, or that of the maximal ill-formed subsequence
  // (never 0 inside the text), so that stepping by Length visits every byte once.
  std::size_t Length = 0;
  TUtf8Status Status = usValid;
};

// Decodes the character that starts at Offset (which must be below Text.size()). Overlong
// forms, encoded surrogates and values above U+10FFFF are ill-formed.
TUtf8Char DecodeUtf8(std::string_view Text, std::size_t Offset);

// Appends the UTF-8 or UTF-16 form of CodePoint; a surrogate or a value above U+10FFFF is
// written as U+FFFD.
void AppendUtf8(std::string& Out, char32_t CodePoint);
void AppendUtf16(std::u16string& Out, char32_t CodePoint);

// Offset of the first byte that does not belong to a well-formed character (a cut sequence
// at the end included), or std::string_view::npos when the whole text is valid.
std::size_t FindInvalidUtf8(std::string_view Text);
inline bool IsValidUtf8(std::string_view Text) {
  return FindInvalidUtf8(Text) == std::string_view::npos;
}

// Characters of Text; each maximal ill-formed subsequence counts as one, as it becomes one
// U+FFFD in UTF-16.
std::size_t Utf8Length(std::string_view Text);
// Byte offset at which the character with the 0-based number Index starts, counted as
// Utf8Length counts; Text.size() when the text has no such character.
std::size_t Utf8Offset(std::string_view Text, std::size_t Index);
// Byte count of the longest prefix of at most MaxBytes bytes that does not end inside a
// character (counted as Utf8Length counts), for cutting text to a byte width.
std::size_t Utf8FitBytes(std::string_view Text, std::size_t MaxBytes);

// Each maximal ill-formed subsequence becomes one U+FFFD, as Unicode recommends.
std::u16string Utf8ToUtf16(std::string_view Text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Units);
