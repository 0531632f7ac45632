/// A division whose result is always finite.
#pragma once

#include <cmath>

/// 0 when the dividend is 0; plus or minus 1e300 where the quotient would be too large or undefined.
inline double pvSafeDivide(double dividend, double divisor)
{
    constexpr int kMaxExponentDifference = 997;
    constexpr double kHuge = 1e300;

    if (dividend == 0.0)
        return 0.0;
    if (divisor != 0.0 && std::logb(dividend) - std::logb(divisor) < kMaxExponentDifference)
        return dividend / divisor;
    return (dividend < 0.0) != (divisor < 0.0) ? -kHuge : kHuge;
}
