/// Scale factors along the three axes.
#pragma once

#include "kernel/geometry/PvGeTolerance.h"

struct PvGeScale3d {
    double sx = 1;
    double sy = 1;
    double sz = 1;

    constexpr PvGeScale3d() = default;
    constexpr explicit PvGeScale3d(double factor) : sx(factor), sy(factor), sz(factor) {}
    constexpr PvGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}

    constexpr double operator[](int axis) const { return axis == 0 ? sx : axis == 1 ? sy : sz; }
    constexpr double& operator[](int axis) { return axis == 0 ? sx : axis == 1 ? sy : sz; }
    constexpr PvGeScale3d operator*(double s) const { return {sx * s, sy * s, sz * s}; }
    constexpr PvGeScale3d operator*(const PvGeScale3d& s) const { return {sx * s.sx, sy * s.sy, sz * s.sz}; }

    constexpr bool isProportional(const PvGeTolerance& tol = {}) const { return isEqualTo(PvGeScale3d(sx), tol); }
    constexpr bool isEqualTo(const PvGeScale3d& s, const PvGeTolerance& tol = {}) const
    {
        return pvEqual(sx, s.sx, tol.equalVector) && pvEqual(sy, s.sy, tol.equalVector) &&
               pvEqual(sz, s.sz, tol.equalVector);
    }
    /// Within the default tolerance.
    constexpr bool operator==(const PvGeScale3d& s) const { return isEqualTo(s); }
};
