// The division rules of the language.
#include "expression/arithmetic.h"

#include <cmath>
#include <limits>
#include <string>

#include "expression/messages.h"
#include "platform/exceptions.h"

// Full 64-bit values: the low 32 bits alone gave wrong quotients for large operands.
int64_t IntegerDivide(int64_t Dividend, int64_t Divisor) {
  if (Divisor == 0) throw Exception(SDivByZeroiDiv.Format(Dividend));
  if (Divisor == -1 && Dividend == std::numeric_limits<int64_t>::min())
    throw Exception(std::string(SIntOverflow));
  return Dividend / Divisor;
}

long double RealDivide(long double X, long double Y) {
  if (std::fabs(Y) <= RealTolerance) throw Exception(SDivByZerofDiv.Format(X, Y));
  if (std::fabs(Y) < 1 && std::fabs(Y) * MaxReal <= std::fabs(X))
    throw Exception(SFlowerUpfDiv.Format(X, Y));
  return X / Y;
}
