#include "kernel/geometry/PvGeBoundBlock3d.h"

#include "kernel/geometry/PvGeMatrix3d.h"

namespace {

bool liesOnAxis(PvGeVector3d side, int axis)
{
    side[axis] = 0;
    return side.isZeroLength();
}

bool liesAlongAnAxis(const PvGeVector3d& side)
{
    return side.isZeroLength() || side.isParallelTo(PvGeVector3d::kXAxis) || side.isParallelTo(PvGeVector3d::kYAxis) ||
           side.isParallelTo(PvGeVector3d::kZAxis);
}

/// The range of a block's shadow on a line through `origin` along the unit vector `direction`.
std::pair<double, double> shadow(const PvGeBoundBlock3d& block, const PvGePoint3d& origin,
                                 const PvGeVector3d& direction)
{
    double low = (block.basePoint() - origin).dotProduct(direction), high = low;
    for (const PvGeVector3d& side : block.sides()) {
        const double reach = side.dotProduct(direction);
        (reach < 0 ? low : high) += reach;
    }
    return {low, high};
}

bool areApartAlong(const PvGeBoundBlock3d& a, const PvGeBoundBlock3d& b, PvGeVector3d direction, double gap)
{
    if (direction.normalizeGetLength() == 0)
        return false;
    const auto [aLow, aHigh] = shadow(a, a.basePoint(), direction);
    const auto [bLow, bHigh] = shadow(b, a.basePoint(), direction);
    return bLow - aHigh > gap || aLow - bHigh > gap;
}

} // namespace

PvGeBoundBlock3d::PvGeBoundBlock3d(const PvGeExtents3d& box) : m_extents(box)
{
    if (isEmpty())
        return;
    m_base = box.minPoint();
    for (int axis = 0; axis < 3; ++axis)
        m_sides[axis][axis] = box.diagonal()[axis];
}

PvGeBoundBlock3d::PvGeBoundBlock3d(const PvGePoint3d& corner1, const PvGePoint3d& corner2)
{
    extend(corner1);
    extend(corner2);
}

PvGeBoundBlock3d::PvGeBoundBlock3d(const PvGePoint3d& base, const PvGeVector3d& side1, const PvGeVector3d& side2,
                                   const PvGeVector3d& side3)
    : m_extents(base, base), m_base(base), m_sides{side1, side2, side3},
      m_isBox(liesOnAxis(side1, 0) && liesOnAxis(side2, 1) && liesOnAxis(side3, 2))
{
    for (const PvGeVector3d& side : m_sides)
        m_extents.expandBy(side);
}

void PvGeBoundBlock3d::setToBox(bool toBox)
{
    if (toBox)
        *this = PvGeBoundBlock3d(m_extents);
    else
        m_isBox = false;
}

void PvGeBoundBlock3d::setToBoxIfAxisAligned(const PvGeVector3d& side1, const PvGeVector3d& side2,
                                             const PvGeVector3d& side3)
{
    if (liesAlongAnAxis(side1) && liesAlongAnAxis(side2) && liesAlongAnAxis(side3))
        setToBox(true);
}

void PvGeBoundBlock3d::extend(const PvGePoint3d& point)
{
    m_extents.addPoint(point);
    setToBox(true);
}

void PvGeBoundBlock3d::transformBy(const PvGeMatrix3d& matrix)
{
    if (isEmpty())
        return;
    const bool wasBox = m_isBox;
    *this = {matrix * m_base, matrix * m_sides[0], matrix * m_sides[1], matrix * m_sides[2]};
    m_isBox = m_isBox && wasBox;
}

void PvGeBoundBlock3d::translateBy(const PvGeVector3d& offset)
{
    transformBy(PvGeMatrix3d::translation(offset));
}

bool PvGeBoundBlock3d::contains(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    return !isDisjoint({point, point}, tol);
}

bool PvGeBoundBlock3d::isDisjoint(const PvGeBoundBlock3d& other, const PvGeTolerance& tol) const
{
    if (isEmpty() || other.isEmpty() || m_extents.isDisjoint(other.m_extents, tol))
        return true;
    if (m_isBox && other.m_isBox)
        return false;

    // Convex bodies are disjoint when a direction across two of their edges separates them. The world's axes stand
    // in for the edges that a flat block lacks.
    const std::array edges{m_sides[0],           m_sides[1],           m_sides[2],
                           other.m_sides[0],     other.m_sides[1],     other.m_sides[2],
                           PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, PvGeVector3d::kZAxis};
    for (std::size_t i = 0; i < edges.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (areApartAlong(*this, other, edges[i].crossProduct(edges[j]), tol.equalPoint))
                return true;
        }
    }
    return false;
}
