/// Set operations on areas of the plane.
#pragma once

#include "kernel/geometry/polygons/PvGeRing.h"

enum class PvGeClipOperation { Intersection, ExclusiveOr };

/// Each operand is the area inside its rings by the even-odd rule. In the result, outlines run counter-clockwise and
/// holes clockwise, so pvgeSignedArea tells them apart. Corners of the operands that survive keep their exact
/// coordinates. Throws InvalidInput for a coordinate that is not finite.
PvArray<PvGeRing> pvgeClipPolygons(std::span<const PvGeRing> subject, std::span<const PvGeRing> clip,
                                   PvGeClipOperation operation);
