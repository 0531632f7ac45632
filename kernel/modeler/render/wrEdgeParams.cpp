#include "kernel/modeler/render/wrEdgeParams.h"

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/render/wrPeriods.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
/// The inversion tolerance of an edge's vertices on its curve.
constexpr PvGeTolerance kVertexTolerance{1e-8, 1e-8};
/// The tolerance of the closed test of a curve of unit size or more, in model units; in proportion below.
constexpr double kClosedTolerance = 1e-4;
/// Points of a curve's interval, as shares of it, whose box gives the curve's size.
constexpr std::array kSizeShares{0.0, 0.25, 0.5, 0.75};
/// The tolerance of a spline's whole knot range.
constexpr double kKnotRangeTolerance = 1e-12;
/// Ends of a range within this of an interval's bound count as on it.
constexpr double kShiftTolerance = 1e-7;
/// Periods no larger than this move nothing.
constexpr double kLeastPeriod = 1e-10;

std::optional<PvGePoint3d> pointOf(bool found, const PvBrVertex& vertex)
{
    return found ? std::optional(vertex.getPoint()) : std::nullopt;
}

/// The whole knot range of a spline.
PvGeInterval knotRange(const PvGeNurbCurve3d& spline)
{
    const PvGeKnotVector& knots = spline.knots();
    return PvGeInterval(knots.first(), knots.last(), kKnotRangeTolerance);
}

/// The tolerance of the closed test of the curve over its interval: so that an arc a millionth across, open by much
/// of its turn, is not taken for a whole one.
PvGeTolerance closedToleranceOf(const PvGeCurve3d& curve)
{
    const PvGeInterval range = curve.getInterval();
    PvGeExtents3d box;
    if (range.isBounded()) {
        for (const double share : kSizeShares)
            box.addPoint(curve.evalPoint(range.lowerBound() + share * range.length()));
    }
    const double size = box.isValidExtents() ? box.diagonal().length() : 1.0;
    return PvGeTolerance(kClosedTolerance * (std::isfinite(size) ? std::min(size, 1.0) : 1.0));
}

/// Puts t1 after t0 by whole periods, then both between 0 and the period as far as they go.
void unwrapOnPeriod(double period, double& t0, double& t1)
{
    t1 += period * wrPeriodsAbove(t1, t0, period);
    const double up = period * wrPeriodsToReach(t0, 0, period);
    t0 += up;
    t1 += up;
    const double down = period * wrPeriodsToReach(-t1, -period, period);
    t0 -= down;
    t1 -= down;
}

} // namespace

bool wrEdgeEndPoints(const PvBrEdge& edge, PvGePoint3d* start, PvGePoint3d* end)
{
    try {
        PvBrVertex first, second;
        if (!edge.startVertex(first) || !edge.endVertex(second))
            return false;
        if (start)
            *start = first.getPoint();
        if (end)
            *end = second.getPoint();
        return true;
    } catch (const PvBrException&) {
        return false;
    }
}

void wrEdgeParamRange(const PvBrEdge& edge, const PvGeCurve3d& curve, double& t0, double& t1)
{
    const PvGeInterval interval = curve.getInterval();
    PvBrVertex first, second;
    const std::optional<PvGePoint3d> start = pointOf(edge.startVertex(first), first);
    const std::optional<PvGePoint3d> end = pointOf(edge.endVertex(second), second);
    // With one end missing the edge has no second place on its curve: it runs over the curve's whole interval.
    if (!start || !end) {
        t0 = interval.lowerBound();
        t1 = interval.upperBound();
        return;
    }
    const bool along = edge.agreesWithCurve();
    t0 = curve.paramOf(along ? *start : *end, kVertexTolerance);
    t1 = curve.paramOf(along ? *end : *start, kVertexTolerance);
    switch (edge.curveKind()) {
    case PvGeEntityKind::kEllipArc3d: unwrapOnPeriod(kTwoPi, t0, t1); break;
    case PvGeEntityKind::kNurbCurve3d:
        if (t1 <= t0) {
            const std::unique_ptr<PvGeCurve3d> own = edge.getCurve();
            if (const auto* spline = dynamic_cast<const PvGeNurbCurve3d*>(own.get()))
                unwrapOnPeriod(knotRange(*spline).length(), t0, t1);
        }
        break;
    case PvGeEntityKind::kExternalCurve3d:
        if (t1 <= t0) {
            const double period = interval.length();
            t1 += period * wrPeriodsAbove(t1, t0, period);
            const double up = period * wrPeriodsToReach(t0, interval.lowerBound(), period);
            t0 += up;
            t1 += up;
            const double down = period * wrPeriodsToReach(-t1, -interval.upperBound(), period);
            t0 -= down;
            t1 -= down;
        }
        break;
    default: break;
    }
}

bool wrCurvePeriod(const PvGeCurve3d& curve, double* period)
{
    if (curve.type() == PvGeEntityKind::kEllipArc3d) {
        if (period)
            *period = kTwoPi;
        return true;
    }
    if (const auto* spline = dynamic_cast<const PvGeNurbCurve3d*>(&curve)) {
        const PvGeInterval range = knotRange(*spline);
        PvGeNurbCurve3d whole = *spline;
        const bool closed = whole.setInterval(range) && whole.isClosed(closedToleranceOf(whole));
        if (period)
            *period = range.length();
        return closed;
    }
    const bool closed = curve.isClosed(closedToleranceOf(curve));
    if (closed && period)
        *period = curve.getInterval().length();
    return closed;
}

void wrShiftIntoRange(const PvGeInterval& interval, double period, double& t0, double& t1)
{
    if (std::fabs(period) <= kLeastPeriod)
        return;
    auto move = [&t0, &t1, period](double periods) {
        t0 += period * periods;
        t1 += period * periods;
    };
    if (interval.isBoundedBelow()) {
        const double low = interval.lowerBound() - kShiftTolerance;
        move(wrPeriodsToReach(t0, low, period));
        move(wrPeriodsToReach(t1, low, period));
    }
    if (interval.isBoundedAbove()) {
        const double high = interval.upperBound() + kShiftTolerance;
        move(-wrPeriodsToReach(-t0, -high, period));
        move(-wrPeriodsToReach(-t1, -high, period));
    }
}
