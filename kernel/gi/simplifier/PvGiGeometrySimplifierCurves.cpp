// Circles, arcs, ellipses and splines as polylines and polygons.

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiSweptArc.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"
#include "kernel/gi/simplifier/PvGiSplineSampling.h"
#include "kernel/gi/traits/PvGiSubEntityTraitsData.h"

#include <algorithm>

namespace {

/// A 2D view tessellates its splines this much more finely than its other curves.
constexpr double kSplineRefinementIn2d = 0.007;
/// The normal of a circle's plane that faces +Z, or failing that +Y, or +X: the ring of a circle starts where the axes
/// of its plane put it, whichever way its normal faces. A mirror turns a circle's normal over, where it turns the ring
/// that a block records in its own axes too, and the ring of a circle about the other normal starts across the circle.
bool facesAway(const PvGeVector3d& normal)
{
    return normal.z != 0 ? normal.z < 0 : normal.y != 0 ? normal.y < 0 : normal.x < 0;
}

PvGeVector3d facingNormal(const PvGeVector3d& normal)
{
    return facesAway(normal) ? -normal : normal;
}

} // namespace

PvGeCircArc3d PvGiGeometrySimplifier::ringOf(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) const
{
    return {center, facingNormal(normal), std::abs(radius)};
}

void PvGiGeometrySimplifier::sampleArc(const PvGeEllipArc3d& arc, double from, double to, double deviation,
                                       PvArray<PvGePoint3d>& points) const
{
    if (pvGiAppendArcSamples(arc, from, to, deviation, samplingWindowOf(arc, from, to, deviation), points))
        noteTheViewsWindow();
}

std::optional<PvGiSamplingWindow> PvGiGeometrySimplifier::samplingWindowOf(const PvGeEllipArc3d& arc, double, double,
                                                                           double) const
{
    const std::optional<PvGiSamplingWindow> window = samplingWindow();
    return window ? window->forArc(arc) : std::nullopt;
}

void PvGiGeometrySimplifier::sampleRing(const PvGeCircArc3d& circle, double deviation,
                                        PvArray<PvGePoint3d>& points) const
{
    sampleArc(PvGeEllipArc3d(circle), 0, kPvTwoPi, deviation, points);
    points.back() = points.front();
}

void PvGiGeometrySimplifier::noteTheEyesAxes() const
{
    if (!m_context)
        return;
    const PvGiViewport& viewport = m_context->viewport();
    viewport.viewDirection();
    viewport.cameraUpVector();
}

void PvGiGeometrySimplifier::noteTheViewsWindow() const
{
    if (!m_context)
        return;
    const PvGiViewport& viewport = m_context->viewport();
    viewport.viewportEyeCorners();
    viewport.cameraTarget();
    if (viewport.isPerspective())
        viewport.cameraPosition();
    noteTheEyesAxes();
}

bool PvGiGeometrySimplifier::fillsClosedCurves() const
{
    const PvGiSubEntityTraitsData& traits = effectiveTraitsOrDefault();
    return traits.fillType == PvGiFillType::Always &&
           (m_renderMode == PvGiRenderMode::Optimized2d || m_renderMode == PvGiRenderMode::HiddenLine ||
            traits.drawFlags.has(PvGiDrawFlag::SecondaryColorFill));
}

void PvGiGeometrySimplifier::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                        const PvGeVector3d* extrusion)
{
    const PvGeCircArc3d circle = ringOf(center, radius, normal);
    const double allowed = deviation(PvGiDeviationKind::Circle, center);
    noteTheEyesAxes();
    const auto ring = m_points.borrow();
    sampleRing(circle, allowed, *ring);
    if (ring->size() > 2 && fillsClosedCurves()) {
        // The ring turns about the normal that faces +Z; a face turns about the normal that goes with it, which says
        // where its front is.
        if (facesAway(normal))
            std::reverse(ring->begin(), ring->end());
        polygonProc(*ring, &normal, extrusion);
    } else {
        polylineProc(*ring, &normal, extrusion);
    }
}

void PvGiGeometrySimplifier::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                                        const PvGeVector3d* extrusion)
{
    const std::optional<PvGeCircArc3d> circle = PvGeCircArc3d::throughPoints(first, second, third);
    if (!circle)
        return polylineProc(std::array{first, second, third}, nullptr, extrusion);

    const auto ring = m_points.borrow();
    sampleRing(*circle, deviation(PvGiDeviationKind::Circle, second), *ring);
    if (fillsClosedCurves())
        polygonProc(*ring, &circle->normal(), extrusion);
    else
        polylineProc(*ring, &circle->normal(), extrusion);
}

void PvGiGeometrySimplifier::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                             const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                             const PvGeVector3d* extrusion)
{
    const PvGeCircArc3d arc = pvGiSweptArc(center, radius, normal, startVector, sweepAngle);
    const double allowed = deviation(PvGiDeviationKind::Circle, center);
    if (std::abs(radius) <= allowed)
        return polylineProc(std::array{arc.startPoint(), arc.endPoint()}, &normal, extrusion);

    const auto samples = m_points.borrow();
    sampleArc(PvGeEllipArc3d(arc), arc.startAng(), arc.endAng(), allowed, *samples);
    outputArcSamples(type, center, *samples, &normal, extrusion);
}

void PvGiGeometrySimplifier::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through,
                                             const PvGePoint3d& end, PvGiArcType type, const PvGeVector3d* extrusion)
{
    const std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(start, through, end);
    if (!arc)
        return polylineProc(std::array{start, through, end}, nullptr, extrusion);

    const auto samples = m_points.borrow();
    const double allowed = deviation(PvGiDeviationKind::Circle, arc->center());
    sampleArc(PvGeEllipArc3d(*arc), arc->startAng(), arc->endAng(), allowed, *samples);
    samples->front() = start;
    samples->back() = end;
    outputArcSamples(type, arc->center(), *samples, &arc->normal(), extrusion);
}

void PvGiGeometrySimplifier::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints,
                                          PvGiArcType type, const PvGeVector3d* extrusion)
{
    const double allowed = pvGiWholeArcDeviation(arc, deviation(PvGiDeviationKind::Curve, arc.center()));
    const auto samples = m_points.borrow();
    sampleArc(arc, arc.startAng(), arc.endAng(), allowed, *samples);
    if (!endPoints.empty()) {
        samples->front() = endPoints.front();
        samples->back() = endPoints.back();
    }

    const bool spansPlane = arc.majorRadius() > 0 && arc.minorRadius() > 0;
    const PvGeVector3d normal = spansPlane ? arc.normal() : PvGeVector3d();
    outputArcSamples(type, arc.center(), *samples, spansPlane ? &normal : nullptr, extrusion);
}

void PvGiGeometrySimplifier::outputArcSamples(PvGiArcType type, const PvGePoint3d& center,
                                              PvArray<PvGePoint3d>& samples, const PvGeVector3d* normal,
                                              const PvGeVector3d* extrusion)
{
    switch (type) {
    case PvGiArcType::Simple: return polylineProc(samples, normal, extrusion);
    case PvGiArcType::Sector: samples.push_back(center); [[fallthrough]];
    case PvGiArcType::Chord:
        if (fillsClosedCurves())
            return polygonProc(samples, normal, extrusion);
        if (samples.size() > 2 && samples.back() != samples.front())
            samples.push_back(samples.front());
        return polylineProc(samples, normal, extrusion);
    }
}

PvGiSplineDeviations PvGiGeometrySimplifier::splineDeviationsOf(const PvGeNurbCurve3d& curve) const
{
    const std::span<const PvGePoint3d> controlPoints = curve.getDefinitionData().controlPoints;
    if (controlPoints.empty())
        return {};
    const double ofCurves = deviation(PvGiDeviationKind::Curve, controlPoints.front());
    const double asked = m_renderMode == PvGiRenderMode::Optimized2d ? ofCurves * kSplineRefinementIn2d : ofCurves;
    PvGiSplineDeviations deviations = pvGiSplineDeviations(controlPoints, asked);
    deviations.unseen = pvGiStepOfDeviation(ofCurves);
    return deviations;
}

void PvGiGeometrySimplifier::nurbsProc(const PvGeNurbCurve3d& curve)
{
    if (curve.getDefinitionData().controlPoints.empty())
        return;
    const PvGiSplineDeviations deviations = splineDeviationsOf(curve);
    const auto samples = m_points.borrow();
    // Only a view that shows part of the spline asks for finer chords than its coarse ones.
    if (pvGiAppendSplineSamples(curve, deviations, deviations.mayRefine() ? splineSamplingWindow() : std::nullopt,
                                *samples))
        noteTheViewsWindow();
    if (!samples->empty())
        polylineProc(*samples);
}
