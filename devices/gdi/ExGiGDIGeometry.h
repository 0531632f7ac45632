/// The end of the GDI device's conveyor: polylines, polygons, faces and images drawn onto a canvas with a pen and a
/// brush that follow the traits, made only when something is drawn.
#pragma once

#include "devices/opengl/PvOpenGLTexelMemo.h"
#include "devices/win32/PvCoveredRuns.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiPlotGenerator.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "platform/PvPlatformCanvas.h"

#include <optional>
#include <vector>

class PvGiCommonDraw;

/// An image as it is made ready for drawing: its pixels, and where its first pixel, its steps and its boundary lie.
struct ExGDIPreparedImage {
    std::shared_ptr<const PvOpenGLTexels> texels;
    PvGePoint3d origin;
    /// One step along the image's rows, and one up its columns, for the whole image.
    PvGeVector3d across;
    PvGeVector3d up;
    PvArray<PvGePoint3d> boundary;
};

/// Geometry arrives in eye space and goes to the canvas by one matrix, in pixels from its top left corner, y down.
/// Points become whole pixels: lines and points by the pixel they lie in, areas by the nearest pixel corner, so that
/// an area takes the pixels whose centres it covers.
///
/// Line ends and joins, plot linetypes and fill styles take the codes of plot styles: ends 0 flat, 1 square, 2 round,
/// 3 triangular; joins 0 miter, 1 bevel, 2 round, 3 pointed; linetype 32 the dotted highlight; fill styles 64 solid,
/// 73 hollow and 74 the highlight pattern. The dash patterns and fill patterns of a plot style are drawn in pixels by
/// a plot generator, made when a style first asks for one, which hands wide solid lines back to the pen; in a plot it
/// draws every line of a plot-styled primitive, at the plot's resolution.
class ExGiGDIGeometry final : public PvGiGeometrySimplifier
{
public:
    static constexpr int kHighlightLinetype = 32;
    static constexpr int kSolidFill = 64;
    static constexpr int kHollowFill = 73;
    static constexpr int kHighlightFill = 74;
    static constexpr int kRoundStyle = 2;
    /// Ends or joins that only the outline of a wide line can give.
    static constexpr int kOutlinedStyle = 3;

    ExGiGDIGeometry();
    ~ExGiGDIGeometry() override;

    /// Selects a solid brush of the current colour and a one-pixel pen. Until then nothing is drawn.
    void attachCanvas(PvPlatformCanvas& canvas);
    void detachCanvas();
    bool hasCanvas() const { return m_canvas != nullptr; }
    PvPlatformCanvas* canvas() const { return m_canvas; }

    void setEyeToCanvas(const PvGeMatrix3d& matrix)
    {
        m_eyeToCanvas = matrix;
        setPixelSize(pixelSizeOf(matrix));
    }
    const PvGeMatrix3d& eyeToCanvas() const { return m_eyeToCanvas; }
    /// Entry 0 is the background, the gap colour of patterns and the colour of the dotted highlight overlay.
    void setPalette(std::span<const PvColorRef> palette);

    /// Blended towards the fading colour while fading is on.
    void setColor(PvColorRef color);
    PvColorRef color() const { return m_color; }
    /// From then on each colour set keeps `amount` 256ths of its distance from `towards`; off, colours stay as set.
    void setFading(bool on, std::uint8_t amount = 0, PvColorRef towards = 0);
    /// 255 covers what lies beneath, 0 leaves it; the canvas blends between.
    void setOpacity(std::uint8_t opacity);
    void setLineWeight(int pixels);
    int lineWeight() const { return m_penWidth; }
    void setPlotLinetype(int code);
    void setLineEndStyle(int code);
    void setLineJoinStyle(int code);
    void setFillStyle(int code);
    int fillStyle() const { return m_fillStyle; }
    /// The plot style of what follows: its dash and fill patterns are measured as a screen shows them, a hundredth of
    /// an inch to the pixel, and its lineweight by the pixels for each hundredth of a millimetre.
    void setPlotStyle(const PvPsPlotStyleData& style, double pixelsPerHundredthMillimetre);
    /// The plot style of what follows in a plot, which the plot generator draws at the plot's resolution: every line,
    /// its width, ends, joins and dash pattern, and the fill patterns. Lineweights are measured by the pixels for each
    /// hundredth of a millimetre; where that is 0, the plot shows none, and every line is thin. The pen stays a pixel
    /// wide.
    void setPlottedStyle(const PvPsPlotStyleData& style, double dotsPerInch, double pixelsPerHundredthMillimetre);
    /// What follows has no patterns to plot.
    void clearPlotStyle() { m_isPlotStyled = m_isPlotted = false; }
    /// What the lines and faces that follow are drawn for. A plot style never dashes a text: a text of a shape font
    /// is widened and its fills patterned as any geometry is, any other text is drawn as it comes, without the plot
    /// style's widths and patterns.
    enum class TextKind { None, Shapes, Unstyled };
    static TextKind textKindOf(const PvGiTextStyle& style)
    {
        return style.isShxFont() ? TextKind::Shapes : TextKind::Unstyled;
    }
    void setDrawingText(TextKind kind);
    TextKind drawingText() const { return m_text; }
    /// Whether the plot generator draws every line of what follows.
    bool isPlotted() const { return m_isPlotStyled && m_isPlotted; }
    /// Plot patterns are measured in hundredths of an inch, which a screen shows as pixels.
    static constexpr double kScreenDotsPerInch = 100.0;
    /// The drawing's own ends and joins of wide lines, and whether a lone point of a wide line is a round dot.
    void setWideLineStyle(int capStyle, int joinStyle, bool roundDots);
    void setBackgroundOpaque(bool opaque);
    void setDragging(bool on) { m_isDragging = on; }
    /// The selection overlay: shells are drawn flat, in its stipple.
    void setDrawingSelection(bool on) { m_isDrawingSelection = on; }

    /// A TrueType text for the canvas's own text output, in eye space: its position, its axes (a capital is as high
    /// as v), its characters, the style of its font and tracking, its box along the axes and where along u its last
    /// character's advance ends.
    struct TrueTypeText {
        PvGePoint3d position;
        PvGeVector3d u, v;
        std::span<const char32_t> characters;
        const PvGiTextStyle* style = nullptr;
        PvGePoint2d boxMin, boxMax;
        double end = 0.0;
    };
    /// Draws the text from its font's file in the current colour, set in a font as high and as wide as the axes make
    /// it in whole pixels, its letters spaced out by the tracking and spread to the text's length. An unmirrored text
    /// at right angles to its up axis is drawn upright, turned to its direction in tenths of a degree, from a whole
    /// pixel; any other through a transform that slants and mirrors it. A text whose font would be less than five
    /// pixels high becomes a filled box as long as the text and a pixel lower than the font. False, drawing nothing,
    /// where the text must be drawn as geometry: the file cannot draw it.
    bool drawTrueTypeText(const TrueTypeText& text);

    /// Below this height, in pixels, a TrueType text of a flat view shows as the filled box that it covers, unless
    /// it is plotted: where it plays from a recording, and where it is drawn at once.
    static constexpr double kSmallestTrueTypePixels = 5.0;
    static bool showsTrueTypeAsItsBox(const PvGiTextOnPixels& placed, bool isVertical)
    {
        return placed.lineHeight(isVertical) < kSmallestTrueTypePixels;
    }
    /// By the matrix onto the canvas.
    PvGeVector3d vectorInPixels(const PvGeVector3d& vector) const override { return m_eyeToCanvas * vector; }

    /// A translucent lightweight polyline without a thickness is one shape, which blends each pixel once: the pieces
    /// into which the simplifier cuts its wide segments meet, and overlap only by a pixel where their corners are
    /// rounded to pixels.
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform = nullptr, std::size_t firstSegment = 0,
                   std::size_t segmentCount = 0) override;
    void rasterImageProc(const PvGiPlacedImage& image) override;
    /// Drawn as a text of its style, whatever the plot style's linetype.
    void textProc(const PvGiText& text) override;
    /// The outline as one path, whatever the fill type: filled with the fill style's brush by the even-odd rule and
    /// stroked around with the pen, or with a one-pixel pen of the colour where the pen is wider.
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;
    /// Lets the object, placed in eye space, paint itself on the canvas within its rectangle there; a device-aligned
    /// one only where its sides lie along the canvas's axes. Then the pen and brush are the traits' again.
    void drawOwnerDrawn(const PvGiPlacedSelfDrawable& placed, PvGiCommonDraw& draw);

protected:
    /// The canvas, and a margin about it, in eye space.
    std::optional<PvGiSamplingWindow> samplingWindow() const override;
    /// Also a TrueType text of a flat view too low to read, as a recording of it plays.
    PvGiTextShown textShown(const PvGiText& text, const PvGiTextOnPixels& placed) const override;
    /// Flat, in the traits' colour, for the selection overlay and what is dragged.
    void drawShellFaces(const PvGiShell& shell) override;
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputShellFace(Indices face, const PvGeVector3d* normal) override;
    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal) override;

private:
    /// The parts of a line, gathered to be drawn as one shape: the pieces that a plot style's pattern outlines, the
    /// runs of pixels of a wide line's band, ends and joins, and the polylines that the pen draws, as the thin dashes
    /// of a pattern are.
    struct ShapeParts {
        std::vector<PvCanvasPoint> loopCorners;
        std::vector<int> loopCounts;
        std::vector<PvCanvasRun> runs;
        std::vector<PvCanvasPoint> lineCorners;
        std::vector<int> lineCounts;
        std::optional<PvCanvasPen> linePen;
        /// What the clip leaves, to which runs are cut.
        PvCanvasRect within;

        bool isEmpty() const { return loopCounts.empty() && runs.empty() && lineCounts.empty(); }
        /// The runs of the pixels whose middles the convex polygon, the disc, or the band of the width between the
        /// two places with round ends about them, covers, in canvas positions.
        void addPolygon(std::span<const PvPixelPlace> corners);
        void addDisc(PvPixelPlace centre, double radius);
        void addBand(PvPixelPlace from, PvPixelPlace to, double width);

    private:
        PvPixelWindow window() const;
    };
    class OutlineFiller;
    /// Takes what the plot generator draws, in canvas positions, and its wide solid lines.
    class PlottedOutput;

    /// The plot generator, made on first use, at the resolution given.
    PvGiPlotGenerator& plotGenerator(double dotsPerInch);
    /// The plot style given to the plot generator, solid while a text is drawn.
    void handPlotStyle();
    bool plotsLinetype() const;
    bool plotsFillPattern() const;
    PvCanvasPen currentPen() const;
    void selectPenAndBrush();
    void selectBrush();
    void selectNullPen();
    void drawPolyline(std::span<const PvGePoint3d> points);
    void drawCanvasPolyline(std::span<const PvGePoint3d> inCanvas);
    /// With the plot style's end and join codes, 4 and 5 the drawing's own; false for the pointed ones, which only
    /// outlines give.
    bool drawWideCanvasPolyline(std::span<const PvGePoint3d> inCanvas, int capStyle, int joinStyle, double width);
    void fillLoops(std::span<const PvGePoint3d> points, std::span<const int> sizes);
    /// Loops in canvas positions, filled with the fill style's brush, or a solid one.
    void fillCanvasLoops(std::span<const PvGePoint3d> inCanvas, std::span<const int> sizes, bool solid);
    /// The loops as pixel corners in m_pixels, each cut to where the canvas can place it; the counts of those left.
    std::span<const int> placeCanvasLoops(std::span<const PvGePoint3d> inCanvas, std::span<const int> sizes);
    std::optional<ExGDIPreparedImage> prepareImage(const PvGiPlacedImage& image);
    void drawImage(const ExGDIPreparedImage& image);
    /// A clip to the inside of a loop given in eye space, cut to where the canvas can place it.
    void pushClipLoop(std::span<const PvGePoint3d> eyeLoop);
    /// A round dot of a wide pen where the point lies, else the pixel that holds it.
    void drawLonePoint(const PvGePoint3d& inCanvas);
    void drawLineRun(std::span<const PvGePoint3d> canvasPoints);
    /// The pixels that hold the points, in m_pixels.
    void placeOnPixels(std::span<const PvGePoint3d> canvasPoints);
    /// The ends and joins of a wide line: a plot style's, or where it leaves both round, the drawing's own.
    std::pair<int, int> wideLineStyle() const;
    /// Fills the band, ends and joins of a wide line where they lie: into the parts being gathered, or onto the
    /// canvas as one shape.
    void drawWideLineRun(std::span<const PvGePoint3d> canvasPoints);
    /// A run one pixel wide with a solid pen, through the pixels of the line where it lies.
    void drawThinLineRun(std::span<const PvGePoint3d> canvasPoints);
    /// Whether the vertices in hand have colours of their own.
    bool hasCornerColors() const;
    void outputShadedTriangle(const std::array<PvGePoint3d, 3>& points, const std::array<PvColorRef, 3>& colors);
    /// Whether the flat triangle, in canvas positions, would fill no pixel.
    bool coversNoPixelMiddle(const std::array<PvGePoint3d, 3>& inCanvas) const;
    void drawHighlightOverlay(std::span<const PvCanvasPoint> points);
    /// Draws the parts as one shape, the loops and runs in the colour, and forgets them.
    void drawShape(ShapeParts& parts);
    /// The run in m_pixels, drawn with the selected pen, or a pen of its own: into the parts being gathered, or onto
    /// the canvas.
    void drawPenRun(const std::optional<PvCanvasPen>& ownPen);

    PvPlatformCanvas* m_canvas = nullptr;
    PvGeMatrix3d m_eyeToCanvas;
    PvArray<PvColorRef> m_palette;
    PvArray<PvCanvasPoint> m_pixels;
    PvArray<int> m_loopSizes;
    /// What placeCanvasLoops last placed, kept from one face to the next.
    PvArray<int> m_placedSizes;
    /// While a plot style's pattern draws a translucent line, its parts are gathered here.
    ShapeParts m_gathered;
    bool m_isGathering = false;
    PvBinaryData m_resampled;
    PvOpenGLTexelMemo m_texelMemo;

    PvColorRef m_color = 0;
    static constexpr std::uint8_t kOpaque = 0xFF;
    std::uint8_t m_opacity = kOpaque;
    bool m_isFading = false;
    std::uint8_t m_fadeAmount = 0;
    PvColorRef m_fadeColor = 0;
    int m_penWidth = 1;
    int m_plotLinetype = 0;
    int m_capStyle = kRoundStyle;
    int m_joinStyle = kRoundStyle;
    int m_fillStyle = kSolidFill;
    int m_wideCap = kRoundStyle;
    int m_wideJoin = kRoundStyle;
    bool m_roundDots = true;
    bool m_isBackgroundOpaque = false;

    bool m_isDragging = false;
    bool m_isDrawingSelection = false;
    /// The faces in hand are drawn flat, whatever colours their corners have.
    bool m_isShadingOff = false;

    std::unique_ptr<PvGiPlotGenerator> m_plotGenerator;
    std::unique_ptr<PlottedOutput> m_plottedOutput;
    bool m_isPlotStyled = false;
    bool m_isPlotted = false;
    /// The plot style as given, with the linetypes that no table holds made solid.
    PvPsPlotStyleData m_plotStyle;
    TextKind m_text = TextKind::None;

    bool m_isPenValid = false;
    bool m_isBrushValid = false;
};
