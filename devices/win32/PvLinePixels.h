/// The pixels of a line one pixel wide on the devices that place its points on their pixels themselves, GDI and the
/// bitmap device: those of the line where it lies, not of the line between its ends rounded to pixels.
#pragma once

#include "devices/win32/PvPixelHalfTolerance.h"
#include "kernel/geometry/PvGePoint2d.h"

#include <algorithm>
#include <cmath>

/// The pixel of a coordinate, in coordinates whose pixel i spans [i, i + 1): what lies on a boundary, or short of it
/// by round-off, takes the pixel after it. Beyond a billion pixels either way, or no number, it stays there.
inline int pvLinePixelOf(double coordinate)
{
    constexpr double kFarthest = 1 << 30;
    const double placed = std::floor(coordinate + kPvPixelHalfTolerance);
    if (!(placed > -kFarthest))
        return -static_cast<int>(kFarthest);
    return static_cast<int>(std::min(placed, kFarthest));
}

/// Visits (column, row) once for each column that the line from `from` to `to` spans, or each row of a steep one,
/// from the pixel of one end towards that of the other: the pixel that holds the line where it crosses the middle of
/// that column or row, or where it ends short of it. Pixel (i, j) spans [i, i + 1) x [j, j + 1). Any piece of one line
/// lights what the whole line lights over that piece, wherever a clip or a pattern cut it, where the steps between its
/// ends rounded to pixels moved with them. Of a picture of `columns` by `rows` pixels, only the columns, or rows, from
/// one before it to one after it are visited.
template <class Visit>
void pvForEachLinePixel(PvGePoint2d from, PvGePoint2d to, int columns, int rows, Visit&& visit)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    // A line at 45 degrees steps along its rows, however round-off leans it.
    constexpr double kTie = 1e-9;
    const bool alongRows = std::abs(dx) >= std::abs(dy) * (1.0 - kTie);
    const int first = -1;
    const int last = alongRows ? columns : rows;
    const double start = alongRows ? from.x : from.y;
    const double end = alongRows ? to.x : to.y;
    const double lowest = std::min(start, end);
    const double highest = std::max(start, end);
    const double slope = alongRows ? (dx == 0.0 ? 0.0 : dy / dx) : dx / dy;
    const double across = alongRows ? from.y : from.x;
    const int startPixel = pvLinePixelOf(start);
    const int endPixel = pvLinePixelOf(end);
    const int step = endPixel >= startPixel ? 1 : -1;
    // Within the window: a line from far beyond it visits only what it shows.
    const int firstVisited = step > 0 ? std::max(startPixel, first) : std::min(startPixel, last);
    const int lastVisited = step > 0 ? std::min(endPixel, last) : std::max(endPixel, first);
    if ((lastVisited - firstVisited) * step < 0)
        return;
    for (int at = firstVisited;; at += step) {
        const double middle = std::clamp(at + 0.5, lowest, highest);
        const int other = pvLinePixelOf(across + (middle - start) * slope);
        if (alongRows)
            visit(at, other);
        else
            visit(other, at);
        if (at == lastVisited)
            break;
    }
}
