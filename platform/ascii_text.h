// Comparison of texts with ASCII letters folded to upper case; every other byte (the bytes of
// multi-byte UTF-8 characters among them) compares as itself, unsigned.
#pragma once

#include <algorithm>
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
