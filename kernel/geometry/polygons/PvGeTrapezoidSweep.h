/// Cuts the even-odd inside of rings of any size and tangle into triangles in time that grows as (n + k) log n, for
/// n corners and k crossings, where a sweep that keeps its edges in a list pays for each corner with the edges beside
/// it.
#pragma once

#include "kernel/geometry/polygons/PvGeTriangulation.h"

#include <cstdint>
#include <span>
#include <vector>

/// The rings are given by their corners among `result.points`. The sweep runs along X and keeps its edges in a
/// balanced tree: between two places where it stops, the inside between two edges next to each other is a trapezoid
/// with sides of constant X, cut into two triangles. Where edges cross, the crossing is added to the points and to both
/// edges; so are the corners of the trapezoids that lie inside edges. Each added point takes the attributes of the
/// nearer end of its edge's first ring edge, as `result.sources` records. Corners of edges upright within some thousand
/// roundings of their coordinates take one X, which the triangles keep. Appends to `result` and returns true; returns
/// false, with `result` as it was, when the edges cross more than `mostCrossings` times.
bool pvgeSweepTrapezoids(std::span<const std::vector<std::int32_t>> rings, std::size_t mostCrossings,
                         PvGeTriangulation& result);
