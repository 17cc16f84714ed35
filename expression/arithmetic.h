// The division rules of the language, shared by the "/" operator and the Div function.
#pragma once

#include <cstdint>
#include <string_view>

// The largest magnitude the engine computes with.
inline constexpr long double MaxReal = 1.1E4932L;
// Divisors and differences of reals at or below this magnitude count as zero.
inline constexpr long double RealTolerance = 1E-19L;
// The runtime's text for an integer result that does not fit.
inline constexpr std::string_view SIntOverflow = "Integer overflow";

// Full 64-bit quotient, truncated toward zero; raises "Divide by 0 iDiv(%d,0)" and, for the
// smallest integer by -1, "Integer overflow".
int64_t IntegerDivide(int64_t Dividend, int64_t Divisor);
// X / Y; raises "Divide by 0 fDiv(%f,%f)" for |Y| <= 1E-19 and "Float overflow fDiv(%f,%f)"
// when the quotient would pass MaxReal.
long double RealDivide(long double X, long double Y);
