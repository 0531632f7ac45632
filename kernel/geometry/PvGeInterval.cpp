#include "kernel/geometry/PvGeInterval.h"

#include "kernel/geometry/PvGeTolerance.h"

std::optional<PvGeInterval> PvGeInterval::intersectWith(const PvGeInterval& other) const
{
    PvGeInterval common = *this;
    if (other.m_boundedBelow && (!m_boundedBelow || other.m_lower > m_lower))
        common.setLower(other.m_lower);
    if (other.m_boundedAbove && (!m_boundedAbove || other.m_upper < m_upper))
        common.setUpper(other.m_upper);
    if (common.isBounded() && common.m_lower > common.m_upper) {
        if (common.m_lower - common.m_upper > m_tolerance)
            return std::nullopt;
        common.m_upper = common.m_lower;
    }
    return common;
}

bool PvGeInterval::operator==(const PvGeInterval& other) const
{
    return m_boundedBelow == other.m_boundedBelow && m_boundedAbove == other.m_boundedAbove &&
           pvEqual(m_lower, other.m_lower, m_tolerance) && pvEqual(m_upper, other.m_upper, m_tolerance);
}
