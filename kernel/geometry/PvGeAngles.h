/// Angle constants, and the arithmetic of angles that differ by whole turns. All angles are in radians.
#pragma once

#include <cmath>
#include <numbers>

inline constexpr double kPvPi = std::numbers::pi;
inline constexpr double kPvTwoPi = 2 * kPvPi;
inline constexpr double kPvHalfPi = kPvPi / 2;

constexpr double pvToRadians(double degrees)
{
    return degrees * kPvPi / 180;
}
constexpr double pvToDegrees(double radians)
{
    return radians * 180 / kPvPi;
}

/// Rounds to a whole number; halves go up, so -2.5 gives -2.
inline double pvRoundHalfUp(double x)
{
    const double below = std::floor(x);
    return x - below >= 0.5 ? below + 1 : below;
}

/// The equivalent angle in [0, 2π).
double pvNormalizeAngle(double angle);

/// The equivalent angle in [start - tol, start + 2π + tol]; an angle already there is returned as it is.
double pvNormalizeAngleToTurn(double start, double tol, double angle);

/// The equivalent angle nearest to `reference`.
double pvNearestEquivalentAngle(double angle, double reference);

/// The polar angle, from the major axis, of the ellipse point at `param`. `radiusRatio` is minor over major.
/// The result lies in the turn of the argument, and 0 and 2π come back exactly, so a full ellipse stays full.
double pvEllipseParamToAngle(double param, double radiusRatio);

/// The inverse of pvEllipseParamToAngle.
double pvEllipseAngleToParam(double angle, double radiusRatio);
