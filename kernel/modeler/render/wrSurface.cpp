#include "kernel/modeler/render/wrSurface.h"

#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/modeler/render/wrMeshSettings.h"
#include "kernel/modeler/render/wrPeriods.h"

#include <array>
#include <limits>

namespace {

/// How much less of a grid step the shrunken one takes: step × 0.9 - 1e-9.
constexpr double kShrinkFactor = 0.9;
constexpr double kShrinkMargin = 1e-9;
/// How much of a closed direction's period, less its seam jump, an isoline grid step spans.
constexpr double kIsolineStepOfPeriod = 0.9;
/// A grid step no larger than this is none: one cell across the box.
constexpr double kNoStep = 1e-10;
/// The margin by which a fitted grid reaches past its box on either side.
constexpr double kGridMargin = 1e-9;
/// How far the fitted cells may exceed the step before one more cell is taken.
constexpr double kCellSlack = 1e-8;
/// Points of the common polyline of an isoline.
constexpr int kIsolineSamples = 16;

/// Fits whole cells of about `step` into [low, high], at most `maxCells`; writes the origin and the fitted step.
void fitCells(double low, double high, double step, int maxCells, double& start, double& fitted)
{
    start = low - kGridMargin;
    const double width = high - low;
    if (std::fabs(step) <= kNoStep)
        step = width;
    fitted = step;
    if (!std::isfinite(width) || !(width > 0) || !std::isfinite(step) || step == 0)
        return;
    const double cells = std::trunc(width / step);
    if (cells == 0)
        return;
    // A tiny step would ask for more cells than anything can hold: the grid is coarsened to the cap.
    double n = std::min(std::fabs(cells), static_cast<double>(maxCells));
    const double padded = width + 2 * kGridMargin;
    if (padded / n > std::fabs(step) && padded / n - std::fabs(step) > kCellSlack && n < maxCells)
        n += 1;
    fitted = padded / n;
}

} // namespace

void wrSurface::getVertexLoopParamPoints(const PvGePoint3d&, PvArray<PvGePoint2d>*, const wrIsolineRequest&) {}

template <class PointAt>
void wrSurface::drawSampledIsoline(const PointAt& pointAt, PvGiCommonDraw& draw)
{
    std::array<PvGePoint3d, kIsolineSamples> points;
    for (int k = 0; k < kIsolineSamples; ++k)
        points[k] = pointAt(static_cast<double>(k) / (kIsolineSamples - 1));
    draw.rawGeometry().polyline(points);
}

void wrSurface::drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const
{
    drawSampledIsoline([&](double t) { return geSurface().evalPoint({uFrom + (uTo - uFrom) * t, v}); }, draw);
}

void wrSurface::drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const
{
    drawSampledIsoline([&](double t) { return geSurface().evalPoint({u, vFrom + (vTo - vFrom) * t}); }, draw);
}

PvGePoint2d wrSurface::paramOf(const PvGePoint3d& point) const
{
    return paramOf(point, m_boundaryTolerance);
}

void wrSurface::scaleBoundaryTolerance(double size)
{
    if (std::isfinite(size) && size > 0)
        m_boundaryTolerance = PvGeTolerance(kBoundaryTolerance * std::min(size, 1.0));
}

PvGePoint2d wrSurface::paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return geSurface().paramOf(point, tol);
}

PvGePoint2d wrSurface::boundaryParamOf(const PvGeCurve2d* pcurve, double param, const PvGePoint3d& point) const
{
    PvGePoint2d uv = pcurve ? pcurve->evalPoint(param) : paramOf(point);
    if (uv.x == -kWrHuge || !pcurve)
        return uv;
    const PvGeSurface& surface = geSurface();
    const PvGeSurfaceEnvelope envelope = surface.getEnvelope();
    auto wrap = [](double& coordinate, const PvGeInterval& range) {
        const double length = range.length();
        coordinate += length * wrPeriodsToReach(coordinate, range.lowerBound(), length);
        coordinate -= length * wrPeriodsToReach(-coordinate, -range.upperBound(), length);
    };
    if (surface.isClosedInU(PvGeGlobals::tolerance))
        wrap(uv.x, envelope.u);
    if (surface.isClosedInV(PvGeGlobals::tolerance))
        wrap(uv.y, envelope.v);
    return uv;
}

bool wrSurface::getIsolineSteps(const PvGeExtents2d* box, wrParamSteps& steps, const wrIsolineRequest& request)
{
    const int a = numIsolinesU(request);
    const int b = numIsolinesV(request);
    if (!box) {
        if (a == 0 && b == 0)
            steps = {};
        return a != 0 || b != 0;
    }
    const PvGePoint2d& low = box->minPoint();
    const PvGePoint2d& high = box->maxPoint();
    steps.uStart = a != 0 ? low.x : 0;
    steps.uStep = a != 0 ? (high.x - low.x) / a : 0;
    steps.vStart = b != 0 ? low.y : 0;
    steps.vStep = b != 0 ? (high.y - low.y) / b : 0;
    return false;
}

bool wrSurface::fitGridSteps(const PvGeExtents2d* box, wrParamSteps& steps, const wrIsolineRequest& request)
{
    if (!box)
        return true;
    fitCells(box->minPoint().x, box->maxPoint().x, gridStepU(false, request), kMaxGridLines, steps.uStart, steps.uStep);
    fitCells(box->minPoint().y, box->maxPoint().y, gridStepV(false, request), kMaxGridLines, steps.vStart, steps.vStep);
    return false;
}

void wrSurface::computeCachedSteps(const wrIsolineRequest& request)
{
    if (isolinePath)
        isolineGridSteps(request, m_cachedStepU, m_cachedStepV);
    else
        computeGridSteps(m_cachedStepU, m_cachedStepV);
}

double wrSurface::gridStepU(bool shrink, const wrIsolineRequest& request)
{
    if (m_cachedStepU == -1)
        computeCachedSteps(request);
    return shrink && m_cachedStepU != 0 ? m_cachedStepU * kShrinkFactor - kShrinkMargin : m_cachedStepU;
}

double wrSurface::gridStepV(bool shrink, const wrIsolineRequest& request)
{
    if (m_cachedStepV == -1)
        computeCachedSteps(request);
    return shrink && m_cachedStepV != 0 ? m_cachedStepV * kShrinkFactor - kShrinkMargin : m_cachedStepV;
}

void wrSurface::isolineGridSteps(const wrIsolineRequest& request, double& uStep, double& vStep) const
{
    const PvGeSurface& surface = geSurface();
    const PvGeSurfaceEnvelope envelope = surface.getEnvelope();
    auto step = [&request](bool closed, const PvGeInterval& range, double seamJump, int count) {
        if (closed)
            return (range.length() - seamJump) * kIsolineStepOfPeriod;
        if (request.explicitCounts && count != 0)
            return range.length() / count;
        return -kWrHuge;
    };
    uStep = step(surface.isClosedInU(PvGeGlobals::tolerance), envelope.u, seamJumpU(), numIsolinesU(request));
    vStep = step(surface.isClosedInV(PvGeGlobals::tolerance), envelope.v, seamJumpV(), numIsolinesV(request));
}

bool wrSurface::exactEvaluation() const
{
    if (isolinePath)
        return isolineExactEvaluation;
    return meshSettings && meshSettings->exactEvaluation;
}

void wrPeriodicity::fill(const wrSurface& wrapper)
{
    const PvGeSurface& surface = wrapper.geSurface();
    uClosed = surface.isClosedInU(PvGeGlobals::tolerance);
    vClosed = surface.isClosedInV(PvGeGlobals::tolerance);
    vJump = wrapper.seamJumpV();
    uJump = wrapper.seamJumpU();
    const PvGeSurfaceEnvelope envelope = surface.getEnvelope();
    uMin = envelope.u.lowerBound();
    uMax = envelope.u.upperBound();
    vMin = envelope.v.lowerBound();
    vMax = envelope.v.upperBound();
    uPeriod = envelope.u.length();
    vPeriod = envelope.v.length();
    singularUMin = wrapper.isSingularSide(kWrSideUMin);
    singularUMax = wrapper.isSingularSide(kWrSideUMax);
    singularVMin = wrapper.isSingularSide(kWrSideVMin);
    singularVMax = wrapper.isSingularSide(kWrSideVMax);
    anySingular = singularUMin || singularUMax || singularVMin || singularVMax;
    const PvGeEntityKind kind = surface.type();
    planeOrNurbs = kind == PvGeEntityKind::kPlane || kind == PvGeEntityKind::kNurbSurface;
}
