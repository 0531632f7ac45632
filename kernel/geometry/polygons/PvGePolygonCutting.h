/// Cuts polygons with planes, and loops with lines and boxes.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/polygons/PvGeRing.h"

#include <optional>

class PvGeExtents2d;

/// The corners of a planar polygon in space. The edge from the last to the first is implied.
using PvGePolygon3d = PvArray<PvGePoint3d>;

/// Appends to `pieces` the parts of the polygon on the side of the plane to which `normal` points.
/// False when the polygon was appended whole.
bool pvgeClipPolygonByPlane(std::span<const PvGePoint3d> polygon, PvArray<PvGePolygon3d>& pieces,
                            const PvGePoint3d& point, const PvGeVector3d& normal, const PvGeTolerance& tol = {});
bool pvgeClipPolygonsByPlane(std::span<const PvGePolygon3d> polygons, PvArray<PvGePolygon3d>& pieces,
                             const PvGePoint3d& point, const PvGeVector3d& normal, const PvGeTolerance& tol = {});

/// The same in the plane, for the line through `point` that is perpendicular to `normal`.
bool pvgeClipLoopByLine(std::span<const PvGePoint2d> loop, PvArray<PvGeRing>& pieces, const PvGePoint2d& point,
                        const PvGeVector2d& normal, const PvGeTolerance& tol = {});
bool pvgeClipLoopsByLine(std::span<const PvGeRing> loops, PvArray<PvGeRing>& pieces, const PvGePoint2d& point,
                         const PvGeVector2d& normal, const PvGeTolerance& tol = {});

/// The loop cut to the box (Sutherland and Hodgman): a side that the box cuts runs along it. The box is convex, so
/// the loop's inside within the box, by either rule of filling, is what is left inside. Corners on the box are inside.
PvArray<PvGePoint2d> pvgeCutLoopByBox(std::span<const PvGePoint2d> loop, const PvGeExtents2d& box);

/// Moves each point of a contour of the XY plane along Z into `plane`, and maps it by `worldToPlane`. A contour of two
/// points is the rectangle with those opposite corners.
PvGeRing pvgeProjectContourToPlane(std::span<const PvGePoint2d> contour, const PvGePlane& plane,
                                   const PvGeMatrix3d& worldToPlane);

/// Where the plane passes through the vertical prism over `rectangle`, in the plane's coordinates; empty when it
/// does not. A vertical plane's section of a prism without a limit is cut off far beyond any drawing.
PvGeRing pvgePrismPlaneSection(const PvGeExtents2d& rectangle, std::optional<double> bottom, std::optional<double> top,
                               const PvGePlane& plane);
