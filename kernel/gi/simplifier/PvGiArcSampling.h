/// Tessellating an elliptical arc whose axes a transform may have left in any state.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"

#include <optional>

/// The longest distance from the arc's centre to it, whatever its axes.
double pvGiLongestRadius(const PvGeEllipArc3d& arc);

/// Appends points from `from` to `to` along the arc whose chords stay within `deviation` of it, as its own sampling
/// does. That sampling takes a bounded number of chords, which of an arc far larger than the picture may lie far from
/// it: where the arc or a chord may reach `window` (in the arc's space, seen along Z), its chords are halved until they
/// keep within the deviation, and elsewhere they stay as they were.
void pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double from, double to, double deviation,
                          const std::optional<PvGeExtents2d>& window, PvArray<PvGePoint3d>& points);

/// Appends points from the arc's start to its end whose chords stay within `deviation` of it.
///
/// The arc's own sampling goes by its major radius, and oblique axes are both shorter than the longest radius.
inline void pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double deviation, PvArray<PvGePoint3d>& points,
                                 const std::optional<PvGeExtents2d>& window = std::nullopt)
{
    const double longest = pvGiLongestRadius(arc);
    if (longest > arc.majorRadius())
        deviation *= arc.majorRadius() / longest;
    pvGiAppendArcSamples(arc, arc.startAng(), arc.endAng(), deviation, window, points);
}
