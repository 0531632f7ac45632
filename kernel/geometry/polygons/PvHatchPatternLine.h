/// One family of parallel, dashed lines of a hatch pattern.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/runtime/PvArray.h"

struct PvHatchPatternLine {
    double angle = 0;
    /// Where the dashes of one of the lines begin.
    PvGePoint2d basePoint;
    /// From that point to the same point of the next line, in the coordinates of the hatch's plane.
    PvGeVector2d offset;
    /// One period: a positive length is a dash, a negative one a gap, 0 a dot. Empty for continuous lines.
    PvArray<double> dashes;
};
