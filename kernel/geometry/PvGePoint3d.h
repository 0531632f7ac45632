/// A position in space.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGeVector3d.h"

struct PvGePoint3d {
    double x = 0;
    double y = 0;
    double z = 0;

    static const PvGePoint3d kOrigin;

    constexpr PvGePoint3d() = default;
    constexpr PvGePoint3d(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}
    constexpr explicit PvGePoint3d(const PvGePoint2d& p, double zValue = 0) : x(p.x), y(p.y), z(zValue) {}

    constexpr PvGePoint3d& set(double newX, double newY, double newZ) { return *this = {newX, newY, newZ}; }
    constexpr double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr PvGeVector3d asVector() const { return {x, y, z}; }
    constexpr PvGePoint2d convert2d() const { return {x, y}; }

    constexpr PvGePoint3d operator+(const PvGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr PvGePoint3d operator-(const PvGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr PvGeVector3d operator-(const PvGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    constexpr PvGePoint3d operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr PvGePoint3d operator/(double s) const { return {x / s, y / s, z / s}; }
    constexpr PvGePoint3d& operator+=(const PvGeVector3d& v) { return *this = *this + v; }
    constexpr PvGePoint3d& operator-=(const PvGeVector3d& v) { return *this = *this - v; }
    constexpr PvGePoint3d& operator*=(double s) { return *this = *this * s; }
    constexpr PvGePoint3d& operator/=(double s) { return *this = *this / s; }

    /// Applies the whole matrix, with the homogeneous divide.
    PvGePoint3d& transformBy(const PvGeMatrix3d& matrix);
    PvGePoint3d& rotateBy(double angle, const PvGeVector3d& axis, const PvGePoint3d& center = kOrigin);
    /// The closest point of the plane.
    [[nodiscard]] PvGePoint3d orthoProject(const PvGePlane& plane) const;

    double distanceTo(const PvGePoint3d& p) const { return (*this - p).length(); }
    bool isFinite() const { return asVector().isFinite(); }
    constexpr bool isEqualTo(const PvGePoint3d& p, const PvGeTolerance& tol = {}) const
    {
        return (*this - p).isNoLongerThan(tol.equalPoint);
    }
    /// Within the default tolerance.
    constexpr bool operator==(const PvGePoint3d& p) const { return isEqualTo(p); }
    /// Apart by no more than the rounding of their own coordinates, whatever their size: two points a
    /// hundred-billionth apart are distinct where the default tolerance takes them for one.
    bool coincidesInItsDigits(const PvGePoint3d& p) const;
};

inline constexpr PvGePoint3d PvGePoint3d::kOrigin{0, 0, 0};

/// The point at fraction `t` of the way from `a` to `b`.
constexpr PvGePoint3d pvLerp(const PvGePoint3d& a, const PvGePoint3d& b, double t)
{
    return a + (b - a) * t;
}
constexpr PvGePoint3d pvMidpoint(const PvGePoint3d& a, const PvGePoint3d& b)
{
    return pvLerp(a, b, 0.5);
}
