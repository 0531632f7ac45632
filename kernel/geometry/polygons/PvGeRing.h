/// Closed polygons of the plane, and the questions that can be asked of one.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/runtime/PvArray.h"

#include <span>

/// The corners of a polygon. The edge from the last to the first is implied.
using PvGeRing = PvArray<PvGePoint2d>;

/// A straight piece of a boundary or of a hatch line.
struct PvGeEdge2d {
    PvGePoint2d start, end;
};

enum class PvGeContainment { Outside, Inside, OnBoundary };

/// Positive for a counter-clockwise ring.
double pvgeSignedArea(std::span<const PvGePoint2d> ring);

/// By the even-odd rule.
PvGeContainment pvgePointInPolygon(const PvGePoint2d& point, std::span<const PvGePoint2d> ring,
                                   const PvGeTolerance& tol = {});

/// The pieces of the segment that lie inside the ring or on it, in order from the segment's start.
PvArray<PvGeEdge2d> pvgeSplitSegmentByContour(const PvGeEdge2d& segment, std::span<const PvGePoint2d> ring,
                                              const PvGeTolerance& tol = {});

/// Whether two edges cross each other; touching is not crossing. A ring too tangled to resolve counts as crossing.
bool pvgeIsSelfIntersecting(std::span<const PvGePoint2d> ring);

/// The ring with each crossing inserted into both of its edges, so that it only touches itself; a ring too tangled to
/// resolve (millions of pairs of edges side by side, or more crossings than corners) as it is.
PvGeRing pvgeSplitAtSelfIntersections(std::span<const PvGePoint2d> ring);
