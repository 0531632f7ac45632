/// Finds the foot of the perpendicular from a point to a surface, from a guess.
#pragma once

#include "kernel/geometry/surfaces/PvGeSurface.h"

/// Newton's method on the distance, then, if that fails, on the offset in the tangent plane. Where both fail, the
/// result is where they stopped. The surface must supply second derivatives.
PvGePoint2d pvgeRefineProjection(const PvGeSurface& surface, const PvGePoint3d& point, const PvGePoint2d& guess);
