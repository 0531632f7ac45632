#include "devices/win32/PvOwnerDrawnImage.h"

#include "kernel/gi/PvGiSelfGdiDrawable.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/runtime/PvNumbers.h"
#include "platform/PvPlatformCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr double kTolerance = 1e-10;
constexpr std::size_t kCanvasBytesPerPixel = 4;
constexpr std::size_t kImageBytesPerPixel = 3;
/// Pixels along the longer side of the canvas lent to an object, at most.
constexpr double kLargestCanvasSide = 4096.0;

/// The rectangle of the object in eye space, and the part of it that shows, as parameters: (0, 0) at `origin`, (1, 0)
/// at `origin + u`, (0, 1) at `origin + v`.
struct VisiblePart {
    PvGePoint3d origin;
    PvGeVector3d u;
    PvGeVector3d v;
    PvGePoint2d low{0.0, 0.0};
    PvGePoint2d high{1.0, 1.0};
};

PvGePoint2d flat(const PvGePoint3d& point)
{
    return {point.x, point.y};
}

/// The point of the eye's plane z = 0 that shows at a pixel position; the matrix may drop depth, and so have no
/// inverse.
std::optional<PvGePoint2d> pixelToEye(const PvGeMatrix3d& eyeToPixels, const PvGePoint2d& pixel)
{
    const PvGeMatrix3d& m = eyeToPixels;
    const double determinant = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    if (!(std::abs(determinant) > 0.0))
        return std::nullopt;
    const double x = pixel.x - m(0, 3);
    const double y = pixel.y - m(1, 3);
    return PvGePoint2d((x * m(1, 1) - y * m(0, 1)) / determinant, (m(0, 0) * y - m(1, 0) * x) / determinant);
}

/// Along the two axes of the picture, in either order.
bool liesAlongTheAxes(const PvGeVector3d& u, const PvGeVector3d& v)
{
    const auto along = [](double across, double length) { return std::abs(across) <= kTolerance * length; };
    const double lu = std::hypot(u.x, u.y);
    const double lv = std::hypot(v.x, v.y);
    return (along(u.y, lu) && along(v.x, lv)) || (along(u.x, lu) && along(v.y, lv));
}

/// The corners of the parallelogram that lie on the inner side of one edge of the box, and where its sides cross it.
std::vector<PvGePoint2d> cutBy(const std::vector<PvGePoint2d>& polygon, int axis, double bound, bool keepsBelow)
{
    const auto inside = [&](const PvGePoint2d& p) {
        const double value = axis == 0 ? p.x : p.y;
        return keepsBelow ? value <= bound : value >= bound;
    };
    std::vector<PvGePoint2d> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PvGePoint2d& a = polygon[i];
        const PvGePoint2d& b = polygon[(i + 1) % polygon.size()];
        if (inside(a))
            kept.push_back(a);
        if (inside(a) == inside(b))
            continue;
        const double from = axis == 0 ? a.x : a.y;
        const double to = axis == 0 ? b.x : b.y;
        if (std::abs(to - from) <= kTolerance)
            continue;
        const double t = (bound - from) / (to - from);
        kept.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
    return kept;
}

/// The parameters of the part of a slanted rectangle that lies in the box: those of the corners of what is left of it
/// once cut by the four edges of the box. False when nothing of it lies there.
bool findVisibleRange(VisiblePart& part, const PvGeExtents2d& box)
{
    const PvGePoint2d o = flat(part.origin);
    const PvGeVector2d u(part.u.x, part.u.y);
    const PvGeVector2d v(part.v.x, part.v.y);
    const double determinant = u.x * v.y - u.y * v.x;
    if (std::abs(determinant) <= kTolerance)
        return false;
    std::vector<PvGePoint2d> polygon{o, o + u, o + u + v, o + v};
    polygon = cutBy(polygon, 0, box.minPoint().x, false);
    polygon = cutBy(polygon, 0, box.maxPoint().x, true);
    polygon = cutBy(polygon, 1, box.minPoint().y, false);
    polygon = cutBy(polygon, 1, box.maxPoint().y, true);
    if (polygon.empty())
        return false;

    PvGeExtents2d range;
    for (const PvGePoint2d& corner : polygon) {
        const PvGeVector2d d = corner - o;
        const double s = (d.x * v.y - d.y * v.x) / determinant;
        const double t = (u.x * d.y - u.y * d.x) / determinant;
        range.addPoint({std::clamp(s, 0.0, 1.0), std::clamp(t, 0.0, 1.0)});
    }
    part.low = range.minPoint();
    part.high = range.maxPoint();
    return part.high.x > part.low.x + kTolerance && std::abs(part.high.y - part.low.y) > kTolerance;
}

/// The part of the object that shows, or nothing.
std::optional<VisiblePart> visiblePart(const PvGiPlacedSelfDrawable& placed, const PvOwnerDrawnFrame& frame)
{
    VisiblePart part{
        .origin = frame.modelToEye * placed.origin, .u = frame.modelToEye * placed.u, .v = frame.modelToEye * placed.v};
    const bool isUpright = liesAlongTheAxes(part.u, part.v);
    if (placed.deviceAligned && !isUpright)
        return std::nullopt;

    PvGeExtents2d box;
    for (const PvGePoint3d& corner :
         {part.origin, part.origin + part.u, part.origin + part.v, part.origin + part.u + part.v})
        box.addPoint(flat(corner));
    PvGeExtents2d picture;
    for (const PvGePoint2d& corner : {PvGePoint2d(0, 0), PvGePoint2d(frame.pictureWidth, frame.pictureHeight)}) {
        const std::optional<PvGePoint2d> inEye = pixelToEye(frame.eyeToPixels, corner);
        if (!inEye)
            return std::nullopt;
        picture.addPoint(*inEye);
    }

    PvGeExtents2d shown = box;
    for (const auto& [clips, area] :
         {std::pair{frame.clipsToField, frame.viewField}, std::pair{frame.clipsToPicture, picture}}) {
        if (!clips)
            continue;
        shown = shown.intersectWith(area);
        if (!shown.isValidExtents())
            return std::nullopt;
    }

    if (!isUpright) {
        if ((frame.clipsToField || frame.clipsToPicture) && !findVisibleRange(part, shown))
            return std::nullopt;
        return part;
    }
    // Upright, it is drawn upright whichever way its sides run.
    const PvGeVector2d size = box.diagonal();
    if (size.x <= 0.0 || size.y <= 0.0)
        return std::nullopt;
    part.origin = {box.minPoint().x, box.minPoint().y, part.origin.z};
    part.u = {size.x, 0.0, 0.0};
    part.v = {0.0, size.y, 0.0};
    part.low = {(shown.minPoint().x - box.minPoint().x) / size.x, (shown.minPoint().y - box.minPoint().y) / size.y};
    part.high = {(shown.maxPoint().x - box.minPoint().x) / size.x, (shown.maxPoint().y - box.minPoint().y) / size.y};
    return part;
}

double lengthInPixels(const PvGeMatrix3d& eyeToPixels, const PvGeVector3d& along)
{
    const PvGeVector3d inPixels = eyeToPixels * along;
    return std::hypot(inPixels.x, inPixels.y);
}

/// The canvas's rows, bottom first, as the rows of a 24-bit image.
PvSmartPtr<PvGiMemoryImage> imageOf(const PvPlatformCanvas& canvas)
{
    const auto width = static_cast<std::uint32_t>(canvas.width());
    const auto height = static_cast<std::uint32_t>(canvas.height());
    std::vector<std::uint8_t> bgra(std::size_t(width) * height * kCanvasBytesPerPixel);
    canvas.copyBottomUpBgra(bgra);
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = width, .height = height});
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* from = bgra.data() + std::size_t(row) * width * kCanvasBytesPerPixel;
        const std::span<std::uint8_t> to = image->scanLine(row);
        for (std::uint32_t x = 0; x < width; ++x)
            std::copy_n(from + x * kCanvasBytesPerPixel, kImageBytesPerPixel, to.begin() + x * kImageBytesPerPixel);
    }
    return image;
}

} // namespace

bool pvOwnerDrawDcViaGdiBitmap(const PvGiPlacedSelfDrawable& placed, const PvOwnerDrawnFrame& frame,
                               PvGiCommonDraw& draw, PvGiConveyorGeometry& eyeOutput)
{
    if (!placed.object)
        return false;
    std::optional<VisiblePart> part = visiblePart(placed, frame);
    if (!part)
        return false;
    const auto longestSide = [&](const VisiblePart& of) {
        const PvGeVector2d shown = of.high - of.low;
        return std::max(shown.x * lengthInPixels(frame.eyeToPixels, of.u),
                        shown.y * lengthInPixels(frame.eyeToPixels, of.v));
    };
    // Whole, it would be painted too small to show what shows of it: then only that part is painted.
    const bool isCut = !(frame.clipsToField && frame.clipsToPicture) && longestSide(*part) > kLargestCanvasSide;
    if (isCut) {
        PvOwnerDrawnFrame cutting = frame;
        cutting.clipsToField = cutting.clipsToPicture = true;
        part = visiblePart(placed, cutting);
        if (!part)
            return true;
    }
    const PvGeVector2d shown = part->high - part->low;
    double uPixels = lengthInPixels(frame.eyeToPixels, part->u);
    double vPixels = lengthInPixels(frame.eyeToPixels, part->v);
    // A part larger than that is painted smaller, and the image stretched to its place.
    const double largest = longestSide(*part);
    if (!std::isfinite(largest))
        return isCut;
    if (largest > kLargestCanvasSide) {
        uPixels *= kLargestCanvasSide / largest;
        vPixels *= kLargestCanvasSide / largest;
    }
    const std::int32_t width = pvRoundToLong(shown.x * uPixels);
    const std::int32_t height = pvRoundToLong(shown.y * vPixels);
    PvPlatformCanvas canvas;
    if (width <= 0 || height <= 0 || !canvas.resize(width, height))
        return isCut;

    // The canvas shows the part from `low` to `high`: the whole picture begins left of it and reaches below it.
    const PvGiCanvasRect whole{.left = pvRoundToLong(-part->low.x * uPixels),
                               .top = pvRoundToLong(height - (1.0 - part->low.y) * vPixels),
                               .right = pvRoundToLong((1.0 - part->low.x) * uPixels),
                               .bottom = pvRoundToLong(height + part->low.y * vPixels)};
    canvas.beginFrame();
    canvas.fillRect(0, 0, width, height, 0);
    placed.object->draw(draw, canvas, whole);
    canvas.endFrame();

    const PvSmartPtr<PvGiMemoryImage> image = imageOf(canvas);
    eyeOutput.rasterImageProc({.origin = part->origin + part->u * part->low.x + part->v * part->low.y,
                               .u = part->u * (shown.x / width),
                               .v = part->v * (shown.y / height),
                               .image = image.get()});
    return isCut;
}
