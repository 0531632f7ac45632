#include "kernel/geometry/curves/PvGeEllipArc.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeConics.h"

namespace {

/// The part of `vector` that is perpendicular to `axis`.
template <class Vector>
Vector partAcross(const Vector& vector, const Vector& axis)
{
    return vector - axis * (vector.dotProduct(axis) / axis.lengthSqrd());
}

/// The parameter at which the ellipse with the conjugate semi-diameters a and b is farthest from its centre.
template <class Vector>
double paramOfVertex(const Vector& a, const Vector& b, double tol)
{
    const double dot = a.dotProduct(b);
    if (pvEqual(a.lengthSqrd(), b.lengthSqrd(), tol))
        return std::copysign(kPvPi / 4, dot);
    const double param = std::atan2(2 * dot, a.lengthSqrd() - b.lengthSqrd()) / 2;
    return param < 0 ? param + kPvPi : param;
}

} // namespace

template <class Space>
void PvGeEllipArc<Space>::set(const Point& center, const Vector& majorAxis, const Vector& minorAxis, double majorRadius,
                              double minorRadius, double startAng, double endAng)
{
    setAxes(majorAxis, minorAxis);
    m_center = center;
    m_majorRadius = majorRadius;
    m_minorRadius = minorRadius;
    setAngles(startAng, endAng);
}

template <class Space>
void PvGeEllipArc<Space>::setAxes(const Vector& majorAxis, const Vector& minorAxis)
{
    const Vector unitMinor = minorAxis.normal(); // First, in case the caller is swapping this arc's own axes.
    m_majorAxis = majorAxis.normal();
    m_minorAxis = unitMinor;
}

template <class Space>
void PvGeEllipArc<Space>::setAxisVectors(const Vector& major, const Vector& minor)
{
    m_majorAxis = major;
    m_minorAxis = minor;
    m_majorRadius = m_majorAxis.normalizeGetLength();
    m_minorRadius = m_minorAxis.normalizeGetLength();
}

template <class Space>
void PvGeEllipArc<Space>::setAngles(double startAng, double endAng)
{
    m_startAng = startAng;
    m_sweep = pvgeSweepBetween(startAng, endAng);
}

template <class Space>
PvGeVector2d PvGeEllipArc<Space>::toUnitCircle(const Vector& vector) const
{
    const Vector major = majorVector();
    const Vector minor = minorVector();
    const Vector across = partAcross(minor, major);
    if (!std::isnormal(across.lengthSqrd())) {
        pvgeReportError(PvResult::DegenerateGeometry);
        return {};
    }
    const double y = vector.dotProduct(across) / across.lengthSqrd();
    return {(vector - minor * y).dotProduct(major) / major.lengthSqrd(), y};
}

template <class Space>
auto PvGeEllipArc<Space>::fromUnitCircle(const PvGeVector2d& unit) const -> Point
{
    return m_center + majorVector() * unit.x + minorVector() * unit.y;
}

template <class Space>
bool PvGeEllipArc<Space>::spans(double param) const
{
    return pvNormalizeAngle(param - m_startAng) <= m_sweep;
}

template <class Space>
bool PvGeEllipArc<Space>::isCircular(const PvGeTolerance& tol) const
{
    return pvIsZero(m_majorAxis.dotProduct(m_minorAxis), tol.equalVector) &&
           pvEqual(m_majorRadius, m_minorRadius, tol.equalPoint);
}

template <class Space>
bool PvGeEllipArc<Space>::isInside(const Point& point, const PvGeTolerance& tol) const
{
    if (point.isEqualTo(m_center, tol))
        return true;
    const PvGeVector2d unit = toUnitCircle(point - m_center);
    if (Space::kDimension == 3 && !fromUnitCircle(unit).isEqualTo(point, tol))
        return false;
    const double distance = point.distanceTo(m_center);
    const double distanceOfRim = distance / unit.length();
    return distance < distanceOfRim + tol.equalPoint;
}

template <class Space>
typename Space::Extents PvGeEllipArc<Space>::getGeomExtents() const
{
    typename Space::Extents box;
    box.comparingSet(startPoint(), endPoint());
    for (int axis = 0; axis < Space::kDimension; ++axis) {
        PvGeVector2d extreme(majorVector()[axis], minorVector()[axis]);
        if (extreme.normalizeGetLength() == 0)
            continue;
        for (const PvGeVector2d& unit : {extreme, -extreme}) {
            if (m_sweep >= kPvTwoPi || spans(unit.angle()))
                box.addPoint(fromUnitCircle(unit));
        }
    }
    return box;
}

template <class Space>
bool PvGeEllipArc<Space>::tryOrthogonalizeAxes(const PvGeTolerance& tol)
{
    const double limit = tol.equalPoint;
    const Vector a = majorVector();
    const Vector b = minorVector();
    const auto spanNoPlane = [limit](const Vector& u, const Vector& v) {
        return u.length() <= limit || v.length() <= limit || partAcross(v, u).length() <= limit * v.length();
    };
    if (spanNoPlane(a, b))
        return false;
    if (pvIsZero(a.dotProduct(b), limit))
        return true;

    // Any parameter's radius and derivative are conjugate again, so this only moves the parameter's origin.
    const double vertex = paramOfVertex(a, b, limit);
    const PvGeVector2d unit = PvGeVector2d::fromAngle(vertex);
    const Vector major = a * unit.x + b * unit.y;
    const Vector minor = b * unit.x - a * unit.y;
    if (spanNoPlane(major, minor))
        return false;
    if (isClosed())
        m_sweep = kPvTwoPi;
    setAxisVectors(major, minor);
    m_startAng = pvNormalizeAngle(m_startAng - vertex);
    return true;
}

template <class Space>
void PvGeEllipArc<Space>::orthogonalizeAxes(const PvGeTolerance& tol)
{
    if (!tryOrthogonalizeAxes(tol))
        pvgeReportError(PvResult::DegenerateGeometry);
}

template <class Space>
bool PvGeEllipArc<Space>::isEqualTo(const typename Space::Entity& other, const PvGeTolerance& tol) const
{
    if (other.type() != this->type())
        return false;
    const auto& arc = static_cast<const PvGeEllipArc&>(other);
    return m_center.isEqualTo(arc.m_center, tol) && m_majorAxis.isEqualTo(arc.m_majorAxis, tol) &&
           m_minorAxis.isEqualTo(arc.m_minorAxis, tol) && pvEqual(m_majorRadius, arc.m_majorRadius, tol.equalVector) &&
           pvEqual(m_minorRadius, arc.m_minorRadius, tol.equalVector) &&
           pvEqual(m_startAng, arc.m_startAng, tol.equalPoint) && pvEqual(m_sweep, arc.m_sweep, tol.equalPoint);
}

template <class Space>
auto PvGeEllipArc<Space>::transformBy(const typename Space::Matrix& matrix) -> PvGeEllipArc&
{
    const Vector major = matrix * majorVector();
    const Vector minor = matrix * minorVector();
    m_center = matrix * m_center;
    if (major.lengthSqrd() < minor.lengthSqrd()) {
        setAxisVectors(minor, -major);
        m_startAng -= kPvHalfPi;
        if (m_startAng < 0)
            m_startAng += kPvTwoPi;
    } else {
        setAxisVectors(major, minor);
    }
    return *this;
}

template <class Space>
bool PvGeEllipArc<Space>::setInterval(const PvGeInterval& interval)
{
    if (interval.isBounded())
        setAngles(interval.lowerBound(), interval.upperBound());
    return interval.isBounded();
}

template <class Space>
void PvGeEllipArc<Space>::reverseParam()
{
    m_majorAxis.negate();
    m_startAng = kPvPi - endAng();
}

template <class Space>
auto PvGeEllipArc<Space>::evalPoint(double param) const -> Point
{
    return fromUnitCircle(PvGeVector2d::fromAngle(param));
}

template <class Space>
auto PvGeEllipArc<Space>::evalPoint(double param, std::span<Vector> derivatives) const -> Point
{
    return pvgeEvalArc(m_center, majorVector(), minorVector(), param, derivatives);
}

template <class Space>
bool PvGeEllipArc<Space>::isClosed(const PvGeTolerance& tol) const
{
    return std::max(m_majorRadius, m_minorRadius) * std::abs(m_sweep - kPvTwoPi) <= tol.equalPoint;
}

template <class Space>
double PvGeEllipArc<Space>::paramOf(const Point& point, const PvGeTolerance&) const
{
    const PvGeVector2d unit = toUnitCircle(point - m_center);
    return unit.isZeroLength() ? m_startAng : pvgeAngleInArc(unit, m_startAng, m_sweep);
}

template <class Space>
std::optional<double> PvGeEllipArc<Space>::area(double startParam, double endParam, const PvGeTolerance&) const
{
    // The slack admits a whole turn from any start, which the subtraction may round up.
    const double range = endParam - startParam;
    if (std::abs(range) > kPvTwoPi + PvGeInterval::kDefaultTolerance)
        return std::nullopt;
    const double sineOfAxes = m_majorRadius == 0 ? 0 : partAcross(m_minorAxis, m_majorAxis).length();
    return (range - std::sin(range)) / 2 * m_majorRadius * m_minorRadius * sineOfAxes;
}

template <class Space>
void PvGeEllipArc<Space>::appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<Point>& points,
                                             PvArray<double>* params) const
{
    if (!this->checkFinite(fromParam, toParam))
        return;
    const PvGeArcSteps steps = PvGeArcSteps::within(fromParam, toParam, m_majorRadius, deviation);
    pvgeAppendArcSamples(m_center, majorVector(), minorVector(), steps, points, params);
}

template class PvGeEllipArc<PvGeSpace2d>;
template class PvGeEllipArc<PvGeSpace3d>;
