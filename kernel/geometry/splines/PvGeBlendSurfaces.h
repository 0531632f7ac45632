/// The NURBS surfaces that stand in for the offset and blend surfaces of solid models.
#pragma once

#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"

/// Moves each control point along the normal that its neighbours suggest. False, with nothing changed, when some
/// point has none.
bool offsetControlNet(PvGeNurbSurface& surface, double distance);

/// The short arc between the points at which a ball, centred on the spine, touches the two surfaces.
PvGeCircArc3d rollingBallSection(const PvGeSurface& a, const PvGeSurface& b, const PvGeCurve3d& spine, double param,
                                 double radius);

/// The surface through such sections: cubic in u along the spine, or in v. Nothing for a spine without length.
std::optional<PvGeNurbSurface> rollingBallBlendSurface(const PvGeCurve3d& spine, const PvGeSurface& a,
                                                       const PvGeSurface& b, double radius, bool spineAlongU = true);
