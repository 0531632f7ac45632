/// Draws the current layout of a drawing into a picture in memory, on the offscreen OpenGL device.
#pragma once

#include "app/convert/ConversionOptions.h"
#include "kernel/runtime/PvSmartPtr.h"

class PvDbDatabase;
class PvGiRasterImage;

/// Of the options it takes the area, the size, the background and the screen's resolution. Throws PvError when the
/// device cannot be made or refuses the picture.
PvSmartPtr<PvGiRasterImage> renderCurrentLayout(PvDbDatabase& drawing, const ConversionOptions& options);

/// The largest size within `wanted` that has the proportions of the field, and at least one pixel each way.
PixelSize fittedPictureSize(PixelSize wanted, double fieldWidth, double fieldHeight);
