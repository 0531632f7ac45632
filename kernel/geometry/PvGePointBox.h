/// Whether two points, or the corners of a box, are one point.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeTolerance.h"

#include <algorithm>
#include <cmath>

/// Whether `a` and `b` are one point, as the corners of a box that holds only a point are: along each axis they are no
/// farther apart than rounding alone puts numbers of their size. Points of any distance that a double can tell from
/// their place, a trillionth of a unit apart at the origin among them, are two; a fixed tolerance such as
/// `kPvEpsilon` would take a whole drawing that small for one point.
inline bool pvGeIsOnePoint(const PvGePoint3d& a, const PvGePoint3d& b)
{
    for (int axis = 0; axis < 3; ++axis) {
        const double magnitude = std::max(std::abs(a[axis]), std::abs(b[axis]));
        if (std::abs(b[axis] - a[axis]) > pvRoundingTolerance(magnitude))
            return false;
    }
    return true;
}
