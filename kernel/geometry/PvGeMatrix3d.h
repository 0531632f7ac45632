/// An affine or perspective transformation of space.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeScale3d.h"

#include <optional>

/// Row-major and acting on columns: the last column is the translation, and in `a * b`, `b` applies first.
struct PvGeMatrix3d {
    struct CoordSystem {
        PvGePoint3d origin;
        PvGeVector3d xAxis, yAxis, zAxis;
    };

    double entry[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static const PvGeMatrix3d kIdentity;

    /// Carries the world's origin and unit axes onto the given ones.
    static constexpr PvGeMatrix3d coordSystem(const PvGePoint3d& origin, const PvGeVector3d& x, const PvGeVector3d& y,
                                              const PvGeVector3d& z)
    {
        return {{{x.x, y.x, z.x, origin.x}, {x.y, y.y, z.y, origin.y}, {x.z, y.z, z.z, origin.z}, {0, 0, 0, 1}}};
    }
    static constexpr PvGeMatrix3d translation(const PvGeVector3d& v) { return PvGeMatrix3d().setTranslation(v); }
    static PvGeMatrix3d rotation(double angle, const PvGeVector3d& axis, const PvGePoint3d& center = {});
    static PvGeMatrix3d scaling(double factor, const PvGePoint3d& center = {});
    static PvGeMatrix3d scaling(const PvGeScale3d& factors, const PvGePoint3d& center = {});
    static PvGeMatrix3d mirroring(const PvGePlane& plane);
    /// The parallel projection onto the plane. Reports InvalidInput for a direction that lies in it.
    static PvGeMatrix3d projection(const PvGePlane& plane, const PvGeVector3d& direction);
    /// Carries one coordinate system onto another.
    static PvGeMatrix3d alignCoordSys(const CoordSystem& from, const CoordSystem& to);

    /// From the object coordinate system of a normal (see PvGeVector3d::perpVector) to the world, and back.
    static PvGeMatrix3d planeToWorld(const PvGeVector3d& normal);
    static PvGeMatrix3d worldToPlane(const PvGeVector3d& normal);
    /// From the plane's origin, axes and normal to the world, and back.
    static PvGeMatrix3d planeToWorld(const PvGePlane& plane);
    static PvGeMatrix3d worldToPlane(const PvGePlane& plane);

    constexpr PvGeMatrix3d& setToIdentity() { return *this = {}; }
    constexpr PvGeMatrix3d& setCoordSystem(const PvGePoint3d& origin, const PvGeVector3d& x, const PvGeVector3d& y,
                                           const PvGeVector3d& z)
    {
        return *this = coordSystem(origin, x, y, z);
    }
    /// Replaces the translation and keeps the rest.
    constexpr PvGeMatrix3d& setTranslation(const PvGeVector3d& v)
    {
        entry[0][3] = v.x;
        entry[1][3] = v.y;
        entry[2][3] = v.z;
        return *this;
    }

    constexpr double operator()(int row, int column) const { return entry[row][column]; }
    constexpr double& operator()(int row, int column) { return entry[row][column]; }
    constexpr PvGeVector3d getCsXAxis() const { return {entry[0][0], entry[1][0], entry[2][0]}; }
    constexpr PvGeVector3d getCsYAxis() const { return {entry[0][1], entry[1][1], entry[2][1]}; }
    constexpr PvGeVector3d getCsZAxis() const { return {entry[0][2], entry[1][2], entry[2][2]}; }
    constexpr PvGePoint3d getCsOrigin() const { return {entry[0][3], entry[1][3], entry[2][3]}; }
    constexpr CoordSystem getCoordSystem() const { return {getCsOrigin(), getCsXAxis(), getCsYAxis(), getCsZAxis()}; }
    constexpr PvGeVector3d translation() const { return getCsOrigin().asVector(); }

    /// The linear part only.
    constexpr PvGeVector3d operator*(const PvGeVector3d& v) const
    {
        const auto row = [&v](const double* r) { return r[0] * v.x + r[1] * v.y + r[2] * v.z; };
        return {row(entry[0]), row(entry[1]), row(entry[2])};
    }
    /// With the homogeneous divide, which is left out for a point that maps to infinity.
    constexpr PvGePoint3d operator*(const PvGePoint3d& p) const
    {
        const auto row = [&p](const double* r) { return r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3]; };
        const PvGePoint3d mapped{row(entry[0]), row(entry[1]), row(entry[2])};
        const double w = row(entry[3]);
        return w == 1 || w == 0 ? mapped : mapped / w;
    }
    PvGeMatrix3d operator*(const PvGeMatrix3d& right) const;
    PvGeMatrix3d& operator*=(const PvGeMatrix3d& right) { return postMultBy(right); }
    PvGeMatrix3d& preMultBy(const PvGeMatrix3d& left) { return *this = left * *this; }
    PvGeMatrix3d& postMultBy(const PvGeMatrix3d& right) { return *this = *this * right; }

    /// Nothing when the determinant is smaller than `minDeterminant` in size.
    std::optional<PvGeMatrix3d> tryInverse(double minDeterminant = kPvTiny) const;
    /// Reports DegenerateGeometry for a singular matrix.
    [[nodiscard]] PvGeMatrix3d inverse() const;
    PvGeMatrix3d& invert() { return *this = inverse(); }
    PvGeMatrix3d& transposeIt();

    /// Of the linear part; negative for a matrix that mirrors.
    constexpr double det() const { return getCsXAxis().crossProduct(getCsYAxis()).dotProduct(getCsZAxis()); }
    /// The length of the longest axis.
    double scale() const;
    PvGeScale3d axisLengths() const { return {getCsXAxis().length(), getCsYAxis().length(), getCsZAxis().length()}; }
    /// Divides the axes by their lengths and returns those. A mirroring goes into a negative X factor.
    PvGeScale3d removeScale();

    /// Whether the axes are perpendicular to each other.
    bool isScaledOrtho(const PvGeTolerance& tol = {}) const;
    /// Whether they are of one length as well.
    bool isUniScaledOrtho(const PvGeTolerance& tol = {}) const;
    /// Whether an axis has zero length or two are parallel.
    bool isSingular(const PvGeTolerance& tol = {}) const;
    bool isPerspective(const PvGeTolerance& tol = {}) const;
    bool isIdentity(const PvGeTolerance& tol = {}) const { return isEqualTo({}, tol); }
    bool isEqualTo(const PvGeMatrix3d& m, const PvGeTolerance& tol = {}) const;
    /// Within the default tolerance.
    bool operator==(const PvGeMatrix3d& m) const { return isEqualTo(m); }
};

inline constexpr PvGeMatrix3d PvGeMatrix3d::kIdentity{};
