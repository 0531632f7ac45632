/// The picture in memory that the software bitmap device draws into, and the scan converter that decides which of
/// its pixels each point, line, dot and triangle changes.
#pragma once

#include "devices/bitmap/PvGsBitmapBlendedRuns.h"
#include "devices/win32/PvCoveredRuns.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

/// Red in bits 0-7, green in 8-15, blue in 16-23 and the opacity in 24-31: 255 covers, 0 leaves the pixel.
using PvGsBitmapColor = std::uint32_t;

constexpr PvGsBitmapColor pvBitmapColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                        std::uint8_t opacity = 0xFF)
{
    return static_cast<PvGsBitmapColor>(red) | static_cast<PvGsBitmapColor>(green) << 8 |
           static_cast<PvGsBitmapColor>(blue) << 16 | static_cast<PvGsBitmapColor>(opacity) << 24;
}

/// What textured triangles are filled from: four bytes a texel, red first and the opacity last, rows unpadded, the
/// row at the image's origin first. Held, not owned.
struct PvGsBitmapTexture {
    std::span<const std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    /// From points of the picture, in pixels from its lower left corner, to texture coordinates in [0, 1].
    PvGeMatrix3d mapping;
    /// Whether a texel of opacity 0 leaves the pixel beneath.
    bool isTransparent = false;
};

/// Rows of three bytes a pixel, blue first, padded to the scan-line size, bottom row first: the rows of a 24-bit
/// raster image. The surface does not own them.
///
/// Points come in device pixels, x to the right and y down. Points, lines and the clip rectangle are on the row
/// height - y; triangles and the rows of round dots on height - 1 - y, so that a corner at y = 0 lands on the top row.
/// Nothing drawn outside the clip rectangle, or where a mask is set and holds 0, changes.
class PvGsBitmapSurface
{
public:
    /// The clip rectangle becomes the whole surface; the mask is dropped.
    void attach(std::span<std::uint8_t> pixels, int width, int height, std::size_t scanLineSize);
    int width() const { return m_width; }
    int height() const { return m_height; }

    /// Columns and rows inclusive, rows counted from the bottom; cut to the surface.
    void setClipRect(int xMin, int rowMin, int xMax, int rowMax);
    void resetClipRect() { setClipRect(0, 0, m_width - 1, m_height - 1); }
    struct ClipRect {
        int xMin, rowMin, xMax, rowMax;
    };
    ClipRect clipRect() const { return {m_clipXMin, m_clipRowMin, m_clipXMax, m_clipRowMax}; }

    /// A byte for each pixel of `rows` rows of `stride` columns, from (originX, originRow). Held, not owned.
    void setMask(std::span<std::uint8_t> mask, int originX, int originRow, int stride, int rows);
    void clearMask() { m_mask = {}; }

    /// The floating-point triangle converters in place of the fixed-point ones.
    void setPrecisionMode(bool precise) { m_precisionMode = precise; }
    bool isPrecisionMode() const { return m_precisionMode; }

    void setPixel(int x, int y, PvGsBitmapColor color);
    /// Pixels x1..x2 of one row, in either order.
    void fillRowSpan(int row, int x1, int x2, PvGsBitmapColor color);
    /// Marks the mask bytes x1..x2 of one row as inside a clip contour.
    void markMaskSpan(int row, int x1, int x2);
    /// Both ends included.
    void drawLine(int x1, int y1, int x2, int y2, PvGsBitmapColor color);
    /// One pixel of a thin line, y as drawLine's: within the clip rectangle, through the mask, and once in a stroke.
    void setLinePixel(int x, int y, PvGsBitmapColor color);
    /// The disc about the middle of the pixel, on the row height - 1 - cy as a triangle's corner; one of a diameter
    /// below 2 is that pixel, on the row height - cy as a point's.
    void drawRoundDot(int cx, int cy, double radius, PvGsBitmapColor color);
    /// A band of the width, in whole pixels, with round ends, between the middles of the pixels, on the rows of
    /// triangles.
    void drawWideLine(int x1, int y1, int x2, int y2, int width, PvGsBitmapColor color);
    void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, PvGsBitmapColor color);
    /// A place on the surface, in the triangles' coordinates (rows height - y) but anywhere between the corners of
    /// pixels.
    using Place = PvPixelPlace;
    /// Fills the pixels whose middles the convex polygon covers, its corners where they lie, as GDI fills them
    /// (pvForEachConvexPolygonRun): of the middles on its edges, those on its left and lower ones, as the triangles
    /// do. A polygon with a corner that is no number or beyond a billion pixels fills nothing. The fill is one face.
    void fillConvexPolygon(std::span<const Place> corners, PvGsBitmapColor color);
    /// Fills the pixels whose middles the disc covers, its centre where it lies, as a polygon and GDI fill them: a disc
    /// of an even diameter about the corner of a pixel spans as many pixels as its diameter, as one of an odd diameter
    /// about the middle of a pixel does.
    void fillDisc(Place centre, double radius, PvGsBitmapColor color);
    /// A band of the width, in pixels, between the two places, with round ends about them: one face.
    void fillWideLine(Place from, Place to, double width, PvGsBitmapColor color);
    /// The corners' opacity bytes are ignored: the one opacity applies to the whole triangle.
    void fillTriangleGouraud(int x1, int y1, PvGsBitmapColor c1, int x2, int y2, PvGsBitmapColor c2, int x3, int y3,
                             PvGsBitmapColor c3, std::uint8_t opacity);
    /// Until clearTexture. A texture without texels is none.
    void setTexture(const PvGsBitmapTexture& texture);
    void clearTexture() { m_texture = {}; }
    bool hasTexture() const { return !m_texture.rgba.empty(); }
    /// `p1` to `p3` are the corners as points of the picture, which the texture's mapping takes to the texture;
    /// beyond its edges the texels of the edge repeat.
    void fillTriangleTextured(int x1, int y1, const PvGePoint3d& p1, int x2, int y2, const PvGePoint3d& p2, int x3,
                              int y3, const PvGePoint3d& p3, std::uint8_t opacity);
    /// `t1` to `t3` are texture coordinates, or points of the picture when not `coordsGiven`. `repeat` tiles the
    /// texture beyond [0, 1] instead of repeating its edges.
    void fillTriangleWithTexCoords(int x1, int y1, const PvGePoint3d& t1, int x2, int y2, const PvGePoint3d& t2, int x3,
                                   int y3, const PvGePoint3d& t3, bool repeat, bool coordsGiven, std::uint8_t opacity);
    const PvGsBitmapTexture& texture() const { return m_texture; }

    /// Marks the mask under the pixels whose middles the triangle covers, its corners on the corners of pixels, on rows
    /// height - y: of the middles on its edges, those on its left and lower ones, so that triangles that meet along
    /// an edge mark no pixel twice and leave none between them.
    void fillMaskTriangle(int x1, int y1, int x2, int y2, int x3, int y3);

    /// The rectangle as the triangle converters see it: y = height - 1 - row, the ends exclusive.
    struct TriangleBounds {
        int xMin, xEnd, yMin, yEnd;
    };
    TriangleBounds triangleBounds() const;
    /// The three bytes of the pixel, blue first; for tests and snapshots.
    std::span<const std::uint8_t, 3> pixelAt(int x, int row) const;

    /// Between the two, the triangles of a translucent fill blend each pixel once, as the one face that they fill. A
    /// triangle is always one such face. Faces nest: the outermost counts.
    void beginFace() { m_blendedRuns.beginFace(); }
    void endFace() { m_blendedRuns.endFace(); }
    /// The face of the scope's life.
    class Face
    {
    public:
        explicit Face(PvGsBitmapSurface& surface) : m_surface(surface) { surface.beginFace(); }
        ~Face() { m_surface.endFace(); }
        Face(const Face&) = delete;
        Face& operator=(const Face&) = delete;

    private:
        PvGsBitmapSurface& m_surface;
    };
    /// What the face being filled has blended already.
    PvGsBitmapBlendedRuns& blendedRuns() { return m_blendedRuns; }

    /// For the scope's life, the lines, runs, dots and bands of a translucent polyline, with its joins and ends, blend
    /// each pixel once, as one stroke of a pen: where they overlap, the line blends no darker. Outside any face, and
    /// only for a colour that blends; strokes nest, and the outermost counts.
    class Stroke
    {
    public:
        Stroke(PvGsBitmapSurface& surface, PvGsBitmapColor color);
        ~Stroke();
        Stroke(const Stroke&) = delete;
        Stroke& operator=(const Stroke&) = delete;

    private:
        PvGsBitmapSurface& m_surface;
        bool m_isOutermost;
    };

    /// Writes the colour over a run of the row, through the mask: every pixel the same.
    void writeRun(int row, int first, int last, PvGsBitmapColor color);
    /// Writes one pixel of a run whose colour changes, through the mask.
    void writePixel(int x, int row, PvGsBitmapColor color);

private:
    bool isMaskedOut(int x, int row) const;
    /// A pixel of a line within the clip rectangle.
    void writeLinePixel(int x, int row, PvGsBitmapColor color);
    /// The rows of the clip rectangle in the triangles' coordinates, the end excluded, as the covered runs count them.
    /// The clip rectangle in the triangles' rows, for what fills the pixels whose middles it covers.
    PvPixelWindow coveredWindow() const
    {
        return {m_clipXMin, m_height - 1 - m_clipRowMax, m_clipXMax + 1, m_height - m_clipRowMin};
    }
    /// The middle of the pixel at (x, y), in the triangles' coordinates.
    static Place middleOfPixel(int x, int y) { return {x + 0.5, y + 0.5}; }
    std::uint8_t* pixel(int x, int row) { return m_pixels.data() + row * m_scanLineSize + 3 * std::size_t(x); }

    std::span<std::uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    std::size_t m_scanLineSize = 0;

    int m_clipXMin = 0;
    int m_clipXMax = -1;
    int m_clipRowMin = 0;
    int m_clipRowMax = -1;

    std::span<std::uint8_t> m_mask;
    int m_maskOriginX = 0;
    int m_maskOriginRow = 0;
    int m_maskStride = 0;
    int m_maskRows = 0;

    bool m_precisionMode = false;
    PvGsBitmapTexture m_texture;
    PvGsBitmapBlendedRuns m_blendedRuns;
    /// Whether a stroke is open: its runs then blend only where it has blended none yet.
    bool m_isStroking = false;
};

// Both are asked for each pixel that a line or a triangle lights, and so are inline.

/// Puts the colour over the three bytes, blue first, at the colour's opacity.
inline void pvBlendPixel(std::uint8_t* bgr, PvGsBitmapColor color)
{
    constexpr std::uint32_t kOpaque = 0xFF;
    const std::uint32_t opacity = color >> 24;
    if (opacity == 0)
        return;
    const std::uint8_t source[3] = {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                                    static_cast<std::uint8_t>(color)};
    if (opacity == kOpaque) {
        std::copy_n(source, 3, bgr);
        return;
    }
    // The arithmetic shift of a signed difference rounds toward minus infinity.
    for (int i = 0; i < 3; ++i) {
        const int difference = int(bgr[i]) - int(source[i]);
        bgr[i] = static_cast<std::uint8_t>(int(bgr[i]) - ((int(opacity) * difference) >> 8));
    }
}

/// The pixel of a coordinate: halves go up. Beyond a billion pixels either way it stays there, which no surface
/// reaches, so that lines and triangles far outside are still clipped as lines and triangles.
inline int pvPixelOf(double coordinate)
{
    constexpr double kFarthest = 1 << 30;
    if (!(coordinate > -kFarthest))
        return -static_cast<int>(kFarthest);
    if (!(coordinate < kFarthest))
        return static_cast<int>(kFarthest);
    return static_cast<int>(pvRoundHalfUp(coordinate));
}
