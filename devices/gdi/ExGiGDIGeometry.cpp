#include "devices/gdi/ExGiGDIGeometry.h"

#include "devices/win32/PvCoveredRuns.h"
#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "devices/win32/PvGuardBox.h"
#include "devices/win32/PvLinePixels.h"
#include "devices/win32/PvPixelHalfTolerance.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/PvGiSelfGdiDrawable.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gs/PvGsLineweights.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

/// The cosmetic dots of the highlight pattern.
constexpr std::uint8_t kHighlightDots[] = {3, 3};
constexpr std::span<const std::uint8_t> kSolid;

std::span<const std::uint8_t> dashesOf(int linetype)
{
    if (linetype == ExGiGDIGeometry::kHighlightLinetype)
        return kHighlightDots;
    return {};
}

/// Each of red, green and blue keeps `amount` 256ths of its distance from the same byte of `towards`, rounded
/// towards minus infinity.
PvColorRef fadedColor(PvColorRef color, PvColorRef towards, std::uint8_t amount)
{
    constexpr int kChannels = 3;
    constexpr int kChannelBits = 8;
    constexpr int kChannelMask = 0xFF;
    PvColorRef faded = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
        const int shift = channel * kChannelBits;
        const int from = static_cast<int>(color >> shift) & kChannelMask;
        const int to = static_cast<int>(towards >> shift) & kChannelMask;
        // An arithmetic shift: a channel above its target moves down to it, one below moves up.
        const int blended = to - (((to - from) * amount) >> kChannelBits);
        faded |= static_cast<PvColorRef>(blended & kChannelMask) << shift;
    }
    return faded;
}

PvCanvasPen::Cap capOf(int style)
{
    switch (style) {
    case 0: return PvCanvasPen::Cap::Flat;
    case 1: return PvCanvasPen::Cap::Square;
    default: return PvCanvasPen::Cap::Round;
    }
}

PvCanvasPen::Join joinOf(int style)
{
    switch (style) {
    case 0: return PvCanvasPen::Join::Miter;
    case 1: return PvCanvasPen::Join::Bevel;
    default: return PvCanvasPen::Join::Round;
    }
}

struct FillBrush {
    PvCanvasBrush::Kind kind;
    PvCanvasBrush::Hatch hatch = PvCanvasBrush::Hatch::Cross;
    std::array<std::uint8_t, 8> pattern{};
};

/// The brushes of the fill styles that the canvas fills by itself; the plot generator strokes the patterns.
FillBrush brushOf(int fillStyle)
{
    switch (fillStyle) {
    case ExGiGDIGeometry::kHollowFill: return {PvCanvasBrush::Kind::Hollow};
    case ExGiGDIGeometry::kHighlightFill:
        return {PvCanvasBrush::Kind::Pattern, {}, {0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88, 0x55}};
    default: return {PvCanvasBrush::Kind::Solid};
    }
}

bool isFillStyle(int code)
{
    return code == ExGiGDIGeometry::kSolidFill || code == ExGiGDIGeometry::kHollowFill ||
           code == ExGiGDIGeometry::kHighlightFill;
}

bool hasHoles(std::span<const std::int32_t> face)
{
    PvGiFaceListReader loops(face);
    int count = 0;
    while (loops.nextLoop())
        ++count;
    return count > 1;
}

/// Plot styles give ends and joins by their codes; theirs are 0 to 3, and 4 and 5 leave them to the drawing.
constexpr int kObjectCap = 4;
constexpr int kObjectJoin = 5;
/// The deviation of the plot generator's round ends and joins, in pixels.
constexpr double kPlotDeviation = 0.5;

/// Pixels this far beyond the canvas are still placed as they are; farther out, geometry is cut first, since the
/// canvas computes in fixed point. A quarter of a pixel off the boundaries of pixels, so that a cut makes no tie of its
/// own: a line through the middles of pixels that is cut at both ends goes on through them.
constexpr double kGuardMargin = 65536.25;

/// A whole number within the range of the canvas; what is not a number goes to its lower end.
int clampedToCanvas(double whole)
{
    constexpr double kFarthest = 1 << 30;
    if (!(whole > -kFarthest))
        return -static_cast<int>(kFarthest);
    if (!(whole < kFarthest))
        return static_cast<int>(kFarthest);
    return static_cast<int>(whole);
}

/// Halves up, on the canvas and off it alike, and within the range of the canvas: a point on the boundary of two pixels
/// takes the lower or right one, as on the software device, so that a line that ends on the top or left edge of the
/// picture lights what it would a few pixels in.
int toPixel(double coordinate)
{
    constexpr double kHalf = 0.5 + kPvPixelHalfTolerance;
    return clampedToCanvas(std::floor(coordinate + kHalf));
}

/// A corner of a face, to the nearest corner of the canvas's pixels, halves up as every device point is taken; the
/// canvas then fills the pixels whose middles the face covers.
PvCanvasPoint fillCornerOf(double x, double y)
{
    return {toPixel(x), toPixel(y)};
}

PvGuardBox guardOf(const PvPlatformCanvas& canvas)
{
    return PvGuardBox::around(canvas.width(), canvas.height(), kGuardMargin);
}

/// The pixels that the canvas's clip leaves, and a ring of two about them, a quarter of a pixel off the boundaries of
/// pixels as the guard is.
PvGuardBox shownBoxOf(const PvPlatformCanvas& canvas)
{
    constexpr double kRing = 2.25;
    const PvCanvasRect clip = canvas.clipBounds();
    return {clip.left - kRing, clip.top - kRing, clip.right + kRing, clip.bottom + kRing};
}

using CapStyle = PvExExtendedLineWeightStyleClient::CapStyle;
using JoinStyle = PvExExtendedLineWeightStyleClient::JoinStyle;

} // namespace

/// Gathers the pieces of a wide line's outline, and its round ends and joins, as the runs of pixels whose middles they
/// cover where they lie, into the parts of a shape, so that a translucent line blends each pixel once where its pieces
/// overlap.
class ExGiGDIGeometry::OutlineFiller final : public PvExExtendedLineWeightStyleClient
{
public:
    OutlineFiller(int width, int cap, int join, ShapeParts& parts)
        : PvExExtendedLineWeightStyleClient(width, static_cast<JoinStyle>(join), static_cast<CapStyle>(cap)),
          m_parts(parts)
    {
        // The canvas's y runs down: outlines turn the other way round its normal.
        setNormal(-PvGeVector3d::kZAxis);
    }

protected:
    bool outputPolygon(std::span<const PvGePoint3d> points) override
    {
        // The pieces are quadrilaterals at most, as the software device takes them.
        std::array<PvPixelPlace, 4> corners;
        const std::size_t count = std::min(points.size(), corners.size());
        for (std::size_t i = 0; i < count; ++i)
            corners[i] = {points[i].x, points[i].y};
        m_parts.addPolygon(std::span(corners).first(count));
        return true;
    }

    bool outputRoundDot(const PvGePoint3d& center, const PvGeVector3d&, double radius) override
    {
        m_parts.addDisc({center.x, center.y}, radius);
        return true;
    }

private:
    ShapeParts& m_parts;
};

PvPixelWindow ExGiGDIGeometry::ShapeParts::window() const
{
    return {within.left, within.top, within.right, within.bottom};
}

void ExGiGDIGeometry::ShapeParts::addPolygon(std::span<const PvPixelPlace> corners)
{
    pvForEachConvexPolygonRun(corners, window(), [&](int y, int first, int last) { runs.push_back({y, first, last}); });
}

void ExGiGDIGeometry::ShapeParts::addDisc(PvPixelPlace centre, double radius)
{
    pvForEachDiscRun(centre, radius, window(), [&](int y, int first, int last) { runs.push_back({y, first, last}); });
}

void ExGiGDIGeometry::ShapeParts::addBand(PvPixelPlace from, PvPixelPlace to, double width)
{
    pvForEachRoundEndedLineRun(from, to, width, window(), [&](int y, int first, int last) {
        runs.push_back({y, first, last});
    });
}

class ExGiGDIGeometry::PlottedOutput final : public PvGiEmptyGeometry, public PvGiPlotGenerator::PolylineOut
{
public:
    explicit PlottedOutput(ExGiGDIGeometry& geometry) : m_geometry(geometry) {}

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*,
                      PvGiMarker) override
    {
        m_geometry.drawCanvasPolyline(points);
    }
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*) override
    {
        const int count = static_cast<int>(points.size());
        m_geometry.fillCanvasLoops(points, std::span<const int>(&count, 1), true);
    }
    bool drawWidePolyline(std::span<const PvGePoint3d> points, int capStyle, int joinStyle, double width) override
    {
        return m_geometry.drawWideCanvasPolyline(points, capStyle, joinStyle, width);
    }

private:
    ExGiGDIGeometry& m_geometry;
};

ExGiGDIGeometry::ExGiGDIGeometry() = default;
ExGiGDIGeometry::~ExGiGDIGeometry() = default;

namespace {

bool patternsLines(const PvPsPlotStyleData& style)
{
    return style.linetype >= 1 && style.linetype < PvGiPlotGenerator::kObjectLinetype;
}

bool patternsFills(const PvPsPlotStyleData& style)
{
    return style.fillStyle >= PvGiPlotGenerator::kFirstFillPattern &&
           style.fillStyle <= PvGiPlotGenerator::kLastFillPattern;
}

/// A linetype that no table holds is solid, as a pen without a pattern draws.
PvPsPlotStyleData withKnownLinetype(PvPsPlotStyleData style)
{
    if (!patternsLines(style))
        style.linetype = PvGiPlotGenerator::kObjectLinetype;
    return style;
}

} // namespace

PvGiPlotGenerator& ExGiGDIGeometry::plotGenerator(double dotsPerInch)
{
    if (!m_plotGenerator) {
        m_plottedOutput = std::make_unique<PlottedOutput>(*this);
        m_plotGenerator = std::make_unique<PvGiPlotGenerator>();
        m_plotGenerator->setDestGeometry(*m_plottedOutput);
        m_plotGenerator->setPolylineOut(m_plottedOutput.get());
        PvGiDeviationTable deviations;
        deviations.fill(kPlotDeviation);
        m_plotGenerator->setDeviation(deviations);
    }
    // It builds its fill patterns anew for each resolution.
    if (m_plotGenerator->dotsPerInch() != dotsPerInch)
        m_plotGenerator->setDotsPerInch(dotsPerInch);
    return *m_plotGenerator;
}

void ExGiGDIGeometry::setPlotStyle(const PvPsPlotStyleData& style, double pixelsPerHundredthMillimetre)
{
    m_isPlotted = false;
    m_isPlotStyled = patternsLines(style) || patternsFills(style);
    if (!m_isPlotStyled)
        return;
    plotGenerator(kScreenDotsPerInch).setLineweightToDeviceScale(pixelsPerHundredthMillimetre);
    m_plotStyle = withKnownLinetype(style);
    handPlotStyle();
}

void ExGiGDIGeometry::setPlottedStyle(const PvPsPlotStyleData& style, double dotsPerInch,
                                      double pixelsPerHundredthMillimetre)
{
    m_isPlotStyled = m_isPlotted = true;
    plotGenerator(dotsPerInch).setLineweightToDeviceScale(pixelsPerHundredthMillimetre);
    m_plotStyle = withKnownLinetype(style);
    if (pixelsPerHundredthMillimetre == 0.0)
        m_plotStyle.lineweight = PvPsPlotStyleData::kEntityLineweight;
    handPlotStyle();
}

void ExGiGDIGeometry::handPlotStyle()
{
    PvPsPlotStyleData style = m_plotStyle;
    if (m_text != TextKind::None)
        style.linetype = PvGiPlotGenerator::kObjectLinetype;
    m_plotGenerator->setPlotStyle(style);
}

void ExGiGDIGeometry::setDrawingText(TextKind kind)
{
    if (std::exchange(m_text, kind) != kind && m_isPlotStyled)
        handPlotStyle();
}

void ExGiGDIGeometry::textProc(const PvGiText& text)
{
    const TextKind outer = m_text;
    if (text.style)
        setDrawingText(textKindOf(*text.style));
    const PvScopeExit restore([&] { setDrawingText(outer); });
    PvGiGeometrySimplifier::textProc(text);
}

/// The plot generator hands on a thin solid line as it came: the pen draws it at once.
bool ExGiGDIGeometry::plotsLinetype() const
{
    if (!m_isPlotStyled || m_text == TextKind::Unstyled)
        return false;
    const PvGiPlotGenerator& generator = *m_plotGenerator;
    return generator.plotStyle().linetype != PvGiPlotGenerator::kObjectLinetype ||
           (m_isPlotted && generator.deviceLineweight() > PvGiPlotGenerator::kWidestThinLine);
}

bool ExGiGDIGeometry::plotsFillPattern() const
{
    const int fill = m_isPlotStyled && m_text != TextKind::Unstyled ? m_plotStyle.fillStyle : kSolidFill;
    return fill >= PvGiPlotGenerator::kFirstFillPattern && fill <= PvGiPlotGenerator::kLastFillPattern;
}

bool ExGiGDIGeometry::drawWideCanvasPolyline(std::span<const PvGePoint3d> inCanvas, int capStyle, int joinStyle,
                                             double width)
{
    if (capStyle == kOutlinedStyle || joinStyle == kOutlinedStyle)
        return false;
    const int penWidth = m_penWidth, cap = m_capStyle, join = m_joinStyle;
    m_penWidth = PvGsLineweights::penWidth(width);
    // The drawing's own ends and joins are taken where the pen's are round.
    m_capStyle = capStyle == kObjectCap ? kRoundStyle : capStyle;
    m_joinStyle = joinStyle == kObjectJoin ? kRoundStyle : joinStyle;
    m_isPenValid = false;
    drawCanvasPolyline(inCanvas);
    m_penWidth = penWidth;
    m_capStyle = cap;
    m_joinStyle = join;
    m_isPenValid = false;
    return true;
}

void ExGiGDIGeometry::attachCanvas(PvPlatformCanvas& canvas)
{
    m_canvas = &canvas;
    m_penWidth = 1;
    m_plotLinetype = 0;
    m_capStyle = kRoundStyle;
    m_joinStyle = kRoundStyle;
    m_fillStyle = kSolidFill;
    m_isPenValid = false;
    m_isBrushValid = false;
    m_canvas->setBackground(m_palette.empty() ? 0 : m_palette.front(), m_isBackgroundOpaque);
    m_canvas->setOpacity(m_opacity);
    selectPenAndBrush();
}

namespace {

/// The pixels of a font are counted from its lowest descender to its highest ascender; below this it makes no
/// letters.
constexpr int kSmallestFontPixels = 5;
/// A tracking this close to 1 spaces nothing out.
constexpr double kNoTracking = 1e-10;
/// Axes this close to a right angle, as a share of their lengths, are at one.
constexpr double kRightAngle = 1e-9;

/// How the letters of a text stand on the canvas: its rows run down, so an unmirrored text turns from its direction
/// to its up axis the other way than on paper.
struct LetterAxes {
    double across = 0.0;
    double up = 0.0;
    /// Of the angle between the axes.
    double sine = 0.0;
    bool isUpright = false;
};

LetterAxes letterAxesOf(const PvGeVector3d& u, const PvGeVector3d& v)
{
    LetterAxes axes{.across = std::hypot(u.x, u.y), .up = std::hypot(v.x, v.y)};
    const double lengths = axes.across * axes.up;
    if (!(lengths > 0.0))
        return axes;
    const double turn = u.x * v.y - u.y * v.x;
    axes.sine = std::abs(turn) / lengths;
    axes.isUpright = turn < 0.0 && std::abs(u.x * v.x + u.y * v.y) <= kRightAngle * lengths;
    return axes;
}

} // namespace

bool ExGiGDIGeometry::drawTrueTypeText(const TrueTypeText& text)
{
    const auto* const font = text.style ? dynamic_cast<const PvTrueTypeFont*>(text.style->font()) : nullptr;
    const std::optional<PvTrueTypeFont::FileFace> face = font ? font->fileFace() : std::nullopt;
    if (!m_canvas || !face || !(face->unitsPerEm > 0.0) || !(font->getHeight() > 0.0))
        return false;
    const PvGePoint3d origin = m_eyeToCanvas * text.position;
    const PvGeVector3d u = m_eyeToCanvas * text.u;
    const PvGeVector3d v = m_eyeToCanvas * text.v;
    const LetterAxes axes = letterAxesOf(u, v);
    if (!(axes.sine > 0.0))
        return true;

    // The font: its height across the line and its average width along it, in whole pixels, as the axes make them.
    const double capital = pvIsZero(font->getAbove()) ? 1.0 : font->getAbove();
    const double averageWidth = font->getAverageWidth();
    const int fontHeight = static_cast<int>(std::lround(axes.up * axes.sine * font->getHeight() / capital));
    if (fontHeight < kSmallestFontPixels) {
        const PvGeVector3d along = u * text.end;
        const PvGeVector3d height = v * ((fontHeight - 1) / (axes.up * axes.sine));
        const std::array box{origin, origin + along, origin + along + height, origin + height};
        const int sizes[] = {static_cast<int>(box.size())};
        fillCanvasLoops(box, sizes, true);
        return true;
    }
    const int fontWidth = std::max(1, static_cast<int>(std::lround(axes.across * averageWidth / capital)));
    const double pixelsPerUnit = fontHeight / font->getHeight();
    const double widthScale =
        averageWidth > 0.0 ? fontWidth / (averageWidth * pixelsPerUnit) : axes.across / (axes.up * axes.sine);
    const double tracking = text.style->trackingPercent() - 1.0;
    const int characterExtra = std::abs(tracking) <= kNoTracking
                                   ? 0
                                   : static_cast<int>(std::lround(tracking * averageWidth * axes.across / capital));

    // Upright, the font turns to the direction in tenths of a degree and starts at a whole pixel; otherwise the line
    // runs along the direction, and down across it by the up axis, slanted with it.
    PvGeVector3d alongLine = u / axes.across;
    PvGeVector3d downRows = v / (-axes.up * axes.sine);
    PvGePoint3d start = origin;
    if (axes.isUpright) {
        constexpr double kTenthsOfADegree = 1800.0 / kPvPi;
        const double angle = std::round(std::atan2(u.y, u.x) * kTenthsOfADegree) / kTenthsOfADegree;
        alongLine = PvGeVector3d(std::cos(angle), std::sin(angle), 0.0);
        downRows = PvGeVector3d(-alongLine.y, alongLine.x, 0.0);
        start = PvGePoint3d(std::round(origin.x), std::round(origin.y), 0.0);
    }
    const std::string file = font->getFileName().toUtf8();
    return m_canvas->drawText(
        {.fontFile = file,
         .family = face->family,
         .pixelSize = face->unitsPerEm * face->scale * pixelsPerUnit,
         .widthScale = widthScale,
         .characters = text.characters,
         .characterExtra = characterExtra,
         .length = static_cast<int>(std::lround(text.end * axes.across)),
         .underline = text.style->isUnderlined() ? std::optional(-font->getBelow() * pixelsPerUnit) : std::nullopt,
         .placement = {.xAxisX = alongLine.x,
                       .xAxisY = alongLine.y,
                       .rowAxisX = downRows.x,
                       .rowAxisY = downRows.y,
                       .originX = start.x,
                       .originY = start.y},
         .color = m_color});
}

void ExGiGDIGeometry::drawOwnerDrawn(const PvGiPlacedSelfDrawable& placed, PvGiCommonDraw& draw)
{
    constexpr double kAxisTolerance = 1e-10;
    if (!m_canvas || !placed.object)
        return;
    const PvGePoint3d origin = m_eyeToCanvas * placed.origin;
    const PvGeVector3d u = m_eyeToCanvas * placed.u;
    const PvGeVector3d v = m_eyeToCanvas * placed.v;
    if (placed.deviceAligned) {
        const auto isAlong = [&](const PvGeVector3d& side, bool alongX) {
            const double across = alongX ? side.y : side.x;
            return std::abs(across) <= kAxisTolerance * std::hypot(side.x, side.y);
        };
        if (!(isAlong(u, true) && isAlong(v, false)) && !(isAlong(u, false) && isAlong(v, true)))
            return;
    }
    PvGeExtents2d box;
    for (const PvGePoint3d& corner : {origin, origin + u, origin + v, origin + u + v})
        box.addPoint({corner.x, corner.y});
    const PvGiCanvasRect rect{.left = toPixel(box.minPoint().x),
                              .top = toPixel(box.minPoint().y),
                              .right = toPixel(box.maxPoint().x),
                              .bottom = toPixel(box.maxPoint().y)};
    // What lies wholly off the canvas is not asked to paint.
    if (rect.right <= std::max(rect.left, 0) || rect.bottom <= std::max(rect.top, 0) ||
        rect.left >= m_canvas->width() || rect.top >= m_canvas->height())
        return;

    m_canvas->pushClipRect(rect.left, rect.top, rect.right, rect.bottom);
    const PvScopeExit backToTheTraits([&] {
        m_canvas->popClip();
        m_canvas->setBackground(m_palette.empty() ? 0 : m_palette.front(), m_isBackgroundOpaque);
        m_canvas->setOpacity(m_opacity);
        m_isPenValid = false;
        m_isBrushValid = false;
        selectPenAndBrush();
    });
    placed.object->draw(draw, *m_canvas, rect);
}

void ExGiGDIGeometry::detachCanvas()
{
    m_canvas = nullptr;
}

void ExGiGDIGeometry::setPalette(std::span<const PvColorRef> palette)
{
    m_palette.assign(palette.begin(), palette.end());
}

void ExGiGDIGeometry::setFading(bool on, std::uint8_t amount, PvColorRef towards)
{
    m_isFading = on;
    m_fadeAmount = amount;
    m_fadeColor = towards;
}

void ExGiGDIGeometry::setColor(PvColorRef color)
{
    if (m_isFading)
        color = fadedColor(color, m_fadeColor, m_fadeAmount);
    if (color == m_color)
        return;
    m_color = color;
    m_isPenValid = false;
    m_isBrushValid = false;
}

void ExGiGDIGeometry::setOpacity(std::uint8_t opacity)
{
    m_opacity = opacity;
    if (m_canvas)
        m_canvas->setOpacity(opacity);
}

void ExGiGDIGeometry::setLineWeight(int pixels)
{
    pixels = std::max(pixels, 1);
    if (pixels != m_penWidth) {
        m_penWidth = pixels;
        m_isPenValid = false;
    }
}

void ExGiGDIGeometry::setPlotLinetype(int code)
{
    if (code != m_plotLinetype) {
        m_plotLinetype = code;
        m_isPenValid = false;
    }
}

void ExGiGDIGeometry::setLineEndStyle(int code)
{
    if (code != m_capStyle) {
        m_capStyle = code;
        m_isPenValid = false;
    }
}

void ExGiGDIGeometry::setLineJoinStyle(int code)
{
    if (code != m_joinStyle) {
        m_joinStyle = code;
        m_isPenValid = false;
    }
}

void ExGiGDIGeometry::setFillStyle(int code)
{
    if (code != m_fillStyle && isFillStyle(code)) {
        m_fillStyle = code;
        m_isBrushValid = false;
    }
}

void ExGiGDIGeometry::setWideLineStyle(int capStyle, int joinStyle, bool roundDots)
{
    m_wideCap = capStyle;
    m_wideJoin = joinStyle;
    m_roundDots = roundDots;
}

void ExGiGDIGeometry::setBackgroundOpaque(bool opaque)
{
    if (opaque == m_isBackgroundOpaque)
        return;
    m_isBackgroundOpaque = opaque;
    m_isBrushValid = false;
    if (m_canvas)
        m_canvas->setBackground(m_palette.empty() ? 0 : m_palette.front(), opaque);
}

PvCanvasPen ExGiGDIGeometry::currentPen() const
{
    // The highlight's dotted pen is a pixel wide; a wider line is drawn solid, and dotted over afterwards.
    const bool isDotted = m_penWidth == 1 || m_plotLinetype != kHighlightLinetype;
    PvCanvasPen pen{.color = m_color, .width = m_penWidth, .dashes = isDotted ? dashesOf(m_plotLinetype) : kSolid};
    pen.cap = capOf(m_capStyle);
    pen.join = joinOf(m_joinStyle);
    return pen;
}

void ExGiGDIGeometry::selectPenAndBrush()
{
    if (!m_canvas)
        return;
    if (!m_isPenValid) {
        m_canvas->setPen(currentPen());
        m_isPenValid = true;
    }
    selectBrush();
}

void ExGiGDIGeometry::selectBrush()
{
    if (!m_canvas)
        return;
    if (!m_isBrushValid) {
        const FillBrush fill = brushOf(m_fillStyle);
        m_canvas->setBrush({.kind = fill.kind, .color = m_color, .hatch = fill.hatch, .pattern = fill.pattern});
        m_isBrushValid = true;
    }
}

void ExGiGDIGeometry::selectNullPen()
{
    m_canvas->setPen({.isNull = true});
    m_isPenValid = false;
}

void ExGiGDIGeometry::outputPolyline(std::span<const PvGePoint3d> points)
{
    if (!points.empty())
        drawPolyline(points);
}

void ExGiGDIGeometry::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                                std::size_t segmentCount)
{
    // Of some thickness, its faces lie over one another, and each blends.
    if (!m_canvas || m_opacity == kOpaque || m_isGathering || polyline.thickness() != 0.0)
        return PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount);
    m_isGathering = true;
    const PvScopeExit stopGathering([&] {
        if (std::exchange(m_isGathering, false))
            m_gathered = {};
    });
    PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount);
    if (std::exchange(m_isGathering, false))
        drawShape(m_gathered);
}

void ExGiGDIGeometry::drawPolyline(std::span<const PvGePoint3d> points)
{
    if (!m_canvas || points.empty())
        return;
    auto inCanvas = borrowPoints();
    inCanvas->clear();
    for (const PvGePoint3d& point : points)
        inCanvas->push_back(m_eyeToCanvas * point);
    if (!plotsLinetype())
        return drawCanvasPolyline(*inCanvas);
    // A translucent line's dashes, ends and joins blend once where they overlap, as on a curve's inner side.
    m_isGathering = m_opacity != kOpaque;
    const PvScopeExit stopGathering([&] {
        if (std::exchange(m_isGathering, false))
            m_gathered = {};
    });
    m_plotGenerator->polylineProc(*inCanvas);
    if (std::exchange(m_isGathering, false))
        drawShape(m_gathered);
}

PvGiTextShown ExGiGDIGeometry::textShown(const PvGiText& text, const PvGiTextOnPixels& placed) const
{
    const PvGiTextShown shown = PvGiGeometrySimplifier::textShown(text, placed);
    if (shown != PvGiTextShown::Characters)
        return shown;
    const bool isTooLow = !text.style->isShxFont() && simplifierRenderMode() == PvGiRenderMode::Optimized2d &&
                          !giContext().isPlotGeneration() && showsTrueTypeAsItsBox(placed, text.style->isVertical());
    return isTooLow ? PvGiTextShown::Box : PvGiTextShown::Characters;
}

std::optional<PvGiSamplingWindow> ExGiGDIGeometry::samplingWindow() const
{
    const std::optional<PvGeExtents2d> picture =
        m_canvas ? pvPictureInEye(m_eyeToCanvas, m_canvas->width(), m_canvas->height()) : std::nullopt;
    return picture ? std::optional(PvGiSamplingWindow{.inTargetPlane = *picture}) : std::nullopt;
}

/// Runs of the polyline that stay within the guard box; one that leaves it is cut there.
void ExGiGDIGeometry::drawCanvasPolyline(std::span<const PvGePoint3d> inCanvas)
{
    selectPenAndBrush();
    if (inCanvas.size() == 1)
        return drawLonePoint(inCanvas[0]);
    const PvGuardBox guard = guardOf(*m_canvas);
    // A translucent line that leaves the guard box is drawn in a run for each stretch within it, which blend each
    // pixel once, where the line closes or crosses itself after coming back, only as the parts of one shape.
    const bool gathersRuns =
        m_opacity != kOpaque && !m_isGathering &&
        !std::all_of(inCanvas.begin(), inCanvas.end(), [&](const PvGePoint3d& point) { return guard.contains(point); });
    m_isGathering = m_isGathering || gathersRuns;
    const PvScopeExit stopGathering([&] {
        if (gathersRuns && std::exchange(m_isGathering, false))
            m_gathered = {};
    });
    auto run = borrowPoints();
    guard.forEachRunWithin(inCanvas, *run, [&](std::span<const PvGePoint3d> within) { drawLineRun(within); });
    if (gathersRuns && std::exchange(m_isGathering, false))
        drawShape(m_gathered);
}

/// A run of canvas positions: a wide line filled where it lies, else drawn with the pen.
void ExGiGDIGeometry::drawLineRun(std::span<const PvGePoint3d> canvasPoints)
{
    if (m_penWidth > 1) {
        drawWideLineRun(canvasPoints);
        if (m_plotLinetype == kHighlightLinetype) {
            placeOnPixels(canvasPoints);
            drawHighlightOverlay(m_pixels);
        }
        return;
    }
    if (dashesOf(m_plotLinetype).empty())
        return drawThinLineRun(canvasPoints);
    placeOnPixels(canvasPoints);
    // The canvas draws nothing for a line without length, which a pixel still shows.
    const PvCanvasPoint first = m_pixels.front();
    if (std::all_of(m_pixels.begin(), m_pixels.end(),
                    [&](const PvCanvasPoint& p) { return p.x == first.x && p.y == first.y; }))
        return m_canvas->setPixel(first, m_color);
    drawPenRun(std::nullopt);
}

void ExGiGDIGeometry::placeOnPixels(std::span<const PvGePoint3d> canvasPoints)
{
    m_pixels.clear();
    for (const PvGePoint3d& point : canvasPoints)
        m_pixels.push_back({toPixel(point.x - 0.5), toPixel(point.y - 0.5)});
}

std::pair<int, int> ExGiGDIGeometry::wideLineStyle() const
{
    if (m_capStyle == kRoundStyle && m_joinStyle == kRoundStyle)
        return {m_wideCap, m_wideJoin};
    return {m_capStyle, m_joinStyle};
}

void ExGiGDIGeometry::drawWideLineRun(std::span<const PvGePoint3d> canvasPoints)
{
    // The pen's own ends and joins would be taken on whole pixels, which moved a line that a clip cut by up to half a
    // pixel beside the cut: its band, ends and joins are filled where they lie instead, as the software device fills
    // them.
    ShapeParts own;
    ShapeParts& parts = m_isGathering ? m_gathered : own;
    parts.within = m_canvas->clipBounds();
    const auto [cap, join] = wideLineStyle();
    if (cap == kRoundStyle && join == kRoundStyle) {
        for (std::size_t i = 1; i < canvasPoints.size(); ++i) {
            const PvGePoint3d& from = canvasPoints[i - 1];
            const PvGePoint3d& to = canvasPoints[i];
            parts.addBand({from.x, from.y}, {to.x, to.y}, m_penWidth);
        }
    } else {
        OutlineFiller(m_penWidth, cap, join, parts).generate(canvasPoints);
    }
    if (!m_isGathering)
        drawShape(own);
}

void ExGiGDIGeometry::drawThinLineRun(std::span<const PvGePoint3d> canvasPoints)
{
    // The canvas's pen steps between whole pixels, which would move the line with its ends rounded to them: a piece
    // that a clip cut off lit other pixels than the whole line, over up to half its length. The pen is given the
    // pixels of the line where it lies instead, each one step from the next, and is lifted where the line leaves
    // the canvas and comes back. The canvas blends each pixel of one run of its pen once; a translucent line also
    // leaves to the runs before it the pixels that they lit, as where it closes or crosses itself after coming back,
    // and lifts the pen there.
    m_pixels.clear();
    // The parts of a shape that is being gathered blend each pixel once together.
    const bool blendsOnce = m_opacity != kOpaque && !m_isGathering;
    std::unordered_set<std::uint64_t> litBefore;
    const auto keyOf = [](int x, int y) { return std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(y); };
    const auto drawPixels = [&](bool isLast) {
        if (blendsOnce && !isLast) {
            for (const PvCanvasPoint& pixel : m_pixels)
                litBefore.insert(keyOf(pixel.x, pixel.y));
        }
        if (m_pixels.size() == 1 && !m_isGathering)
            m_canvas->setPixel(m_pixels.front(), m_color);
        else if (!m_pixels.empty())
            drawPenRun(std::nullopt);
        m_pixels.clear();
    };
    const auto add = [&](int x, int y) {
        if (!m_pixels.empty()) {
            const PvCanvasPoint last = m_pixels.back();
            if (last.x == x && last.y == y)
                return;
            if (std::abs(last.x - x) > 1 || std::abs(last.y - y) > 1)
                drawPixels(false);
        }
        if (!litBefore.empty() && litBefore.contains(keyOf(x, y)))
            return drawPixels(false);
        m_pixels.push_back({x, y});
    };
    // Only the pixels that the clip leaves, and a ring about them: a piece of the line lights what the whole line
    // lights over it, and what lies beyond costs neither time nor memory, however long the line runs there.
    const PvGuardBox shown = shownBoxOf(*m_canvas);
    for (std::size_t i = 1; i < canvasPoints.size(); ++i) {
        PvGePoint3d from = canvasPoints[i - 1];
        PvGePoint3d to = canvasPoints[i];
        if (shown.clip(from, to))
            pvForEachLinePixel({from.x, from.y}, {to.x, to.y}, m_canvas->width(), m_canvas->height(), add);
    }
    if (canvasPoints.size() == 1)
        add(toPixel(canvasPoints[0].x - 0.5), toPixel(canvasPoints[0].y - 0.5));
    drawPixels(true);
}

void ExGiGDIGeometry::drawLonePoint(const PvGePoint3d& inCanvas)
{
    if (!(m_roundDots && m_penWidth > 1))
        return m_canvas->setPixel({toPixel(inCanvas.x - 0.5), toPixel(inCanvas.y - 0.5)}, m_color);
    // A round dot where the point lies, as the software device fills it.
    ShapeParts own;
    ShapeParts& parts = m_isGathering ? m_gathered : own;
    parts.within = m_canvas->clipBounds();
    parts.addDisc({inCanvas.x, inCanvas.y}, m_penWidth * 0.5);
    if (!m_isGathering)
        drawShape(own);
}

void ExGiGDIGeometry::drawShape(ShapeParts& parts)
{
    if (parts.isEmpty())
        return;
    m_canvas->setBrush({.kind = PvCanvasBrush::Kind::Solid, .color = m_color});
    m_canvas->setPen(parts.linePen.value_or(PvCanvasPen{.isNull = true}));
    m_isPenValid = false;
    m_isBrushValid = false;
    m_canvas->drawShape({.loopCorners = parts.loopCorners,
                         .loopCounts = parts.loopCounts,
                         .runs = parts.runs,
                         .lineCorners = parts.lineCorners,
                         .lineCounts = parts.lineCounts});
    parts = {};
}

void ExGiGDIGeometry::drawPenRun(const std::optional<PvCanvasPen>& ownPen)
{
    if (!m_isGathering) {
        if (ownPen) {
            m_canvas->setPen(*ownPen);
            m_isPenValid = false;
        }
        m_canvas->drawPolyline(m_pixels);
        return;
    }
    const PvCanvasPen pen = ownPen.value_or(currentPen());
    // The runs of one shape share a pen.
    const auto isSamePen = [&](const PvCanvasPen& other) {
        return other.color == pen.color && other.width == pen.width && other.cap == pen.cap && other.join == pen.join &&
               other.dashes.data() == pen.dashes.data() && other.dashes.size() == pen.dashes.size() &&
               other.isNull == pen.isNull;
    };
    if (m_gathered.linePen && !isSamePen(*m_gathered.linePen))
        drawShape(m_gathered);
    m_gathered.linePen = pen;
    m_gathered.lineCorners.insert(m_gathered.lineCorners.end(), m_pixels.begin(), m_pixels.end());
    m_gathered.lineCounts.push_back(static_cast<int>(m_pixels.size()));
}

void ExGiGDIGeometry::drawHighlightOverlay(std::span<const PvCanvasPoint> points)
{
    m_canvas->setPen({.color = m_palette.empty() ? 0 : m_palette.front(), .width = 1, .dashes = kHighlightDots});
    m_canvas->drawPolyline(points);
    m_isPenValid = false;
}

bool ExGiGDIGeometry::hasCornerColors() const
{
    const PvGiVertexAttributes* attributes = vertexAttributes();
    return !m_isShadingOff && attributes && !attributes->trueColors.empty();
}

void ExGiGDIGeometry::drawShellFaces(const PvGiShell& shell)
{
    const bool wasOff = std::exchange(m_isShadingOff, m_isDrawingSelection || m_isDragging);
    const PvScopeExit restore([&] { m_isShadingOff = wasOff; });
    PvGiGeometrySimplifier::drawShellFaces(shell);
}

/// A face whose corners have colours of their own is shaded, in triangles.
void ExGiGDIGeometry::outputShellFace(Indices face, const PvGeVector3d* normal)
{
    if (!m_canvas)
        return;
    // A fill pattern strokes one loop at a time: a face with holes is cut into triangles first.
    if (hasCornerColors() || (plotsFillPattern() && hasHoles(face)))
        return PvGiGeometrySimplifier::outputShellFace(face, normal);
    auto points = borrowPoints();
    points->clear();
    m_loopSizes.clear();
    for (PvGiFaceListReader loops(face); const auto loop = loops.nextLoop();) {
        for (const std::int32_t corner : loop->corners)
            points->push_back(pvGiEntry(vertexList(), static_cast<std::size_t>(corner)));
        m_loopSizes.push_back(static_cast<int>(loop->corners.size()));
    }
    if (!points->empty())
        fillLoops(*points, m_loopSizes);
}

void ExGiGDIGeometry::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*)
{
    if (!m_canvas)
        return;
    const auto at = [&](std::size_t i) { return pvGiEntry(vertexList(), static_cast<std::size_t>(corners[i])); };
    const std::array<PvGePoint3d, 3> points{at(0), at(1), at(2)};
    if (hasCornerColors()) {
        const auto colorAt = [&](std::size_t i) {
            const PvCmEntityColor& color =
                pvGiEntry(vertexAttributes()->trueColors, static_cast<std::size_t>(corners[i]));
            const PvColorRef own = pvColorRef(color.red(), color.green(), color.blue());
            return m_isFading ? fadedColor(own, m_fadeColor, m_fadeAmount) : own;
        };
        return outputShadedTriangle(points, {colorAt(0), colorAt(1), colorAt(2)});
    }
    constexpr int kCorners = 3;
    // A fill pattern strokes the corners as they lie.
    if (plotsFillPattern())
        return fillLoops(points, std::span<const int>(&kCorners, 1));
    const std::array inCanvas{m_eyeToCanvas * points[0], m_eyeToCanvas * points[1], m_eyeToCanvas * points[2]};
    if (!coversNoPixelMiddle(inCanvas))
        fillCanvasLoops(inCanvas, std::span<const int>(&kCorners, 1), false);
}

/// The canvas fills the pixels whose middles a triangle covers between its corners placed on pixel corners: one whose
/// corners land on one line there covers none. Most of the triangles of a glyph below a few pixels are such, and
/// drawing one costs as much as a glyph's face.
bool ExGiGDIGeometry::coversNoPixelMiddle(const std::array<PvGePoint3d, 3>& inCanvas) const
{
    const PvGuardBox guard = guardOf(*m_canvas);
    std::array<PvCanvasPoint, 3> corners;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // Beyond the guard the triangle is cut before it is placed.
        if (!guard.contains(inCanvas[i]))
            return false;
        corners[i] = fillCornerOf(inCanvas[i].x, inCanvas[i].y);
    }
    const auto [a, b, c] = corners;
    const std::int64_t turn = std::int64_t(b.x - a.x) * (c.y - a.y) - std::int64_t(b.y - a.y) * (c.x - a.x);
    return turn == 0;
}

void ExGiGDIGeometry::outputShadedTriangle(const std::array<PvGePoint3d, 3>& points,
                                           const std::array<PvColorRef, 3>& colors)
{
    if (!m_canvas)
        return;
    std::array<PvPlatformCanvas::ShadedCorner, 3> corners;
    for (std::size_t i = 0; i < 3; ++i) {
        const PvGePoint3d at = m_eyeToCanvas * points[i];
        corners[i] = {at.x, at.y, colors[i]};
    }
    m_canvas->fillShadedTriangle(corners);
}

/// Filled without an outline: the edges that a face shows come as polylines of their own.
void ExGiGDIGeometry::fillLoops(std::span<const PvGePoint3d> points, std::span<const int> sizes)
{
    if (!m_canvas)
        return;
    auto inCanvas = borrowPoints();
    inCanvas->clear();
    for (const PvGePoint3d& point : points)
        inCanvas->push_back(m_eyeToCanvas * point);
    if (!plotsFillPattern())
        return fillCanvasLoops(*inCanvas, sizes, false);
    std::size_t first = 0;
    for (const int size : sizes) {
        const std::size_t count = std::min(std::size_t(size), inCanvas->size() - std::min(first, inCanvas->size()));
        m_plotGenerator->polygonProc(std::span<const PvGePoint3d>(*inCanvas).subspan(first, count));
        first += std::size_t(size);
    }
}

void ExGiGDIGeometry::fillCanvasLoops(std::span<const PvGePoint3d> inCanvas, std::span<const int> sizes, bool solid)
{
    // Filled without a pen: the line's pen is chosen again only where a line is drawn, not between two fills.
    selectBrush();
    selectNullPen();
    if (solid && m_fillStyle != kSolidFill) {
        m_canvas->setBrush({.kind = PvCanvasBrush::Kind::Solid, .color = m_color});
        m_isBrushValid = false;
    }
    const std::span<const int> placedSizes = placeCanvasLoops(inCanvas, sizes);
    if (m_isGathering && placedSizes.size() <= 1 && (solid || m_fillStyle == kSolidFill)) {
        // The pieces of a plotted wide line, which the plot generator outlines, and those of a translucent polyline's
        // wide segments, cut so that they meet: each is one convex loop.
        m_gathered.loopCorners.insert(m_gathered.loopCorners.end(), m_pixels.begin(), m_pixels.end());
        m_gathered.loopCounts.insert(m_gathered.loopCounts.end(), placedSizes.begin(), placedSizes.end());
        return;
    }
    if (!placedSizes.empty())
        m_canvas->drawPolyPolygon(m_pixels, placedSizes);
}

std::span<const int> ExGiGDIGeometry::placeCanvasLoops(std::span<const PvGePoint3d> inCanvas,
                                                       std::span<const int> sizes)
{
    m_pixels.clear();
    const PvGuardBox guard = guardOf(*m_canvas);
    auto loop = borrowPoints();
    PvArray<int>& placedSizes = m_placedSizes;
    placedSizes.clear();
    std::size_t first = 0;
    for (const int size : sizes) {
        loop->clear();
        for (std::size_t i = first; i < first + std::size_t(size) && i < inCanvas.size(); ++i)
            loop->push_back(inCanvas[i]);
        first += std::size_t(size);
        if (!std::all_of(loop->begin(), loop->end(), [&](const PvGePoint3d& p) { return guard.contains(p); }))
            guard.clipLoop(*loop);
        if (loop->size() < 3)
            continue;
        for (const PvGePoint3d& point : *loop)
            m_pixels.push_back(fillCornerOf(point.x, point.y));
        placedSizes.push_back(static_cast<int>(loop->size()));
    }
    return placedSizes;
}

void ExGiGDIGeometry::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    if (!m_canvas || outline.vertices.empty())
        return;
    const auto points = borrowPoints();
    const auto faceList = borrowIndices();
    flattenOutline(outline, vertexKinds, *points, *faceList);
    auto inCanvas = borrowPoints();
    PvArray<int> sizes;
    for (PvGiFaceListReader contours(*faceList); const auto contour = contours.nextLoop();) {
        for (const std::int32_t corner : contour->corners)
            inCanvas->push_back(m_eyeToCanvas * pvGiEntry(std::span<const PvGePoint3d>(*points), std::size_t(corner)));
        sizes.push_back(static_cast<int>(contour->corners.size()));
    }
    const std::span<const int> placedSizes = placeCanvasLoops(*inCanvas, sizes);
    if (placedSizes.empty())
        return;
    selectPenAndBrush();
    if (m_penWidth > 1) {
        m_canvas->setPen({.color = m_color, .width = 1});
        m_isPenValid = false;
    }
    m_canvas->drawPolyPolygon(m_pixels, placedSizes);
}

void ExGiGDIGeometry::pushClipLoop(std::span<const PvGePoint3d> eyeLoop)
{
    auto loop = borrowPoints();
    loop->clear();
    for (const PvGePoint3d& point : eyeLoop)
        loop->push_back(m_eyeToCanvas * point);
    guardOf(*m_canvas).clipLoop(*loop);
    m_pixels.clear();
    for (const PvGePoint3d& point : *loop)
        m_pixels.push_back({toPixel(point.x), toPixel(point.y)});
    const int count = static_cast<int>(m_pixels.size());
    m_canvas->pushClipPolygons(m_pixels, std::span<const int>(&count, 1));
}
