#include "kernel/modeler/render/wrEdgePcurves.h"

#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/brep/PvBrTraverser.h"
#include "kernel/modeler/render/wrDomainTests.h"
#include "kernel/modeler/render/wrEdgeParams.h"
#include "kernel/modeler/render/wrPeriods.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

/// The inversion tolerance of the edge's ends on its curve.
constexpr PvGeTolerance kEndTolerance{1e-3, 1e-3};
/// A closed edge is tested at these shares of its period from its start, away from the seam that it closes on.
constexpr double kClosedShare = 0.2;
/// How near an interval's bound a shifted parameter may lie outside it.
constexpr double kBoundTolerance = 1e-7;
/// How near, in model units, the curve in parameters must come to the edge's ends.
constexpr double kLeastMatch = 0.5;

/// The parameters on the edge's curve at which the curve in parameters is tested, and the points there.
struct TestPoints {
    double c = 0, d = 0;
    PvGePoint3d start, end;
};

std::optional<TestPoints> testPointsOf(const PvBrEdge& edge, const PvGeCurve3d& curve, bool closed, double period)
{
    TestPoints test;
    PvGePoint3d first, second;
    if (wrEdgeEndPoints(edge, &first, &second)) {
        const bool agrees = edge.agreesWithCurve();
        test.start = agrees ? first : second;
        test.end = agrees ? second : first;
    } else if (const std::optional<PvGePoint3d> start = curve.hasStartPoint()) {
        test.start = test.end = *start;
    } else {
        return std::nullopt;
    }
    if (test.start.isEqualTo(test.end)) {
        // Closed on itself: two points inside the loop, not its one end.
        const double t = curve.paramOf(test.start, kEndTolerance);
        test.c = t + kClosedShare * period;
        test.d = t + period - kClosedShare * period;
        test.start = curve.evalPoint(test.c);
        test.end = curve.evalPoint(test.d);
        return test;
    }
    test.c = curve.paramOf(test.start, kEndTolerance);
    test.d = curve.paramOf(test.end, kEndTolerance);
    // On a closed curve the start comes before the end.
    if (closed)
        test.c -= period * wrPeriodsToReach(test.d, test.c, period);
    const wrFiledParams filed = wrFiledParams::of(edge, curve);
    test.c = filed.at(test.c);
    test.d = filed.at(test.d);
    return test;
}

/// Whether the curve in parameters, at [c, d] moved into its interval, maps near the start and the end.
bool fits(const TestPoints& test, const PvGeCurve2d& pcurve, const PvGeSurface& surface, double period)
{
    double c = test.c, d = test.d;
    wrShiftIntoCurveRange(pcurve, period, c, d);
    const PvGeInterval interval = pcurve.getInterval();
    if (!(c > interval.lowerBound() - kBoundTolerance && interval.upperBound() + kBoundTolerance > d))
        return false;
    const PvGePoint2d uvC = pcurve.evalPoint(c), uvD = pcurve.evalPoint(d);
    if (!wrInsideEnvelope(surface, uvC) || !wrInsideEnvelope(surface, uvD))
        return false;
    PvGePoint3d atC, atD;
    wrEvalSurface(atC, surface, uvC);
    wrEvalSurface(atD, surface, uvD);
    const double startToC = test.start.distanceTo(atC), startToD = test.start.distanceTo(atD);
    const double endToC = test.end.distanceTo(atC), endToD = test.end.distanceTo(atD);
    return startToC < startToD && endToD < endToC && startToC <= kLeastMatch && endToD <= kLeastMatch;
}

} // namespace

wrFiledParams wrFiledParams::of(const PvBrEdge& edge, const PvGeCurve3d& curve)
{
    // A line here runs from 0 to 1, where the model measures its length: the curves in parameters share the
    // model's measure.
    const std::optional<std::pair<double, double>> filed = edge.filedParams();
    const PvGeInterval interval = curve.getInterval();
    if (!filed || edge.curveKind() != PvGeEntityKind::kLineSeg3d || !(interval.length() > 0))
        return {};
    const double from = edge.agreesWithCurve() ? filed->first : -filed->second;
    const double to = edge.agreesWithCurve() ? filed->second : -filed->first;
    wrFiledParams params;
    params.scale = (to - from) / interval.length();
    params.offset = from - interval.lowerBound() * params.scale;
    return params;
}

std::optional<wrPcurvePlacement> wrPcurvePlacement::of(const PvBrEdge& edge, std::unique_ptr<PvGeCurve3d> curve,
                                                       std::unique_ptr<PvGeCurve2d> pcurve, const PvGeSurface& surface)
{
    if (!curve || !pcurve || !wrMatchPcurveToEdge(edge, curve.get(), *pcurve, surface))
        return std::nullopt;
    wrPcurvePlacement placement;
    placement.m_filed = wrFiledParams::of(edge, *curve);
    // Shifted by the period that the fit was tested with.
    double period = 0;
    wrCurvePeriod(*curve, &period);
    placement.m_period = std::isfinite(period) ? period : 0.0;
    placement.m_curve = std::move(curve);
    placement.m_pcurve = std::move(pcurve);
    return placement;
}

std::optional<PvGePoint2d> wrPcurvePlacement::uvAt(const PvGePoint3d& point) const
{
    double t = m_filed.at(m_curve->paramOf(point, kEndTolerance)), same = t;
    if (!std::isfinite(t))
        return std::nullopt;
    wrShiftIntoCurveRange(*m_pcurve, m_period, t, same);
    const PvGeInterval interval = m_pcurve->getInterval();
    if (!(t > interval.lowerBound() - kBoundTolerance && t < interval.upperBound() + kBoundTolerance))
        return std::nullopt;
    return m_pcurve->evalPoint(std::clamp(t, interval.lowerBound(), interval.upperBound()));
}

bool wrMatchPcurveToEdge(const PvBrEdge& edge, const PvGeCurve3d* curve, PvGeCurve2d& pcurve,
                         const PvGeSurface& surface)
{
    if (!curve)
        return false;
    double period = 0;
    const bool closed = wrCurvePeriod(*curve, &period);
    const std::optional<TestPoints> test = testPointsOf(edge, *curve, closed, closed ? period : 0);
    if (!test)
        return false;
    if (fits(*test, pcurve, surface, period))
        return true;
    pcurve.reverseParam();
    return fits(*test, pcurve, surface, period);
}

wrPcurveCheck wrCheckEdgePcurve(const PvBrLoopEdgeTraverser& loopEdges, const PvBrEdge& edge, const PvGeCurve3d* curve,
                                const PvGeSurface& surface, std::unique_ptr<PvGeCurve2d>& pcurve)
{
    if (loopEdges.uvCurve(pcurve) != PvBrResult::Ok || !pcurve)
        return wrPcurveCheck::Missing;
    std::unique_ptr<PvGeCurve3d> own;
    if (!curve) {
        own = edge.getCurve();
        curve = own.get();
    }
    return wrMatchPcurveToEdge(edge, curve, *pcurve, surface) ? wrPcurveCheck::Usable : wrPcurveCheck::Mismatched;
}

bool wrCheckFacePcurves(const PvBrFace& face, const PvGeSurface& surface)
{
    PvBrFaceLoopTraverser loops;
    if (loops.setFace(face) != PvBrResult::Ok)
        return false;
    for (; !loops.done(); loops.next()) {
        PvBrLoopEdgeTraverser edges;
        if (edges.setLoop(loops.getLoop()) != PvBrResult::Ok)
            continue;
        for (; !edges.done(); edges.next()) {
            std::unique_ptr<PvGeCurve2d> pcurve;
            if (wrCheckEdgePcurve(edges, edges.getEdge(), nullptr, surface, pcurve) != wrPcurveCheck::Usable)
                return false;
        }
    }
    return true;
}
