#include "kernel/geometry/curves/PvGeLinearEnt3d.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/curves/PvGePointOnCurve.h"

namespace {

/// The parameter at which `line` comes closest to `other`. They must not be parallel.
double paramNearest(const PvGeLinearEnt3d& line, const PvGeLinearEnt3d& other)
{
    const PvGeVector3d normal = line.vector().crossProduct(other.vector());
    const PvGeVector3d between = other.pointOnLine() - line.pointOnLine();
    return between.crossProduct(other.vector()).dotProduct(normal) / normal.lengthSqrd();
}

} // namespace

std::optional<PvGePoint3d> PvGeLinearEnt3d::intersectWith(const PvGeLinearEnt3d& other, const PvGeTolerance& tol) const
{
    if (isParallelTo(other, tol))
        return std::nullopt;
    if (isOn(other.m_point, tol) && other.isOnParam(0))
        return other.m_point;
    if (m_vector.isZeroLength(tol) || other.m_vector.isZeroLength(tol))
        return std::nullopt;

    PvGeVector3d normal = direction().crossProduct(other.direction());
    if (normal.normalizeGetLength() == 0 || pvIsNonZero((other.m_point - m_point).dotProduct(normal), tol.equalPoint))
        return std::nullopt;
    const PvGePoint3d crossing = evalPoint(paramNearest(*this, other));
    if (!isWithinInterval(crossing, tol) || !other.isWithinInterval(crossing, tol))
        return std::nullopt;
    return crossing;
}

std::optional<PvGePoint3d> PvGeLinearEnt3d::intersectWith(const PvGePlane& plane, const PvGeTolerance& tol) const
{
    return plane.intersectWith(*this, tol);
}

bool PvGeLinearEnt3d::isParallelTo(const PvGeLinearEnt3d& other, const PvGeTolerance& tol) const
{
    return m_vector.isParallelTo(other.m_vector, tol);
}

bool PvGeLinearEnt3d::isPerpendicularTo(const PvGeLinearEnt3d& other, const PvGeTolerance& tol) const
{
    return m_vector.isPerpendicularTo(other.m_vector, tol);
}

PvGeLine3d PvGeLinearEnt3d::getLine() const
{
    return {m_point, direction()};
}

std::optional<PvGePlane> PvGeLinearEnt3d::isPlanar(const PvGeTolerance&) const
{
    return PvGePlane(m_point, m_vector.perpVector());
}

std::optional<PvGeLine3d> PvGeLinearEnt3d::isLinear(const PvGeTolerance&) const
{
    return PvGeLine3d(m_point, m_vector);
}

PvGeBoundBlock3d PvGeLinearEnt3d::orthoBoundBlock() const
{
    return {hasStartPoint().value_or(evalPoint(0)), hasEndPoint().value_or(evalPoint(1))};
}

PvGePointOnCurve3d PvGeLine3d::getClosestPointTo(const PvGePoint3d& point) const
{
    return PvGePointOnCurve3d(*this, paramOf(point));
}

std::pair<PvGePointOnCurve3d, PvGePointOnCurve3d> PvGeLine3d::getClosestPointTo(const PvGeLine3d& other,
                                                                                const PvGeTolerance& tol) const
{
    if (other.m_vector.isZeroLength(tol))
        return {getClosestPointTo(other.m_point), PvGePointOnCurve3d(other)};
    if (m_vector.isZeroLength(tol) || isParallelTo(other, tol))
        return {PvGePointOnCurve3d(*this), other.getClosestPointTo(m_point)};
    return {PvGePointOnCurve3d(*this, paramNearest(*this, other)),
            PvGePointOnCurve3d(other, paramNearest(other, *this))};
}

bool PvGeLine3d::isOn(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    if (m_vector.isZeroLength())
        pvgeReportError(PvResult::InvalidInput);
    return isOnSupportingLine(point, tol);
}

bool PvGeLineSeg3d::overlap(const PvGeLinearEnt3d& other, const PvGeTolerance& tol) const
{
    if (startPoint().isEqualTo(endPoint(), tol) || !isParallelTo(other, tol))
        return false;
    return other.isOn(startPoint(), tol) || other.isOn(endPoint(), tol) ||
           isOn(other.hasStartPoint().value_or(other.pointOnLine()), tol);
}

std::unique_ptr<PvGeEntity3d> PvGeLineSeg3d::copy() const
{
    return std::make_unique<PvGeLineSeg3d>(startPoint(), endPoint());
}

bool PvGeLineSeg3d::setInterval(const PvGeInterval& interval)
{
    m_interval = interval;
    return true;
}

void PvGeLineSeg3d::reverseParam()
{
    m_point = evalPoint(m_interval.lowerBound() + m_interval.upperBound());
    m_vector.negate();
}

double PvGeLineSeg3d::length(double fromParam, double toParam, double) const
{
    return m_vector.length() * (toParam - fromParam);
}
