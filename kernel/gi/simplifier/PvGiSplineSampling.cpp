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

/// The window in the spline's space, seen along Z: the control points hold the spline, so their depths span its own.
std::optional<PvGeExtents2d> windowOf(std::span<const PvGePoint3d> controlPoints, const PvGiSamplingWindow& window)
{
    if (!window.focalLength)
        return window.inTargetPlane;
    const auto [nearest, farthest] = std::ranges::minmax(controlPoints, {}, &PvGePoint3d::z);
    return window.forDepths((nearest.z + farthest.z) / 2, (farthest.z - nearest.z) / 2);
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
    // Taken once for the whole curve, which each run would otherwise measure again.
    const double runDeviation = -curve.samplingDeviation(fineDeviation);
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
    const std::optional<PvGeExtents2d> inSplinesSpace = windowOf(controlPoints, window);
    if (!inSplinesSpace)
        return std::nullopt;
    // Seen close, the finest deviation goes by what the window holds in place of the whole spline: a spline that fits
    // in the window is cut as it always was.
    const PvGeVector2d across = inSplinesSpace->diagonal();
    const double fine = std::max(deviations.asked, kFinestSplineDeviation * std::max(across.x, across.y));
    return fine < deviations.allowed ? std::optional(fine) : std::nullopt;
}

void pvGiAppendSplineSamples(const PvGeNurbCurve3d& curve, const PvGiSplineDeviations& deviations,
                             const std::optional<PvGiSamplingWindow>& window, PvArray<PvGePoint3d>& points)
{
    pvGiAppendSplineSamples(curve, curve.startParam(), curve.endParam(), deviations, window, points);
}

void pvGiAppendSplineSamples(const PvGeNurbCurve3d& curve, double from, double to,
                             const PvGiSplineDeviations& deviations, const std::optional<PvGiSamplingWindow>& window,
                             PvArray<PvGePoint3d>& points)
{
    const std::span<const PvGePoint3d> controlPoints = curve.getDefinitionData().controlPoints;
    const std::optional<double> fine =
        window ? pvGiSplineDeviationInWindow(controlPoints, deviations, *window) : std::nullopt;
    if (!fine)
        return curve.appendSamplePoints(from, to, deviations.allowed, points);
    PvArray<PvGePoint3d> coarse;
    PvArray<double> params;
    curve.appendSamplePoints(from, to, deviations.allowed, coarse, &params);
    appendSamplesInWindow(curve, coarse, params, deviations.allowed, *fine, *windowOf(controlPoints, *window), points);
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
