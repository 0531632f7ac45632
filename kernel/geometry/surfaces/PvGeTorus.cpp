#include "kernel/geometry/surfaces/PvGeTorus.h"

PvGeTorus::PvGeTorus(double majorRadius, double minorRadius, const PvGePoint3d& center, const PvGeVector3d& axis)
    : PvGeTorus(majorRadius, minorRadius, center, axis, axis.perpVector())
{}

PvGeTorus::PvGeTorus(double majorRadius, double minorRadius, const PvGePoint3d& center, const PvGeVector3d& axis,
                     const PvGeVector3d& refAxis, const PvGeInterval& tubeAngles, const PvGeInterval& axisAngles)
    : PvGeRevolvedSurface(center, axis, refAxis, {tubeAngles, axisAngles}), m_majorRadius(majorRadius),
      m_minorRadius(takeSign(minorRadius))
{}

std::unique_ptr<PvGeEntity3d> PvGeTorus::copy() const
{
    return std::make_unique<PvGeTorus>(*this);
}

bool PvGeTorus::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    if (!isPlacedLike(other, tol))
        return false;
    const auto& torus = static_cast<const PvGeTorus&>(other);
    return pvEqual(m_majorRadius, torus.m_majorRadius, tol.equalPoint) &&
           pvEqual(m_minorRadius, torus.m_minorRadius, tol.equalPoint);
}

PvGeTorus::ProfileSample PvGeTorus::profileAt(double tubeAngle) const
{
    const PvGeVector2d outward = PvGeVector2d::fromAngle(tubeAngle);
    return {PvGePoint2d(m_majorRadius, 0) + outward * m_minorRadius, outward};
}

double PvGeTorus::profileParamOf(const PvGePoint2d& point) const
{
    return std::atan2(point.y, point.x - m_majorRadius);
}
