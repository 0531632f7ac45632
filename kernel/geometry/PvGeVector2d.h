/// A direction or displacement in the plane.
#pragma once

#include "kernel/geometry/PvGeTolerance.h"

#include <cmath>

struct PvGeMatrix2d;

struct PvGeVector2d {
    double x = 0;
    double y = 0;

    static const PvGeVector2d kZero, kXAxis, kYAxis;

    constexpr PvGeVector2d() = default;
    constexpr PvGeVector2d(double xValue, double yValue) : x(xValue), y(yValue) {}
    /// The unit vector at `angle` from the X axis.
    static PvGeVector2d fromAngle(double angle) { return {std::cos(angle), std::sin(angle)}; }

    constexpr PvGeVector2d& set(double newX, double newY) { return *this = {newX, newY}; }
    constexpr double operator[](int axis) const { return axis == 0 ? x : y; }
    constexpr double& operator[](int axis) { return axis == 0 ? x : y; }

    constexpr PvGeVector2d operator-() const { return {-x, -y}; }
    constexpr PvGeVector2d operator+(const PvGeVector2d& v) const { return {x + v.x, y + v.y}; }
    constexpr PvGeVector2d operator-(const PvGeVector2d& v) const { return {x - v.x, y - v.y}; }
    constexpr PvGeVector2d operator*(double s) const { return {x * s, y * s}; }
    constexpr PvGeVector2d operator/(double s) const { return {x / s, y / s}; }
    friend constexpr PvGeVector2d operator*(double s, const PvGeVector2d& v) { return v * s; }
    constexpr PvGeVector2d& operator+=(const PvGeVector2d& v) { return *this = *this + v; }
    constexpr PvGeVector2d& operator-=(const PvGeVector2d& v) { return *this = *this - v; }
    constexpr PvGeVector2d& operator*=(double s) { return *this = *this * s; }
    constexpr PvGeVector2d& operator/=(double s) { return *this = *this / s; }
    constexpr PvGeVector2d& negate() { return *this = -*this; }

    constexpr double dotProduct(const PvGeVector2d& v) const { return x * v.x + y * v.y; }
    /// Positive when `v` points to the left of this vector.
    constexpr double crossProduct(const PvGeVector2d& v) const { return x * v.y - y * v.x; }
    /// This vector turned counter-clockwise by a right angle.
    constexpr PvGeVector2d perpVector() const { return {-y, x}; }

    constexpr double lengthSqrd() const { return dotProduct(*this); }
    /// Free of overflow and underflow; only extreme vectors pay for that.
    double length() const
    {
        const double square = lengthSqrd();
        return std::isnormal(square) ? std::sqrt(square) : std::hypot(x, y);
    }
    /// Whether the vector is no longer than `reach`, of any size: in squares, without a root, while the square of
    /// `reach` keeps its digits, and by length below that, where the squares of lengths of 1e-160 or less are none
    /// and any two points would be equal.
    constexpr bool isNoLongerThan(double reach) const
    {
        return pvSquareKeepsItsDigits(reach) ? lengthSqrd() <= reach * reach : length() <= reach;
    }
    /// The converse, but false for a vector that is not a number, as isNoLongerThan is too.
    constexpr bool isLongerThan(double reach) const
    {
        return pvSquareKeepsItsDigits(reach) ? lengthSqrd() > reach * reach : length() > reach;
    }

    /// Reports InvalidInput for a vector of zero length, and leaves it as it is.
    PvGeVector2d& normalize(const PvGeTolerance& tol = {});
    [[nodiscard]] PvGeVector2d normal(const PvGeTolerance& tol = {}) const
    {
        return PvGeVector2d(*this).normalize(tol);
    }
    /// False, with nothing reported, for a vector of zero length.
    bool tryNormalize(const PvGeTolerance& tol = {}) { return normalizeGetLength(tol.equalVector) > 0; }
    /// The former length; 0, with the vector left as it is, when that is not above `threshold`. By default any length
    /// that keeps its digits gives a direction: that of an arc 1e-300 across does.
    double normalizeGetLength(double threshold = kPvLeastNormalLength);

    /// From the X axis, in [0, 2π).
    double angle() const;
    /// In [0, π]; 0 when either vector is zero.
    double angleTo(const PvGeVector2d& v) const;

    PvGeVector2d& rotateBy(double angle);
    PvGeVector2d& transformBy(const PvGeMatrix2d& matrix);

    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
    bool isZeroLength(const PvGeTolerance& tol = {}) const { return length() <= tol.equalVector; }
    bool isEqualTo(const PvGeVector2d& v, const PvGeTolerance& tol = {}) const { return (*this - v).isZeroLength(tol); }
    /// Within the default tolerance.
    bool operator==(const PvGeVector2d& v) const { return isEqualTo(v); }

    /// These three are false when either vector has zero length.
    bool isParallelTo(const PvGeVector2d& v, const PvGeTolerance& tol = {}) const;
    bool isCodirectionalTo(const PvGeVector2d& v, const PvGeTolerance& tol = {}) const;
    bool isPerpendicularTo(const PvGeVector2d& v, const PvGeTolerance& tol = {}) const;
};

inline constexpr PvGeVector2d PvGeVector2d::kZero{0, 0};
inline constexpr PvGeVector2d PvGeVector2d::kXAxis{1, 0};
inline constexpr PvGeVector2d PvGeVector2d::kYAxis{0, 1};
