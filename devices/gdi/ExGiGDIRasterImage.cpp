// Raster images on the GDI canvas: the image's pixels placed by the affine map of its origin and pixel steps, sampled
// at the nearest pixel, within its boundary.

#include "devices/gdi/ExGiGDIGeometry.h"

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiImageFrame.h"

#include <cmath>

namespace {

/// An image is sampled at no more than about two of its pixels for each pixel it covers, and never beyond this on a
/// side, so that a scanned sheet seen whole does not take gigabytes.
constexpr double kPixelsPerCoveredPixel = 2.0;
constexpr std::uint32_t kLeastSide = 16;
constexpr std::uint32_t kLargestSide = 8192;
constexpr double kTolerance = 1e-10;

double lengthOnCanvas(const PvGeVector3d& step)
{
    return std::hypot(step.x, step.y);
}

} // namespace

void ExGiGDIGeometry::rasterImageProc(const PvGiPlacedImage& image)
{
    if ((!m_canvas && !m_recording) || m_isDragging)
        return;
    std::optional<ExGDIRecordedImage> prepared = prepareImage(image);
    if (!prepared)
        return;
    if (m_recording)
        m_recording->addImage(std::move(*prepared));
    else
        drawImage(*prepared);
}

/// The pixels are taken at the resolution that the image covers on the canvas now.
std::optional<ExGDIRecordedImage> ExGiGDIGeometry::prepareImage(const PvGiPlacedImage& image)
{
    if (!image.image || image.image->scanLineBytes() == 0)
        return std::nullopt;
    const double width = image.image->widthInPixels();
    const double height = image.image->heightInPixels();
    const double uOnCanvas = lengthOnCanvas(m_eyeToCanvas * image.u);
    const double vOnCanvas = lengthOnCanvas(m_eyeToCanvas * image.v);
    if (uOnCanvas <= kTolerance || vOnCanvas <= kTolerance || width <= 0.0 || height <= 0.0)
        return std::nullopt;

    const double covered = std::max(uOnCanvas * width, vOnCanvas * height);
    const auto wanted = static_cast<std::uint32_t>(
        std::min(std::ceil(covered * kPixelsPerCoveredPixel), static_cast<double>(kLargestSide)));
    const PvColorRef background = m_palette.empty() ? 0 : m_palette.front();
    ExGDIRecordedImage prepared{.texels = pvOpenGLTexelsOf(image, {.largestSide = std::max(wanted, kLeastSide),
                                                                   .foreground = pvSwapRedAndBlue(m_color),
                                                                   .background = pvSwapRedAndBlue(background)}),
                                .origin = image.origin,
                                .across = image.u * width,
                                .up = image.v * height};
    if (prepared.texels.rgba.empty())
        return std::nullopt;

    auto corners = borrowFlatPoints();
    corners->clear();
    pvGiAppendImageBoundary(image, *corners);
    const PvGeMatrix3d toEye = pvGiPixelsToModel(image);
    for (const PvGePoint2d& corner : *corners)
        prepared.boundary.push_back(toEye * PvGePoint3d(corner.x, corner.y, 0.0));
    return prepared;
}

void ExGiGDIGeometry::drawImage(const ExGDIRecordedImage& image)
{
    if (!m_canvas)
        return;
    m_pixels.clear();
    for (const PvGePoint3d& corner : image.boundary) {
        const PvGePoint3d at = m_eyeToCanvas * corner;
        m_pixels.push_back({static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))});
    }
    const int count = static_cast<int>(m_pixels.size());
    m_canvas->pushClipPolygons(m_pixels, std::span<const int>(&count, 1));

    const PvGePoint3d origin = m_eyeToCanvas * image.origin;
    const PvGeVector3d across = (m_eyeToCanvas * image.across) / image.texels.width;
    const PvGeVector3d up = (m_eyeToCanvas * image.up) / image.texels.height;
    m_canvas->drawImage(image.texels.rgba, static_cast<int>(image.texels.width), static_cast<int>(image.texels.height),
                        {.xAxisX = across.x,
                         .xAxisY = across.y,
                         .rowAxisX = up.x,
                         .rowAxisY = up.y,
                         .originX = origin.x,
                         .originY = origin.y});
    m_canvas->popClip();
    m_isPenValid = false;
    m_isBrushValid = false;
}
