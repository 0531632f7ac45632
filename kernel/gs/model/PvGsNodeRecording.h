/// What one regeneration of a drawable leaves for one view: metafiles by layer, and where they draw.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gs/vectorizer/PvGsMetafileRecorder.h"
#include "kernel/runtime/PvLineWeight.h"

struct PvGsNodeRecording {
    PvArray<PvGsMetafilePart> parts;
    /// In the world; not valid when the drawable drew nothing.
    PvGeExtents3d extents;
    PvLineWeight maxLineweight = PvLineWeight::W000;
    /// The facts of the view on which the metafiles depend.
    PvGiViewDependencies dependencies;
};
