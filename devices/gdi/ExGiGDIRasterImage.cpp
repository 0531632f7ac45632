// Raster images on the GDI canvas: the image's pixels placed by the affine map of its origin and pixel steps, sampled
// at the nearest pixel, within its boundary.

#include "devices/gdi/ExGiGDIGeometry.h"

#include "devices/opengl/PvOpenGLTexels.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiImageFrame.h"

#include <cmath>

namespace {

/// An image is sampled at no more than about two of its pixels for each pixel it covers, and never beyond this on a
/// side, so that a scanned sheet seen whole does not take gigabytes.
constexpr double kPixelsPerCoveredPixel = 2.0;
constexpr std::uint32_t kLeastSide = 16;
constexpr std::uint32_t kLargestSide = 8192;

} // namespace

void ExGiGDIGeometry::rasterImageProc(const PvGiPlacedImage& image)
{
    if (!m_canvas || m_isDragging || !image.image || image.image->scanLineBytes() == 0)
        return;
    const PvGeVector3d u = m_eyeToCanvas * image.u;
    const PvGeVector3d v = m_eyeToCanvas * image.v;
    constexpr double kTolerance = 1e-10;
    if (std::hypot(u.x, u.y) <= kTolerance || std::hypot(v.x, v.y) <= kTolerance)
        return;

    const double width = image.image->widthInPixels();
    const double height = image.image->heightInPixels();
    const double covered = std::max(std::hypot(u.x, u.y) * width, std::hypot(v.x, v.y) * height);
    const auto wanted = static_cast<std::uint32_t>(
        std::min(std::ceil(covered * kPixelsPerCoveredPixel), static_cast<double>(kLargestSide)));
    const PvColorRef background = m_palette.empty() ? 0 : m_palette.front();
    const PvOpenGLTexels texels = pvOpenGLTexelsOf(image, {.largestSide = std::max(wanted, kLeastSide),
                                                           .foreground = pvSwapRedAndBlue(m_color),
                                                           .background = pvSwapRedAndBlue(background)});
    if (texels.rgba.empty())
        return;

    auto corners = borrowFlatPoints();
    corners->clear();
    pvGiAppendImageBoundary(image, *corners);
    const PvGeMatrix3d toCanvas = m_eyeToCanvas * pvGiPixelsToModel(image);
    m_pixels.clear();
    for (const PvGePoint2d& corner : *corners) {
        const PvGePoint3d at = toCanvas * PvGePoint3d(corner.x, corner.y, 0.0);
        m_pixels.push_back({static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))});
    }
    const int count = static_cast<int>(m_pixels.size());
    m_canvas->pushClipPolygons(m_pixels, std::span<const int>(&count, 1));

    const PvGePoint3d origin = m_eyeToCanvas * image.origin;
    const double perTexelX = width / texels.width;
    const double perTexelY = height / texels.height;
    m_canvas->drawImage(texels.rgba, static_cast<int>(texels.width), static_cast<int>(texels.height),
                        {.xAxisX = u.x * perTexelX,
                         .xAxisY = u.y * perTexelX,
                         .rowAxisX = v.x * perTexelY,
                         .rowAxisY = v.y * perTexelY,
                         .originX = origin.x,
                         .originY = origin.y});
    m_canvas->popClip();
    m_isPenValid = false;
    m_isBrushValid = false;
}
