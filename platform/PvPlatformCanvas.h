/// A picture in memory with the pen, brush and clip through which the GDI device draws into it: whole pixels, no
/// smoothing, and a frame that ends as rows of blue, green, red and alpha bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class QPainter;

/// Colours are 0x00BBGGRR, red in the low byte.
using PvCanvasColor = std::uint32_t;

/// Pixel (x, y) covers the square from (x, y) to (x + 1, y + 1); y runs down from the top row.
struct PvCanvasPoint {
    int x = 0;
    int y = 0;
};

/// A thin pen (width 1 or less) draws one-pixel lines that include both ends; a wide one draws bands of its width.
struct PvCanvasPen {
    enum class Cap : std::uint8_t { Flat, Square, Round };
    enum class Join : std::uint8_t { Miter, Bevel, Round };

    PvCanvasColor color = 0;
    int width = 1;
    Cap cap = Cap::Round;
    Join join = Join::Round;
    /// Dash and gap lengths in pixels, alternating, starting with a dash; empty for a solid line. A dash of 0 is a dot.
    std::span<const std::uint8_t> dashes;
    /// Draws nothing: for fills without an outline.
    bool isNull = false;
};

struct PvCanvasBrush {
    enum class Kind : std::uint8_t { Solid, Hollow, Hatched, Pattern };
    enum class Hatch : std::uint8_t { Horizontal, Vertical, ForwardDiagonal, BackwardDiagonal, Cross, DiagonalCross };

    Kind kind = Kind::Solid;
    PvCanvasColor color = 0;
    Hatch hatch = Hatch::Cross;
    /// Eight rows of eight pixels, the leftmost in the high bit: a clear bit takes the colour, a set one the
    /// background.
    std::array<std::uint8_t, 8> pattern{};
};

/// A map from image pixels (x right, rows up from the first) to canvas positions.
struct PvCanvasImagePlacement {
    double xAxisX = 1.0;
    double xAxisY = 0.0;
    double rowAxisX = 0.0;
    double rowAxisY = 1.0;
    double originX = 0.0;
    double originY = 0.0;
};

/// A line of characters of an outline font file, filled in one colour, set as the device's own text output sets
/// them: each advances by its width at the size in whole pixels and by the extra spacing, and what the advances then
/// lack of the text's length, or exceed it by, is spread over them a pixel at a time.
struct PvCanvasText {
    std::string_view fontFile;
    /// The family of the face that the file must hold first.
    std::string_view family;
    /// The size at which the file's glyphs are taken, in pixels to the em.
    double pixelSize = 0.0;
    /// How much wider than at that size the characters are drawn.
    double widthScale = 1.0;
    std::span<const char32_t> characters;
    /// Pixels added to every advance.
    int characterExtra = 0;
    /// Pixels from the first character's pen to where the last one's advance ends.
    int length = 0;
    /// Where a rule one pixel thick underlines the length, in rows below the baseline; none without.
    std::optional<double> underline;
    /// From the line's pixels, x along the baseline from the first pen and rows down from it, to the canvas.
    PvCanvasImagePlacement placement;
    PvCanvasColor color = 0;
};

/// How a canvas keeps a pixel in memory.
enum class PvCanvasPixel : std::uint8_t {
    Bgr,  ///< Three bytes: blue, green, red.
    Bgrx, ///< Four bytes: blue, green, red, and one that holds 0xFF.
};

/// A filled disc of a diameter in pixels about the middle of a pixel, as drawDot fills it.
struct PvCanvasDisc {
    PvCanvasPoint center;
    int diameter = 0;
};

/// Pixels `first` to `last` of row `y`, both included.
struct PvCanvasRun {
    int y = 0;
    int first = 0;
    int last = 0;
};

/// What the canvas draws as one shape: convex loops of `loopCounts` corners each, discs and runs of pixels, filled in
/// the brush's solid colour without an outline, and polylines of `lineCounts` corners each, drawn with the pen.
struct PvCanvasShape {
    std::span<const PvCanvasPoint> loopCorners;
    std::span<const int> loopCounts;
    std::span<const PvCanvasDisc> discs;
    std::span<const PvCanvasRun> runs;
    std::span<const PvCanvasPoint> lineCorners;
    std::span<const int> lineCounts;
};

/// A rectangle of the canvas, right and bottom not included.
struct PvCanvasRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class PvPlatformCanvas
{
public:
    PvPlatformCanvas();
    PvPlatformCanvas(const PvPlatformCanvas&) = delete;
    PvPlatformCanvas& operator=(const PvPlatformCanvas&) = delete;
    ~PvPlatformCanvas();

    /// In memory of its own, four bytes a pixel (`Bgrx`). Keeps the pixels when the size is the same and the memory
    /// its own. False when the picture does not fit in memory.
    bool resize(int width, int height);
    /// Draws from now on in memory that the caller keeps, until the next resize or drawOn: `height` rows of
    /// `rowBytes` from the top row down, each starting on four bytes, whose pixels are kept as they are. The memory
    /// must outlive every frame drawn there. False, leaving the canvas empty, when the rows do not fit in `pixels`
    /// or are not aligned so.
    bool drawOn(std::span<std::uint8_t> pixels, int width, int height, std::size_t rowBytes, PvCanvasPixel pixel);
    int width() const;
    int height() const;

    /// Between these two it draws; outside them, nothing does. Ending drops every clip.
    void beginFrame();
    void endFrame();
    bool isInFrame() const;

    void setPen(const PvCanvasPen& pen);
    void setBrush(const PvCanvasBrush& brush);
    /// How much of what is drawn from now on covers what lies beneath: 255 all of it, 0 none.
    void setOpacity(std::uint8_t opacity);
    /// The colour of the gaps of hatches and patterns, which an opaque background fills.
    void setBackground(PvCanvasColor color, bool opaque);

    void fillRect(int left, int top, int right, int bottom, PvCanvasColor color);
    void setPixel(PvCanvasPoint point, PvCanvasColor color);
    void drawPolyline(std::span<const PvCanvasPoint> points);
    /// A filled disc of the diameter, in the pen's colour.
    void drawDot(PvCanvasPoint center, int diameter, PvCanvasColor color);
    /// Loops of `counts` points each, filled with the brush by the even-odd rule and outlined with the pen.
    void drawPolyPolygon(std::span<const PvCanvasPoint> points, std::span<const int> counts);
    /// Draws the shape as one: each pixel that any of its parts covers blends once, however many do. Each part
    /// covers the pixels that drawPolyPolygon without a pen, drawDot, fillRect and drawPolyline draw of it alone.
    void drawShape(const PvCanvasShape& shape);
    /// Fills the pixels whose centres the triangle covers, each in the colour that the corners' colours blend to
    /// there. Corners are canvas positions, not whole pixels.
    struct ShadedCorner {
        double x = 0.0;
        double y = 0.0;
        PvCanvasColor color = 0;
    };
    void fillShadedTriangle(const std::array<ShadedCorner, 3>& corners);
    /// Rows bottom first, four bytes a pixel (red, green, blue, alpha), unpadded; nearest-pixel sampling.
    void drawImage(std::span<const std::uint8_t> rgba, int width, int height, const PvCanvasImagePlacement& placement);

    /// The advance of each character of the text in whole pixels. Nothing when the file cannot be read, holds another
    /// face first or lacks a character, or when no application runs, through whose font system fonts are read.
    std::optional<std::vector<int>> textAdvances(const PvCanvasText& text);
    /// False, drawing nothing, where there are no advances.
    bool drawText(const PvCanvasText& text);

    /// Each push narrows what can change until its pop.
    void pushClipRect(int left, int top, int right, int bottom);
    /// The inside of the loops by the even-odd rule.
    void pushClipPolygons(std::span<const PvCanvasPoint> points, std::span<const int> counts);
    void popClip();
    std::size_t clipDepth() const;
    /// What the clips leave at most; the whole canvas without one.
    PvCanvasRect clipBounds() const;

    /// Rows of the picture as blue, green, red and alpha bytes, bottom row first, unpadded: from `firstRow` up,
    /// counted from the bottom, as many whole rows as `target` holds and the picture has.
    void copyBottomUpBgra(std::span<std::uint8_t> target, int firstRow = 0) const;

private:
    struct State;
    struct TextLine;
    std::optional<TextLine> layOut(const PvCanvasText& text);
    /// Draws the polyline with the pen through the painter, the canvas's own or a layer's.
    void strokePolyline(QPainter& painter, std::span<const PvCanvasPoint> points);

    std::unique_ptr<State> m_state;
};
