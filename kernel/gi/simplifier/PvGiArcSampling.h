/// Tessellating an elliptical arc whose axes a transform may have left in any state.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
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
    /// Where curves arrive in a space of their own, as at a stage that dashes them in a block's space: the affine map
    /// from there into the eye space that the window is in. Their deviations are in their own space.
    std::optional<PvGeMatrix3d> fromSampled;

    /// The window in the arc's space: in parallel, or in perspective for an arc that lies across the eye's axis, one
    /// seen along Z, without a focal length; none for such an arc that lies by or behind the eye. An arc whose depth
    /// varies along the eye's axis has this window itself, which shrinks towards the eye.
    std::optional<PvGiSamplingWindow> forArc(const PvGeEllipArc3d& arc) const;
    /// The same for what lies between `middle - halfSpan` and `middle + halfSpan` in depth.
    std::optional<PvGeExtents2d> forDepths(double middle, double halfSpan) const;
    /// Whether the projection scales all that lies within `halfSpan` of a depth alike: always in parallel.
    bool isFlatAcrossTheAxis(double halfSpan) const;
    /// By how much the projection shrinks the target's plane into the plane at `depth`, which a point there is seen
    /// divided by: 1 in parallel, and below the nearest scale by or behind the eye.
    double scaleAt(double depth) const { return focalLength ? 1.0 - depth / *focalLength : 1.0; }

    /// Nor is a window given for what lies nearer to the eye than this share of the focal length.
    static constexpr double kNearestScale = 1e-6;
};

/// Whether the arc's own sampling, whose chords are bounded in number, strays from it by more than `deviation`
/// between `from` and `to`: as that of an arc far larger than the picture does.
bool pvGiIsSampledCoarsely(const PvGeEllipArc3d& arc, double from, double to, double deviation);
/// Whether the arc is so large for the deviation that its own sampling, bounded in number, strays beyond it even along
/// its major radius, as that of an arc far larger than the picture does: not an oblique ellipse's alone, whose own
/// sampling goes by its major radius and strays by more along its longest.
bool pvGiOutgrowsItsSampling(const PvGeEllipArc3d& arc, double from, double to, double deviation);
/// The finest deviation that a view asks for where the arc may show, when it asks for `deviation` at the arc's centre:
/// through a window with a focal length, as forArc gives an arc whose depth varies, what a perspective view asks for
/// at the arc's point nearest to the eye, which it foreshortens less; else `deviation`.
double pvGiFinestArcDeviation(const PvGeEllipArc3d& arc, double deviation,
                              const std::optional<PvGiSamplingWindow>& inArcsSpace);

/// The deviation with which the arc's own sampling, which goes by its major radius, keeps within `deviation` of it:
/// oblique axes are both shorter than the longest radius.
double pvGiWholeArcDeviation(const PvGeEllipArc3d& arc, double deviation);

/// Appends points from `from` to `to` along the arc whose chords stay within `deviation` of it, as its own sampling
/// does. That sampling takes a bounded number of chords, which of an arc far larger than the picture may lie far from
/// it: where the arc or a chord may reach `window` (in the arc's space, as forArc gives it), its chords are halved
/// until they keep within the deviation, and elsewhere they stay as they were. Through a window that shrinks towards
/// the eye, a chord is seen where the eye puts it in the target's plane and kept within the deviation asked at the
/// arc's centre, foreshortened as at the chord's depth; one whose piece of the arc lies wholly behind the eye, which
/// the arc's stray from the chord may not bring before it, stays as it was. Answers whether the points follow the
/// window: whether a chord was left straying beyond the deviation where the window does not show it, which another
/// window may.
bool pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double from, double to, double deviation,
                          const std::optional<PvGiSamplingWindow>& window, PvArray<PvGePoint3d>& points);

/// Appends points from the arc's start to its end whose chords stay within `deviation` of it; the answer is the same.
inline bool pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double deviation, PvArray<PvGePoint3d>& points,
                                 const std::optional<PvGiSamplingWindow>& window = std::nullopt)
{
    return pvGiAppendArcSamples(arc, arc.startAng(), arc.endAng(), pvGiWholeArcDeviation(arc, deviation), window,
                                points);
}
