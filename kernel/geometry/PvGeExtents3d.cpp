#include "kernel/geometry/PvGeExtents3d.h"

#include "kernel/geometry/PvGeMatrix3d.h"

#include <cmath>
#include <utility>

namespace {

constexpr int kAxes = 3;

} // namespace

bool PvGeExtents3d::isWithinCoordinateLimit() const
{
    // Written so that a NaN, which fails every comparison, fails the test.
    const auto isWithin = [](double coordinate) { return std::abs(coordinate) < kPvCoordinateLimit; };
    for (int axis = 0; axis < kAxes; ++axis) {
        if (!isWithin(m_min[axis]) || !isWithin(m_max[axis]))
            return false;
    }
    return isValidExtents();
}

void PvGeExtents3d::addPoints(std::span<const PvGePoint3d> points)
{
    for (const PvGePoint3d& point : points)
        addPoint(point);
}

void PvGeExtents3d::addExt(const PvGeExtents3d& other)
{
    if (!other.isValidExtents())
        return;
    addPoint(other.m_min);
    addPoint(other.m_max);
}

void PvGeExtents3d::expandBy(const PvGeVector3d& v)
{
    if (isValidExtents())
        addExt({m_min + v, m_max + v});
}

void PvGeExtents3d::transformBy(const PvGeMatrix3d& matrix)
{
    if (!isValidExtents())
        return;
    if (matrix.isPerspective(PvGeGlobals::zeroTolerance) || matrix(3, 3) != 1) {
        // A perspective does not keep edges parallel, so each corner has to be mapped.
        const PvGeExtents3d box = std::exchange(*this, {});
        for (const double x : {box.m_min.x, box.m_max.x})
            for (const double y : {box.m_min.y, box.m_max.y})
                for (const double z : {box.m_min.z, box.m_max.z})
                    addPoint(matrix * PvGePoint3d(x, y, z));
        return;
    }
    const PvGeVector3d size = diagonal();
    m_min = m_max = matrix * m_min;
    expandBy(matrix.getCsXAxis() * size.x);
    expandBy(matrix.getCsYAxis() * size.y);
    expandBy(matrix.getCsZAxis() * size.z);
}

bool PvGeExtents3d::contains(const PvGePoint3d& p, const PvGeTolerance& tol) const
{
    for (int axis = 0; axis < kAxes; ++axis) {
        if (!(m_min[axis] - tol.equalPoint <= p[axis] && p[axis] <= m_max[axis] + tol.equalPoint))
            return false;
    }
    return true;
}

bool PvGeExtents3d::contains(const PvGeExtents3d& other, const PvGeTolerance& tol) const
{
    return contains(other.m_min, tol) && contains(other.m_max, tol);
}

bool PvGeExtents3d::isDisjoint(const PvGeExtents3d& other, const PvGeTolerance& tol) const
{
    for (int axis = 0; axis < kAxes; ++axis) {
        if (other.m_min[axis] - m_max[axis] > tol.equalPoint || m_min[axis] - other.m_max[axis] > tol.equalPoint)
            return true;
    }
    return false;
}

PvGeExtents3d PvGeExtents3d::intersectWith(const PvGeExtents3d& other) const
{
    PvGeExtents3d common;
    for (int axis = 0; axis < kAxes; ++axis) {
        common.m_min[axis] = std::max(m_min[axis], other.m_min[axis]);
        common.m_max[axis] = std::min(m_max[axis], other.m_max[axis]);
    }
    return common.isValidExtents() ? common : PvGeExtents3d();
}
