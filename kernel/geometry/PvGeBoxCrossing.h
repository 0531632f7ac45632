/// Where a line crosses an axis-aligned box seen along Z: the one clipping of a line by a box, for segments, rays and
/// endless lines alike (Liang and Barsky).
#pragma once

#include "kernel/geometry/PvGePoint3d.h"

#include <optional>

/// The sides of the box, in the order that the crossing tries them.
enum class PvGeBoxSide { None, Left, Right, Bottom, Top };

/// The part of a line, by its parameter, that lies within the box, and the sides through which it enters and leaves;
/// None where the part begins or ends where the line's own range does.
struct PvGeBoxCrossing {
    double first;
    double last;
    PvGeBoxSide firstSide = PvGeBoxSide::None;
    PvGeBoxSide lastSide = PvGeBoxSide::None;
};

/// The part of `origin + t * along`, for t from `first` to `last` (either may be infinite), that lies within the box
/// from (`xMin`, `yMin`) to (`xMax`, `yMax`), sides included; none where no part does. A NaN, which fails every
/// comparison, leaves nothing inside.
std::optional<PvGeBoxCrossing> pvGeCrossBox(const PvGePoint3d& origin, const PvGeVector3d& along, double xMin,
                                            double yMin, double xMax, double yMax, double first, double last);
