#include "kernel/gi/raster/PvGiRasterImageWrapper.h"

#include "kernel/runtime/PvArray.h"

#include <climits>

namespace {

/// In hundredths, by the weights of the eye.
int brightnessOf(PvColorRef color)
{
    const PvCmEntityColor rgb = PvCmEntityColor::fromRgb(pvSwapRedAndBlue(color));
    return 30 * rgb.red() + 59 * rgb.green() + 11 * rgb.blue();
}

} // namespace

PvGiRasterImageCropWrapper::PvGiRasterImageCropWrapper(PvSmartPtr<const PvGiRasterImage> source, std::uint32_t x,
                                                       std::uint32_t y, std::uint32_t width, std::uint32_t height)
    : PvGiRasterImageWrapper(source), m_x(std::min(x, source->widthInPixels())),
      m_y(std::min(y, source->heightInPixels())), m_width(std::min(width, source->widthInPixels() - m_x)),
      m_height(std::min(height, source->heightInPixels() - m_y))
{}

/// Pixels of less than a byte are packed from the high bit down, so a crop may start within a byte.
void PvGiRasterImageCropWrapper::copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first,
                                               std::uint32_t count) const
{
    if (m_width == 0 || m_height == 0)
        return;
    const std::size_t lineBytes = scanLineBytes();
    if (first > m_height || count > m_height - first || buffer.size() < lineBytes * count)
        pvThrowError(PvResult::InvalidIndex);

    const std::size_t firstBit = std::size_t(m_x) * bitsPerPixel();
    const std::size_t offset = firstBit / CHAR_BIT;
    const std::size_t shift = firstBit % CHAR_BIT;
    const std::size_t sourceBytes = sourceImage().scanLineBytes();
    PvBinaryData line(sourceBytes + 1);
    for (std::uint32_t row = 0; row < count; ++row) {
        sourceImage().copyScanLines({line.data(), sourceBytes}, m_y + first + row, 1);
        for (std::size_t i = 0; i < std::min(lineBytes, sourceBytes - offset); ++i)
            buffer[row * lineBytes + i] = line[offset + i] << shift | line[offset + i + 1] >> (CHAR_BIT - shift);
    }
}

std::span<const std::uint8_t> PvGiRasterImageCropWrapper::scanLineData() const
{
    const bool isWhole = m_width == sourceImage().widthInPixels() && m_height == sourceImage().heightInPixels();
    return isWhole ? sourceImage().scanLineData() : std::span<const std::uint8_t>();
}

PvGiBitonalRasterTransformer::PvGiBitonalRasterTransformer(PvSmartPtr<const PvGiRasterImage> source,
                                                           PvColorRef foreground, PvColorRef background,
                                                           bool transparentBackground)
    : PvGiRasterImageWrapper(source)
{
    if (source->paletteSize() != 2)
        pvThrowError(PvResult::NotApplicable);
    const int brighter = brightnessOf(source->paletteColor(0)) > brightnessOf(source->paletteColor(1)) ? 0 : 1;
    for (const int entry : {0, 1}) {
        const PvCmEntityColor color =
            PvCmEntityColor::fromRgb(pvSwapRedAndBlue(entry == brighter ? background : foreground));
        const std::array bytes{color.blue(), color.green(), color.red()};
        std::copy(bytes.begin(), bytes.end(), m_palette.begin() + entry * m_palette.size() / 2);
    }
    if (transparentBackground)
        m_transparentIndex = brighter;
}
