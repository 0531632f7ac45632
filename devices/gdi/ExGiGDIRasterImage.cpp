// Raster images on the GDI canvas: the image's pixels placed by the affine map of its origin and pixel steps, sampled
// at the nearest pixel, within its boundary.

#include "devices/gdi/ExGiGDIGeometry.h"

#include "devices/win32/PvPixelHalfTolerance.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiImageFrame.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kTolerance = 1e-10;

double lengthOnCanvas(const PvGeVector3d& step)
{
    return std::hypot(step.x, step.y);
}

} // namespace

void ExGiGDIGeometry::rasterImageProc(const PvGiPlacedImage& image)
{
    if (!m_canvas || m_isDragging)
        return;
    if (const std::optional<ExGDIPreparedImage> prepared = prepareImage(image))
        drawImage(*prepared);
}

/// The pixels are taken at the resolution that the image covers on the canvas now.
std::optional<ExGDIPreparedImage> ExGiGDIGeometry::prepareImage(const PvGiPlacedImage& image)
{
    if (!image.image || image.image->scanLineBytes() == 0)
        return std::nullopt;
    const double width = image.image->widthInPixels();
    const double height = image.image->heightInPixels();
    const double uOnCanvas = lengthOnCanvas(m_eyeToCanvas * image.u);
    const double vOnCanvas = lengthOnCanvas(m_eyeToCanvas * image.v);
    if (uOnCanvas <= kTolerance || vOnCanvas <= kTolerance || width <= 0.0 || height <= 0.0)
        return std::nullopt;

    // Only the pixels that the canvas shows, however far the image is magnified or reduced.
    const std::optional<PvOpenGLPixelWindow> window = pvPixelWindowInPicture(
        m_eyeToCanvas * image.origin, m_eyeToCanvas * (image.u * width), m_eyeToCanvas * (image.v * height),
        image.image->widthInPixels(), image.image->heightInPixels(), m_canvas->width(), m_canvas->height());
    const double columns = window ? window->columns : width;
    const double rows = window ? window->rows : height;
    const double covered = std::max(uOnCanvas * columns, vOnCanvas * rows);
    const std::uint32_t background = pvSwapRedAndBlue(m_palette.empty() ? 0 : m_palette.front());
    // As the windows of a desktop draw images: a two-colour image with its light colour in the background's and
    // without brightness, contrast and fade, and a transparent image as a mask of its clear pixels.
    const PvOpenGLTexelSettings settings{
        .largestSide = pvTexelSideToCover(covered),
        .window = window,
        .foreground = pvSwapRedAndBlue(m_color),
        .background = background,
        .twoColorBackground = drawContext()
                                  ? pvTwoColorBackground(image, drawContext()->subEntityTraits(), m_palette, background)
                                  : background,
        .adjustsTwoColors = false,
        .opaqueUnlessClear = true};
    ExGDIPreparedImage prepared{.texels = m_texelMemo.texelsOf(image, settings),
                                .origin = window ? image.origin + image.u * double(window->column) +
                                                       image.v * double(window->row)
                                                 : image.origin,
                                .across = image.u * columns,
                                .up = image.v * rows};
    if (prepared.texels->rgba.empty())
        return std::nullopt;

    auto corners = borrowFlatPoints();
    corners->clear();
    pvGiAppendImageBoundary(image, *corners);
    const PvGeMatrix3d toEye = pvGiPixelsToModel(image);
    for (const PvGePoint2d& corner : *corners)
        prepared.boundary.push_back(toEye * PvGePoint3d(corner.x, corner.y, 0.0));
    return prepared;
}

/// The image is resampled at the nearest pixel into the box of the canvas that it covers, and that box is copied pixel
/// for pixel: so an image seen at any angle and at any magnification costs the pixels it covers on the canvas, and
/// no more than those of the canvas.
void ExGiGDIGeometry::drawImage(const ExGDIPreparedImage& image)
{
    if (!m_canvas)
        return;
    const PvOpenGLTexels& texels = *image.texels;
    const PvGePoint3d origin = m_eyeToCanvas * image.origin;
    const PvGeVector3d across = (m_eyeToCanvas * image.across) / texels.width;
    const PvGeVector3d up = (m_eyeToCanvas * image.up) / texels.height;
    const double determinant = across.x * up.y - across.y * up.x;
    if (std::abs(determinant) <= kTolerance)
        return;

    // The canvas pixels that the image's corners enclose.
    double xMin = origin.x;
    double xMax = origin.x;
    double yMin = origin.y;
    double yMax = origin.y;
    for (const PvGePoint3d& corner : {origin + across * texels.width, origin + up * texels.height,
                                      origin + across * texels.width + up * texels.height}) {
        xMin = std::min(xMin, corner.x);
        xMax = std::max(xMax, corner.x);
        yMin = std::min(yMin, corner.y);
        yMax = std::max(yMax, corner.y);
    }
    const int left = static_cast<int>(std::clamp(std::floor(xMin), 0.0, double(m_canvas->width())));
    const int right = static_cast<int>(std::clamp(std::ceil(xMax), 0.0, double(m_canvas->width())));
    const int top = static_cast<int>(std::clamp(std::floor(yMin), 0.0, double(m_canvas->height())));
    const int bottom = static_cast<int>(std::clamp(std::ceil(yMax), 0.0, double(m_canvas->height())));
    const int boxWidth = right - left;
    const int boxHeight = bottom - top;
    if (boxWidth <= 0 || boxHeight <= 0)
        return;

    // Rows of the box bottom first, as the canvas takes images. Where the image is drawn smaller than its texels, a
    // pixel takes the mean of samples spread over its square, weighed by their opacity, in place of the one texel at
    // its centre.
    constexpr std::size_t kBytes = 4;
    const auto texelAt = [&](double dx, double dy) -> const std::uint8_t* {
        const double column = std::floor((dx * up.y - dy * up.x) / determinant);
        const double row = std::floor((across.x * dy - across.y * dx) / determinant);
        if (column < 0 || row < 0 || column >= texels.width || row >= texels.height)
            return nullptr;
        return texels.rgba.data() + (std::size_t(row) * texels.width + std::size_t(column)) * kBytes;
    };
    // The texels that a pixel's side along the canvas's x and y spans.
    const int samplesAcross = pvTexelSamplesFor(std::hypot(up.y, across.y) / std::abs(determinant));
    const int samplesUp = pvTexelSamplesFor(std::hypot(up.x, across.x) / std::abs(determinant));
    // A pixel whose square lies along the texture's rows and columns takes the texels under it in the share that each
    // covers: samples a little less than a texel apart would meet one texel twice, in a regular grid of pixels, where
    // they fall close to the texels' edges.
    constexpr double kSkewTolerance = 1e-9;
    constexpr double kMostTexelsAlongSquare = 16;
    const double texelsAcross = std::abs(up.y / determinant);
    const double texelsUp = std::abs(across.x / determinant);
    const bool isAlongTexels = std::abs(up.x) <= kSkewTolerance * std::abs(up.y) &&
                               std::abs(across.y) <= kSkewTolerance * std::abs(across.x) &&
                               texelsAcross <= kMostTexelsAlongSquare && texelsUp <= kMostTexelsAlongSquare;
    // The texels of the box from column `fromColumn` and row `fromRow` to `toColumn` and `toRow` within the image,
    // each weighed by `shareOf` its column and row, the share of the pixel's square that it covers, and by its
    // opacity: their mean colour goes to `to`, and their weight in all comes back, none where every texel is clear.
    const auto meanOfTexelsWithin = [&](double fromColumn, double fromRow, double toColumn, double toRow, auto shareOf,
                                        std::uint8_t* to) {
        std::array<double, 3> sums{};
        double opacity = 0;
        const double firstColumn = std::max(std::floor(fromColumn), 0.0);
        for (double r = std::max(std::floor(fromRow), 0.0); r < toRow && r < texels.height; ++r) {
            for (double c = firstColumn; c < toColumn && c < texels.width; ++c) {
                const std::uint8_t* texel =
                    texels.rgba.data() + (std::size_t(r) * texels.width + std::size_t(c)) * kBytes;
                const double weight = shareOf(c, r) * texel[3];
                for (std::size_t i = 0; i < 3; ++i)
                    sums[i] += texel[i] * weight;
                opacity += weight;
            }
        }
        if (opacity > 0) {
            for (std::size_t i = 0; i < 3; ++i)
                to[i] = static_cast<std::uint8_t>(std::lround(sums[i] / opacity));
        }
        return opacity;
    };
    const auto meanOfCoveredTexels = [&](double dx, double dy, std::uint8_t* to) {
        const double column = (dx * up.y - dy * up.x) / determinant;
        const double row = (across.x * dy - across.y * dx) / determinant;
        const double fromColumn = column - texelsAcross / 2, toColumn = column + texelsAcross / 2;
        const double fromRow = row - texelsUp / 2, toRow = row + texelsUp / 2;
        const auto overlap = [](double from, double to, double texel) {
            return std::max(0.0, std::min(to, texel + 1.0) - std::max(from, texel));
        };
        const double opacity = meanOfTexelsWithin(
            fromColumn, fromRow, toColumn, toRow,
            [&](double c, double r) { return overlap(fromRow, toRow, r) * overlap(fromColumn, toColumn, c); }, to);
        if (opacity > 0)
            to[3] = static_cast<std::uint8_t>(std::lround(opacity / (texelsAcross * texelsUp)));
    };
    // The one texel of a pixel is the one under its middle as the clip rounds it: an edge through the middle, or
    // within the tolerance of a half of it, leaves the pixel to the texel on its right or below, as the clip's corners
    // round halves up. At the middle itself, the last pixel that the clip keeps would fall beyond the image.
    constexpr double kMiddle = 0.5 - kPvPixelHalfTolerance;
    // A pixel whose square lies askew of them and spans few texels takes each in the share of its square that it
    // covers, as one along them does: a few samples meet some texels twice and others not at all.
    constexpr double kMostTexelsAcrossAskew = 8;
    const bool isAskewOfFewTexels =
        !isAlongTexels && samplesAcross * samplesUp > 1 && std::max(samplesAcross, samplesUp) < kMostTexelsAcrossAskew;
    const auto meanOfTexelsUnderSquare = [&](double dx, double dy, std::uint8_t* to) {
        std::array<PvGePoint2d, 4> square;
        double firstColumn = texels.width, lastColumn = 0, firstRow = texels.height, lastRow = 0;
        const std::array<PvGeVector2d, 4> corners{PvGeVector2d(0, 0), PvGeVector2d(1, 0), PvGeVector2d(1, 1),
                                                  PvGeVector2d(0, 1)};
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const double cx = dx + corners[i].x, cy = dy + corners[i].y;
            square[i] = {(cx * up.y - cy * up.x) / determinant, (across.x * cy - across.y * cx) / determinant};
            firstColumn = std::min(firstColumn, square[i].x);
            lastColumn = std::max(lastColumn, square[i].x);
            firstRow = std::min(firstRow, square[i].y);
            lastRow = std::max(lastRow, square[i].y);
        }
        const double opacity = meanOfTexelsWithin(
            firstColumn, firstRow, lastColumn, lastRow, [&](double c, double r) { return pvAreaInTexel(square, c, r); },
            to);
        if (opacity > 0)
            to[3] = static_cast<std::uint8_t>(std::lround(opacity * std::abs(determinant)));
    };
    m_resampled.assign(std::size_t(boxWidth) * std::size_t(boxHeight) * kBytes, 0);
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* to = m_resampled.data() + std::size_t(bottom - 1 - y) * std::size_t(boxWidth) * kBytes;
        for (int x = left; x < right; ++x, to += kBytes) {
            if (samplesAcross * samplesUp == 1) {
                if (const std::uint8_t* texel = texelAt(x + kMiddle - origin.x, y + kMiddle - origin.y))
                    std::copy_n(texel, kBytes, to);
                continue;
            }
            if (isAlongTexels) {
                meanOfCoveredTexels(x + 0.5 - origin.x, y + 0.5 - origin.y, to);
                continue;
            }
            if (isAskewOfFewTexels) {
                meanOfTexelsUnderSquare(x - origin.x, y - origin.y, to);
                continue;
            }
            std::array<std::uint32_t, 3> sums{};
            std::uint32_t opacity = 0;
            for (int j = 0; j < samplesUp; ++j) {
                for (int i = 0; i < samplesAcross; ++i) {
                    const std::uint8_t* texel =
                        texelAt(x + (i + 0.5) / samplesAcross - origin.x, y + (j + 0.5) / samplesUp - origin.y);
                    if (!texel)
                        continue;
                    for (std::size_t c = 0; c < 3; ++c)
                        sums[c] += std::uint32_t{texel[c]} * texel[3];
                    opacity += texel[3];
                }
            }
            if (opacity == 0)
                continue;
            for (std::size_t c = 0; c < 3; ++c)
                to[c] = static_cast<std::uint8_t>((sums[c] + opacity / 2) / opacity);
            const auto samples = static_cast<std::uint32_t>(samplesAcross * samplesUp);
            to[3] = static_cast<std::uint8_t>((opacity + samples / 2) / samples);
        }
    }

    pushClipLoop(image.boundary);
    m_canvas->drawImage(m_resampled, boxWidth, boxHeight,
                        {.rowAxisY = -1.0, .originX = double(left), .originY = double(bottom)});
    m_canvas->popClip();
    m_isPenValid = false;
    m_isBrushValid = false;
}
