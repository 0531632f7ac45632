#include "kernel/modeler/render/wrDomainTests.h"

#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/modeler/render/wrSurface.h"

#include <cmath>

namespace {

/// How far beyond its ranges a point still lies on a surface.
constexpr double kEnvelopeSlack = 1e-8;
/// How close to a collapsed side a point lies on it.
constexpr double kSingularTolerance = 1e-10;

bool within(double x, double y, double tolerance)
{
    return std::fabs(x - y) <= tolerance;
}

bool inRange(double t, const PvGeInterval& range)
{
    return (!range.isBoundedBelow() || range.lowerBound() - kEnvelopeSlack <= t) &&
           (!range.isBoundedAbove() || t <= range.upperBound() + kEnvelopeSlack);
}

} // namespace

PvGePoint3d& wrEvalSurface(PvGePoint3d& point, const PvGeSurface& surface, const PvGePoint2d& uv)
{
    point = surface.evalPoint(uv);
    return point;
}

bool wrInsideEnvelope(const PvGeSurface& surface, const PvGePoint2d& uv)
{
    const PvGeSurfaceEnvelope envelope = surface.getEnvelope();
    return (surface.isClosedInU(PvGeGlobals::tolerance) || inRange(uv.x, envelope.u)) &&
           (surface.isClosedInV(PvGeGlobals::tolerance) || inRange(uv.y, envelope.v));
}

bool wrOnUSeam(const wrPeriodicity& domain, const PvGePoint2d& uv, double tolerance)
{
    return domain.uClosed && (within(uv.x, domain.uMin, tolerance) || within(uv.x, domain.uMax, tolerance));
}

bool wrOnVSeam(const wrPeriodicity& domain, const PvGePoint2d& uv, double tolerance)
{
    return domain.vClosed && (within(uv.y, domain.vMin, tolerance) || within(uv.y, domain.vMax, tolerance));
}

bool wrOnSeam(const wrPeriodicity& domain, const PvGePoint2d& uv, double tolerance)
{
    if (domain.uClosed)
        return wrOnUSeam(domain, uv, tolerance);
    return domain.vClosed && wrOnVSeam(domain, uv, tolerance);
}

bool wrOnSeamCorner(const PvGeSurface& surface, const PvGePoint2d& uv, double tolerance)
{
    if (!surface.isClosedInU(PvGeGlobals::tolerance) || !surface.isClosedInV(PvGeGlobals::tolerance))
        return false;
    const PvGeSurfaceEnvelope envelope = surface.getEnvelope();
    if (!within(uv.y, envelope.v.lowerBound(), tolerance) && !within(uv.y, envelope.v.upperBound(), tolerance))
        return false;
    return within(uv.x, envelope.u.lowerBound(), tolerance) || within(uv.x, envelope.u.upperBound(), tolerance);
}

wrDomainPlace wrClassifyDomainPoint(const wrPeriodicity& domain, const PvGePoint2d& uv, double tolerance)
{
    const bool onSingular = (domain.singularUMin && within(domain.uMin, uv.x, kSingularTolerance)) ||
                            (domain.singularUMax && within(domain.uMax, uv.x, kSingularTolerance)) ||
                            (domain.singularVMin && within(domain.vMin, uv.y, kSingularTolerance)) ||
                            (domain.singularVMax && within(domain.vMax, uv.y, kSingularTolerance));
    const bool onSeam = wrOnSeam(domain, uv, tolerance);
    if (onSeam)
        return onSingular ? wrDomainPlace::SeamAndSingular : wrDomainPlace::Seam;
    return onSingular ? wrDomainPlace::Singular : wrDomainPlace::Interior;
}

bool wrTriangleNotDegenerate(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c,
                             const PvGeTolerance& tolerance)
{
    const double area = ((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)) / 2;
    return std::fabs(area) > tolerance.equalPoint * tolerance.equalPoint;
}
