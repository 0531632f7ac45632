/// Tessellating an elliptical arc whose axes a transform may have left in any state.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"

#include <optional>

/// The longest distance from the arc's centre to it, whatever its axes.
double pvGiLongestRadius(const PvGeEllipArc3d& arc);

/// Where curves may show in the space in which they arrive, the eye space of a view: in the plane of its target, seen
/// along Z; and, for a perspective view, the distance from its eye to its target, which shrinks that window towards
/// the eye's axis in the planes nearer to the eye.
struct PvGiSamplingWindow {
    PvGeExtents2d inTargetPlane;
    std::optional<double> focalLength;

    /// The window in the arc's space, seen along Z. In perspective, none for an arc that does not lie across the eye's
    /// axis, whose depth varies along it, or that lies by or behind the eye.
    std::optional<PvGeExtents2d> forArc(const PvGeEllipArc3d& arc) const;
    /// The same for what lies between `middle - halfSpan` and `middle + halfSpan` in depth.
    std::optional<PvGeExtents2d> forDepths(double middle, double halfSpan) const;
};

/// Whether the arc's own sampling, whose chords are bounded in number, strays from it by more than `deviation`
/// between `from` and `to`: as that of an arc far larger than the picture does.
bool pvGiIsSampledCoarsely(const PvGeEllipArc3d& arc, double from, double to, double deviation);

/// The deviation with which the arc's own sampling, which goes by its major radius, keeps within `deviation` of it:
/// oblique axes are both shorter than the longest radius.
double pvGiWholeArcDeviation(const PvGeEllipArc3d& arc, double deviation);

/// Appends points from `from` to `to` along the arc whose chords stay within `deviation` of it, as its own sampling
/// does. That sampling takes a bounded number of chords, which of an arc far larger than the picture may lie far from
/// it: where the arc or a chord may reach `window` (in the arc's space, seen along Z), its chords are halved until they
/// keep within the deviation, and elsewhere they stay as they were.
void pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double from, double to, double deviation,
                          const std::optional<PvGeExtents2d>& window, PvArray<PvGePoint3d>& points);

/// Appends points from the arc's start to its end whose chords stay within `deviation` of it.
inline void pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double deviation, PvArray<PvGePoint3d>& points,
                                 const std::optional<PvGeExtents2d>& window = std::nullopt)
{
    pvGiAppendArcSamples(arc, arc.startAng(), arc.endAng(), pvGiWholeArcDeviation(arc, deviation), window, points);
}
