/// The exact NURBS nets of surfaces swept from NURBS curves: moved along a segment, added to one another, or turned
/// about an axis. Each keeps its curves' degrees and knots.
#pragma once

#include "kernel/geometry/splines/PvGeNurbNet.h"

#include <optional>

/// The curve moved from `from` to `to` while the new parameter runs from `lower` to `upper`, linearly; the new
/// parameter is u when `moveAlongU`, and v otherwise.
PvGeNurbNet pvgeExtrusionNet(const PvGeNurbDefinition& curve, const PvGeVector3d& from, const PvGeVector3d& to,
                             double lower, double upper, bool moveAlongU);

/// The surface a(u) + b(v) - base.
PvGeNurbNet pvgeSumNet(const PvGeNurbDefinition& a, const PvGeNurbDefinition& b, const PvGePoint3d& base);

/// The profile, along u, turned counter-clockwise about the axis from `startAngle` to `endAngle`, along v: rows of
/// quadratic arcs of at most a quarter turn each, with the angles as the knots between them. Nothing when the end
/// angle is not above the start, the sweep is over a full turn, or the axis has no direction.
std::optional<PvGeNurbNet> pvgeRevolutionNet(const PvGeNurbDefinition& profile, const PvGePoint3d& axisPoint,
                                             const PvGeVector3d& axis, double startAngle, double endAngle);
