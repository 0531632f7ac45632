/// The shorthand forms in which files give a spline's knots, and their expansion.
#pragma once

#include "kernel/geometry/splines/PvGeNurbDefinition.h"

#include <optional>

/// The valid, clamped definition that the given one stands for, or nothing. Besides the full knot vector there may be
/// one knot per control point or, for a periodic curve whose control points form a ring, one more than that.
std::optional<PvGeNurbDefinition> pvgeClampedDefinition(PvGeNurbDefinition given, bool periodic);
