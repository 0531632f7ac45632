#include "kernel/geometry/curves/PvGeCircArc3d.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeConics.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"

PvGeCircArc3d::PvGeCircArc3d(const PvGePoint3d& center, const PvGeVector3d& normal, double radius)
    : m_center(center), m_normal(normal.normal()), m_refVec(normal.perpVector()), m_radius(radius)
{}

PvGeCircArc3d::PvGeCircArc3d(const PvGePoint3d& center, const PvGeVector3d& normal, const PvGeVector3d& refVec,
                             double radius, double startAng, double endAng)
    : m_center(center), m_normal(normal.normal(PvGeGlobals::zeroTolerance)),
      m_refVec(refVec.normal(PvGeGlobals::zeroTolerance)), m_radius(radius)
{
    setAngles(startAng, endAng);
}

PvGeCircArc3d::PvGeCircArc3d(const PvGePoint3d& start, const PvGePoint3d& middle, const PvGePoint3d& end)
{
    set(start, middle, end);
}

std::optional<PvGeCircArc3d> PvGeCircArc3d::throughPoints(const PvGePoint3d& start, const PvGePoint3d& middle,
                                                          const PvGePoint3d& end)
{
    PvGeVector3d normal = (middle - start).crossProduct(end - middle);
    if (!normal.tryNormalize())
        return std::nullopt;

    // Working from the first point keeps the digits that coordinates far from the origin would cost.
    const PvGeVector3d xAxis = normal.perpVector();
    const PvGeVector3d yAxis = normal.crossProduct(xAxis);
    const auto toPlane = [&](const PvGePoint3d& point) {
        return PvGePoint2d((point - start).dotProduct(xAxis), (point - start).dotProduct(yAxis));
    };
    const auto toSpace = [&](const PvGeVector2d& vector) { return xAxis * vector.x + yAxis * vector.y; };

    const auto flat = PvGeCircArc2d::throughPoints(toPlane(start), toPlane(middle), toPlane(end));
    if (!flat)
        return std::nullopt;
    return PvGeCircArc3d(start + toSpace(flat->center().asVector()), normal, toSpace(flat->refVec()), flat->radius(), 0,
                         flat->endAng());
}

PvGeCircArc3d& PvGeCircArc3d::set(const PvGePoint3d& center, const PvGeVector3d& normal, double radius)
{
    return *this = {center, normal, radius};
}

PvGeCircArc3d& PvGeCircArc3d::set(const PvGePoint3d& center, const PvGeVector3d& normal, const PvGeVector3d& refVec,
                                  double radius, double startAng, double endAng)
{
    return *this = {center, normal, refVec, radius, startAng, endAng};
}

PvGeCircArc3d& PvGeCircArc3d::set(const PvGePoint3d& start, const PvGePoint3d& middle, const PvGePoint3d& end)
{
    if (const auto arc = throughPoints(start, middle, end))
        return *this = *arc;
    pvgeReportError(PvResult::InvalidInput);
    return *this;
}

PvGeCircArc3d& PvGeCircArc3d::setCenter(const PvGePoint3d& center)
{
    m_center = center;
    return *this;
}

PvGeCircArc3d& PvGeCircArc3d::setAxes(const PvGeVector3d& normal, const PvGeVector3d& refVec)
{
    m_normal = normal;
    m_refVec = refVec;
    return *this;
}

PvGeCircArc3d& PvGeCircArc3d::setRadius(double radius)
{
    m_radius = radius;
    return *this;
}

PvGeCircArc3d& PvGeCircArc3d::setAngles(double startAng, double endAng)
{
    m_startAng = startAng;
    m_sweep = pvgeSweepBetween(startAng, endAng);
    return *this;
}

PvGeIntersections<PvGePoint3d> PvGeCircArc3d::intersectWith(const PvGePlane& plane, const PvGeTolerance& tol) const
{
    return PvGeEllipArc3d(*this).intersectWith(plane, tol);
}

PvGeIntersections<PvGePoint3d> PvGeCircArc3d::intersectWith(const PvGeCircArc3d& other, const PvGeTolerance& tol) const
{
    const auto isOnBoth = [&](const PvGePoint3d& point) { return isOn(point, tol) && other.isOn(point, tol); };

    // The other circle lies on a sphere, which this arc's plane cuts in a circle again.
    const PvGeVector3d between = other.m_center - m_center;
    const double height = between.dotProduct(m_normal);
    if (std::abs(height) > std::abs(other.m_radius))
        return {};
    const double sectionRadius = std::sqrt((other.m_radius - height) * (other.m_radius + height));
    const PvGeVector2d sectionCenter = toPlane(between);

    // When that section is this very circle it tells nothing, but the other's plane does.
    if (sectionCenter.lengthSqrd() <= tol.equalVector && pvEqual(std::abs(m_radius), sectionRadius, tol.equalVector))
        return intersectWith(other.getPlane(), tol).where(isOnBoth);

    const auto crossings = pvgeCircleCrossings(std::abs(m_radius), sectionCenter, sectionRadius, 2 * tol.equalPoint);
    PvGeIntersections<PvGePoint3d> leftFirst;
    for (std::size_t i = crossings.size(); i-- > 0;)
        leftFirst.push_back(m_center + m_refVec * crossings[i].x + quarterVec() * crossings[i].y);
    return leftFirst.where(isOnBoth);
}

PvGeIntersections<PvGePoint3d> PvGeCircArc3d::intersectWith(const PvGeLinearEnt3d& line, const PvGeTolerance& tol) const
{
    const auto points = PvGeEllipArc3d(*this).intersectWith(line, tol);
    if (points.size() == 2 && line.paramOf(points[0]) < line.paramOf(points[1]))
        return {points[1], points[0]};
    return points;
}

PvGeIntersections<PvGePointPair3d> PvGeCircArc3d::projIntersectWith(const PvGeLinearEnt3d& line,
                                                                    const PvGeVector3d& direction,
                                                                    const PvGeTolerance& tol) const
{
    return PvGeEllipArc3d(*this).projIntersectWith(line, direction, tol);
}

PvGePointPair3d PvGeCircArc3d::closestPointToPlane(const PvGePlane& plane, const PvGeTolerance& tol) const
{
    // Of two ends that are equally near, a circular arc answers its start and an elliptical one its end.
    const PvGePointPair3d closest = PvGeEllipArc3d(*this).closestPointToPlane(plane, tol);
    const PvGePoint3d start = startPoint();
    if (closest.onThis == endPoint() && plane.distanceTo(start) <= plane.distanceTo(closest.onThis))
        return {start, start.orthoProject(plane)};
    return closest;
}

std::optional<PvGeLine3d> PvGeCircArc3d::tangent(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    if (!pvEqual(point.distanceTo(m_center), m_radius, tol.equalPoint))
        return std::nullopt;
    return PvGeLine3d(point, (point - m_center).rotateBy(kPvHalfPi, m_normal));
}

bool PvGeCircArc3d::isInside(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return getPlane().isOn(point, tol) && point.distanceTo(m_center) < m_radius + tol.equalPoint;
}

PvGeExtents3d PvGeCircArc3d::getGeomExtents() const
{
    if (m_sweep >= kPvTwoPi)
        return circleExtents(m_center, m_normal, m_radius);
    return m_radius == 0 ? PvGeExtents3d(m_center, m_center) : PvGeEllipArc3d(*this).getGeomExtents();
}

/// Along an axis the circle reaches its radius times the sine of the axis's angle to the normal, which is the length of
/// the normal's part across that axis. That length is taken from the other two parts, not as one less the square of
/// its own: a normal all but along the axis would lose it to cancellation.
PvGeExtents3d PvGeCircArc3d::circleExtents(const PvGePoint3d& center, const PvGeVector3d& unitNormal, double radius)
{
    const double xx = unitNormal.x * unitNormal.x;
    const double yy = unitNormal.y * unitNormal.y;
    const double zz = unitNormal.z * unitNormal.z;
    const PvGeVector3d reach =
        PvGeVector3d(std::sqrt(yy + zz), std::sqrt(xx + zz), std::sqrt(xx + yy)) * std::abs(radius);
    return {center - reach, center + reach};
}

std::unique_ptr<PvGeEntity3d> PvGeCircArc3d::copy() const
{
    return std::make_unique<PvGeCircArc3d>(*this);
}

bool PvGeCircArc3d::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    if (other.type() != type())
        return false;
    const auto& arc = static_cast<const PvGeCircArc3d&>(other);
    return pvEqual(m_startAng, arc.m_startAng, tol.equalPoint) && pvEqual(m_sweep, arc.m_sweep, tol.equalPoint) &&
           m_center.isEqualTo(arc.m_center, tol) && m_refVec.isEqualTo(arc.m_refVec, tol) &&
           m_normal.isEqualTo(arc.m_normal, tol) && pvEqual(m_radius, arc.m_radius, tol.equalVector);
}

PvGeCircArc3d& PvGeCircArc3d::transformBy(const PvGeMatrix3d& matrix)
{
    const PvGeVector3d toStart = matrix * (m_refVec * std::cos(m_startAng) + quarterVec() * std::sin(m_startAng));
    m_center = matrix * m_center;
    m_normal = (matrix * (matrix.det() < 0 ? -m_normal : m_normal)).normal();
    m_refVec = (matrix * m_refVec).normal();
    m_radius *= matrix.scale();
    if (std::fmod(m_sweep, kPvTwoPi) < kPvEpsilon)
        return setAngles(0, kPvTwoPi);
    m_startAng = pvgeAngleInArc(toPlane(toStart), 0, kPvTwoPi);
    return *this;
}

bool PvGeCircArc3d::setInterval(const PvGeInterval& interval)
{
    if (interval.isBounded())
        setAngles(interval.lowerBound(), interval.upperBound());
    return interval.isBounded();
}

void PvGeCircArc3d::reverseParam()
{
    setAxes(-m_normal, -m_refVec);
    m_startAng = kPvPi - endAng();
}

PvGePoint3d PvGeCircArc3d::evalPoint(double param) const
{
    return pvgeEvalArc(m_center, m_refVec * m_radius, quarterVec() * m_radius, param);
}

PvGePoint3d PvGeCircArc3d::evalPoint(double param, std::span<PvGeVector3d> derivatives) const
{
    return pvgeEvalArc(m_center, m_refVec.normal() * m_radius, quarterVec().normal() * m_radius, param, derivatives);
}

bool PvGeCircArc3d::isClosed(const PvGeTolerance& tol) const
{
    return m_radius * std::abs(m_sweep - kPvTwoPi) <= tol.equalPoint;
}

double PvGeCircArc3d::paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    const PvGeVector2d radial = toPlane(point - m_center);
    return radial.isZeroLength(tol) ? 0 : pvgeAngleInArc(radial, m_startAng, m_sweep);
}

double PvGeCircArc3d::length(double fromParam, double toParam, double) const
{
    return (toParam - fromParam) * m_radius;
}

double PvGeCircArc3d::paramAtLength(double datumParam, double length, bool forward, double) const
{
    return m_radius == 0 ? datumParam : datumParam + (forward ? length : -length) / m_radius;
}

void PvGeCircArc3d::appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint3d>& points,
                                       PvArray<double>* params) const
{
    PvGeEllipArc3d(*this).appendSamplePoints(fromParam, toParam, deviation, points, params);
}

std::optional<PvGeLine3d> PvGeCircArc3d::isLinear(const PvGeTolerance&) const
{
    return std::nullopt;
}

PvGeBoundBlock3d PvGeCircArc3d::orthoBoundBlock() const
{
    return PvGeBoundBlock3d(getGeomExtents());
}
