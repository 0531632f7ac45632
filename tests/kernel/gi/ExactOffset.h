/// Where a matrix takes a point, measured from an origin, in the long double that keeps the digits of a far point.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

/// The turn of `matrix` applied to `point`, less `origin`: the rounding of the double product of a far point, which the
/// code under test must avoid, stays out of what the tests expect.
inline PvGeVector3d exactOffsetOf(const PvGeMatrix3d& matrix, const PvGePoint3d& point, const PvGePoint3d& origin)
{
    long double offset[3];
    for (int row = 0; row < 3; ++row) {
        offset[row] = static_cast<long double>(matrix(row, 0)) * point.x +
                      static_cast<long double>(matrix(row, 1)) * point.y +
                      static_cast<long double>(matrix(row, 2)) * point.z - origin[row];
    }
    return PvGeVector3d(static_cast<double>(offset[0]), static_cast<double>(offset[1]), static_cast<double>(offset[2]));
}
