/// Angles and turns in a dimension's plane, where every point has z 0 and angles run counter-clockwise about +Z.
#pragma once

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include "kernel/runtime/PvError.h"

#include <array>
#include <cmath>
#include <initializer_list>

/// A length or angle of the dimension builds counts as zero up to this.
inline constexpr double kPvDimZero = 1e-10;

inline bool pvDimIsZero(double value)
{
    return std::abs(value) <= kPvDimZero;
}

/// The angle of `v` from the plane's X axis, in [0, 2π).
inline double pvDimAngleOf(const PvGeVector3d& v)
{
    return PvGeVector3d::kXAxis.angleTo(v, PvGeVector3d::kZAxis);
}

/// The counter-clockwise angle from `from` to `to`, in [0, 2π).
inline double pvDimAngleBetween(const PvGeVector3d& from, const PvGeVector3d& to)
{
    return from.angleTo(to, PvGeVector3d::kZAxis);
}

inline PvGeVector3d pvDimTurned(PvGeVector3d v, double angle)
{
    return v.rotateBy(angle, PvGeVector3d::kZAxis);
}

inline PvGePoint3d pvDimTurned(PvGePoint3d p, double angle, const PvGePoint3d& center)
{
    return p.rotateBy(angle, PvGeVector3d::kZAxis, center);
}

/// `v` turned by +90° in the plane, keeping its length: a zero vector stays zero.
inline PvGeVector3d pvDimLeftNormal(const PvGeVector3d& v)
{
    return {-v.y, v.x, 0};
}

/// The unit vector along `v`, or `v` itself when it has no length.
inline PvGeVector3d pvDimUnit(PvGeVector3d v)
{
    v.tryNormalize();
    return v;
}

inline PvGePoint3d pvDimFlat(PvGePoint3d p)
{
    p.z = 0;
    return p;
}

/// The corners of a box centred on `center`, turned by `angle` about it: lower left, upper left, upper right, lower
/// right.
inline std::array<PvGePoint2d, 4> pvDimTurnedBox(const PvGePoint3d& center, double halfWidth, double halfHeight,
                                                 double angle)
{
    const PvGeVector3d offsets[] = {{-halfWidth, -halfHeight, 0},
                                    {-halfWidth, halfHeight, 0},
                                    {halfWidth, halfHeight, 0},
                                    {halfWidth, -halfHeight, 0}};
    std::array<PvGePoint2d, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = pvDimTurned(center + offsets[i], angle, center).convert2d();
    return corners;
}

/// Reduces an angle above a whole turn by one turn, as arcs of a dimension block store them.
inline double pvDimArcAngle(double angle)
{
    return angle > kPvTwoPi ? angle - kPvTwoPi : angle;
}

/// A definition point that is no number leaves the dimension as it was: InvalidInput.
inline void pvDimRequireFinite(std::initializer_list<PvGePoint3d> points)
{
    for (const PvGePoint3d& point : points) {
        if (!point.isFinite())
            throw PvError(PvResult::InvalidInput);
    }
}
