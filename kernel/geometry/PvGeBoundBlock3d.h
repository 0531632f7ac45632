/// A bounding volume that is an axis-aligned box or, so as to stay tight when transformed, a parallelepiped.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"

#include <array>

class PvGeBoundBlock3d
{
public:
    /// An empty box.
    PvGeBoundBlock3d() = default;
    explicit PvGeBoundBlock3d(const PvGeExtents3d& box);
    /// The box of two opposite corners in any order.
    PvGeBoundBlock3d(const PvGePoint3d& corner1, const PvGePoint3d& corner2);
    PvGeBoundBlock3d(const PvGePoint3d& base, const PvGeVector3d& side1, const PvGeVector3d& side2,
                     const PvGeVector3d& side3);

    void set(const PvGePoint3d& corner1, const PvGePoint3d& corner2) { *this = {corner1, corner2}; }

    bool isEmpty() const { return !m_extents.isValidExtents(); }
    bool isBox() const { return m_isBox; }
    /// True grows a parallelepiped into the box around it.
    void setToBox(bool toBox);
    /// Becomes the box around itself when each side lies along one of the axes, in any order, or has no length;
    /// otherwise nothing changes.
    void setToBoxIfAxisAligned(const PvGeVector3d& side1, const PvGeVector3d& side2, const PvGeVector3d& side3);

    const PvGePoint3d& basePoint() const { return m_base; }
    const std::array<PvGeVector3d, 3>& sides() const { return m_sides; }

    /// The axis-aligned box around the block.
    const PvGeExtents3d& extents() const { return m_extents; }
    const PvGePoint3d& minPoint() const { return m_extents.minPoint(); }
    const PvGePoint3d& maxPoint() const { return m_extents.maxPoint(); }

    /// Becomes the box around itself and the point.
    void extend(const PvGePoint3d& point);
    /// A box stays a box while its sides stay on their axes.
    void transformBy(const PvGeMatrix3d& matrix);
    void translateBy(const PvGeVector3d& offset);

    bool contains(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;
    bool isDisjoint(const PvGeBoundBlock3d& other, const PvGeTolerance& tol = {}) const;

private:
    PvGeExtents3d m_extents;
    PvGePoint3d m_base;
    std::array<PvGeVector3d, 3> m_sides;
    bool m_isBox = true;
};
