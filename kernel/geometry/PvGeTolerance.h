/// Tolerances of geometric comparisons, and tests of plain numbers within a tolerance.
#pragma once

#include <limits>

/// The default tolerance of points, vectors and plain numbers.
inline constexpr double kPvEpsilon = 1e-10;

/// The least length or determinant that is still safe to divide by.
inline constexpr double kPvTiny = 1e-300;

/// How many units of the last place a few operations of arithmetic may move a number.
inline constexpr double kPvRoundingUnits = 8;

/// The distance that rounding alone may put between numbers as large as `magnitude`. Geometry drawn in a block that
/// a reference scales by a hundred billion is judged in its own digits by this, where `kPvEpsilon` takes all of it
/// for one point.
constexpr double pvRoundingTolerance(double magnitude)
{
    return kPvRoundingUnits * std::numeric_limits<double>::epsilon() * magnitude;
}

struct PvGeTolerance {
    double equalVector = kPvEpsilon; ///< A vector no longer than this has zero length.
    double equalPoint = kPvEpsilon;  ///< Points no farther apart than this are equal.

    constexpr PvGeTolerance() = default;
    constexpr explicit PvGeTolerance(double both) : equalVector(both), equalPoint(both) {}
    constexpr PvGeTolerance(double vector, double point) : equalVector(vector), equalPoint(point) {}
};

namespace PvGeGlobals {

/// Used wherever no tolerance is given; the same as `PvGeTolerance{}`.
inline constexpr PvGeTolerance tolerance;
inline constexpr PvGeTolerance zeroTolerance{0.0};

} // namespace PvGeGlobals

constexpr bool pvIsZero(double x, double tol = kPvEpsilon)
{
    return -tol <= x && x <= tol;
}
constexpr bool pvIsNonZero(double x, double tol = kPvEpsilon)
{
    return x > tol || x < -tol;
}
constexpr bool pvIsPositive(double x, double tol = kPvEpsilon)
{
    return x > tol;
}
constexpr bool pvIsNegative(double x, double tol = kPvEpsilon)
{
    return x < -tol;
}
constexpr bool pvEqual(double a, double b, double tol = kPvEpsilon)
{
    return pvIsZero(a - b, tol);
}
