/// Turns the loops of a hatch into the rings that bound its strokes and its fill.
#pragma once

#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/runtime/PvFlags.h"

#include <cstdint>

/// How a hatch treats the islands inside its outline. The values are those of the drawing formats.
enum class PvHatchStyle : std::int32_t {
    kNormal = 0, ///< Hatched and blank areas alternate inwards.
    kOuter = 1,  ///< Everything inside the first islands is blank.
    kIgnore = 2  ///< Islands are hatched over.
};

/// The values are those of the drawing formats.
enum class PvHatchLoopType : std::uint32_t {
    kExternal = 1,
    kPolyline = 2,
    kDerived = 4,
    kTextbox = 8,
    kOutermost = 16,
    kNotClosed = 32,
    kSelfIntersecting = 64,
    kTextIsland = 128,
    kDuplicate = 256,
    kPolylineForm = 512
};

struct PvGeHatchLoop {
    PvFlags<PvHatchLoopType> type;
    PvArray<PvGeEdge2d> edges;
};

/// The rings whose even-odd interior is to be hatched, for pvgeGenerateHatchStrokes and pvgeTriangulateRings.
/// Drawings hold loops with gaps, and with edges that are reversed or out of order: loose ends are joined to the
/// nearest ones. Duplicate loops, and text boxes that lie in a blank island, are left out.
PvArray<PvGeRing> pvgeHatchRings(std::span<const PvGeHatchLoop> loops, PvHatchStyle style,
                                 const PvGeTolerance& tol = {});
