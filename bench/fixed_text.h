// Numbers in the benchmarks' reports, written with a point whatever the process's locale.
#pragma once

#include <charconv>
#include <string>

// Value with Decimals digits after the point ("%.Nf" in the C locale).
inline std::string Fixed(double Value, int Decimals) {
  char Buffer[64];
  const auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  return Error == std::errc() ? std::string(Buffer, End) : std::string("?");
}
