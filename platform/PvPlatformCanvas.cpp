#include "platform/PvPlatformCanvas.h"

#include "platform/PvLineSteps.h"

#include <QtGui/QGlyphRun>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRawFont>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPatternSide = 8;
constexpr int kBytesPerPixel = 4;
constexpr int kBgrBytes = 3;
constexpr std::size_t kRowAlignment = 4;
/// The most spans that the raster engine blends on the painting thread: (count + 32) / 64 pieces go to its pool.
constexpr std::size_t kQtSerialPixels = 64;

/// A canvas colour holds red in its lowest byte, then green and blue; opacity runs from 0 to the same largest value.
enum Channel { kRed, kGreen, kBlue, kColorChannels };
constexpr int kBitsPerChannel = 8;
constexpr std::uint8_t kLargestChannel = 0xFF;
constexpr std::uint8_t kOpaque = kLargestChannel;
constexpr PvCanvasColor kWhite = 0xFFFFFF;

/// Appends the pixels of the line from `from` to `to` that lie within a canvas of `width` by `height`, but for `to`
/// itself, as every raster device steps them; Qt's own one-pixel lines step across elsewhere. The steps before the
/// canvas and after it along the major axis are skipped: a line cut at the devices' guard box, far beyond the canvas,
/// costs the pixels that it may light.
void appendLinePixels(PvCanvasPoint from, PvCanvasPoint to, int width, int height, std::vector<QPoint>& pixels)
{
    const PvLineSteps line(from.x, from.y, to.x, to.y);
    // The steps whose pixel lies within the canvas along the major axis.
    const std::int64_t start = line.start();
    const std::int64_t size = line.alongX() ? width : height;
    const std::int64_t first = line.forward() ? -start : start - size + 1;
    const std::int64_t end = std::min(line.major(), line.forward() ? size - start : start + 1);
    line.visit(first, end,
               [&](std::int64_t x, std::int64_t y) { pixels.emplace_back(static_cast<int>(x), static_cast<int>(y)); });
}

int channelOf(PvCanvasColor color, int channel)
{
    return static_cast<int>(color >> (kBitsPerChannel * channel) & kLargestChannel);
}

double fractionOf(std::uint8_t opacity)
{
    return opacity / double(kLargestChannel);
}

QColor qtColor(PvCanvasColor color)
{
    return QColor(channelOf(color, kRed), channelOf(color, kGreen), channelOf(color, kBlue));
}

Qt::PenCapStyle qtCap(PvCanvasPen::Cap cap)
{
    switch (cap) {
    case PvCanvasPen::Cap::Flat: return Qt::FlatCap;
    case PvCanvasPen::Cap::Square: return Qt::SquareCap;
    case PvCanvasPen::Cap::Round: break;
    }
    return Qt::RoundCap;
}

Qt::PenJoinStyle qtJoin(PvCanvasPen::Join join)
{
    switch (join) {
    case PvCanvasPen::Join::Miter: return Qt::MiterJoin;
    case PvCanvasPen::Join::Bevel: return Qt::BevelJoin;
    case PvCanvasPen::Join::Round: break;
    }
    return Qt::RoundJoin;
}

Qt::BrushStyle qtHatch(PvCanvasBrush::Hatch hatch)
{
    switch (hatch) {
    case PvCanvasBrush::Hatch::Horizontal: return Qt::HorPattern;
    case PvCanvasBrush::Hatch::Vertical: return Qt::VerPattern;
    case PvCanvasBrush::Hatch::ForwardDiagonal: return Qt::FDiagPattern;
    case PvCanvasBrush::Hatch::BackwardDiagonal: return Qt::BDiagPattern;
    case PvCanvasBrush::Hatch::Cross: return Qt::CrossPattern;
    case PvCanvasBrush::Hatch::DiagonalCross: break;
    }
    return Qt::DiagCrossPattern;
}

QImage::Format qtFormat(PvCanvasPixel pixel)
{
    // Qt's 32-bit pixels are words 0xAARRGGBB, which little-endian memory holds blue first; its BGR888 holds bytes in
    // that order.
    static_assert(std::endian::native == std::endian::little);
    return pixel == PvCanvasPixel::Bgr ? QImage::Format_BGR888 : QImage::Format_RGB32;
}

/// The blue, green and red bytes of a pixel, in the order that memory holds them in both formats of a canvas.
const uchar* bgrOf(const QImage& image, int x, int y)
{
    const int bytesPerPixel = image.format() == QImage::Format_BGR888 ? kBgrBytes : kBytesPerPixel;
    return image.constScanLine(y) + std::size_t(x) * bytesPerPixel;
}

/// Whether the pixel lies on the image and holds the colour; the image's pixels are opaque.
bool holdsColor(const QImage& image, PvCanvasPoint point, PvCanvasColor color)
{
    if (point.x < 0 || point.y < 0 || point.x >= image.width() || point.y >= image.height())
        return false;
    const uchar* bgr = bgrOf(image, point.x, point.y);
    return bgr[2] == channelOf(color, kRed) && bgr[1] == channelOf(color, kGreen) && bgr[0] == channelOf(color, kBlue);
}

/// Whether every point lies on the line through the first and the first other one; points that all coincide do.
bool liesOnOneLine(std::span<const PvCanvasPoint> points)
{
    const PvCanvasPoint& origin = points.front();
    const auto other = std::find_if(points.begin(), points.end(),
                                    [&](const PvCanvasPoint& p) { return p.x != origin.x || p.y != origin.y; });
    if (other == points.end())
        return true;
    const std::int64_t dx = other->x - std::int64_t(origin.x), dy = other->y - std::int64_t(origin.y);
    return std::all_of(other, points.end(), [&](const PvCanvasPoint& p) {
        return dx * (p.y - std::int64_t(origin.y)) == dy * (p.x - std::int64_t(origin.x));
    });
}

/// The middle of a disc as drawDot places it: the middle of its pixel.
QPointF discMiddle(const PvCanvasDisc& disc)
{
    return QPointF(disc.center.x + 0.5, disc.center.y + 0.5);
}

/// A layer in which a translucent shape gathers its pieces holds this many pixels at most: a larger one is filled in
/// bands of rows.
constexpr std::int64_t kLayerPixels = std::int64_t{1} << 20;

/// The loops of `counts` corners each that the corners hold.
template <class Visit>
void forEachLoop(std::span<const PvCanvasPoint> corners, std::span<const int> counts, Visit visit)
{
    std::size_t first = 0;
    for (const int count : counts) {
        const auto loop =
            corners.subspan(first, std::min<std::size_t>(std::size_t(std::max(count, 0)), corners.size() - first));
        first += loop.size();
        visit(loop);
    }
}

/// Fills each loop, disc and run of the shape with the painter's brush, as drawPolyPolygon, drawDot and fillRect fill
/// them.
void fillPieces(QPainter& painter, const PvCanvasShape& shape, std::vector<QPoint>& inQt, std::vector<QRect>& runs)
{
    runs.resize(shape.runs.size());
    std::transform(shape.runs.begin(), shape.runs.end(), runs.begin(),
                   [](const PvCanvasRun& run) { return QRect(run.first, run.y, run.last - run.first + 1, 1); });
    if (!runs.empty())
        painter.drawRects(runs.data(), static_cast<int>(runs.size()));
    forEachLoop(shape.loopCorners, shape.loopCounts, [&](std::span<const PvCanvasPoint> loop) {
        if (loop.size() < 3 || liesOnOneLine(loop))
            return;
        inQt.resize(loop.size());
        std::transform(loop.begin(), loop.end(), inQt.begin(), [](const PvCanvasPoint& p) { return QPoint(p.x, p.y); });
        painter.drawPolygon(inQt.data(), static_cast<int>(inQt.size()), Qt::OddEvenFill);
    });
    for (const PvCanvasDisc& disc : shape.discs) {
        const double radius = disc.diameter / 2.0;
        painter.drawEllipse(discMiddle(disc), radius, radius);
    }
}

/// The pixels that the shape may fill, within `bounds`: a pen of the width reaches as far as its mitres do.
PvCanvasRect boundsOfShape(const PvCanvasShape& shape, int penWidth, const PvCanvasRect& within)
{
    std::int64_t left = within.right, top = within.bottom, right = within.left, bottom = within.top;
    const auto take = [&](PvCanvasPoint at, std::int64_t reach) {
        left = std::min(left, at.x - reach);
        top = std::min(top, at.y - reach);
        right = std::max(right, at.x + reach + 1);
        bottom = std::max(bottom, at.y + reach + 1);
    };
    for (const PvCanvasPoint& corner : shape.loopCorners)
        take(corner, 0);
    for (const PvCanvasDisc& disc : shape.discs)
        take(disc.center, disc.diameter / 2 + 1);
    for (const PvCanvasRun& run : shape.runs) {
        take({run.first, run.y}, 0);
        take({run.last, run.y}, 0);
    }
    // Qt's mitres reach twice the pen's width beyond a corner at most.
    constexpr int kMitreReach = 2;
    for (const PvCanvasPoint& corner : shape.lineCorners)
        take(corner, std::int64_t(kMitreReach) * std::max(penWidth, 1) + 1);
    const auto clamp = [](std::int64_t value, int low, int high) {
        return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
    };
    return {clamp(left, within.left, within.right), clamp(top, within.top, within.bottom),
            clamp(right, within.left, within.right), clamp(bottom, within.top, within.bottom)};
}

} // namespace

struct PvPlatformCanvas::State {
    QImage image;
    /// Whether the image's memory is the canvas's own rather than its caller's.
    bool ownsPixels = true;
    QPainter painter;
    QPen pen{Qt::black, 0};
    QBrush brush{Qt::black};
    PvCanvasColor background = kWhite;
    std::uint8_t opacity = kOpaque;
    bool opaqueBackground = false;
    std::size_t clipDepth = 0;
    std::vector<QPoint> points;
    std::vector<QPoint> linePixels;
    std::vector<QRect> runs;
    std::vector<std::uint8_t> shaded;
    /// Fonts by file and size, as text asks for them; an invalid one for a file that cannot be read.
    std::map<std::pair<std::string, double>, QRawFont> fonts;

    const QRawFont& font(std::string_view file, double pixelSize)
    {
        const auto key = std::make_pair(std::string(file), pixelSize);
        auto found = fonts.find(key);
        if (found == fonts.end())
            found = fonts.emplace(key, QRawFont(QString::fromStdString(key.first), pixelSize)).first;
        return found->second;
    }

    /// Zero-width pens are Qt's cosmetic one-pixel pens; dash lengths count in widths of the pen.
    void applyPen(const PvCanvasPen& from)
    {
        if (from.isNull) {
            pen = QPen(Qt::NoPen);
            painter.setPen(pen);
            return;
        }
        const int width = from.width > 1 ? from.width : 0;
        pen = QPen(qtColor(from.color), width);
        pen.setCapStyle(qtCap(from.cap));
        pen.setJoinStyle(qtJoin(from.join));
        if (!from.dashes.empty()) {
            const double unit = std::max(width, 1);
            QList<qreal> pattern;
            for (const std::uint8_t length : from.dashes)
                pattern.push_back(std::max<double>(length, 1.0) / unit);
            if (pattern.size() % 2 != 0)
                pattern.push_back(pattern.back());
            pen.setDashPattern(pattern);
        }
        painter.setPen(pen);
    }

    void applyBrush(const PvCanvasBrush& from)
    {
        switch (from.kind) {
        case PvCanvasBrush::Kind::Solid: brush = QBrush(qtColor(from.color)); break;
        case PvCanvasBrush::Kind::Hollow: brush = QBrush(Qt::NoBrush); break;
        case PvCanvasBrush::Kind::Hatched: brush = QBrush(qtColor(from.color), qtHatch(from.hatch)); break;
        case PvCanvasBrush::Kind::Pattern: brush = QBrush(patternImage(from)); break;
        }
        painter.setBrush(brush);
    }

    QImage patternImage(const PvCanvasBrush& from) const
    {
        QImage tile(kPatternSide, kPatternSide, QImage::Format_ARGB32);
        const QRgb ink = qtColor(from.color).rgb();
        const QRgb gap = opaqueBackground ? qtColor(background).rgb() : qRgba(0, 0, 0, 0);
        for (int y = 0; y < kPatternSide; ++y) {
            for (int x = 0; x < kPatternSide; ++x) {
                const bool set = (from.pattern[static_cast<std::size_t>(y)] >> (kPatternSide - 1 - x)) & 1;
                tile.setPixel(x, y, set ? gap : ink);
            }
        }
        return tile;
    }

    std::span<const QPoint> toQt(std::span<const PvCanvasPoint> from)
    {
        points.resize(from.size());
        std::transform(from.begin(), from.end(), points.begin(),
                       [](const PvCanvasPoint& point) { return QPoint(point.x, point.y); });
        return points;
    }

    void restoreTools()
    {
        painter.setOpacity(fractionOf(opacity));
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.setBackgroundMode(opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
        painter.setBackground(QBrush(qtColor(background)));
    }
};

PvPlatformCanvas::PvPlatformCanvas() : m_state(std::make_unique<State>()) {}

PvPlatformCanvas::~PvPlatformCanvas()
{
    endFrame();
}

bool PvPlatformCanvas::resize(int width, int height)
{
    State& state = *m_state;
    if (state.ownsPixels && state.image.width() == width && state.image.height() == height)
        return true;
    endFrame();
    state.ownsPixels = true;
    state.image = width > 0 && height > 0 ? QImage(width, height, qtFormat(PvCanvasPixel::Bgrx)) : QImage();
    return state.image.isNull() == (width <= 0 || height <= 0);
}

bool PvPlatformCanvas::drawOn(std::span<std::uint8_t> pixels, int width, int height, std::size_t rowBytes,
                              PvCanvasPixel pixel)
{
    State& state = *m_state;
    endFrame();
    state.ownsPixels = false;
    state.image = QImage();
    const std::size_t pixelBytes = pixel == PvCanvasPixel::Bgr ? kBgrBytes : kBytesPerPixel;
    const bool fits = width > 0 && height > 0 && rowBytes >= std::size_t(width) * pixelBytes &&
                      rowBytes % kRowAlignment == 0 && pixels.size() / rowBytes >= std::size_t(height) &&
                      reinterpret_cast<std::uintptr_t>(pixels.data()) % kRowAlignment == 0;
    if (!fits)
        return false;
    // A QImage on memory that it does not own neither copies nor frees it; a painter draws there in place.
    state.image = QImage(pixels.data(), width, height, static_cast<qsizetype>(rowBytes), qtFormat(pixel));
    return !state.image.isNull();
}

int PvPlatformCanvas::width() const
{
    return m_state->image.width();
}

int PvPlatformCanvas::height() const
{
    return m_state->image.height();
}

void PvPlatformCanvas::beginFrame()
{
    State& state = *m_state;
    if (state.painter.isActive() || state.image.isNull())
        return;
    state.painter.begin(&state.image);
    state.painter.setRenderHint(QPainter::Antialiasing, false);
    state.painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    state.clipDepth = 0;
    state.opacity = kOpaque;
    state.restoreTools();
}

void PvPlatformCanvas::endFrame()
{
    State& state = *m_state;
    if (!state.painter.isActive())
        return;
    for (; state.clipDepth > 0; --state.clipDepth)
        state.painter.restore();
    state.painter.end();
}

bool PvPlatformCanvas::isInFrame() const
{
    return m_state->painter.isActive();
}

void PvPlatformCanvas::setPen(const PvCanvasPen& pen)
{
    if (isInFrame())
        m_state->applyPen(pen);
}

void PvPlatformCanvas::setBrush(const PvCanvasBrush& brush)
{
    if (isInFrame())
        m_state->applyBrush(brush);
}

void PvPlatformCanvas::setOpacity(std::uint8_t opacity)
{
    State& state = *m_state;
    if (opacity == state.opacity)
        return;
    state.opacity = opacity;
    if (isInFrame())
        state.painter.setOpacity(fractionOf(opacity));
}

void PvPlatformCanvas::setBackground(PvCanvasColor color, bool opaque)
{
    State& state = *m_state;
    state.background = color;
    state.opaqueBackground = opaque;
    if (isInFrame())
        state.restoreTools();
}

void PvPlatformCanvas::fillRect(int left, int top, int right, int bottom, PvCanvasColor color)
{
    if (isInFrame() && right > left && bottom > top)
        m_state->painter.fillRect(QRect(left, top, right - left, bottom - top), qtColor(color));
}

void PvPlatformCanvas::setPixel(PvCanvasPoint point, PvCanvasColor color)
{
    if (!isInFrame())
        return;
    State& state = *m_state;
    // A pixel that holds the colour already keeps it under an opaque fill, wherever the clip lies: the middles of a
    // small glyph's triangles, which fall on the same few pixels, are mostly such.
    if (state.opacity == kOpaque && holdsColor(state.image, point, color))
        return;
    state.painter.fillRect(QRect(point.x, point.y, 1, 1), qtColor(color));
}

void PvPlatformCanvas::drawPolyline(std::span<const PvCanvasPoint> points)
{
    if (isInFrame() && !points.empty())
        strokePolyline(m_state->painter, points);
}

void PvPlatformCanvas::strokePolyline(QPainter& painter, std::span<const PvCanvasPoint> points)
{
    State& state = *m_state;
    if (state.pen.style() != Qt::SolidLine || !state.pen.isCosmetic()) {
        const std::span<const QPoint> inQt = state.toQt(points);
        painter.drawPolyline(inQt.data(), static_cast<int>(inQt.size()));
        return;
    }
    // Each corner once, and the last point too.
    std::vector<QPoint>& pixels = state.linePixels;
    pixels.clear();
    for (std::size_t i = 1; i < points.size(); ++i)
        appendLinePixels(points[i - 1], points[i], width(), height(), pixels);
    pixels.emplace_back(points.back().x, points.back().y);
    // A translucent line blends each of its pixels once, where its walk comes back to one: where it closes, crosses
    // itself, or turns back beside itself.
    if (state.opacity != kOpaque) {
        const auto rowFirst = [](const QPoint& a, const QPoint& b) {
            return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
        };
        std::sort(pixels.begin(), pixels.end(), rowFirst);
        pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    }
    // The raster engine cuts a batch of more than kQtSerialPixels pixels into pieces for its thread pool, and waits for
    // them: for the pixels of one line, each its own one-pixel span, that costs many times what lighting them does. The
    // pixels go to it in batches it lights where it is, each pixel alone, so the picture is the same.
    for (std::size_t first = 0; first < pixels.size(); first += kQtSerialPixels) {
        const std::size_t count = std::min(kQtSerialPixels, pixels.size() - first);
        painter.drawPoints(pixels.data() + first, static_cast<int>(count));
    }
}

void PvPlatformCanvas::drawDot(PvCanvasPoint center, int diameter, PvCanvasColor color)
{
    if (!isInFrame())
        return;
    QPainter& painter = m_state->painter;
    painter.setPen(Qt::NoPen);
    painter.setBrush(qtColor(color));
    // The disc is centred on the middle of the pixel.
    const double radius = diameter / 2.0;
    painter.drawEllipse(discMiddle({center, diameter}), radius, radius);
    m_state->restoreTools();
}

void PvPlatformCanvas::drawPolyPolygon(std::span<const PvCanvasPoint> points, std::span<const int> counts)
{
    if (!isInFrame() || points.empty())
        return;
    State& state = *m_state;
    if (counts.size() <= 1) {
        // A polygon whose corners lie on one line covers no pixel's middle, and so fills none; only a pen draws it.
        // Each of the triangles of a glyph smaller than a pixel is one.
        if (state.pen.style() == Qt::NoPen && liesOnOneLine(points))
            return;
        const std::span<const QPoint> inQt = state.toQt(points);
        state.painter.drawPolygon(inQt.data(), static_cast<int>(inQt.size()), Qt::OddEvenFill);
        return;
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    std::size_t first = 0;
    for (const int count : counts) {
        const auto loop =
            points.subspan(first, std::min<std::size_t>(std::size_t(std::max(count, 0)), points.size() - first));
        first += loop.size();
        if (loop.empty())
            continue;
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(loop.size()));
        for (const PvCanvasPoint& point : loop)
            polygon.push_back(QPointF(point.x, point.y));
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    state.painter.drawPath(path);
}

void PvPlatformCanvas::drawShape(const PvCanvasShape& shape)
{
    if (!isInFrame())
        return;
    State& state = *m_state;
    const QColor color = state.brush.color();
    // Loops and discs fill without an outline, lines draw without a fill.
    const auto draw = [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        fillPieces(painter, shape, state.points, state.runs);
        painter.setPen(state.pen);
        painter.setBrush(Qt::NoBrush);
        forEachLoop(shape.lineCorners, shape.lineCounts, [&](std::span<const PvCanvasPoint> line) {
            if (!line.empty())
                strokePolyline(painter, line);
        });
    };
    if (state.opacity == kOpaque) {
        draw(state.painter);
        state.restoreTools();
        return;
    }
    // The shape fills a layer opaque, each pixel once however many parts cover it, which then blends into the
    // canvas once.
    const PvCanvasRect box = boundsOfShape(shape, state.pen.width(), clipBounds());
    const int width = box.right - box.left;
    const int bandRows = static_cast<int>(std::max<std::int64_t>(kLayerPixels / std::max(width, 1), 1));
    for (int top = box.top; width > 0 && top < box.bottom; top += bandRows) {
        const int rows = std::min(bandRows, box.bottom - top);
        QImage layer(width, rows, QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull())
            break;
        layer.fill(Qt::transparent);
        QPainter inLayer(&layer);
        inLayer.setRenderHint(QPainter::Antialiasing, false);
        inLayer.translate(-box.left, -top);
        draw(inLayer);
        inLayer.end();
        state.painter.drawImage(QPoint(box.left, top), layer);
    }
    state.restoreTools();
}

void PvPlatformCanvas::drawImage(std::span<const std::uint8_t> rgba, int width, int height,
                                 const PvCanvasImagePlacement& placement)
{
    if (!isInFrame() || width <= 0 || height <= 0 ||
        rgba.size() < std::size_t(width) * std::size_t(height) * kBytesPerPixel)
        return;
    const QImage image(rgba.data(), width, height, width * kBytesPerPixel, QImage::Format_RGBA8888);
    QPainter& painter = m_state->painter;
    painter.save();
    painter.setTransform(QTransform(placement.xAxisX, placement.xAxisY, placement.rowAxisX, placement.rowAxisY,
                                    placement.originX, placement.originY));
    painter.drawImage(QPointF(0.0, 0.0), image);
    painter.restore();
}

namespace {

/// An edge of a shaded triangle, worked out from its lower end whichever way it runs, so that two triangles that share
/// it find the same side of it at every point with opposite signs, and no pixel along it falls to neither.
class ShadedEdge
{
public:
    /// `turn` is the sign of the triangle's area.
    ShadedEdge(const PvPlatformCanvas::ShadedCorner& from, const PvPlatformCanvas::ShadedCorner& to, double turn)
    {
        const bool reversed = std::pair(to.y, to.x) < std::pair(from.y, from.x);
        const PvPlatformCanvas::ShadedCorner& low = reversed ? to : from;
        const PvPlatformCanvas::ShadedCorner& high = reversed ? from : to;
        m_lowX = low.x;
        m_lowY = low.y;
        m_dx = high.x - low.x;
        m_dy = high.y - low.y;
        m_sign = reversed ? -1.0 : 1.0;
        // Of the two triangles that share the edge, and so run along it in opposite directions, one owns the pixels
        // whose middles lie on it.
        const double dx = turn * (to.x - from.x), dy = turn * (to.y - from.y);
        m_ownsPixelsOnIt = dy < 0 || (dy == 0 && dx > 0);
    }

    /// Twice the signed area of the triangle from the edge's start to its end to the point (x, y).
    double sideOf(double x, double y) const { return m_sign * (m_dx * (y - m_lowY) - m_dy * (x - m_lowX)); }
    bool ownsPixelsOnIt() const { return m_ownsPixelsOnIt; }

private:
    double m_lowX = 0, m_lowY = 0, m_dx = 0, m_dy = 0, m_sign = 1;
    bool m_ownsPixelsOnIt = false;
};

} // namespace

void PvPlatformCanvas::fillShadedTriangle(const std::array<ShadedCorner, 3>& corners)
{
    if (!isInFrame())
        return;
    const auto& [a, b, c] = corners;
    const double area = ShadedEdge(a, b, 1.0).sideOf(c.x, c.y);
    if (!(std::abs(area) > 0.0))
        return;
    const auto bound = [](double value, int size) { return static_cast<int>(std::clamp(value, 0.0, double(size))); };
    const int left = bound(std::floor(std::min({a.x, b.x, c.x})), width());
    const int right = bound(std::ceil(std::max({a.x, b.x, c.x})), width());
    const int top = bound(std::floor(std::min({a.y, b.y, c.y})), height());
    const int bottom = bound(std::ceil(std::max({a.y, b.y, c.y})), height());
    if (left >= right || top >= bottom)
        return;

    // The weight of each corner at a pixel's centre is the side of the opposite edge that the centre lies on.
    const double turn = area > 0 ? 1.0 : -1.0;
    const std::array<ShadedEdge, 3> edges{ShadedEdge(b, c, turn), ShadedEdge(c, a, turn), ShadedEdge(a, b, turn)};
    const auto isInside = [&](double side, const ShadedEdge& edge) {
        const double inward = turn * side;
        return inward > 0.0 || (inward == 0.0 && edge.ownsPixelsOnIt());
    };
    const int boxWidth = right - left;
    std::vector<std::uint8_t>& pixels = m_state->shaded;
    pixels.assign(std::size_t(boxWidth) * std::size_t(bottom - top) * kBytesPerPixel, 0);
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* to = pixels.data() + std::size_t(bottom - 1 - y) * std::size_t(boxWidth) * kBytesPerPixel;
        const double py = y + 0.5;
        for (int x = left; x < right; ++x, to += kBytesPerPixel) {
            const double px = x + 0.5;
            const double sideA = edges[0].sideOf(px, py);
            if (!isInside(sideA, edges[0]))
                continue;
            const double sideB = edges[1].sideOf(px, py);
            if (!isInside(sideB, edges[1]))
                continue;
            const double sideC = edges[2].sideOf(px, py);
            if (!isInside(sideC, edges[2]))
                continue;
            const double wa = sideA / area, wb = sideB / area, wc = sideC / area;
            for (int i = 0; i < kColorChannels; ++i) {
                const double blend =
                    wa * channelOf(a.color, i) + wb * channelOf(b.color, i) + wc * channelOf(c.color, i);
                to[i] = static_cast<std::uint8_t>(std::clamp(std::lround(blend), 0L, long{kLargestChannel}));
            }
            to[kColorChannels] = kOpaque;
        }
    }
    drawImage(pixels, boxWidth, bottom - top, {.rowAxisY = -1.0, .originX = double(left), .originY = double(bottom)});
}

/// The glyphs of a text and their advances in whole pixels.
struct PvPlatformCanvas::TextLine {
    QRawFont font;
    QList<quint32> glyphs;
    std::vector<int> advances;
};

namespace {

/// Spreads the pixels over the advances as evenly as whole pixels go: each takes the quotient, and the first ones
/// one more of the remainder, in its direction.
void spreadOver(std::vector<int>& advances, int pixels)
{
    const int count = static_cast<int>(advances.size());
    if (count == 0)
        return;
    const int each = pixels / count;
    const int rest = pixels % count;
    const int step = rest < 0 ? -1 : 1;
    for (int i = 0; i < count; ++i)
        advances[std::size_t(i)] += each + (i < std::abs(rest) ? step : 0);
}

} // namespace

std::optional<PvPlatformCanvas::TextLine> PvPlatformCanvas::layOut(const PvCanvasText& text)
{
    // Fonts are read through the font system of a running application, without which there is none.
    if (!(text.pixelSize > 0.0) || !(text.widthScale > 0.0) ||
        !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    TextLine line{.font = m_state->font(text.fontFile, text.pixelSize)};
    const QRawFont& font = line.font;
    if (!font.isValid() || font.familyName() != QString::fromUtf8(text.family.data(), qsizetype(text.family.size())))
        return std::nullopt;
    for (const char32_t character : text.characters) {
        const QList<quint32> indexes = font.glyphIndexesForString(QString::fromUcs4(&character, 1));
        if (indexes.size() != 1 || indexes.front() == 0)
            return std::nullopt;
        line.glyphs.push_back(indexes.front());
    }
    int laidOut = 0;
    for (const QPointF& advance : font.advancesForGlyphIndexes(line.glyphs, QRawFont::UseDesignMetrics)) {
        line.advances.push_back(static_cast<int>(std::lround(advance.x() * text.widthScale)) + text.characterExtra);
        laidOut += line.advances.back();
    }
    spreadOver(line.advances, text.length - laidOut);
    return line;
}

std::optional<std::vector<int>> PvPlatformCanvas::textAdvances(const PvCanvasText& text)
{
    std::optional<TextLine> line = layOut(text);
    if (!line)
        return std::nullopt;
    return std::move(line->advances);
}

bool PvPlatformCanvas::drawText(const PvCanvasText& text)
{
    const std::optional<TextLine> line = isInFrame() ? layOut(text) : std::nullopt;
    if (!line)
        return false;
    // The glyphs are taken at the size and widened by the painter, so their pens stand that much closer.
    QList<QPointF> positions;
    int pen = 0;
    for (const int advance : line->advances) {
        positions.push_back(QPointF(pen / text.widthScale, 0.0));
        pen += advance;
    }
    QGlyphRun run;
    run.setRawFont(line->font);
    run.setGlyphIndexes(line->glyphs);
    run.setPositions(positions);
    QPainter& painter = m_state->painter;
    const PvCanvasImagePlacement& placement = text.placement;
    painter.save();
    painter.setTransform(QTransform(placement.xAxisX * text.widthScale, placement.xAxisY * text.widthScale,
                                    placement.rowAxisX, placement.rowAxisY, placement.originX, placement.originY));
    painter.setPen(qtColor(text.color));
    painter.drawGlyphRun(QPointF(0.0, 0.0), run);
    if (text.underline) {
        // Cosmetic, so one pixel thick however the line is turned.
        painter.setPen(QPen(qtColor(text.color), 0));
        painter.drawLine(QPointF(0.0, *text.underline), QPointF(pen / text.widthScale, *text.underline));
    }
    painter.restore();
    return true;
}

void PvPlatformCanvas::pushClipRect(int left, int top, int right, int bottom)
{
    if (!isInFrame())
        return;
    State& state = *m_state;
    state.painter.save();
    ++state.clipDepth;
    state.painter.setClipRect(QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0)),
                              state.painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void PvPlatformCanvas::pushClipPolygons(std::span<const PvCanvasPoint> points, std::span<const int> counts)
{
    if (!isInFrame())
        return;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    std::size_t first = 0;
    for (const int count : counts) {
        const std::size_t size = std::min<std::size_t>(std::size_t(std::max(count, 0)), points.size() - first);
        QPolygonF polygon;
        for (std::size_t i = first; i < first + size; ++i)
            polygon.push_back(QPointF(points[i].x, points[i].y));
        first += size;
        if (polygon.size() >= 3) {
            path.addPolygon(polygon);
            path.closeSubpath();
        }
    }
    State& state = *m_state;
    state.painter.save();
    ++state.clipDepth;
    state.painter.setClipPath(path, state.painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void PvPlatformCanvas::popClip()
{
    State& state = *m_state;
    if (!isInFrame() || state.clipDepth == 0)
        return;
    state.painter.restore();
    --state.clipDepth;
    state.restoreTools();
}

std::size_t PvPlatformCanvas::clipDepth() const
{
    return m_state->clipDepth;
}

PvCanvasRect PvPlatformCanvas::clipBounds() const
{
    const QPainter& painter = m_state->painter;
    QRect bounds(0, 0, width(), height());
    if (isInFrame() && painter.hasClipping())
        bounds &= painter.clipBoundingRect().toAlignedRect();
    return {bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
}

void PvPlatformCanvas::copyBottomUpBgra(std::span<std::uint8_t> target, int firstRow) const
{
    const QImage& image = m_state->image;
    const std::size_t rowBytes = std::size_t(image.width()) * kBytesPerPixel;
    const int height = image.height();
    if (rowBytes == 0 || firstRow < 0 || firstRow >= height)
        return;
    const int rows = int(std::min<std::size_t>(target.size() / rowBytes, std::size_t(height - firstRow)));
    const bool isBgr = image.format() == QImage::Format_BGR888;
    for (int row = 0; row < rows; ++row) {
        const uchar* from = image.constScanLine(height - 1 - firstRow - row);
        std::uint8_t* to = target.data() + std::size_t(row) * rowBytes;
        if (!isBgr) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int x = 0; x < image.width(); ++x, from += kBgrBytes, to += kBytesPerPixel) {
            std::copy_n(from, kBgrBytes, to);
            to[kBgrBytes] = kOpaque;
        }
    }
}
