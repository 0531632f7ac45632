/// What one regeneration of a drawable leaves for one view: metafiles by layer, and where they draw.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gs/vectorizer/PvGsMetafileRecorder.h"
#include "kernel/runtime/PvLineWeight.h"

struct PvGsNodeRecording {
    PvArray<PvGsMetafilePart> parts;
    /// In the world; not valid when the drawable drew nothing.
    PvGeExtents3d extents;
    PvLineWeight maxLineweight = PvLineWeight::W000;
    /// The facts of the view on which the metafiles depend.
    PvGiViewDependencies dependencies;
    /// The view's world-to-eye matrix as it was recorded: the metafiles hold eye-space geometry. A view that has only
    /// moved sideways since plays them moved by the difference, on a device that can.
    PvGeMatrix3d worldToEye;
};
