/// The arrowheads of dimensions and leaders: blocks of the drawing, named by the dimension variables, and built on
/// demand for the standard ones.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvString.h"

class PvDbDatabase;
class PvGiGeometry;
class PvGiSubEntityTraits;

/// The block of the named arrowhead, with or without the standard names' leading "_", found without regard to case.
/// Null for the default arrowhead (an empty name or ".") and for a name that the drawing has no block of.
PvDbObjectId pvDbFindArrowBlockId(PvStringView name, PvDbDatabase* database);

/// The same, but a standard arrowhead that the drawing lacks is built first, as a block named "_" and its name.
PvDbObjectId pvDbGetArrowBlockId(PvStringView name, PvDbDatabase* database);

/// The block's name without one leading "_"; empty for the null id.
PvString pvDbGetArrowName(PvDbObjectId blockId);

/// Whether the dimension or leader line runs on through this arrowhead rather than stopping at its base.
bool pvDbArrowKeepsLine(PvStringView name);

/// The frame that an arrowhead block or the closed arrow is drawn in: the tip at `tip`, x along `direction` (from the
/// line towards the tip), y across it in the plane of `normal`, each axis `size` long.
PvGeMatrix3d pvDbArrowHeadFrame(const PvGePoint3d& tip, const PvGeVector3d& direction, const PvGeVector3d& normal,
                                double size);

/// The default arrowhead: a closed triangle in the frame, as long as the frame's x axis and a third as wide, filled as
/// the drawing's FILLMODE says (filled without a drawing).
void pvDbDrawClosedArrow(PvGiGeometry& geometry, PvGiSubEntityTraits& traits, const PvGeMatrix3d& frame,
                         const PvDbDatabase* database);
