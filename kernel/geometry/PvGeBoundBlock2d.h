/// A bounding parallelogram.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"

struct PvGeBoundBlock2d {
    PvGePoint2d base;
    PvGeVector2d side1, side2;

    static constexpr PvGeBoundBlock2d fromExtents(const PvGeExtents2d& box)
    {
        return {box.minPoint(), {box.diagonal().x, 0}, {0, box.diagonal().y}};
    }

    /// The axis-aligned box around it.
    PvGeExtents2d extents() const
    {
        PvGeExtents2d box(base, base);
        box.expandBy(side1);
        box.expandBy(side2);
        return box;
    }
};
