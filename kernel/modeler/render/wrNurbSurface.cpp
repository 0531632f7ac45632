#include "kernel/modeler/render/wrNurbSurface.h"

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/splines/PvGeKnotVector.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/modeler/render/wrMeshSettings.h"

#include <algorithm>

namespace {

/// Parameters this close are one.
constexpr double kParamTolerance = 1e-10;
/// The part of a closed direction's period beyond which two boundary points lie across its seam.
constexpr double kSeamJumpOfPeriod = 0.75;
/// The tolerance of knots told apart.
constexpr double kKnotTolerance = 1e-9;

bool near(double a, double b)
{
    return std::fabs(a - b) <= kParamTolerance;
}

using Property = PvGeNurbSurface::Property;

/// The collapsed sides that one direction's properties record: `minSide` and `maxSide` are its wrSide bits.
int polesOf(PvGeNurbSurface::Properties properties, int minSide, int maxSide)
{
    if (properties.has(Property::NoPoles))
        return 0;
    const bool both = properties.has(Property::PoleAtBoth);
    return (both || properties.has(Property::PoleAtMin) ? minSide : 0) |
           (both || properties.has(Property::PoleAtMax) ? maxSide : 0);
}

std::vector<double> distinctValues(const PvGeKnotVector& knots)
{
    PvGeKnotVector tolerant = knots;
    tolerant.setTolerance(kKnotTolerance);
    std::vector<double> values;
    for (const PvGeKnotVector::Knot& knot : tolerant.distinctKnots())
        values.push_back(knot.value);
    std::ranges::sort(values);
    return values;
}

double averageSpan(const PvGeKnotVector& knots)
{
    const std::vector<double> values = distinctValues(knots);
    return values.empty() ? 0 : (values.back() - values.front()) / static_cast<double>(values.size());
}

/// The parameter a whole number of periods from `t` that lies in the range of a closed direction, or `t` where it does.
double intoPeriod(double t, const PvGeInterval& range)
{
    if (t >= range.lowerBound() && t <= range.upperBound())
        return t;
    const double period = range.length();
    if (!(period > 0) || !std::isfinite(period))
        return t;
    const double within = t - std::floor((t - range.lowerBound()) / period) * period;
    return near(within, range.upperBound()) ? range.lowerBound() : within;
}

/// Snaps a parameter a hair beyond the range onto it; nullopt for one farther out.
std::optional<double> withinRange(double t, const PvGeInterval& range)
{
    if (t >= range.lowerBound() && t <= range.upperBound())
        return t;
    if (near(t, range.upperBound()))
        return range.upperBound();
    if (near(t, range.lowerBound()))
        return range.lowerBound();
    return std::nullopt;
}

} // namespace

double wrMergeCloseKnots(const PvGeKnotVector& knots, std::vector<double>& values, double threshold)
{
    const std::vector<double> distinct = distinctValues(knots);
    values.clear();
    double smallest = kWrHuge;
    if (distinct.empty())
        return smallest;
    // A span below the threshold loses its inner end: the second knot, the one before the last, or else the knot
    // that ends it. Kept knots only grow, so each is looked at once.
    values.push_back(distinct.front());
    for (std::size_t next = 1; next < distinct.size(); ++next) {
        const double value = distinct[next];
        const double span = value - values.back();
        const bool first = values.size() == 1;
        if (first)
            smallest = span;
        if (span >= threshold) {
            smallest = std::min(smallest, span);
            values.push_back(value);
        } else if (!first && next + 1 == distinct.size()) {
            values.back() = value;
        }
    }
    return smallest;
}

wrNurbSurface::wrNurbSurface(std::unique_ptr<PvGeNurbSurface> nurbs) : wrGeSurfaceImpl(std::move(nurbs))
{
    const PvGeSurfaceEnvelope envelope = surface().getEnvelope();
    const bool closedU = surface().isClosedInU(PvGeGlobals::tolerance);
    const bool closedV = surface().isClosedInV(PvGeGlobals::tolerance);
    m_seamJumpU = closedU ? kSeamJumpOfPeriod * envelope.u.length() : kWrHuge;
    m_seamJumpV = closedV ? kSeamJumpOfPeriod * envelope.v.length() : kWrHuge;
    PvGeExtents3d box;
    box.addPoints(surface().getDefinition().controlPoints);
    scaleBoundaryTolerance(box.diagonal().length());
}

bool wrNurbSurface::isSingularSide(int sides) const
{
    if (m_singularFlags == -1)
        m_singularFlags = polesOf(surface().propsInU(), kWrSideUMin, kWrSideUMax) |
                          polesOf(surface().propsInV(), kWrSideVMin, kWrSideVMax);
    return (sides & m_singularFlags) != 0;
}

int wrNurbSurface::numIsolinesU(const wrIsolineRequest& request) const
{
    if (request.explicitCounts)
        return geSurface().isClosedInU(PvGeGlobals::tolerance) ? request.uCount : request.uCount + 1;
    return surface().getDefinition().u.count == 2 ? 0 : request.uCount;
}

int wrNurbSurface::numIsolinesV(const wrIsolineRequest& request) const
{
    if (request.explicitCounts)
        return geSurface().isClosedInV(PvGeGlobals::tolerance) ? request.vCount : request.vCount + 1;
    return surface().getDefinition().v.count == 2 ? 0 : request.vCount;
}

void wrNurbSurface::getVertexLoopParamPoints(const PvGePoint3d& point, PvArray<PvGePoint2d>* points,
                                             const wrIsolineRequest&)
{
    if (!points)
        return;
    const PvGePoint2d uv = paramOf(point);
    if (uv.x == -kWrHuge)
        return;
    const PvGeSurfaceEnvelope envelope = surface().getEnvelope();
    const double uMin = envelope.u.lowerBound(), uMax = envelope.u.upperBound();
    const double vMin = envelope.v.lowerBound(), vMax = envelope.v.upperBound();
    const bool agree = faceAgreesWithSurface;
    if (isSingularSide(kWrSideUMax | kWrSideUMin) && (near(uv.x, uMax) || near(uv.x, uMin))) {
        const bool atMin = !near(uv.x, uMax);
        const double u = atMin ? uMin : uMax;
        const bool downward = agree ? atMin : !atMin;
        points->push_back({u, downward ? vMax : vMin});
        points->push_back({u, downward ? vMin : vMax});
    }
    if (isSingularSide(kWrSideVMax | kWrSideVMin) && (near(uv.y, vMax) || near(uv.y, vMin))) {
        const bool atMax = near(uv.y, vMax);
        const double v = atMax ? vMax : vMin;
        const bool backward = agree ? atMax : !atMax;
        points->push_back({backward ? uMax : uMin, v});
        points->push_back({backward ? uMin : uMax, v});
    }
}

void wrNurbSurface::drawIsocurve(bool alongV, double at, double from, double to, PvGiCommonDraw& draw) const
{
    const PvGeSurfaceEnvelope envelope = surface().getEnvelope();
    const PvGeInterval& fixedRange = alongV ? envelope.u : envelope.v;
    const PvGeInterval& runningRange = alongV ? envelope.v : envelope.u;
    const bool fixedClosed =
        alongV ? surface().isClosedInU(PvGeGlobals::tolerance) : surface().isClosedInV(PvGeGlobals::tolerance);
    const bool runningClosed =
        alongV ? surface().isClosedInV(PvGeGlobals::tolerance) : surface().isClosedInU(PvGeGlobals::tolerance);
    const std::optional<double> fixed = withinRange(fixedClosed ? intoPeriod(at, fixedRange) : at, fixedRange);
    if (!fixed)
        return;
    const PvGeNurbCurve3d curve = alongV ? surface().getIsoCurveAlongV(*fixed) : surface().getIsoCurveAlongU(*fixed);
    if (curve.numControlPoints() == 0)
        return;
    const double scale = draw.rawGeometry().getModelToWorldTransform().scale();
    const double deviation =
        draw.deviation(PvGiDeviationKind::Curve, curve.controlPointAt(0)) / (scale > 0 ? scale : 1);
    // The face's rings of a closed surface lie in the period that starts at their seam: a piece beyond the knots is
    // the same piece a period back, and one across their end is two.
    std::vector<std::pair<double, double>> pieces{{from, to}};
    if (runningClosed) {
        const double shifted = intoPeriod(from, runningRange);
        const double end = shifted + (to - from);
        pieces = {{shifted, std::min(end, runningRange.upperBound())}};
        if (end > runningRange.upperBound() + kParamTolerance)
            pieces.push_back({runningRange.lowerBound(), end - runningRange.length()});
    }
    for (const auto& [pieceFrom, pieceTo] : pieces) {
        PvArray<PvGePoint3d> samples;
        curve.getSamplePoints(pieceFrom, pieceTo, deviation, samples);
        if (samples.size() >= 2)
            draw.rawGeometry().polyline(samples);
    }
}

void wrNurbSurface::drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const
{
    drawIsocurve(false, v, uFrom, uTo, draw);
}

void wrNurbSurface::drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const
{
    drawIsocurve(true, u, vFrom, vTo, draw);
}

PvGePoint2d wrNurbSurface::paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    if (exactEvaluation())
        return wrSurface::paramOf(point, tol);
    return surface().closestParamTo(point, tol);
}

double wrNurbSurface::averageKnotSpan(bool inU) const
{
    if (near(m_averageKnotSpanU, -1) || near(m_averageKnotSpanV, -1)) {
        m_averageKnotSpanU = averageSpan(surface().getDefinition().u.knots);
        m_averageKnotSpanV = averageSpan(surface().getDefinition().v.knots);
    }
    return inU ? m_averageKnotSpanU : m_averageKnotSpanV;
}

void wrNurbSurface::computeGridSteps(double& uStep, double& vStep) const
{
    const int steps = meshSettings ? meshSettings->knotSpanSteps : 0;
    std::vector<double> values;
    auto step = [&](const PvGeKnotVector& knots, bool inU) {
        const double span = wrMergeCloseKnots(knots, values, averageKnotSpan(inU)) / (steps + 1);
        // Knots that are all one leave no span: one cell across.
        return std::isfinite(span) ? span : 0.0;
    };
    uStep = step(surface().getDefinition().u.knots, true);
    vStep = step(surface().getDefinition().v.knots, false);
}

bool wrNurbSurface::buildParamGrid(bool inU, double from, double to, int most, std::vector<double>& values) const
{
    // Values this near the box's ends, relative to its width, would only make slivers: knots run in the units of the
    // spline's own parameters, which a tiny face spans in a few millionths and a huge one in millions.
    constexpr double kEndMargin = 1e-4;
    values.clear();
    const double margin = kEndMargin * (to - from);
    std::vector<double> knots;
    const PvGeNurbNet& net = surface().getDefinition();
    wrMergeCloseKnots(inU ? net.u.knots : net.v.knots, knots, averageKnotSpan(inU));
    if (knots.size() < 2 || most < 1)
        return true;
    const std::size_t spans = knots.size() - 1;
    // Each span gives its start and its steps, as many cells as the settings ask of a span where they fit among the
    // most lines, which leave a cell more than they have lines; where not even the knots fit, every so many knots.
    const std::size_t wanted = meshSettings ? meshSettings->knotSpanSteps : 0;
    const std::size_t cells = std::size_t(most) + 1;
    const std::size_t steps = std::min(wanted, std::max<std::size_t>(cells / spans, 1) - 1);
    const std::size_t stride = std::max<std::size_t>(1, (spans + cells - 1) / cells);
    // A closed direction repeats its knots every period: the rings of a face round it lie in the period that starts
    // at their seam, which need not be the knots' own.
    const bool closed =
        inU ? surface().isClosedInU(PvGeGlobals::tolerance) : surface().isClosedInV(PvGeGlobals::tolerance);
    const double period = knots.back() - knots.front();
    const double firstShift = closed ? std::floor((from - knots.front()) / period) : 0.0;
    const double lastShift = closed ? std::ceil((to - knots.front()) / period) : 0.0;
    for (double shift = firstShift; shift <= lastShift; ++shift) {
        const double offset = shift * period;
        const auto keep = [&](double value) {
            value += offset;
            if (value > from + margin && value < to - margin)
                values.push_back(value);
        };
        for (std::size_t span = 0; span < spans; span += stride) {
            const double start = knots[span], end = knots[std::min(span + stride, spans)];
            keep(start);
            for (std::size_t step = 1; step <= steps; ++step)
                keep(start + (end - start) * double(step) / double(steps + 1));
        }
        keep(knots.back());
    }
    std::ranges::sort(values);
    values.erase(std::unique(values.begin(), values.end(), [](double a, double b) { return near(a, b); }),
                 values.end());
    return true;
}

// ---- wrUnkSurface ----

wrUnkSurface::wrUnkSurface(std::unique_ptr<PvGeSurface> faceSurface, std::unique_ptr<PvGeNurbSurface> approximation)
    : wrNurbSurface(std::move(approximation)), m_faceSurface(std::move(faceSurface))
{}

PvGePoint2d wrUnkSurface::paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return wrSurface::paramOf(point, tol);
}

void wrUnkSurface::drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const
{
    wrSurface::drawIsolineAtV(v, uFrom, uTo, draw);
}

void wrUnkSurface::drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const
{
    wrSurface::drawIsolineAtU(u, vFrom, vTo, draw);
}
