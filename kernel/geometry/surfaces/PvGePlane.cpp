#include "kernel/geometry/surfaces/PvGePlane.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"

const PvGePlane PvGePlane::kXYPlane;
const PvGePlane PvGePlane::kYZPlane({}, PvGeVector3d::kYAxis, PvGeVector3d::kZAxis);
const PvGePlane PvGePlane::kZXPlane({}, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis);

PvGePlane::PvGePlane(const PvGePoint3d& origin, const PvGeVector3d& normal)
    : m_origin(origin), m_normal(normal.normal())
{
    m_uAxis = m_normal.perpVector();
    m_vAxis = m_normal.crossProduct(m_uAxis);
}

PvGePlane::PvGePlane(const PvGePoint3d& origin, const PvGeVector3d& uAxis, const PvGeVector3d& vAxis)
    : m_origin(origin), m_uAxis(uAxis), m_vAxis(vAxis), m_normal(uAxis.normal().crossProduct(vAxis.normal()).normal())
{}

PvGePlane::PvGePlane(const PvGePoint3d& uPoint, const PvGePoint3d& origin, const PvGePoint3d& vPoint)
    : PvGePlane(origin, uPoint - origin, vPoint - origin)
{}

PvGePlane::Coefficients PvGePlane::coefficients() const
{
    const PvGeVector3d n = normal();
    return {n.x, n.y, n.z, -n.dotProduct(m_origin.asVector())};
}

bool PvGePlane::isParallelTo(const PvGePlane& other, const PvGeTolerance& tol) const
{
    return m_normal.isParallelTo(other.m_normal, tol);
}

bool PvGePlane::isCoplanarTo(const PvGePlane& other, const PvGeTolerance& tol) const
{
    return isParallelTo(other, tol) && isOn(other.m_origin, tol);
}

std::optional<PvGePoint3d> PvGePlane::projectAlong(const PvGePoint3d& point, const PvGeVector3d& direction,
                                                   const PvGeTolerance& tol) const
{
    const double approach = direction.dotProduct(normal());
    if (pvIsZero(approach, tol.equalVector * direction.length()))
        return std::nullopt;
    return point - direction * (signedDistanceTo(point) / approach);
}

std::optional<PvGePoint3d> PvGePlane::intersectWith(const PvGeLinearEnt3d& line, const PvGeTolerance& tol) const
{
    const std::optional<PvGePoint3d> point = projectAlong(line.pointOnLine(), line.vector(), tol);
    if (!point)
        return std::nullopt;
    const double param = line.paramOf(*point, PvGeGlobals::zeroTolerance);
    const double overshoot = (param - line.getInterval().clamp(param)) * line.vector().length();
    return pvIsZero(overshoot, tol.equalPoint) ? point : std::nullopt;
}

std::optional<PvGeLine3d> PvGePlane::intersectWith(const PvGePlane& other, const PvGeTolerance& tol) const
{
    const PvGeVector3d direction = normal().crossProduct(other.normal());
    if (direction.isZeroLength(tol))
        return std::nullopt;
    const PvGeVector3d towardsLine = direction.crossProduct(normal());
    return PvGeLine3d(m_origin - towardsLine * (other.signedDistanceTo(m_origin) / direction.lengthSqrd()), direction);
}

std::unique_ptr<PvGeEntity3d> PvGePlane::copy() const
{
    return std::make_unique<PvGePlane>(*this);
}

bool PvGePlane::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    const auto* plane = dynamic_cast<const PvGePlane*>(&other);
    return plane && m_origin.isEqualTo(plane->m_origin, tol) && m_uAxis.isEqualTo(plane->m_uAxis, tol) &&
           m_vAxis.isEqualTo(plane->m_vAxis, tol);
}

bool PvGePlane::isOn(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return distanceTo(point) <= tol.equalPoint;
}

PvGePlane& PvGePlane::transformBy(const PvGeMatrix3d& matrix)
{
    m_origin.transformBy(matrix);
    m_uAxis.transformBy(matrix);
    m_vAxis.transformBy(matrix);
    m_normal = m_uAxis.crossProduct(m_vAxis).normal(PvGeGlobals::zeroTolerance);
    return *this;
}

PvGePoint3d PvGePlane::evalPoint(const PvGePoint2d& param) const
{
    return m_origin + m_uAxis * param.x + m_vAxis * param.y;
}

PvGeSurfaceSample PvGePlane::evaluate(const PvGePoint2d& param, int derivativeOrder) const
{
    PvGeSurfaceSample sample{evalPoint(param), normal(), {}};
    if (derivativeOrder > 0) {
        sample.derivatives = {m_uAxis, m_vAxis};
        sample.derivatives.resize(derivativeOrder * (derivativeOrder + 3) / 2);
    }
    return sample;
}

PvGePoint2d PvGePlane::paramOf(const PvGePoint3d& point, const PvGeTolerance&) const
{
    const PvGeVector3d offset = point - m_origin;
    const double area = m_uAxis.crossProduct(m_vAxis).dotProduct(m_normal);
    return {offset.crossProduct(m_vAxis).dotProduct(m_normal) / area,
            m_uAxis.crossProduct(offset).dotProduct(m_normal) / area};
}

std::optional<PvGePoint2d> PvGePlane::paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return isOn(point, tol) ? std::optional(paramOf(point)) : std::nullopt;
}

PvGePoint3d PvGePlane::closestPointTo(const PvGePoint3d& point, const PvGeTolerance&) const
{
    return point - normal() * signedDistanceTo(point);
}

double PvGePlane::distanceTo(const PvGePoint3d& point, const PvGeTolerance&) const
{
    return std::abs(signedDistanceTo(point));
}
