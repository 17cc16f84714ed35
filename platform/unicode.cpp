// UTF-8 decoding by the well-formedness table of the Unicode standard (table 3-7), and the
// conversions between UTF-8 and UTF-16 built on it.
#include "platform/unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

bool IsSurrogate(char32_t CodePoint) {
  return CodePoint >= 0xD800 && CodePoint <= 0xDFFF;
}

// Scalar values are U+0000..U+10FFFF without the surrogates; only these are encoded, and anything
// else becomes U+FFFD.
bool IsScalarValue(char32_t CodePoint) {
  return CodePoint <= 0x10FFFF && !IsSurrogate(CodePoint);
}

}  // namespace

TUtf8Char DecodeUtf8(std::string_view Text, std::size_t Offset) {
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  const std::size_t N = Text.size();
  // Offset must be below Text.size(), because this byte is read without a check.
  const unsigned char B0 = P[Offset];
  if (B0 < 0x80) return {B0, 1, usValid};
  int Need = 0;
  // The second byte's range is narrower after some lead bytes; later bytes are 80..BF.
  unsigned char Lo = 0x80, Hi = 0xBF;
  char32_t CodePoint = 0;
  // C0, C1, 80..BF and F5..FF cannot start a sequence, so they fall to the invalid branch with
  // length 1.
  if (B0 >= 0xC2 && B0 <= 0xDF) {
    Need = 1;
    CodePoint = B0 & 0x1F;
  } else if (B0 >= 0xE0 && B0 <= 0xEF) {
    Need = 2;
    CodePoint = B0 & 0x0F;
    // E0 80 80 would be an overlong form of U+0000, so after E0 the second byte must be A0..BF.
    if (B0 == 0xE0) Lo = 0xA0;  // overlong
    if (B0 == 0xED) Hi = 0x9F;  // surrogates
  } else if (B0 >= 0xF0 && B0 <= 0xF4) {
    Need = 3;
    CodePoint = B0 & 0x07;
    if (B0 == 0xF0) Lo = 0x90;  // overlong
    if (B0 == 0xF4) Hi = 0x8F;  // above U+10FFFF
  } else {
    return {kReplacementChar, 1, usInvalid};
  }
  std::size_t I = Offset + 1;
  for (int K = 0; K < Need; ++K, ++I) {
    // The length counts the bytes taken so far, lead included: a text ending in E2 82 gives length
    // 2, incomplete.
    if (I >= N) return {kReplacementChar, I - Offset, usIncomplete};
    // The offending byte is not taken: it starts the next sequence.
    if (P[I] < Lo || P[I] > Hi) return {kReplacementChar, I - Offset, usInvalid};
    // Example: E2 82 AC gives 0x2, then 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    CodePoint = (CodePoint << 6) | (P[I] & 0x3F);
    Lo = 0x80;
    Hi = 0xBF;
  }
  return {CodePoint, I - Offset, usValid};
}

void AppendUtf8(std::string& Out, char32_t CodePoint) {
  if (!IsScalarValue(CodePoint)) CodePoint = kReplacementChar;
  if (CodePoint < 0x80) {
    Out.push_back(static_cast<char>(CodePoint));
  } else if (CodePoint < 0x800) {
    // Example: U+00E9 gives C3 A9.
    Out.push_back(static_cast<char>(0xC0 | (CodePoint >> 6)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  } else if (CodePoint < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (CodePoint >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (CodePoint >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  }
}

void AppendUtf16(std::u16string& Out, char32_t CodePoint) {
  if (!IsScalarValue(CodePoint)) CodePoint = kReplacementChar;
  if (CodePoint < 0x10000) {
    Out.push_back(static_cast<char16_t>(CodePoint));
  } else {
    // Example: U+1F600 minus 0x10000 is 0xF600, which gives D83D DE00.
    CodePoint -= 0x10000;
    Out.push_back(static_cast<char16_t>(0xD800 + (CodePoint >> 10)));
    Out.push_back(static_cast<char16_t>(0xDC00 + (CodePoint & 0x3FF)));
  }
}

std::size_t FindInvalidUtf8(std::string_view Text) {
  // Whole files pass through here: runs of 64 ASCII bytes are skipped a block at a time
  // (eight words, one test), the rest is decoded character by character.
  constexpr std::size_t Block = 64;
  constexpr uint64_t HighBits = 0x8080808080808080ull;
  std::size_t I = 0;
  while (I < Text.size()) {
    if (Text.size() - I >= Block) {
      uint64_t Any = 0;
      for (std::size_t K = 0; K < Block; K += 8) {
        uint64_t Word;
        std::memcpy(&Word, Text.data() + I + K, 8);
        Any |= Word;
      }
      // The OR has no high bit set only when all 64 bytes are ASCII.
      if ((Any & HighBits) == 0) {
        I += Block;
        continue;
      }
    }
    // Up to the end of this block (a character may run past it).
    const std::size_t Stop = std::min(Text.size(), I + Block);
    while (I < Stop) {
      if (static_cast<unsigned char>(Text[I]) < 0x80) {
        ++I;
        continue;
      }
      const TUtf8Char C = DecodeUtf8(Text, I);
      // Returns the offset where the ill-formed sequence starts.
      if (C.Status != usValid) return I;
      I += C.Length;
    }
  }
  return std::string_view::npos;
}

std::size_t Utf8Length(std::string_view Text) {
  std::size_t Count = 0;
  for (std::size_t I = 0; I < Text.size(); ++Count)
    I += static_cast<unsigned char>(Text[I]) < 0x80 ? 1 : DecodeUtf8(Text, I).Length;
  return Count;
}

std::size_t Utf8Offset(std::string_view Text, std::size_t Index) {
  std::size_t I = 0;
  // An Index past the last character yields Text.size().
  for (; I < Text.size() && Index > 0; --Index)
    I += static_cast<unsigned char>(Text[I]) < 0x80 ? 1 : DecodeUtf8(Text, I).Length;
  return I;
}

std::size_t Utf8FitBytes(std::string_view Text, std::size_t MaxBytes) {
  if (MaxBytes >= Text.size()) return Text.size();
  std::size_t I = 0;
  while (I < MaxBytes) {
    const std::size_t Length =
        static_cast<unsigned char>(Text[I]) < 0x80 ? 1 : DecodeUtf8(Text, I).Length;
    // Never splits a character: for 61 C3 A9 with MaxBytes 2 the second character would end at 3,
    // so 1 is returned.
    if (I + Length > MaxBytes) break;
    I += Length;
  }
  return I;
}

std::u16string Utf8ToUtf16(std::string_view Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  std::size_t I = 0;
  while (I < Text.size()) {
    const auto B = static_cast<unsigned char>(Text[I]);
    if (B < 0x80) {
      Out.push_back(B);
      ++I;
      continue;
    }
    const TUtf8Char C = DecodeUtf8(Text, I);
    AppendUtf16(Out, C.CodePoint);  // U+FFFD for an ill-formed subsequence
    I += C.Length;
  }
  return Out;
}

std::string Utf16ToUtf8(std::u16string_view Units) {
  std::string Out;
  Out.reserve(Units.size());
  const std::size_t N = Units.size();
  for (std::size_t I = 0; I < N; ++I) {
    const char16_t U = Units[I];
    if (U >= 0xD800 && U <= 0xDBFF && I + 1 < N && Units[I + 1] >= 0xDC00 &&
        Units[I + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
      AppendUtf8(Out, 0x10000 + ((char32_t{U} - 0xD800) << 10) + (Units[I + 1] - 0xDC00));
      ++I;
    } else {
      AppendUtf8(Out, U);  // an unpaired surrogate becomes U+FFFD
    }
  }
  return Out;
}
