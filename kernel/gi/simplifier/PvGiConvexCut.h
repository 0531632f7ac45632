/// Convex pieces of a flat area, cut so that two of them cover no place twice: the outlines of the wide segments of a
/// polyline overlap where their ends do not meet, and a translucent polyline blends each place it covers once.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiPrimitives.h"

#include <span>
#include <vector>

/// A convex polygon in a plane, and whether each of its edges shows: edge i runs from corner i to the next.
struct PvGiConvexPiece {
    std::vector<PvGePoint3d> corners;
    std::vector<PvGiVisibility> edges;

    /// A piece of the corners, every edge visible unless `edges` is given.
    static PvGiConvexPiece of(std::span<const PvGePoint3d> corners, std::span<const PvGiVisibility> edges = {});
    PvGeExtents3d extents() const;
};

/// Appends to `out` what of `piece` lies outside `other`, both convex in the plane of the unit `normal`, as convex
/// pieces that meet edge to edge. Each keeps the visibility of the edges of `piece` that it keeps; an edge along
/// `other`, inside the two together, is invisible. Answers false, appending nothing, where the two do not overlap, or
/// only along an edge or at a corner, and where either is not convex or has no area: `piece` then stays whole.
bool pvGiCutAway(const PvGiConvexPiece& piece, const PvGiConvexPiece& other, const PvGeVector3d& normal,
                 std::vector<PvGiConvexPiece>& out);

/// Adds to the edges of the pieces each of the corners that lies within one, and moves each corner of theirs that lies
/// a rounding away from one of them onto it, so that pieces that meet along an edge meet corner to corner there;
/// answers whether it changed any.
bool pvGiAddCornersOnEdges(std::vector<PvGiConvexPiece>& pieces, std::span<const PvGePoint3d> corners);

/// Hides each edge of the pieces that lies along an edge of one of `others`, which meets it there from the other
/// side: it lies inside the two.
void pvGiHideSharedEdges(std::vector<PvGiConvexPiece>& pieces, std::span<const PvGiConvexPiece> others);
