/// Makes the surface wrapper of a face by the kind of its surface, and tells whether the face's loops run against
/// the sense that the mesh builder expects in the parameter plane.
#pragma once

#include "kernel/modeler/render/wrSurface.h"

#include <memory>

class PvBrFace;

/// A plane, sphere, cylinder, cone, torus, their elliptical forms and spline surfaces get their own wrappers (an
/// outside surface that stands for one of them too); any other surface a wrapper over its NURBS form. Null for a
/// face without a surface, or one of another kind without a NURBS form. The creator sets the wrapper's
/// face orientation, settings and path.
std::unique_ptr<wrSurface> wrCreateSurface(const PvBrFace& face);

/// Whether the face's loops run clockwise in the parameter plane of its wrapper's surface.
bool wrFaceReversed(const wrSurface& surface);
