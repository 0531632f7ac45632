#include "kernel/geometry/PvGeExtents2d.h"

#include "kernel/geometry/PvGeMatrix2d.h"

namespace {

constexpr int kAxes = 2;

} // namespace

void PvGeExtents2d::addPoints(std::span<const PvGePoint2d> points)
{
    for (const PvGePoint2d& point : points)
        addPoint(point);
}

void PvGeExtents2d::addExt(const PvGeExtents2d& other)
{
    if (!other.isValidExtents())
        return;
    addPoint(other.m_min);
    addPoint(other.m_max);
}

void PvGeExtents2d::expandBy(const PvGeVector2d& v)
{
    if (isValidExtents())
        addExt({m_min + v, m_max + v});
}

void PvGeExtents2d::transformBy(const PvGeMatrix2d& matrix)
{
    if (!isValidExtents())
        return;
    const PvGeVector2d size = diagonal();
    m_min = m_max = matrix * m_min;
    expandBy(matrix.getCsXAxis() * size.x);
    expandBy(matrix.getCsYAxis() * size.y);
}

bool PvGeExtents2d::contains(const PvGePoint2d& p, const PvGeTolerance& tol) const
{
    for (int axis = 0; axis < kAxes; ++axis) {
        if (!(m_min[axis] - tol.equalPoint <= p[axis] && p[axis] <= m_max[axis] + tol.equalPoint))
            return false;
    }
    return true;
}

bool PvGeExtents2d::contains(const PvGeExtents2d& other, const PvGeTolerance& tol) const
{
    return contains(other.m_min, tol) && contains(other.m_max, tol);
}

bool PvGeExtents2d::isDisjoint(const PvGeExtents2d& other, const PvGeTolerance& tol) const
{
    for (int axis = 0; axis < kAxes; ++axis) {
        if (other.m_min[axis] - m_max[axis] > tol.equalPoint || m_min[axis] - other.m_max[axis] > tol.equalPoint)
            return true;
    }
    return false;
}

PvGeExtents2d PvGeExtents2d::intersectWith(const PvGeExtents2d& other) const
{
    PvGeExtents2d common;
    for (int axis = 0; axis < kAxes; ++axis) {
        common.m_min[axis] = std::max(m_min[axis], other.m_min[axis]);
        common.m_max[axis] = std::min(m_max[axis], other.m_max[axis]);
    }
    return common.isValidExtents() ? common : PvGeExtents2d();
}
