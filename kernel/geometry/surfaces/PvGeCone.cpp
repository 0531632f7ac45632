#include "kernel/geometry/surfaces/PvGeCone.h"

#include "kernel/geometry/PvGeError.h"

#include <algorithm>

PvGeConicalSurface::PvGeConicalSurface(const PvGeVector2d& halfAngleCosSin, double minorRadius, double majorRadius,
                                       const PvGePoint3d& origin, const PvGeVector3d& axis, const PvGeVector3d& refAxis,
                                       const PvGeSurfaceEnvelope& envelope)
    : PvGeRevolvedSurface(origin, axis, refAxis, envelope, majorRadius == 0 ? 1 : std::abs(minorRadius / majorRadius)),
      m_halfAngle(halfAngleCosSin), m_radius(takeSign(majorRadius))
{
    if (pvIsZero(m_halfAngle.x))
        pvgeReportError(PvResult::InvalidInput);
}

double PvGeConicalSurface::halfAngle() const
{
    return std::asin(std::clamp(m_halfAngle.y, -1.0, 1.0));
}

std::optional<PvGePoint3d> PvGeConicalSurface::apex() const
{
    if (slope() == 0)
        return std::nullopt;
    return center() - axis() * (m_radius / slope());
}

bool PvGeConicalSurface::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    if (!isPlacedLike(other, tol))
        return false;
    const auto& cone = static_cast<const PvGeConicalSurface&>(other);
    return pvEqual(m_radius, cone.m_radius, tol.equalPoint) && m_halfAngle.isEqualTo(cone.m_halfAngle, tol);
}

PvGeConicalSurface::ProfileSample PvGeConicalSurface::profileAt(double height) const
{
    return {{m_radius + slope() * height, height}, {1, -slope()}};
}

double PvGeConicalSurface::profileParamOf(const PvGePoint2d& point) const
{
    const PvGeVector2d along(slope(), 1);
    return (point - PvGePoint2d(m_radius, 0)).dotProduct(along) / along.lengthSqrd();
}
