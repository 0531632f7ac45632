/// An affine transformation of the plane.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"

/// Row-major and acting on columns: the last column is the translation, and in `a * b`, `b` applies first.
struct PvGeMatrix2d {
    struct CoordSystem {
        PvGePoint2d origin;
        PvGeVector2d xAxis, yAxis;
    };

    double entry[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static const PvGeMatrix2d kIdentity;

    static constexpr PvGeMatrix2d coordSystem(const PvGePoint2d& origin, const PvGeVector2d& x, const PvGeVector2d& y)
    {
        return {{{x.x, y.x, origin.x}, {x.y, y.y, origin.y}, {0, 0, 1}}};
    }
    static constexpr PvGeMatrix2d translation(const PvGeVector2d& v) { return coordSystem({v.x, v.y}, {1, 0}, {0, 1}); }
    static PvGeMatrix2d rotation(double angle, const PvGePoint2d& center = {});
    static PvGeMatrix2d scaling(double factor, const PvGePoint2d& center = {});
    /// About the line through `point` along `direction`.
    static PvGeMatrix2d mirroring(const PvGePoint2d& point, const PvGeVector2d& direction);

    constexpr PvGeMatrix2d& setToIdentity() { return *this = {}; }
    constexpr PvGeMatrix2d& setCoordSystem(const PvGePoint2d& origin, const PvGeVector2d& x, const PvGeVector2d& y)
    {
        return *this = coordSystem(origin, x, y);
    }

    constexpr double operator()(int row, int column) const { return entry[row][column]; }
    constexpr double& operator()(int row, int column) { return entry[row][column]; }
    constexpr PvGeVector2d getCsXAxis() const { return {entry[0][0], entry[1][0]}; }
    constexpr PvGeVector2d getCsYAxis() const { return {entry[0][1], entry[1][1]}; }
    constexpr PvGePoint2d getCsOrigin() const { return {entry[0][2], entry[1][2]}; }
    constexpr CoordSystem getCoordSystem() const { return {getCsOrigin(), getCsXAxis(), getCsYAxis()}; }
    constexpr PvGeVector2d translation() const { return getCsOrigin().asVector(); }

    constexpr PvGeVector2d operator*(const PvGeVector2d& v) const { return getCsXAxis() * v.x + getCsYAxis() * v.y; }
    constexpr PvGePoint2d operator*(const PvGePoint2d& p) const { return getCsOrigin() + *this * p.asVector(); }
    constexpr PvGeMatrix2d operator*(const PvGeMatrix2d& m) const
    {
        return coordSystem(*this * m.getCsOrigin(), *this * m.getCsXAxis(), *this * m.getCsYAxis());
    }
    constexpr PvGeMatrix2d& preMultBy(const PvGeMatrix2d& left) { return *this = left * *this; }
    constexpr PvGeMatrix2d& postMultBy(const PvGeMatrix2d& right) { return *this = *this * right; }

    /// Reports DegenerateGeometry for a singular matrix.
    [[nodiscard]] PvGeMatrix2d inverse() const;
    PvGeMatrix2d& invert() { return *this = inverse(); }

    /// Negative for a matrix that mirrors.
    constexpr double det() const { return getCsXAxis().crossProduct(getCsYAxis()); }
    /// The length of the longer axis.
    double scale() const;
    bool isUniScaledOrtho(const PvGeTolerance& tol = {}) const;
    bool isEqualTo(const PvGeMatrix2d& m, const PvGeTolerance& tol = {}) const;
    /// Within the default tolerance.
    bool operator==(const PvGeMatrix2d& m) const { return isEqualTo(m); }
};

inline constexpr PvGeMatrix2d PvGeMatrix2d::kIdentity{};
