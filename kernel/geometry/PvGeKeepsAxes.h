/// Whether a transform keeps a box as tight as what it holds.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGeTolerance.h"

#include <algorithm>
#include <cmath>

/// Whether each axis of `matrix` lies along an axis, up to a rounding: the box of a transformed box is then no larger
/// than that of its transformed contents, which it is where the matrix turns or shears them.
inline bool pvGeKeepsAxes(const PvGeMatrix3d& matrix)
{
    const auto isAlongAxis = [](const PvGeVector3d& v) {
        return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}) >=
               (std::abs(v.x) + std::abs(v.y) + std::abs(v.z)) * (1 - kPvEpsilon);
    };
    return isAlongAxis(matrix.getCsXAxis()) && isAlongAxis(matrix.getCsYAxis()) && isAlongAxis(matrix.getCsZAxis());
}
