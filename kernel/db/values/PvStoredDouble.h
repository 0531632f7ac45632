/// The rule that keeps damaged numbers in files from reaching the geometry.
#pragma once

#include <cmath>

/// Infinities, NaNs and denormals read as 0.0, and so does -0.0.
inline double pvCheckStoredDouble(double value)
{
    return std::isnormal(value) ? value : 0.0;
}
