#include "kernel/gi/simplifier/PvGiSplineSampling.h"

#include "kernel/geometry/splines/PvGeNurbCurve3d.h"

#include <algorithm>

namespace {

/// Relative to how far a spline's control points reach across, or to how far the window does.
constexpr double kFinestSplineDeviation = 1e-5;
/// Between two of its samples a spline keeps near their chord: a chord whose box misses the window by more than this
/// many coarse deviations keeps its coarse samples.
constexpr double kChordReachInDeviations = 4;

/// The farthest of the points from the given one.
const PvGePoint3d& farthestFrom(const PvGePoint3d& from, std::span<const PvGePoint3d> points)
{
    const PvGePoint3d* farthest = &points.front();
    double reach = -1;
    for (const PvGePoint3d& point : points)
        if (const double distance = (point - from).lengthSqrd(); distance > reach) {
            reach = distance;
            farthest = &point;
        }
    return *farthest;
}

/// How far the points reach across: from the one farthest from the first to the one farthest from that, at least half
/// the greatest distance between two of them. Unlike the sides of their box it measures only distances, which stay as
/// the points turn or mirror: a spline that a block records in its own axes and plays turned is cut as finely as the
/// same spline drawn turned.
double extentAcross(std::span<const PvGePoint3d> points)
{
    const PvGePoint3d& end = farthestFrom(points.front(), points);
    return end.distanceTo(farthestFrom(end, points));
}

/// The least and the most depth of the control points, which hold the spline, so that their depths span its own. The
/// eye looks from positive depths.
std::pair<double, double> depthsOf(std::span<const PvGePoint3d> controlPoints)
{
    const auto [low, high] = std::ranges::minmax(controlPoints, {}, &PvGePoint3d::z);
    return {low.z, high.z};
}

/// Whether the projection scales the spline's depths unlike: so in perspective where its depth varies along the eye's
/// axis, which no single window in its space stands for.
bool spansDepths(std::span<const PvGePoint3d> controlPoints, const PvGiSamplingWindow& window)
{
    if (!window.focalLength)
        return false;
    const auto [low, high] = depthsOf(controlPoints);
    return !window.isFlatAcrossTheAxis((high - low) / 2);
}

/// The window in the spline's space, seen along Z, where the projection scales all its depths alike.
std::optional<PvGeExtents2d> windowOf(std::span<const PvGePoint3d> controlPoints, const PvGiSamplingWindow& window)
{
    if (!window.focalLength)
        return window.inTargetPlane;
    const auto [low, high] = depthsOf(controlPoints);
    return window.forDepths((low + high) / 2, (high - low) / 2);
}

/// The finest deviation of what the window holds, for a view that asks for `asked`: a spline that the window holds
/// whole is cut as it always was.
double fineDeviationIn(const PvGeExtents2d& window, double asked)
{
    const PvGeVector2d across = window.diagonal();
    return std::max(asked, kFinestSplineDeviation * std::max(across.x, across.y));
}

/// A perspective view asks for a deviation that its depth scales, as it stands at the spline's first control point:
/// what it asks for in the target's plane, from which the deviation at any depth is shrunk by that depth's scale.
double askedInTargetPlane(std::span<const PvGePoint3d> controlPoints, const PvGiSplineDeviations& deviations,
                          const PvGiSamplingWindow& window)
{
    return deviations.asked /
           std::max(std::abs(window.scaleAt(controlPoints.front().z)), PvGiSamplingWindow::kNearestScale);
}

/// The coarse samples, sampled again with the finer deviation along the runs of chords that may reach the window.
void appendSamplesInWindow(const PvGeNurbCurve3d& curve, std::span<const PvGePoint3d> coarse,
                           std::span<const double> params, double coarseDeviation, double fineDeviation,
                           const PvGeExtents2d& window, PvArray<PvGePoint3d>& points)
{
    PvGeExtents2d reach = window;
    reach.expandBy(PvGeVector2d(1, 1) * (kChordReachInDeviations * coarseDeviation));
    const auto chordMayShow = [&](std::size_t i) {
        PvGeExtents2d box;
        box.addPoint(coarse[i - 1].convert2d());
        box.addPoint(coarse[i].convert2d());
        return !box.isDisjoint(reach);
    };
    if (coarse.empty())
        return;
    // Taken once for the whole curve, which each run would otherwise measure again. The share of the whole curve's size
    // below which its sampling keeps to is no floor here: a spline a billion units across puts that at 20 units, wider
    // than a window of 10, and the curve drew that far off where it shows, or not at all.
    const double runDeviation = -std::max(curve.finestSamplingDeviation(), fineDeviation);
    points.push_back(coarse.front());
    for (std::size_t i = 1; i < coarse.size(); ++i) {
        if (!chordMayShow(i)) {
            points.push_back(coarse[i]);
            continue;
        }
        std::size_t last = i;
        while (last + 1 < coarse.size() && chordMayShow(last + 1))
            ++last;
        // The fine samples start again from the run's first point, which is already in.
        const std::size_t before = points.size();
        curve.appendSamplePoints(params[i - 1], params[last], runDeviation, points);
        if (points.size() > before)
            points.erase(points.begin() + std::ptrdiff_t(before));
        i = last;
    }
}

/// The same in perspective for a spline whose depth varies, where the window shrinks towards the eye: each coarse chord
/// is seen where the eye puts it in the target's plane, and a run of those that may reach the window is sampled again
/// with the finer deviation of its nearest depth, a run going on while its depths are shrunk by no more than twice
/// that. A chord whose piece of the spline lies wholly behind the eye keeps its coarse samples.
void appendSamplesInPerspective(const PvGeNurbCurve3d& curve, std::span<const PvGePoint3d> coarse,
                                std::span<const double> params, const PvGiSplineDeviations& deviations,
                                const PvGiSamplingWindow& window, PvArray<PvGePoint3d>& points)
{
    const double fineInTargetPlane = fineDeviationIn(
        window.inTargetPlane, askedInTargetPlane(curve.getDefinitionData().controlPoints, deviations, window));
    if (coarse.empty())
        return;
    constexpr double kDepthsOfOneRun = 2;
    PvArray<double> scales(coarse.size());
    for (std::size_t i = 0; i < coarse.size(); ++i)
        scales[i] = window.scaleAt(coarse[i].z);
    const auto seen = [&](std::size_t i) { return coarse[i].convert2d() / scales[i]; };
    // A chord that passes by the eye may show anywhere, and is cut as finely as the nearest scale asks.
    const auto nearestOf = [&](std::size_t i) {
        return std::max(std::min(scales[i - 1], scales[i]), PvGiSamplingWindow::kNearestScale);
    };
    // The spline keeps near a chord in depth too: its scales there reach this far beyond those of the chord's ends, so
    // that it may bulge out in front of the eye between two ends behind it.
    const double strayOfScale = kChordReachInDeviations * deviations.allowed / *window.focalLength;
    const auto chordMayShow = [&](std::size_t i) {
        if (!(std::max(scales[i - 1], scales[i]) + strayOfScale >= PvGiSamplingWindow::kNearestScale))
            return false;
        if (!(std::min(scales[i - 1], scales[i]) - strayOfScale >= PvGiSamplingWindow::kNearestScale))
            return true;
        PvGeExtents2d box;
        box.addPoint(seen(i - 1));
        box.addPoint(seen(i));
        PvGeExtents2d reach = window.inTargetPlane;
        reach.expandBy(PvGeVector2d(1, 1) * (kChordReachInDeviations * deviations.allowed / nearestOf(i)));
        return !box.isDisjoint(reach);
    };
    // No run is cut finer than the rounding of the curve's digits, taken once for the whole curve, which each run would
    // otherwise measure again.
    const double floor = curve.finestSamplingDeviation();
    points.push_back(coarse.front());
    for (std::size_t i = 1; i < coarse.size(); ++i) {
        if (!chordMayShow(i)) {
            points.push_back(coarse[i]);
            continue;
        }
        double nearest = nearestOf(i);
        double farthest = std::max(scales[i - 1], scales[i]);
        std::size_t last = i;
        while (last + 1 < coarse.size() && chordMayShow(last + 1)) {
            const double next = std::max(scales[last + 1], PvGiSamplingWindow::kNearestScale);
            if (std::max(farthest, next) > kDepthsOfOneRun * std::min(nearest, next))
                break;
            nearest = std::min(nearest, next);
            farthest = std::max(farthest, next);
            ++last;
        }
        const double fine = fineInTargetPlane * nearest;
        if (!(fine < deviations.allowed)) {
            points.insert(points.end(), coarse.begin() + std::ptrdiff_t(i), coarse.begin() + std::ptrdiff_t(last + 1));
            i = last;
            continue;
        }
        const std::size_t before = points.size();
        curve.appendSamplePoints(params[i - 1], params[last], -std::max(floor, fine), points);
        if (points.size() > before)
            points.erase(points.begin() + std::ptrdiff_t(before));
        i = last;
    }
}

/// A spline of a space of its own, which the window's map takes into its eye space, is sampled there, where the map
/// keeps its parameters, and its samples are taken back: within the deviations shrunk by the least the map shrinks a
/// length along its axes. One that no part of the window asks to cut more finely keeps its own coarse samples.
bool appendSamplesSeenFromEye(const PvGeNurbCurve3d& curve, double from, double to,
                              const PvGiSplineDeviations& deviations, const PvGiSamplingWindow& window,
                              PvArray<PvGePoint3d>& points)
{
    const PvGeMatrix3d& toEye = *window.fromSampled;
    const double shrink =
        std::min({toEye.getCsXAxis().length(), toEye.getCsYAxis().length(), toEye.getCsZAxis().length()});
    const std::optional<PvGeMatrix3d> fromEye = toEye.tryInverse();
    PvGiSamplingWindow inEye = window;
    inEye.fromSampled.reset();
    PvGeNurbCurve3d seen = curve;
    seen.transformBy(toEye);
    const PvGiSplineDeviations deviationsInEye{deviations.asked * shrink, deviations.allowed * shrink,
                                               deviations.unseen * shrink};
    if (!fromEye || !(shrink > 0) ||
        !pvGiSplineDeviationInWindow(seen.getDefinitionData().controlPoints, deviationsInEye, inEye)) {
        curve.appendSamplePoints(from, to, deviations.allowed, points);
        return false;
    }
    const std::size_t before = points.size();
    pvGiAppendSplineSamples(seen, from, to, deviationsInEye, inEye, points);
    for (std::size_t i = before; i < points.size(); ++i)
        points[i] = *fromEye * points[i];
    return true;
}

} // namespace

PvGiSplineDeviations pvGiSplineDeviations(std::span<const PvGePoint3d> controlPoints, double asked)
{
    if (asked == 0 || controlPoints.empty())
        return {asked, asked};
    return {asked, std::max(asked, extentAcross(controlPoints) * kFinestSplineDeviation)};
}

std::optional<double> pvGiSplineDeviationInWindow(std::span<const PvGePoint3d> controlPoints,
                                                  const PvGiSplineDeviations& deviations,
                                                  const PvGiSamplingWindow& window)
{
    if (!deviations.mayRefine() || controlPoints.empty())
        return std::nullopt;
    // In perspective, a spline whose depth varies may be cut as finely as the window asks where it lies nearest to the
    // eye, in front of it.
    if (spansDepths(controlPoints, window)) {
        const double nearest =
            std::max(window.scaleAt(depthsOf(controlPoints).second), PvGiSamplingWindow::kNearestScale);
        const double fine =
            fineDeviationIn(window.inTargetPlane, askedInTargetPlane(controlPoints, deviations, window)) * nearest;
        return fine < deviations.allowed ? std::optional(fine) : std::nullopt;
    }
    const std::optional<PvGeExtents2d> inSplinesSpace = windowOf(controlPoints, window);
    if (!inSplinesSpace || !(deviations.allowed > deviations.unseen))
        return std::nullopt;
    // Seen close, the finest deviation goes by what the window holds in place of the whole spline: a spline that fits
    // in the window is cut as it always was.
    const double fine = fineDeviationIn(*inSplinesSpace, deviations.asked);
    return fine < deviations.allowed ? std::optional(fine) : std::nullopt;
}

bool pvGiAppendSplineSamples(const PvGeNurbCurve3d& curve, const PvGiSplineDeviations& deviations,
                             const std::optional<PvGiSamplingWindow>& window, PvArray<PvGePoint3d>& points)
{
    return pvGiAppendSplineSamples(curve, curve.startParam(), curve.endParam(), deviations, window, points);
}

bool pvGiAppendSplineSamples(const PvGeNurbCurve3d& curve, double from, double to,
                             const PvGiSplineDeviations& deviations, const std::optional<PvGiSamplingWindow>& window,
                             PvArray<PvGePoint3d>& points)
{
    if (window && window->fromSampled)
        return appendSamplesSeenFromEye(curve, from, to, deviations, *window, points);
    const std::span<const PvGePoint3d> controlPoints = curve.getDefinitionData().controlPoints;
    const std::optional<double> fine =
        window ? pvGiSplineDeviationInWindow(controlPoints, deviations, *window) : std::nullopt;
    if (!fine) {
        curve.appendSamplePoints(from, to, deviations.allowed, points);
        return false;
    }
    PvArray<PvGePoint3d> coarse;
    PvArray<double> params;
    curve.appendSamplePoints(from, to, deviations.allowed, coarse, &params);
    if (spansDepths(controlPoints, *window))
        appendSamplesInPerspective(curve, coarse, params, deviations, *window, points);
    else
        appendSamplesInWindow(curve, coarse, params, deviations.allowed, *fine, *windowOf(controlPoints, *window),
                              points);
    return true;
}

PvArray<std::pair<double, double>> pvGiSplineRunsReaching(const PvGeNurbCurve3d& curve, const PvGeExtents2d& box)
{
    const PvGeNurbDefinition& definition = curve.getDefinitionData();
    const double start = curve.startParam();
    const double end = curve.endParam();
    PvArray<std::pair<double, double>> runs;
    if (std::ranges::any_of(definition.weights, [](double weight) { return !(weight > 0); })) {
        runs.emplace_back(start, end);
        return runs;
    }
    const std::span<const double> knots = definition.knots.values();
    const int degree = definition.degree;
    for (int span = degree; span < definition.numControlPoints(); ++span) {
        const double from = std::max(knots[span], start);
        const double to = std::min(knots[span + 1], end);
        if (!(from < to))
            continue;
        PvGeExtents2d hull;
        for (int i = span - degree; i <= span; ++i)
            hull.addPoint(definition.controlPoints[i].convert2d());
        if (hull.isDisjoint(box))
            continue;
        if (!runs.empty() && runs.back().second == from)
            runs.back().second = to;
        else
            runs.emplace_back(from, to);
    }
    return runs;
}
