/// The circular arc that a drawable means by a start vector and a signed sweep.
#pragma once

#include "kernel/geometry/curves/PvGeCircArc3d.h"

/// Turns from `startVector` by `sweep` about `normal`: clockwise when the sweep is negative. An arc of the geometry
/// library always turns counter-clockwise about its normal, so a clockwise one turns about the opposite normal.
inline PvGeCircArc3d pvGiSweptArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                  const PvGeVector3d& startVector, double sweep)
{
    if (sweep < 0)
        return PvGeCircArc3d(center, -normal, startVector, radius, 0, -sweep);
    return PvGeCircArc3d(center, normal, startVector, radius, 0, sweep);
}
