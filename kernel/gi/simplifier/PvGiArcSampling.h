/// Tessellating an elliptical arc whose axes a transform may have left in any state.
#pragma once

#include "kernel/geometry/curves/PvGeEllipArc3d.h"

/// Appends points from the arc's start to its end whose chords stay within `deviation` of it.
///
/// The arc's own sampling goes by its major radius, and oblique axes are both shorter than the longest radius.
inline void pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double deviation, PvArray<PvGePoint3d>& points)
{
    const double majorSqrd = arc.majorVector().lengthSqrd();
    const double minorSqrd = arc.minorVector().lengthSqrd();
    const double obliqueness = arc.majorVector().dotProduct(arc.minorVector());
    const double longestSqrd = (majorSqrd + minorSqrd) / 2 + std::hypot((majorSqrd - minorSqrd) / 2, obliqueness);
    if (longestSqrd > majorSqrd)
        deviation *= std::sqrt(majorSqrd / longestSqrd);
    arc.appendSamplePoints(arc.startAng(), arc.endAng(), deviation, points);
}
