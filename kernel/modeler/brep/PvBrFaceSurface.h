/// The surface of a face as the B-rep access hands it out: a plane or cone bounded a little beyond the face's
/// boundary, and any other surface as the model defines it.
#pragma once

#include "kernel/geometry/PvGeEntityKind.h"

#include <memory>

class PvGeSurface;

namespace ACIS {
class Face;
}

/// Null for a face without a surface of a form known here.
std::unique_ptr<PvGeSurface> pvBrFaceSurface(const ACIS::Face& face);
/// The kind of the library surface behind the face; kExternalBoundedSurface when there is none.
PvGeEntityKind pvBrFaceSurfaceKind(const ACIS::Face& face);
