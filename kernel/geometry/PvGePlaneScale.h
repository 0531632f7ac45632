/// How much a transform stretches what lies in a plane.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"

#include <algorithm>

/// How much `toWorld` stretches the lines of the plane of `normal`: the longer of that plane's axes in the world. A
/// scale across the plane, such as the z scale of 1 that a block reference given only the other two leaves, stretches
/// none of them.
inline double pvGeScaleInPlane(const PvGeMatrix3d& toWorld, const PvGeVector3d& normal)
{
    const PvGeMatrix3d plane = PvGeMatrix3d::planeToWorld(normal);
    return std::max((toWorld * plane.getCsXAxis()).length(), (toWorld * plane.getCsYAxis()).length());
}
