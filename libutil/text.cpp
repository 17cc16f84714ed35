// Case mapping through glibc's C.UTF-8 character tables, held in a locale object of our own
// so that nothing depends on (or changes) the process's global locale.
#include "libutil/text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/unicode.h"

namespace {

// Created once, never freed; newlocale does not touch the global locale. C.UTF-8 is part of
// glibc since 2.35 and of Debian's libc-bin before that. Should it still be missing, the
// mapping falls back to ASCII letters only (0 is newlocale's failure value).
locale_t CaseLocale() {
  static const locale_t Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return Locale;
}

enum TCaseMapping : uint8_t { cmUpper, cmLower };

char32_t MapCodePoint(char32_t CodePoint, TCaseMapping Mapping, locale_t Locale) {
  const wint_t Mapped = Mapping == cmUpper ? towupper_l(static_cast<wint_t>(CodePoint), Locale)
                                           : towlower_l(static_cast<wint_t>(CodePoint), Locale);
  return static_cast<char32_t>(Mapped);
}

std::string MapCase(std::string_view Text, TCaseMapping Mapping) {
  const auto MapAscii = Mapping == cmUpper ? AsciiUpper : AsciiLower;
  const locale_t Locale = CaseLocale();
  std::string Out;
  Out.reserve(Text.size());
  std::size_t I = 0;
  while (I < Text.size()) {
    if (static_cast<unsigned char>(Text[I]) < 0x80) {
      Out.push_back(MapAscii(Text[I]));
      ++I;
      continue;
    }
    const TUtf8Char C = DecodeUtf8(Text, I);
    const char32_t Mapped =
        C.Status == usValid && Locale ? MapCodePoint(C.CodePoint, Mapping, Locale) : C.CodePoint;
    // Unchanged characters and ill-formed bytes are copied, not re-encoded.
    if (C.Status == usValid && Mapped != C.CodePoint)
      AppendUtf8(Out, Mapped);
    else
      Out.append(Text.substr(I, C.Length));
    I += C.Length;
  }
  return Out;
}

std::string MapAsciiCase(std::string_view Text, char (*Map)(char)) {
  std::string Out(Text);
  std::transform(Out.begin(), Out.end(), Out.begin(), Map);
  return Out;
}

// The case-blind key of a character: lower case of the upper case, which joins the final
// sigma and the title-case digraphs with their other forms.
char32_t FoldCase(char32_t CodePoint) {
  if (CodePoint < 0x80) return static_cast<char32_t>(AsciiLower(static_cast<char>(CodePoint)));
  const locale_t Locale = CaseLocale();
  if (!Locale) return CodePoint;
  return MapCodePoint(MapCodePoint(CodePoint, cmUpper, Locale), cmLower, Locale);
}

template <typename TKey>
int CompareCodePoints(std::string_view A, std::string_view B, TKey Key) {
  std::size_t I = 0, J = 0;
  while (I < A.size() && J < B.size()) {
    const TUtf8Char CA = DecodeUtf8(A, I);
    const TUtf8Char CB = DecodeUtf8(B, J);
    const char32_t KA = Key(CA.CodePoint);
    const char32_t KB = Key(CB.CodePoint);
    if (KA != KB) return KA < KB ? -1 : 1;
    I += CA.Length;
    J += CB.Length;
  }
  if (I < A.size()) return 1;
  if (J < B.size()) return -1;
  return 0;
}

bool IsTrimmed(char C) {
  return static_cast<unsigned char>(C) <= ' ';
}

std::size_t TrimStart(std::string_view Text) {
  std::size_t I = 0;
  while (I < Text.size() && IsTrimmed(Text[I])) ++I;
  return I;
}

std::size_t TrimEnd(std::string_view Text) {
  std::size_t I = Text.size();
  while (I > 0 && IsTrimmed(Text[I - 1])) --I;
  return I;
}

}  // namespace

std::string UpperCase(std::string_view Text) {
  return MapCase(Text, cmUpper);
}
std::string LowerCase(std::string_view Text) {
  return MapCase(Text, cmLower);
}

std::string UpperCaseAscii(std::string_view Text) {
  return MapAsciiCase(Text, AsciiUpper);
}
std::string LowerCaseAscii(std::string_view Text) {
  return MapAsciiCase(Text, AsciiLower);
}

std::string Trim(std::string_view Text) {
  const std::size_t End = TrimEnd(Text);
  const std::size_t Start = std::min(TrimStart(Text), End);
  return std::string(Text.substr(Start, End - Start));
}

std::string TrimLeft(std::string_view Text) {
  return std::string(Text.substr(TrimStart(Text)));
}
std::string TrimRight(std::string_view Text) {
  return std::string(Text.substr(0, TrimEnd(Text)));
}

int64_t WideLength(std::string_view Text) {
  return static_cast<int64_t>(Utf8Length(Text));
}

std::string WideCopy(std::string_view Text, int64_t Start, int64_t Count) {
  if (Count <= 0) return {};
  const std::size_t From = Utf8Offset(Text, Start > 1 ? static_cast<std::size_t>(Start - 1) : 0);
  const std::string_view Rest = Text.substr(From);
  return std::string(Rest.substr(0, Utf8Offset(Rest, static_cast<std::size_t>(Count))));
}

int64_t WidePos(std::string_view Sub, std::string_view Text) {
  if (Sub.empty()) return 0;
  // The byte search may land inside a character (only around ill-formed bytes); such a hit
  // is skipped and the search goes on from the next character boundary.
  std::size_t Boundary = 0;  // byte offset of character number Index
  int64_t Index = 0;
  std::size_t From = 0;
  for (;;) {
    const std::size_t Hit = Text.find(Sub, From);
    if (Hit == std::string_view::npos) return 0;
    while (Boundary < Hit) {
      Boundary += DecodeUtf8(Text, Boundary).Length;
      ++Index;
    }
    if (Boundary == Hit) return Index + 1;
    From = Boundary;
  }
}

int WideCompareStr(std::string_view A, std::string_view B) {
  return CompareCodePoints(A, B, [](char32_t C) { return C; });
}

int WideCompareText(std::string_view A, std::string_view B) {
  return CompareCodePoints(A, B, FoldCase);
}
