// Comparison of texts with ASCII letters folded to upper case; every other byte (the bytes of
// multi-byte UTF-8 characters among them) compares as itself, unsigned.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

inline char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C; }
inline char AsciiLower(char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; }

// <0, 0 or >0.
inline int CompareTextAscii(std::string_view A, std::string_view B) {
  const std::size_t N = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < N; ++I) {
    const auto CA = static_cast<unsigned char>(AsciiUpper(A[I]));
    const auto CB = static_cast<unsigned char>(AsciiUpper(B[I]));
    if (CA != CB) return CA < CB ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

inline bool SameTextAscii(std::string_view A, std::string_view B) {
  return A.size() == B.size() && CompareTextAscii(A, B) == 0;
}

// Hash and equality of unordered containers keyed by names that compare as SameTextAscii does;
// transparent, so that a string_view finds a std::string key.
struct TAsciiCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view Text) const noexcept {
    std::size_t Hash = 14695981039346656037ull;  // FNV-1a over the folded bytes
    for (const char C : Text)
      Hash = (Hash ^ static_cast<unsigned char>(AsciiUpper(C))) * 1099511628211ull;
    return Hash;
  }
};
struct TAsciiCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const noexcept {
    return SameTextAscii(A, B);
  }
};
