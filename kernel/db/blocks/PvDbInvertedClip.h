/// The polygon that stands for an inverted clip where only ordinary clips are understood: the region between a box
/// around the clipped content and the clip's own polygon, entered through a narrow slit.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/runtime/PvArray.h"

#include <span>

/// The slit runs from the boundary's vertex nearest to a side of the box straight to that side. Two points stand for
/// the corners of a rectangle. Appends the polygon to `result` and answers whether it is usable: more than two points
/// and no crossing of its own. Throws InvalidIndex for no points.
bool pvDbBuildInvertedClipPolygon(std::span<const PvGePoint2d> points, const PvGeExtents2d& box,
                                  PvArray<PvGePoint2d>& result);
