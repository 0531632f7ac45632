#include "kernel/gi/simplifier/PvGiImageFrame.h"

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/polygons/PvGePolygonCutting.h"
#include "kernel/gi/raster/PvGiRasterImage.h"

#include <cmath>

namespace {

constexpr double kHalfPixel = 0.5;

void appendRectangle(const PvGePoint2d& a, const PvGePoint2d& b, PvArray<PvGePoint2d>& corners)
{
    corners.insert(corners.end(), {a, {a.x, b.y}, b, {b.x, a.y}});
}

} // namespace

PvGeMatrix3d pvGiPixelsToModel(const PvGiPlacedImage& image)
{
    const double height = image.image->heightInPixels();
    const PvGePoint3d firstPixel = image.origin + image.u * kHalfPixel + image.v * (height - kHalfPixel);
    return PvGeMatrix3d::coordSystem(firstPixel, image.u, -image.v, {});
}

void pvGiAppendImageBoundary(const PvGiPlacedImage& image, PvArray<PvGePoint2d>& corners)
{
    const std::span<const PvGePoint2d> given = image.boundary;
    if (given.empty()) {
        const PvGePoint2d end(image.image->widthInPixels() - kHalfPixel, image.image->heightInPixels() - kHalfPixel);
        return appendRectangle({-kHalfPixel, -kHalfPixel}, end, corners);
    }
    PvArray<PvGePoint2d> loop;
    if (given.size() == 2) {
        appendRectangle(given.front(), given.back(), loop);
    } else {
        // In pixels, whose size the view does not bound: two corners of a boundary that spans less than the default
        // tolerance are still two corners.
        const bool isClosed = given.size() > 1 && given.back().coincidesInItsDigits(given.front());
        loop.assign(given.rbegin() + isClosed, given.rend());
    }
    const PvGeExtents2d wholeImage({-kHalfPixel, -kHalfPixel}, {image.image->widthInPixels() - kHalfPixel,
                                                                image.image->heightInPixels() - kHalfPixel});
    const PvArray<PvGePoint2d> within = pvgeCutLoopByBox(loop, wholeImage);
    corners.insert(corners.end(), within.begin(), within.end());
}

std::optional<PvGeVector3d> pvGiImageNormal(const PvGiPlacedImage& image)
{
    const double across = image.u.length();
    const double up = image.v.length();
    if (!(across > 0.0 && up > 0.0 && std::isfinite(across) && std::isfinite(up)))
        return std::nullopt;
    PvGeVector3d normal = (image.u / across).crossProduct(image.v / up);
    if (!normal.tryNormalize())
        return std::nullopt;
    return normal;
}
