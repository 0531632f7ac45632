/// A direction or displacement in space.
#pragma once

#include "kernel/geometry/PvGeVector2d.h"

class PvGePlane;
struct PvGeMatrix3d;

struct PvGeVector3d {
    double x = 0;
    double y = 0;
    double z = 0;

    static const PvGeVector3d kZero, kXAxis, kYAxis, kZAxis;

    constexpr PvGeVector3d() = default;
    constexpr PvGeVector3d(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}
    constexpr explicit PvGeVector3d(const PvGeVector2d& v, double zValue = 0) : x(v.x), y(v.y), z(zValue) {}

    constexpr PvGeVector3d& set(double newX, double newY, double newZ) { return *this = {newX, newY, newZ}; }
    constexpr double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr PvGeVector2d convert2d() const { return {x, y}; }
    /// The components along the axes of the plane.
    PvGeVector2d convert2d(const PvGePlane& plane) const;

    constexpr PvGeVector3d operator-() const { return {-x, -y, -z}; }
    constexpr PvGeVector3d operator+(const PvGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr PvGeVector3d operator-(const PvGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr PvGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr PvGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    friend constexpr PvGeVector3d operator*(double s, const PvGeVector3d& v) { return v * s; }
    constexpr PvGeVector3d& operator+=(const PvGeVector3d& v) { return *this = *this + v; }
    constexpr PvGeVector3d& operator-=(const PvGeVector3d& v) { return *this = *this - v; }
    constexpr PvGeVector3d& operator*=(double s) { return *this = *this * s; }
    constexpr PvGeVector3d& operator/=(double s) { return *this = *this / s; }
    constexpr PvGeVector3d& negate() { return *this = -*this; }

    constexpr double dotProduct(const PvGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr PvGeVector3d crossProduct(const PvGeVector3d& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    /// The unit X axis of the coordinate system that has this vector for its normal, by the arbitrary-axis rule of
    /// the drawing formats. Reports InvalidInput for a vector of zero length.
    PvGeVector3d perpVector() const;
    /// The part of this vector that is perpendicular to `unitNormal`.
    [[nodiscard]] constexpr PvGeVector3d orthoProject(const PvGeVector3d& unitNormal) const
    {
        return *this - unitNormal * dotProduct(unitNormal);
    }

    constexpr double lengthSqrd() const { return dotProduct(*this); }
    /// Free of overflow and underflow; only extreme vectors pay for that.
    double length() const
    {
        const double square = lengthSqrd();
        return std::isnormal(square) ? std::sqrt(square) : std::hypot(std::hypot(x, y), z);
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
    PvGeVector3d& normalize(const PvGeTolerance& tol = {});
    [[nodiscard]] PvGeVector3d normal(const PvGeTolerance& tol = {}) const
    {
        return PvGeVector3d(*this).normalize(tol);
    }
    /// False, with nothing reported, for a vector of zero length.
    bool tryNormalize(const PvGeTolerance& tol = {}) { return normalizeGetLength(tol.equalVector) > 0; }
    /// The former length; 0, with the vector left as it is, when that is not above `threshold`. By default any length
    /// that keeps its digits gives a direction: that of an arc 1e-300 across does.
    double normalizeGetLength(double threshold = kPvLeastNormalLength);

    /// In [0, π]; 0 when either vector is zero.
    double angleTo(const PvGeVector3d& v) const;
    /// In [0, 2π), counter-clockwise about `reference`.
    double angleTo(const PvGeVector3d& v, const PvGeVector3d& reference) const;

    PvGeVector3d& rotateBy(double angle, const PvGeVector3d& axis);
    /// Applies the linear part of the matrix.
    PvGeVector3d& transformBy(const PvGeMatrix3d& matrix);

    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool isZeroLength(const PvGeTolerance& tol = {}) const { return length() <= tol.equalVector; }
    bool isUnitLength(const PvGeTolerance& tol = {}) const { return pvEqual(length(), 1, tol.equalVector); }
    /// Component by component.
    constexpr bool isEqualTo(const PvGeVector3d& v, const PvGeTolerance& tol = {}) const
    {
        return pvEqual(x, v.x, tol.equalVector) && pvEqual(y, v.y, tol.equalVector) && pvEqual(z, v.z, tol.equalVector);
    }
    /// Within the default tolerance.
    constexpr bool operator==(const PvGeVector3d& v) const { return isEqualTo(v); }

    /// These three are false when either vector has zero length.
    bool isParallelTo(const PvGeVector3d& v, const PvGeTolerance& tol = {}) const;
    bool isCodirectionalTo(const PvGeVector3d& v, const PvGeTolerance& tol = {}) const;
    bool isPerpendicularTo(const PvGeVector3d& v, const PvGeTolerance& tol = {}) const;
};

inline constexpr PvGeVector3d PvGeVector3d::kZero{0, 0, 0};
inline constexpr PvGeVector3d PvGeVector3d::kXAxis{1, 0, 0};
inline constexpr PvGeVector3d PvGeVector3d::kYAxis{0, 1, 0};
inline constexpr PvGeVector3d PvGeVector3d::kZAxis{0, 0, 1};
