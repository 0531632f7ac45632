/// The exact NURBS nets of surfaces swept from NURBS curves: moved along a segment, added to one another, or turned
/// about an axis. Each keeps its curves' degrees and knots.
#pragma once

#include "kernel/geometry/splines/PvGeNurbNet.h"

#include <functional>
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

/// What a pipe's section is at a parameter of its spine: a curve, the same count of control points and the same knots
/// at every parameter; nothing where there is none.
using PvGePipeSection = std::function<std::optional<PvGeNurbDefinition>(double)>;

/// A section swept along a spine, along u, the spine along v: the spine cut into Bezier segments, a section at each
/// segment's ends, and the rows between carried along the spine's control polygon through mitre planes from both
/// ends and blended. Nothing when a section cannot be made or differs from the first in its control points or knots,
/// or when two control points of the spine in a row coincide.
std::optional<PvGeNurbNet> pvgePipeNet(const PvGeNurbDefinition& spine, const PvGePipeSection& section);
