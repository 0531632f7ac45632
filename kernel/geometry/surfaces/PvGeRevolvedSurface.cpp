#include "kernel/geometry/surfaces/PvGeRevolvedSurface.h"

#include "kernel/geometry/PvGeMatrix3d.h"

namespace {

bool areEqual(const PvGeInterval& a, const PvGeInterval& b, double tol)
{
    return a.isBoundedBelow() == b.isBoundedBelow() && a.isBoundedAbove() == b.isBoundedAbove() &&
           pvEqual(a.lowerBound(), b.lowerBound(), tol) && pvEqual(a.upperBound(), b.upperBound(), tol);
}

} // namespace

PvGeRevolvedSurface::PvGeRevolvedSurface(const PvGePoint3d& center, const PvGeVector3d& axis,
                                         const PvGeVector3d& refAxis, const PvGeSurfaceEnvelope& envelope,
                                         double radiusRatio)
    : m_center(center), m_axis(axis.normal()), m_refAxis(refAxis.normal()), m_envelope(envelope),
      m_radiusRatio(radiusRatio)
{}

PvGeSurfaceSample PvGeRevolvedSurface::evaluate(const PvGePoint2d& param, int) const
{
    const auto [point, outward] = profileAt(param.x);
    const PvGeVector3d along = m_refAxis * std::cos(param.y), across = sideAxis() * std::sin(param.y);

    // Squeezing a surface in one direction squeezes its normals in the other two.
    PvGeVector3d normal = (along * outward.x + m_axis * outward.y) * m_radiusRatio + across * outward.x;
    normal.normalizeGetLength();
    return {m_center + (along + across * m_radiusRatio) * point.x + m_axis * point.y,
            hasOutwardNormal() ? normal : -normal,
            {}};
}

PvGePoint2d PvGeRevolvedSurface::paramOf(const PvGePoint3d& point, const PvGeTolerance&) const
{
    const PvGeVector3d local =
        PvGeMatrix3d::coordSystem({}, m_refAxis, sideAxis() * m_radiusRatio, m_axis).inverse() * (point - m_center);
    const double distance = local.convert2d().length();
    double v = distance <= kPvEpsilon * local.length() ? 0 : std::atan2(local.y, local.x);
    if (v <= kPvEpsilon - kPvPi)
        v += kPvTwoPi;
    const PvGePoint2d own(profileParamOf({distance, local.z}), v);
    if (!profileCrossesAxis() || distance == 0)
        return own;
    // The profile of the half plane opposite reaches into this one across the axis: the point may lie on that part.
    const PvGePoint2d across(profileParamOf({-distance, local.z}), v > 0 ? v - kPvPi : v + kPvPi);
    return evalPoint(across).distanceTo(point) < evalPoint(own).distanceTo(point) ? across : own;
}

double PvGeRevolvedSurface::takeSign(double radius)
{
    m_facesOutward = radius >= 0;
    return std::abs(radius);
}

bool PvGeRevolvedSurface::isPlacedLike(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    if (other.type() != type())
        return false;
    const auto& that = static_cast<const PvGeRevolvedSurface&>(other);
    return m_center.isEqualTo(that.m_center, tol) && m_axis.isEqualTo(that.m_axis, tol) &&
           m_refAxis.isEqualTo(that.m_refAxis, tol) && pvEqual(m_radiusRatio, that.m_radiusRatio, tol.equalVector) &&
           areEqual(m_envelope.u, that.m_envelope.u, tol.equalPoint) &&
           areEqual(m_envelope.v, that.m_envelope.v, tol.equalPoint);
}
