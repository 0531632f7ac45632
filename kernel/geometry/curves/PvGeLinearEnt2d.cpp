#include "kernel/geometry/curves/PvGeLinearEnt2d.h"

#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"

std::optional<PvGePoint2d> PvGeLinearEnt2d::intersectWith(const PvGeLinearEnt2d& other, const PvGeTolerance& tol) const
{
    const double cross = m_vector.crossProduct(other.m_vector);
    if (std::abs(cross) <= m_vector.length() * other.m_vector.length() * tol.equalVector)
        return std::nullopt;
    const PvGePoint2d crossing = evalPoint((other.m_point - m_point).crossProduct(other.m_vector) / cross);
    if (!isWithinInterval(crossing, tol) || !other.isWithinInterval(crossing, tol))
        return std::nullopt;
    return crossing;
}

bool PvGeLinearEnt2d::isParallelTo(const PvGeLinearEnt2d& other, const PvGeTolerance& tol) const
{
    return m_vector.normal(tol).isParallelTo(other.m_vector.normal(tol), tol);
}

bool PvGeLinearEnt2d::isPerpendicularTo(const PvGeLinearEnt2d& other, const PvGeTolerance& tol) const
{
    return m_vector.isPerpendicularTo(other.m_vector, tol);
}

bool PvGeLinearEnt2d::isColinearTo(const PvGeLinearEnt2d& other, const PvGeTolerance& tol) const
{
    return isParallelTo(other, tol) && isOnSupportingLine(other.m_point, tol);
}

PvGeLine2d PvGeLinearEnt2d::getLine() const
{
    return {m_point, m_vector};
}

PvGeLine2d PvGeLinearEnt2d::getPerpLine(const PvGePoint2d& point) const
{
    return {point, -m_vector.perpVector()};
}

void PvGeLinearEnt2d::reverseParam()
{
    m_point += m_vector;
    m_vector.negate();
}

std::optional<PvGeLine2d> PvGeLinearEnt2d::isLinear(const PvGeTolerance&) const
{
    return getLine();
}

PvGeLine2d PvGeLineSeg2d::getBisector() const
{
    return {midPoint(), direction().perpVector()};
}
