#include "devices/bitmap/PvGsBitmapSurface.h"

#include "kernel/geometry/PvGeAngles.h"
#include "platform/PvLineSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

/// Mask bytes of a pixel inside a clip contour.
constexpr std::uint8_t kInsideMask = 2;

} // namespace

void PvGsBitmapSurface::attach(std::span<std::uint8_t> pixels, int width, int height, std::size_t scanLineSize)
{
    m_pixels = pixels;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_scanLineSize = scanLineSize;
    m_blendedRuns.setRows(m_height);
    clearMask();
    resetClipRect();
}

void PvGsBitmapSurface::setClipRect(int xMin, int rowMin, int xMax, int rowMax)
{
    m_clipXMin = std::max(xMin, 0);
    m_clipXMax = std::min(xMax, m_width - 1);
    m_clipRowMin = std::max(rowMin, 0);
    m_clipRowMax = std::min(rowMax, m_height - 1);
}

void PvGsBitmapSurface::setMask(std::span<std::uint8_t> mask, int originX, int originRow, int stride, int rows)
{
    m_mask = mask;
    m_maskOriginX = originX;
    m_maskOriginRow = originRow;
    m_maskStride = stride;
    m_maskRows = rows;
}

bool PvGsBitmapSurface::isMaskedOut(int x, int row) const
{
    if (m_mask.empty())
        return false;
    const int column = x - m_maskOriginX;
    const int maskRow = row - m_maskOriginRow;
    if (column < 0 || column >= m_maskStride || maskRow < 0 || maskRow >= m_maskRows)
        return true;
    return m_mask[std::size_t(maskRow) * std::size_t(m_maskStride) + std::size_t(column)] == 0;
}

std::span<const std::uint8_t, 3> PvGsBitmapSurface::pixelAt(int x, int row) const
{
    return std::span<const std::uint8_t, 3>(m_pixels.data() + row * m_scanLineSize + 3 * std::size_t(x), 3);
}

void PvGsBitmapSurface::writePixel(int x, int row, PvGsBitmapColor color)
{
    if (!isMaskedOut(x, row))
        pvBlendPixel(pixel(x, row), color);
}

void PvGsBitmapSurface::writeRun(int row, int first, int last, PvGsBitmapColor color)
{
    if (color >> 24 == 0)
        return;
    std::uint8_t* at = pixel(first, row);
    for (int x = first; x <= last; ++x, at += 3) {
        if (!isMaskedOut(x, row))
            pvBlendPixel(at, color);
    }
}

void PvGsBitmapSurface::setPixel(int x, int y, PvGsBitmapColor color)
{
    const int row = m_height - y;
    if (x < m_clipXMin || x > m_clipXMax || row < m_clipRowMin || row > m_clipRowMax)
        return;
    writePixel(x, row, color);
}

void PvGsBitmapSurface::fillRowSpan(int row, int x1, int x2, PvGsBitmapColor color)
{
    if (row < m_clipRowMin || row > m_clipRowMax)
        return;
    const int first = std::max(std::min(x1, x2), m_clipXMin);
    const int last = std::min(std::max(x1, x2), m_clipXMax);
    if (first > last)
        return;
    if (!m_isStroking)
        return writeRun(row, first, last, color);
    // A rim blends only where the stroke has blended nothing yet, whatever lies over what.
    m_blendedRuns.forEachNewPiece(row, first, last, PvGsBitmapBlendedRuns::Part::Rim,
                                  [&](int from, int to) { writeRun(row, from, to, color); });
}

PvGsBitmapSurface::Stroke::Stroke(PvGsBitmapSurface& surface, PvGsBitmapColor color) : m_surface(surface)
{
    constexpr PvGsBitmapColor kOpaque = 0xFF;
    const PvGsBitmapColor opacity = color >> 24;
    m_isOutermost = opacity != 0 && opacity != kOpaque && !surface.m_blendedRuns.isInFace();
    if (!m_isOutermost)
        return;
    surface.beginFace();
    surface.m_isStroking = true;
}

PvGsBitmapSurface::Stroke::~Stroke()
{
    if (!m_isOutermost)
        return;
    m_surface.m_isStroking = false;
    m_surface.endFace();
}

void PvGsBitmapSurface::markMaskSpan(int row, int x1, int x2)
{
    if (row < m_clipRowMin || row > m_clipRowMax || m_mask.empty())
        return;
    const int first = std::max(std::min(x1, x2), m_clipXMin);
    const int last = std::min(std::max(x1, x2), m_clipXMax);
    for (int x = first; x <= last; ++x) {
        const int column = x - m_maskOriginX;
        const int maskRow = row - m_maskOriginRow;
        if (column >= 0 && column < m_maskStride && maskRow >= 0 && maskRow < m_maskRows)
            m_mask[std::size_t(maskRow) * std::size_t(m_maskStride) + std::size_t(column)] |= kInsideMask;
    }
}

namespace {

/// Moves the end (p, q) of a line along it onto p = bound; (otherP, otherQ) is the line's other end.
void clipEnd(int& p, int& q, int bound, int otherP, int otherQ)
{
    const std::int64_t shift = std::int64_t(bound - p) * std::int64_t(otherQ - q) / std::int64_t(otherP - p);
    q += static_cast<int>(shift);
    p = bound;
}

} // namespace

void PvGsBitmapSurface::drawLine(int x1, int y1, int x2, int y2, PvGsBitmapColor color)
{
    // A clip rectangle of no pixel, such as a viewport narrower than a pixel of a small picture leaves, has no bound
    // that an end could be moved onto.
    if (m_clipXMin > m_clipXMax || m_clipRowMin > m_clipRowMax)
        return;
    int row1 = m_height - y1;
    int row2 = m_height - y2;
    // Against the columns, then the rows: each end is moved onto the bound that it lies beyond.
    if (x1 < m_clipXMin) {
        if (x2 < m_clipXMin)
            return;
        clipEnd(x1, row1, m_clipXMin, x2, row2);
    }
    if (x1 > m_clipXMax) {
        if (x2 > m_clipXMax)
            return;
        clipEnd(x1, row1, m_clipXMax, x2, row2);
    }
    if (x2 < m_clipXMin)
        clipEnd(x2, row2, m_clipXMin, x1, row1);
    if (x2 > m_clipXMax)
        clipEnd(x2, row2, m_clipXMax, x1, row1);
    if (row1 < m_clipRowMin) {
        if (row2 < m_clipRowMin)
            return;
        clipEnd(row1, x1, m_clipRowMin, row2, x2);
    }
    if (row1 > m_clipRowMax) {
        if (row2 > m_clipRowMax)
            return;
        clipEnd(row1, x1, m_clipRowMax, row2, x2);
    }
    if (row2 < m_clipRowMin)
        clipEnd(row2, x2, m_clipRowMin, row1, x1);
    if (row2 > m_clipRowMax)
        clipEnd(row2, x2, m_clipRowMax, row1, x1);
    // A line that passes by a corner of the rectangle can still end outside it.
    const auto outside = [&](int x, int row) {
        return x < m_clipXMin || x > m_clipXMax || row < m_clipRowMin || row > m_clipRowMax;
    };
    if (outside(x1, row1) || outside(x2, row2))
        return;

    // Both ends are lit.
    const PvLineSteps line(x1, row1, x2, row2);
    line.visit(0, line.major() + 1, [&](std::int64_t x, std::int64_t row) {
        writeLinePixel(static_cast<int>(x), static_cast<int>(row), color);
    });
}

void PvGsBitmapSurface::setLinePixel(int x, int y, PvGsBitmapColor color)
{
    const int row = m_height - y;
    if (x < m_clipXMin || x > m_clipXMax || row < m_clipRowMin || row > m_clipRowMax)
        return;
    writeLinePixel(x, row, color);
}

void PvGsBitmapSurface::writeLinePixel(int x, int row, PvGsBitmapColor color)
{
    if (!m_isStroking)
        return writePixel(x, row, color);
    // The end that a stroke's next line starts from blends once.
    m_blendedRuns.forEachNewPiece(row, x, x, PvGsBitmapBlendedRuns::Part::Rim,
                                  [&](int, int) { writePixel(x, row, color); });
}

void PvGsBitmapSurface::drawRoundDot(int cx, int cy, double radius, PvGsBitmapColor color)
{
    const int diameter = static_cast<int>(pvRoundHalfUp(2.0 * radius));
    if (diameter < 2) {
        setPixel(cx, cy, color);
        return;
    }
    fillDisc(middleOfPixel(cx, cy), radius, color);
}

void PvGsBitmapSurface::drawWideLine(int x1, int y1, int x2, int y2, int width, PvGsBitmapColor color)
{
    fillWideLine(middleOfPixel(x1, y1), middleOfPixel(x2, y2), width, color);
}

void PvGsBitmapSurface::fillWideLine(Place from, Place to, double width, PvGsBitmapColor color)
{
    if (color >> 24 == 0)
        return;
    const Face face(*this);
    pvForEachRoundEndedLineRun(from, to, width, coveredWindow(),
                               [&](int y, int first, int last) { fillRowSpan(m_height - 1 - y, first, last, color); });
}

void PvGsBitmapSurface::fillDisc(Place centre, double radius, PvGsBitmapColor color)
{
    if (color >> 24 == 0)
        return;
    const Face face(*this);
    pvForEachDiscRun(centre, radius, coveredWindow(),
                     [&](int y, int first, int last) { fillRowSpan(m_height - 1 - y, first, last, color); });
}

void PvGsBitmapSurface::fillConvexPolygon(std::span<const Place> corners, PvGsBitmapColor color)
{
    if (color >> 24 == 0)
        return;
    const Face face(*this);
    pvForEachConvexPolygonRun(corners, coveredWindow(),
                              [&](int y, int first, int last) { fillRowSpan(m_height - 1 - y, first, last, color); });
}

PvGsBitmapSurface::TriangleBounds PvGsBitmapSurface::triangleBounds() const
{
    return {.xMin = m_clipXMin,
            .xEnd = m_clipXMax + 1,
            .yMin = m_height - 1 - m_clipRowMax,
            .yEnd = m_height - m_clipRowMin};
}

void PvGsBitmapSurface::fillMaskTriangle(int x1, int y1, int x2, int y2, int x3, int y3)
{
    constexpr double kMiddle = 0.5;
    struct Corner {
        double x, row;
    };
    Corner corners[3] = {
        {double(x1), double(m_height - y1)}, {double(x2), double(m_height - y2)}, {double(x3), double(m_height - y3)}};
    std::stable_sort(std::begin(corners), std::end(corners),
                     [](const Corner& a, const Corner& b) { return a.row < b.row; });
    const auto [first, middle, last] = corners;
    // The rows whose middles lie from the lowest corner up to, not on, the highest; a row of none has none.
    const int firstRow = std::max(static_cast<int>(std::ceil(first.row - kMiddle)), m_clipRowMin);
    const int endRow = std::min(static_cast<int>(std::ceil(last.row - kMiddle)), m_clipRowMax + 1);
    for (int row = firstRow; row < endRow; ++row) {
        const double height = row + kMiddle;
        const auto along = [height](const Corner& from, const Corner& to) {
            return from.x + (height - from.row) * (to.x - from.x) / (to.row - from.row);
        };
        const double longX = along(first, last);
        const double otherX = height < middle.row ? along(first, middle) : along(middle, last);
        // The pixels whose middles lie from the left edge up to, not on, the right one.
        const int firstX = static_cast<int>(std::ceil(std::min(longX, otherX) - kMiddle));
        const int lastX = static_cast<int>(std::ceil(std::max(longX, otherX) - kMiddle)) - 1;
        if (firstX <= lastX)
            markMaskSpan(row, firstX, lastX);
    }
}
