/// The pixels whose middles a convex polygon or a disc covers, row by row: how the GDI and software devices fill the
/// bands, ends, joins and round dots of wide lines where they lie, so that both light the same pixels.
#pragma once

#include "devices/win32/PvPixelHalfTolerance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

/// A position in pixels from the picture's top left corner, y down: pixel (x, y) covers the square from (x, y) to
/// (x + 1, y + 1), and its middle lies at (x + 0.5, y + 0.5).
struct PvPixelPlace {
    double x = 0.0;
    double y = 0.0;
};

/// The pixels that a caller takes: the columns from `left` up to, not including, `right`, of the rows from `top` up to
/// `bottom`.
struct PvPixelWindow {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

namespace pvCoveredRuns {

/// Of the middles on an edge, those on the left and the lower ones (of greater y) are covered, so that two polygons
/// that meet along an edge share no pixel and leave none between them. A middle within the tolerance of an edge
/// counts as on it: positions that transforms composed in another order put some units in the last place apart
/// cover the same pixels.
constexpr double kMiddle = 0.5;
constexpr double kTolerance = kPvPixelHalfTolerance;
/// What lies farther out than this, or is no number, covers nothing: no picture reaches it.
constexpr double kFarthest = 1 << 30;

/// The first row whose middle lies below `top`, and the last whose middle lies at or above `bottom`.
inline int firstRowBelow(double top)
{
    return static_cast<int>(std::floor(top + kTolerance - kMiddle)) + 1;
}
inline int lastRowAtOrAbove(double bottom)
{
    return static_cast<int>(std::floor(bottom + kTolerance - kMiddle));
}

/// Calls `visit(row, first, last)` with the pixels of the window whose middles lie from `left` on, up to, not on,
/// `right`.
template <class Visit>
void visitRun(int row, double left, double right, const PvPixelWindow& window, Visit& visit)
{
    const int first = std::max(static_cast<int>(std::ceil(left - kTolerance - kMiddle)), window.left);
    const int last = std::min(static_cast<int>(std::ceil(right - kTolerance - kMiddle)) - 1, window.right - 1);
    if (first <= last)
        visit(row, first, last);
}

/// Whether what spans from `left` to `right` may cover the middle of a pixel of the window's columns.
inline bool mayReachColumns(double left, double right, const PvPixelWindow& window)
{
    return right + kTolerance > window.left + kMiddle - 1 && left - kTolerance < window.right - kMiddle + 1;
}

} // namespace pvCoveredRuns

/// Calls `visit(row, first, last)` for each row of the window with the pixels first to last of it, both included,
/// whose middles the convex polygon covers. One wholly beside the window costs no row.
template <class Visit>
void pvForEachConvexPolygonRun(std::span<const PvPixelPlace> corners, const PvPixelWindow& window, Visit&& visit)
{
    using namespace pvCoveredRuns;
    if (corners.size() < 3)
        return;
    double top = kFarthest, bottom = -kFarthest, leftmost = kFarthest, rightmost = -kFarthest;
    for (const PvPixelPlace& corner : corners) {
        if (!(std::abs(corner.x) < kFarthest && std::abs(corner.y) < kFarthest))
            return;
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
        leftmost = std::min(leftmost, corner.x);
        rightmost = std::max(rightmost, corner.x);
    }
    if (!mayReachColumns(leftmost, rightmost, window))
        return;
    const int endOfRows = std::min(lastRowAtOrAbove(bottom) + 1, window.bottom);
    for (int row = std::max(firstRowBelow(top), window.top); row < endOfRows; ++row) {
        const double middle = row + kMiddle;
        double left = kFarthest, right = -kFarthest;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            // Each edge from its upper end, so that two polygons that share it find it at the same x.
            const PvPixelPlace& from = corners[i];
            const PvPixelPlace& to = corners[(i + 1) % corners.size()];
            const PvPixelPlace& a = from.y < to.y ? from : to;
            const PvPixelPlace& b = from.y < to.y ? to : from;
            if (a.y == b.y || middle < a.y - kTolerance || middle > b.y + kTolerance)
                continue;
            const double share = std::clamp((middle - a.y) / (b.y - a.y), 0.0, 1.0);
            const double x = a.x + (b.x - a.x) * share;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        visitRun(row, left, right, window, visit);
    }
}

/// As pvForEachConvexPolygonRun, for the disc: one of an even diameter about the corner of a pixel spans as many
/// pixels as its diameter, as one of an odd diameter about the middle of a pixel does.
template <class Visit>
void pvForEachDiscRun(PvPixelPlace centre, double radius, const PvPixelWindow& window, Visit&& visit)
{
    using namespace pvCoveredRuns;
    if (!(radius > 0) || !(std::abs(centre.x) + radius < kFarthest && std::abs(centre.y) + radius < kFarthest) ||
        !mayReachColumns(centre.x - radius, centre.x + radius, window))
        return;
    const int endOfRows = std::min(lastRowAtOrAbove(centre.y + radius) + 1, window.bottom);
    for (int row = std::max(firstRowBelow(centre.y - radius), window.top); row < endOfRows; ++row) {
        const double across = row + kMiddle - centre.y;
        const double halfWidth = std::sqrt(std::max(radius * radius - across * across, 0.0));
        visitRun(row, centre.x - halfWidth, centre.x + halfWidth, window, visit);
    }
}

/// The band of a wide line from `from` to `to`: its corners half the width to either side, in turn. A piece shorter
/// than a hundred-thousandth of a pixel has none: it is its round ends alone.
inline std::optional<std::array<PvPixelPlace, 4>> pvWideLineBand(PvPixelPlace from, PvPixelPlace to, double width)
{
    const double vx = to.x - from.x;
    const double vy = to.y - from.y;
    const double squared = vx * vx + vy * vy;
    constexpr double kLeastSquaredLength = 1e-10;
    if (!(squared > kLeastSquaredLength))
        return std::nullopt;
    const double scale = width * 0.5 / std::sqrt(squared);
    const double ox = -vy * scale;
    const double oy = vx * scale;
    return std::array<PvPixelPlace, 4>{
        {{from.x + ox, from.y + oy}, {to.x + ox, to.y + oy}, {to.x - ox, to.y - oy}, {from.x - ox, from.y - oy}}};
}

/// As pvForEachConvexPolygonRun, for a wide line from `from` to `to` with round ends: its band, then the disc about
/// each end. The runs of the three overlap; a caller that blends gathers them into one shape.
template <class Visit>
void pvForEachRoundEndedLineRun(PvPixelPlace from, PvPixelPlace to, double width, const PvPixelWindow& window,
                                Visit&& visit)
{
    if (const auto band = pvWideLineBand(from, to, width))
        pvForEachConvexPolygonRun(*band, window, visit);
    pvForEachDiscRun(from, width * 0.5, window, visit);
    pvForEachDiscRun(to, width * 0.5, window, visit);
}
