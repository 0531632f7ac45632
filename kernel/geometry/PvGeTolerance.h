/// Tolerances of geometric comparisons, and tests of plain numbers within a tolerance.
#pragma once

#include <cmath>
#include <limits>

/// The default tolerance of points, vectors and plain numbers.
inline constexpr double kPvEpsilon = 1e-10;

/// The least length or determinant that is still safe to divide by.
inline constexpr double kPvTiny = 1e-300;

/// The least length that keeps all of its digits, the least normal number: a vector no longer than this has
/// no direction.
inline constexpr double kPvLeastNormalLength = std::numeric_limits<double>::min();

/// How many units of the last place a few operations of arithmetic may move a number.
inline constexpr double kPvRoundingUnits = 8;

/// The distance that rounding alone may put between numbers as large as `magnitude`. Geometry drawn in a block that
/// a reference scales by a hundred billion is judged in its own digits by this, where `kPvEpsilon` takes all of it
/// for one point.
constexpr double pvRoundingTolerance(double magnitude)
{
    return kPvRoundingUnits * std::numeric_limits<double>::epsilon() * magnitude;
}

/// Whether the square of a length is a normal number: neither too small to keep its digits, as those of lengths
/// below 1e-154 are not, nor too large to hold.
constexpr bool pvSquareKeepsItsDigits(double length)
{
    const double square = length * length;
    return square >= std::numeric_limits<double>::min() && square <= std::numeric_limits<double>::max();
}

/// Lengths below this are too small for the products of two or three of them, such as areas, cross products and
/// turns, to keep their digits: those of lengths of 1e-160 or less are none.
inline constexpr double kPvLeastLengthForProducts = 0x1p-300;

/// The power of two that brings `largest`, the largest of the lengths to be multiplied, to between one and two where it
/// lies below kPvLeastLengthForProducts, and 1 otherwise. It scales them exactly, and leaves the directions that their
/// products give as they are. Below the least normal number, whose inverse no double holds, it is the largest power of
/// two, which brings it to 2^-51 or more.
inline double pvScaleForProducts(double largest)
{
    if (!(largest > 0 && largest < kPvLeastLengthForProducts))
        return 1.0;
    constexpr int kLargestExponent = std::numeric_limits<double>::max_exponent - 1;
    const int exponent = -std::ilogb(largest);
    return std::ldexp(1.0, exponent < kLargestExponent ? exponent : kLargestExponent);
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
