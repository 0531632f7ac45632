/// The bounds of each kind of drawable, in logical units, as the extents of a sheet count them.
#pragma once

#include "import/dwf/w2d/reader/W2dObjects.h"

#include <span>

/// Null bounds (both corners at the origin) for no points.
W2dBounds boundsOf(std::span<const W2dPoint> points);
/// The box around the whole ellipse, whatever its arc.
W2dBounds boundsOf(const W2dEllipse& ellipse);
/// The text's bounds when it has them, else its position alone.
W2dBounds boundsOf(const W2dText& text);
W2dBounds boundsOf(const W2dImage& image);
