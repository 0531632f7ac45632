#include "kernel/geometry/surfaces/PvGeSphere.h"

#include "kernel/geometry/curves/PvGeLinearEnt3d.h"

PvGeSphere::PvGeSphere(double radius, const PvGePoint3d& center, const PvGeVector3d& northAxis,
                       const PvGeVector3d& refAxis, const PvGeInterval& latitudes, const PvGeInterval& longitudes)
    : PvGeRevolvedSurface(center, northAxis, refAxis, {latitudes, longitudes})
{
    setRadius(radius);
}

PvGeIntersections<PvGePoint3d> PvGeSphere::intersectWith(const PvGeLinearEnt3d& line, const PvGeTolerance& tol) const
{
    const PvGeVector3d direction = line.direction();
    const PvGePoint3d foot = line.pointOnLine() + direction * direction.dotProduct(center() - line.pointOnLine());
    const double halfChordSquared = m_radius * m_radius - (foot - center()).lengthSqrd();
    if (!(halfChordSquared > -tol.equalPoint))
        return {};
    if (halfChordSquared <= tol.equalPoint)
        return PvGeIntersections(foot);
    const PvGeVector3d halfChord = direction * std::sqrt(halfChordSquared);
    return {foot + halfChord, foot - halfChord};
}

std::unique_ptr<PvGeEntity3d> PvGeSphere::copy() const
{
    return std::make_unique<PvGeSphere>(*this);
}

bool PvGeSphere::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    if (!isPlacedLike(other, tol))
        return false;
    const auto& sphere = static_cast<const PvGeSphere&>(other);
    return pvEqual(storedRadius(m_radius), sphere.storedRadius(sphere.m_radius), tol.equalPoint);
}

PvGeSphere::ProfileSample PvGeSphere::profileAt(double latitude) const
{
    const PvGeVector2d outward = PvGeVector2d::fromAngle(latitude);
    return {PvGePoint2d::kOrigin + outward * m_radius, outward};
}

double PvGeSphere::profileParamOf(const PvGePoint2d& point) const
{
    const PvGeVector2d outward = point.asVector().normal();
    return std::atan2(outward.y, outward.x);
}
