/// Tessellating a spline within the deviation where a view may show it.
#pragma once

#include "kernel/gi/simplifier/PvGiArcSampling.h"

#include <span>

class PvGeNurbCurve3d;

/// The deviations that a spline is cut with: the one asked for where it shows, and the coarser one that the whole of
/// it keeps to, which is no finer than a hundred-thousandth of how far its control points reach.
struct PvGiSplineDeviations {
    double asked = 0;
    double allowed = 0;
    /// A stray that the view shows nothing of, as that of its other curves: where its depth does not vary, a spline
    /// whose whole keeps within it is cut as that asks, wherever the view shows it, so that its samples serve every
    /// view of it alike.
    double unseen = 0;

    /// Whether a view that shows only part of the spline may ask for finer chords than `allowed` there.
    bool mayRefine() const { return asked > 0 && asked < allowed; }
};

/// Those of a spline with these control points, for the deviation asked for.
PvGiSplineDeviations pvGiSplineDeviations(std::span<const PvGePoint3d> controlPoints, double asked);

/// The finer deviation that the window asks for of a spline with these control points, in the space in which both
/// are, where the window holds so little of it that its coarse chords may stray there; none where it fits in the window
/// or, in perspective, where its depth varies or it lies by or behind the eye.
std::optional<double> pvGiSplineDeviationInWindow(std::span<const PvGePoint3d> controlPoints,
                                                  const PvGiSplineDeviations& deviations,
                                                  const PvGiSamplingWindow& window);

/// Appends the spline's samples from its start to its end, whose chords keep within the allowed deviation and, where
/// they may reach the window, within the finer deviation that it asks for. Without a window, or for a spline that fits
/// in it, these are the samples of the allowed deviation alone. Answers whether the samples follow the window: whether
/// it asked for the finer deviation, which the spans beyond it do not keep.
bool pvGiAppendSplineSamples(const PvGeNurbCurve3d& curve, const PvGiSplineDeviations& deviations,
                             const std::optional<PvGiSamplingWindow>& window, PvArray<PvGePoint3d>& points);
/// The same from `from` to `to`, which lie within the spline's parameters in that order.
bool pvGiAppendSplineSamples(const PvGeNurbCurve3d& curve, double from, double to,
                             const PvGiSplineDeviations& deviations, const std::optional<PvGiSamplingWindow>& window,
                             PvArray<PvGePoint3d>& points);

/// The runs of the spline's spans, from knot to knot within its parameters, that may reach the box, seen along Z, as
/// the parameters where each starts and ends, in order: a span of positive weights lies within the box of its own
/// control points. All of it, for a spline with a weight that is not positive.
PvArray<std::pair<double, double>> pvGiSplineRunsReaching(const PvGeNurbCurve3d& curve, const PvGeExtents2d& box);
