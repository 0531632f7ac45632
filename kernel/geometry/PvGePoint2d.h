/// A position in the plane.
#pragma once

#include "kernel/geometry/PvGeVector2d.h"

struct PvGePoint2d {
    double x = 0;
    double y = 0;

    static const PvGePoint2d kOrigin;

    constexpr PvGePoint2d() = default;
    constexpr PvGePoint2d(double xValue, double yValue) : x(xValue), y(yValue) {}

    constexpr PvGePoint2d& set(double newX, double newY) { return *this = {newX, newY}; }
    constexpr double operator[](int axis) const { return axis == 0 ? x : y; }
    constexpr double& operator[](int axis) { return axis == 0 ? x : y; }
    constexpr PvGeVector2d asVector() const { return {x, y}; }

    constexpr PvGePoint2d operator+(const PvGeVector2d& v) const { return {x + v.x, y + v.y}; }
    constexpr PvGePoint2d operator-(const PvGeVector2d& v) const { return {x - v.x, y - v.y}; }
    constexpr PvGeVector2d operator-(const PvGePoint2d& p) const { return {x - p.x, y - p.y}; }
    constexpr PvGePoint2d operator*(double s) const { return {x * s, y * s}; }
    constexpr PvGePoint2d operator/(double s) const { return {x / s, y / s}; }
    constexpr PvGePoint2d& operator+=(const PvGeVector2d& v) { return *this = *this + v; }
    constexpr PvGePoint2d& operator-=(const PvGeVector2d& v) { return *this = *this - v; }
    constexpr PvGePoint2d& operator*=(double s) { return *this = *this * s; }
    constexpr PvGePoint2d& operator/=(double s) { return *this = *this / s; }

    PvGePoint2d& transformBy(const PvGeMatrix2d& matrix);
    PvGePoint2d& rotateBy(double angle, const PvGePoint2d& center = kOrigin);

    double distanceTo(const PvGePoint2d& p) const { return (*this - p).length(); }
    bool isFinite() const { return asVector().isFinite(); }
    constexpr bool isEqualTo(const PvGePoint2d& p, const PvGeTolerance& tol = {}) const
    {
        return (*this - p).isNoLongerThan(tol.equalPoint);
    }
    /// Within the default tolerance.
    constexpr bool operator==(const PvGePoint2d& p) const { return isEqualTo(p); }
    /// Apart by no more than the rounding of their own coordinates, whatever their size: two points a
    /// hundred-billionth apart are distinct where the default tolerance takes them for one.
    bool coincidesInItsDigits(const PvGePoint2d& p) const;
};

inline constexpr PvGePoint2d PvGePoint2d::kOrigin{0, 0};

/// The point at fraction `t` of the way from `a` to `b`.
constexpr PvGePoint2d pvLerp(const PvGePoint2d& a, const PvGePoint2d& b, double t)
{
    return a + (b - a) * t;
}
constexpr PvGePoint2d pvMidpoint(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return pvLerp(a, b, 0.5);
}
