#include "kernel/geometry/splines/PvGeNurbCurve3d.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"

/// The tangents at the ends of a span meet on the ray through its middle, 1 / cos(half the span) as far out.
PvGeNurbCurve3d::PvGeNurbCurve3d(const PvGeEllipArc3d& arc, int minSpanCount)
{
    constexpr int kQuadratic = 2;
    constexpr int kQuartersInTurn = 4;
    int quarters = 1;
    while (quarters < kQuartersInTurn && arc.sweep() > quarters * kPvHalfPi)
        ++quarters;
    const int spans = std::max(quarters, minSpanCount);
    const double step = arc.sweep() / spans;
    const double cornerWeight = std::cos(step / 2);

    PvGeNurbDefinition curve{.degree = kQuadratic, .controlPoints = {arc.startPoint()}, .weights = {1}};
    curve.knots.append(arc.startAng(), kQuadratic + 1);
    for (int span = 1; span <= spans; ++span) {
        const double angle = span == spans ? arc.endAng() : arc.startAng() + span * step;
        const PvGePoint3d corner = pvLerp(arc.center(), arc.evalPoint(angle - step / 2), 1 / cornerWeight);
        curve.controlPoints.insert(curve.controlPoints.end(), {corner, arc.evalPoint(angle)});
        curve.weights.insert(curve.weights.end(), {cornerWeight, 1});
        curve.knots.append(angle, span == spans ? kQuadratic + 1 : kQuadratic);
    }
    set(std::move(curve));
}

PvGeNurbCurve3d::PvGeNurbCurve3d(const PvGeLineSeg3d& segment)
{
    const double lower = segment.getInterval().lowerBound();
    const double upper = segment.getInterval().upperBound();
    set({1, {lower, lower, upper, upper}, {segment.evalPoint(lower), segment.evalPoint(upper)}});
}

PvGeNurbCurve3d& PvGeNurbCurve3d::transformBy(const PvGeMatrix3d& matrix)
{
    transformInSpace(matrix);
    return *this;
}

std::optional<PvGePlane> PvGeNurbCurve3d::isPlanar(const PvGeTolerance& tol) const
{
    return pvgeCalculatePlane(getDefinitionData().controlPoints, tol);
}

std::optional<PvGeLine3d> PvGeNurbCurve3d::isLinear(const PvGeTolerance& tol) const
{
    const auto chord = chordIfLinear(tol);
    return chord ? std::optional(PvGeLine3d(chord->first, chord->second)) : std::nullopt;
}

PvGeBoundBlock3d PvGeNurbCurve3d::orthoBoundBlock() const
{
    constexpr double kDeviation = 1e-6;
    PvArray<PvGePoint3d> points;
    getSamplePoints(getInterval(), kDeviation, points);
    PvGeExtents3d box;
    box.addPoints(points);
    return PvGeBoundBlock3d(box);
}
