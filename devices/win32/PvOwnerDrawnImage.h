/// How a view that has no canvas draws an object that paints itself: the object paints the part of itself that shows
/// on a canvas of that size, and the view draws the canvas as an image.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiPrimitives.h"

class PvGiCommonDraw;
class PvGiConveyorGeometry;

/// Where a view shows what it draws.
struct PvOwnerDrawnFrame {
    PvGeMatrix3d modelToEye;
    /// From eye space to the pixels of the picture, counted from its lower left corner.
    PvGeMatrix3d eyeToPixels;
    /// The view's field, in eye space.
    PvGeExtents2d viewField;
    int pictureWidth = 0;
    int pictureHeight = 0;
    /// What is cut away to the view's field, and to the picture.
    bool clipsToField = true;
    bool clipsToPicture = true;
};

/// Lets the object paint the part of itself that shows, and sends that as a raster image in eye space into
/// `eyeOutput`. Sends nothing where nothing shows, or where a device-aligned object lies askew. A part more than 4096
/// pixels long is painted at that length, and stretched. A frame that cuts nothing away still cuts an object that
/// would be more than 4096 pixels long to what shows of it: the answer tells whether it did, and so whether the image
/// depends on the view's field.
bool pvOwnerDrawDcViaGdiBitmap(const PvGiPlacedSelfDrawable& placed, const PvOwnerDrawnFrame& frame,
                               PvGiCommonDraw& draw, PvGiConveyorGeometry& eyeOutput);
