#include "kernel/geometry/splines/PvGeNurbSurface.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/splines/PvGeSplineLibrary.h"
#include "kernel/geometry/splines/PvGeSurfaceProjection.h"
#include "kernel/geometry/surfaces/PvGePointOnSurface.h"

#include <array>
#include <limits>
#include <span>

namespace {

using Property = PvGeNurbSurface::Property;

/// Below this tolerance the library's search is trusted alone, and it is never asked for a coarser full search.
constexpr double kFineTolerance = 1e-5;

bool weightsVaryAlongU(const PvGeNurbNet& net)
{
    for (std::size_t i = net.v.count; i < net.weights.size(); ++i)
        if (!pvEqual(net.weights[i], net.weights[i % net.v.count]))
            return true;
    return false;
}

/// Judged from a few points of the two boundary curves at the ends of the u range.
PvGeNurbSurface::Properties propertiesInU(const PvGeNurbNet& net, const PvGeTolerance& tol)
{
    constexpr int kSteps = 5;
    const auto boundaryPoint = [&net](double u, int step) {
        const double v = std::lerp(net.v.startParam(), net.v.endParam(), double(step) / kSteps);
        return PvGePoint3d::kOrigin + net.evaluate({u, v}, 0).front();
    };
    const double min = net.u.startParam();
    const double max = net.u.endParam();
    bool closed = true, poleAtMin = true, poleAtMax = true;
    for (int step = 0; step <= kSteps; ++step) {
        closed = closed && boundaryPoint(min, step).isEqualTo(boundaryPoint(max, step), tol);
        poleAtMin = poleAtMin && boundaryPoint(min, step).isEqualTo(boundaryPoint(min, 0), tol);
        poleAtMax = poleAtMax && boundaryPoint(max, step).isEqualTo(boundaryPoint(max, 0), tol);
    }

    PvGeNurbSurface::Properties properties;
    properties.set(closed ? Property::Closed : Property::Open);
    properties.set(Property::Rational, weightsVaryAlongU(net));
    if (poleAtMin)
        properties.set(poleAtMax ? Property::PoleAtBoth : Property::PoleAtMin);
    else
        properties.set(poleAtMax ? Property::PoleAtMax : Property::NoPoles);
    return properties;
}

double wrapped(double value, const PvGeNurbNet::Direction& direction)
{
    const double lower = direction.startParam();
    const double period = direction.endParam() - lower;
    if (period <= 0 || PvGeInterval(lower, lower + period, kPvEpsilon).contains(value))
        return value;
    return value - period * std::floor((value - lower) / period);
}

/// The parameters of a point that is not finite, which has none: not numbers, as an analytic surface gives.
constexpr PvGePoint2d kNoParams{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};

/// The parameter at which control point `index` of one direction has most influence: its Greville abscissa.
double grevilleParam(const PvGeNurbNet::Direction& direction, int index)
{
    if (direction.degree == 0)
        return direction.knots[index];
    double sum = 0;
    for (int k = 1; k <= direction.degree; ++k)
        sum += direction.knots[index + k];
    return sum / direction.degree;
}

/// The parameters of the control point nearest to `point`: where the surface passes close by, for a search to start.
PvGePoint2d nearestControlParam(const PvGeNurbNet& net, const PvGePoint3d& point)
{
    std::size_t nearest = 0;
    double nearestSquared = std::numeric_limits<double>::infinity();
    for (std::size_t index = 0; index < net.controlPoints.size(); ++index) {
        const double squared = (net.controlPoints[index] - point).lengthSqrd();
        if (squared < nearestSquared) {
            nearest = index;
            nearestSquared = squared;
        }
    }
    const int i = int(nearest) / net.v.count;
    const int j = int(nearest) % net.v.count;
    return {grevilleParam(net.u, i), grevilleParam(net.v, j)};
}

PvGeNurbCurve3d isoCurveAlongU(const PvGeNurbNet& net, double v)
{
    if (net.isEmpty() || !PvGeInterval(net.v.startParam(), net.v.endParam(), kPvEpsilon).contains(v))
        return {};
    return PvGeNurbCurve3d(net.isoCurveAlongU(v));
}

} // namespace

PvGeNurbSurface& PvGeNurbSurface::set(PvGeNurbNet net, const PvGeTolerance& tol)
{
    constexpr double kBoundaryToleranceBySize = 0.0015;
    if (!net.isValid()) {
        *this = {};
        pvgeReportError(PvResult::GeneralModelingFailure);
        return *this;
    }
    m_record = PvGeSplineLibrary::SurfaceRecord(net);
    m_net = std::move(net);
    m_tolerance = tol.equalPoint;

    PvGeExtents3d box;
    box.addPoints(m_net.controlPoints);
    m_size = box.diagonal().length();
    const PvGeTolerance boundaryTolerance(kBoundaryToleranceBySize * m_size);
    m_propsInU = propertiesInU(m_net, boundaryTolerance);
    m_propsInV = propertiesInU(m_net.transposed(), boundaryTolerance);
    return *this;
}

PvGeNurbCurve3d PvGeNurbSurface::getIsoCurveAlongU(double v) const
{
    return isoCurveAlongU(m_net, v);
}

PvGeNurbCurve3d PvGeNurbSurface::getIsoCurveAlongV(double u) const
{
    return isoCurveAlongU(m_net.transposed(), u);
}

std::unique_ptr<PvGeEntity3d> PvGeNurbSurface::copy() const
{
    return std::make_unique<PvGeNurbSurface>(*this);
}

bool PvGeNurbSurface::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    if (other.type() != type())
        return false;
    const auto& surface = static_cast<const PvGeNurbSurface&>(other);
    const PvGeNurbNet& net = surface.m_net;
    const auto sameShape = [](const auto& a, const auto& b) { return a.degree == b.degree && a.count == b.count; };
    return sameShape(m_net.u, net.u) && sameShape(m_net.v, net.v) && m_propsInU == surface.m_propsInU &&
           m_propsInV == surface.m_propsInV &&
           std::equal(m_net.controlPoints.begin(), m_net.controlPoints.end(), net.controlPoints.begin(),
                      [&tol](const PvGePoint3d& a, const PvGePoint3d& b) { return a.isEqualTo(b, tol); }) &&
           std::equal(m_net.weights.begin(), m_net.weights.end(), net.weights.begin(), net.weights.end(),
                      [&tol](double a, double b) { return pvEqual(a, b, tol.equalPoint); });
}

PvGePoint2d PvGeNurbSurface::normalizeParam(const PvGePoint2d& param) const
{
    return {isClosedInU() ? wrapped(param.x, m_net.u) : param.x, isClosedInV() ? wrapped(param.y, m_net.v) : param.y};
}

PvGePoint3d PvGeNurbSurface::evalPoint(const PvGePoint2d& param) const
{
    return isDefined() ? PvGePoint3d::kOrigin + m_net.evaluate(normalizeParam(param), 0).front() : PvGePoint3d();
}

PvGeSurfaceSample PvGeNurbSurface::evaluate(const PvGePoint2d& param, int derivativeOrder) const
{
    if (!isDefined() || derivativeOrder < 0)
        return {};
    const PvArray<PvGeVector3d> partials = m_net.evaluate(normalizeParam(param), std::max(derivativeOrder, 1));
    PvGeSurfaceSample sample{PvGePoint3d::kOrigin + partials[0], partials[1].crossProduct(partials[2]) * normalSign()};
    sample.normal.tryNormalize(PvGeGlobals::zeroTolerance);
    if (derivativeOrder > 0)
        sample.derivatives.assign(partials.begin() + 1, partials.end());
    return sample;
}

PvGeSurfaceEnvelope PvGeNurbSurface::getEnvelope() const
{
    if (!isDefined())
        return {};
    return {{m_net.u.startParam(), m_net.u.endParam()}, {m_net.v.startParam(), m_net.v.endParam()}};
}

/// The tolerance of the definition; failing that, one in proportion to the surface, so that a surface a millionth
/// across inverts its points as one of unit size does.
double PvGeNurbSurface::fitTolerance(const PvGeTolerance& asked) const
{
    constexpr double kToleranceBySize = 0.005;
    if (m_tolerance != kPvEpsilon)
        return m_tolerance;
    return std::max(asked.equalPoint, kToleranceBySize * m_size);
}

PvGePoint2d PvGeNurbSurface::localClosestParam(const PvGePoint3d& point, double tolerance) const
{
    if (!isDefined())
        return {};
    if (!point.isFinite())
        return kNoParams;
    const auto foot = m_record.localClosestPoint(point, tolerance);
    if (foot && foot->distance <= tolerance)
        return foot->param;
    // The library's own search starts where the point may be far away, and stops at a seam or a boundary in its way.
    // One from the control point nearest the point finds the foot on most surfaces where the first missed it; on a
    // closed surface that control point may stand for the far side of a seam too, so more start there, mirrored.
    const PvGePoint2d guess = nearestControlParam(m_net, point);
    std::array<PvGePoint2d, 4> starts{guess};
    std::size_t count = 1;
    const auto mirrored = [](double value, const PvGeNurbNet::Direction& direction) {
        return direction.startParam() + direction.endParam() - value;
    };
    if (isClosedInU())
        starts[count++] = {mirrored(guess.x, m_net.u), guess.y};
    if (isClosedInV())
        starts[count++] = {guess.x, mirrored(guess.y, m_net.v)};
    if (isClosedInU() && isClosedInV())
        starts[count++] = {mirrored(guess.x, m_net.u), mirrored(guess.y, m_net.v)};
    const auto retried = m_record.closestPointFrom(point, std::span(starts.data(), count), tolerance);
    if (retried && (!foot || retried->distance < foot->distance))
        return retried->param;
    return foot ? foot->param : guess;
}

PvGePoint2d PvGeNurbSurface::closestParam(const PvGePoint3d& point, double tolerance) const
{
    const auto distance = [&](const PvGePoint2d& param) { return evalPoint(param).distanceTo(point); };
    PvGePoint2d best = localClosestParam(point, tolerance);
    if (!isDefined() || !point.isFinite() || distance(best) <= tolerance)
        return best;
    for (const PvGePoint2d& param : m_record.closestPoints(point, std::min(tolerance, kFineTolerance)))
        if (distance(param) < distance(best))
            best = param;
    return best;
}

PvGePoint2d PvGeNurbSurface::paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return localClosestParam(point, fitTolerance(tol));
}

PvGePoint2d PvGeNurbSurface::closestParamTo(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return closestParam(point, fitTolerance(tol));
}

PvGePoint3d PvGeNurbSurface::closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return evalPoint(closestParamTo(point, tol));
}

PvGePointOnSurface PvGeNurbSurface::getClosestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return PvGePointOnSurface(*this, paramOf(point, tol));
}

PvGePoint3d PvGeNurbSurface::project(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    if (tol.equalPoint < kFineTolerance || !isDefined())
        return evalPoint(closestParam(point, tol.equalPoint));
    return evalPoint(pvgeRefineProjection(*this, point, localClosestParam(point, tol.equalPoint)));
}
