/// Which rings lie inside which, and the faces with holes that follow from it.
#pragma once

#include "kernel/geometry/polygons/PvGeRing.h"

#include <cstdint>
#include <optional>

struct PvGeRingNesting {
    std::optional<std::size_t> parent; ///< The smallest ring around this one.
    int depth = 0;                     ///< How many rings are around it; odd for a hole.
};

/// One entry for each ring. The rings may touch but should not cross. Where finding how they nest would test points
/// against more than some 16 million corners, as for tens of thousands of rings whose boxes all hold one another, the
/// rings not placed by then lie in none.
PvArray<PvGeRingNesting> pvgeNestRings(std::span<const PvGeRing> rings, const PvGeTolerance& tol = {});

struct PvGeShell2d {
    PvArray<PvGePoint2d> points;
    /// For each face its corner count and indices, followed by those of its holes with the count negated.
    PvArray<std::int32_t> faceList;
};

/// Groups the loops into faces with holes. The points are those of the loops, in their order.
PvGeShell2d pvgeLoopsToShell(std::span<const PvGeRing> loops, const PvGeTolerance& tol = {});
