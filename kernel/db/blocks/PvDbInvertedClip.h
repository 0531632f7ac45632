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

/// The keyhole of an inverted clip over content that fills `content`, for a clip that may run along the content's
/// edge: the box grows to hold the clip, and when the clip touches the grown box, its points on the box's edges move
/// 0.0004 inward first, so that the keyhole keeps a rim there. Two points stand for the corners of a rectangle, in
/// either order. Appends to `result` and answers as pvDbBuildInvertedClipPolygon does.
bool pvDbInvertedClipToPolygon(std::span<const PvGePoint2d> clip, PvGeExtents2d content, PvArray<PvGePoint2d>& result);

/// A rectangle's two corners as lower left and upper right; other point sets stay as they are.
void pvDbOrderRectangleCorners(PvArray<PvGePoint2d>& points);
