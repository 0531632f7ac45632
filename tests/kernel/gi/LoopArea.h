#pragma once

#include "kernel/geometry/PvGePoint3d.h"

#include <cstdint>
#include <span>

/// Twice the area that a loop of a shell's points encloses in the xy plane, by the shoelace formula: positive where it
/// turns counter-clockwise.
inline double twiceAreaOf(std::span<const std::int32_t> loop, std::span<const PvGePoint3d> points)
{
    double twice = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const PvGePoint3d& a = points[loop[i]];
        const PvGePoint3d& b = points[loop[(i + 1) % loop.size()]];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice;
}
