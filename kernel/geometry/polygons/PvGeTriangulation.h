/// Cuts the area inside a set of rings into triangles.
#pragma once

#include "kernel/geometry/polygons/PvGeRing.h"

#include <array>
#include <cstdint>

struct PvGeTriangle {
    /// Indices of PvGeTriangulation::points, counter-clockwise.
    std::array<std::int32_t, 3> corners;
    /// Whether the edge from each corner to the next is part of a ring.
    std::array<bool, 3> onBoundary;
};

struct PvGeTriangulation {
    /// The points of the rings in their order, then one for each place where edges cross, and for rings of many
    /// corners one for each place where a cut into pieces crosses an edge.
    PvArray<PvGePoint2d> points;
    /// For each point, the point of the rings whose attributes it should take: itself, or for a point made on edges
    /// the nearest end of them.
    PvArray<std::int32_t> sources;
    PvArray<PvGeTriangle> triangles;
    /// False when the rings were too tangled to cut, and gave no triangles: the caller tells its user.
    bool isComplete = true;

    /// For each triangle, 3 and its corners.
    PvArray<std::int32_t> faceList() const;
};

/// By the even-odd rule, so the rings may have any order and direction, and may cross. A ring with a coordinate that
/// is not finite, or too large to compute with, gives no triangles. So do rings too tangled to cut in bounded memory,
/// which are not complete then: rings whose edges cross more than 524,288 times, and more often than they have
/// corners. Rings of many corners or crossings are cut into trapezoids, and may give more points and
/// triangles than their corners.
PvGeTriangulation pvgeTriangulateRings(std::span<const PvGeRing> rings);
PvGeTriangulation pvgeTriangulatePolygon(std::span<const PvGePoint2d> ring);
/// The same area cut first into a grid of `cellsAcross` by `cellsAcross` cells over the rings' box, each cell
/// triangulated apart, so that no triangle reaches beyond its cell, however many corners the rings have. Edges along
/// the lines between cells are not on the boundary; cells that share a side have the same points along it.
PvGeTriangulation pvgeTriangulateRingsInCells(std::span<const PvGeRing> rings, int cellsAcross);
