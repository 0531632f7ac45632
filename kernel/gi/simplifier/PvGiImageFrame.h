/// Where the boundary of a placed raster image lies.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/runtime/PvArray.h"

#include <optional>

/// From the coordinates of a boundary, which count pixel centres from the top left, to those the image is placed in.
PvGeMatrix3d pvGiPixelsToModel(const PvGiPlacedImage& image);

/// Appends the corners of the boundary, in pixels and without a last one that repeats the first, cut to the image:
/// there are no pixels beyond it. No boundary is the whole image, and two points are the corners of a rectangle. A
/// polygon is reversed, since Y runs downwards.
void pvGiAppendImageBoundary(const PvGiPlacedImage& image, PvArray<PvGePoint2d>& corners);

/// The unit normal of the plane that the image's pixels span, judged by the directions of their sides alone, so that
/// an image of pixels however small shows; nothing when a side is of no length, not finite, or along the other.
std::optional<PvGeVector3d> pvGiImageNormal(const PvGiPlacedImage& image);
