#include "kernel/gi/raster/PvGiRasterImageWrapper.h"

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvError.h"

#include <climits>

namespace {

/// In hundredths, by the weights of the eye.
int brightnessOf(PvColorRef color)
{
    const PvCmEntityColor rgb = PvCmEntityColor::fromRgb(pvSwapRedAndBlue(color));
    return 30 * rgb.red() + 59 * rgb.green() + 11 * rgb.blue();
}

} // namespace

PvGiRasterImage& PvGiRasterImageWrapper::source() const
{
    if (!m_source)
        pvThrowError(PvResult::NullObjectPointer);
    return *m_source;
}

PvGiRasterImageParam* PvGiRasterImageWrapper::sourceParameters() const
{
    return pvCast<PvGiRasterImageParam>(m_source.get());
}

PvSmartPtr<PvGiRasterImage> PvGiRasterImageWrapper::clonedSource() const
{
    return pvStrictCast<PvGiRasterImage>(source().clone());
}

PvFlags<PvGiRasterImageParam::Parameter> PvGiRasterImageWrapper::supportedParameters() const
{
    const PvGiRasterImageParam* parameters = sourceParameters();
    return parameters ? parameters->supportedParameters() : PvFlags<Parameter>();
}

void PvGiRasterImageWrapper::setSourceKind(SourceKind kind)
{
    if (PvGiRasterImageParam* parameters = sourceParameters())
        parameters->setSourceKind(kind);
}

void PvGiRasterImageWrapper::setTransparencyKind(int kind)
{
    if (PvGiRasterImageParam* parameters = sourceParameters())
        parameters->setTransparencyKind(kind);
}

PvSmartPtr<PvRxObject> PvGiRasterImageWrapper::clone() const
{
    return pvCreate<PvGiRasterImageWrapper>(clonedSource());
}

PvGiRasterImageCropWrapper::PvGiRasterImageCropWrapper(PvSmartPtr<PvGiRasterImage> source, std::uint32_t x,
                                                       std::uint32_t y, std::uint32_t width, std::uint32_t height)
    : PvGiRasterImageWrapper(std::move(source)), m_x(std::min(x, this->source().widthInPixels())),
      m_y(std::min(y, this->source().heightInPixels())), m_width(std::min(width, this->source().widthInPixels() - m_x)),
      m_height(std::min(height, this->source().heightInPixels() - m_y))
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
    const std::size_t sourceBytes = source().scanLineBytes();
    // One byte more, 0, for the bits that follow the end of the line.
    PvBinaryData line(sourceBytes + 1);
    for (std::uint32_t row = 0; row < count; ++row) {
        source().copyScanLines({line.data(), sourceBytes}, m_y + first + row, 1);
        for (std::size_t i = 0; i < std::min(lineBytes, sourceBytes - offset); ++i)
            buffer[row * lineBytes + i] = line[offset + i] << shift | line[offset + i + 1] >> (CHAR_BIT - shift);
    }
}

std::span<const std::uint8_t> PvGiRasterImageCropWrapper::scanLineData() const
{
    const bool isWhole = m_width == source().widthInPixels() && m_height == source().heightInPixels();
    return isWhole ? source().scanLineData() : std::span<const std::uint8_t>();
}

PvSmartPtr<PvRxObject> PvGiRasterImageCropWrapper::clone() const
{
    return pvCreate<PvGiRasterImageCropWrapper>(clonedSource(), m_x, m_y, m_width, m_height);
}

PvFlags<PvGiRasterImageParam::Parameter> PvGiRasterImageSourceWrapper::supportedParameters() const
{
    return PvGiRasterImageWrapper::supportedParameters().set(Parameter::SourceKind);
}

PvSmartPtr<PvRxObject> PvGiRasterImageSourceWrapper::clone() const
{
    return pvCreate<PvGiRasterImageSourceWrapper>(clonedSource(), m_kind);
}

PvGiBitonalRasterTransformer::PvGiBitonalRasterTransformer(PvSmartPtr<PvGiRasterImage> source, PvColorRef foreground,
                                                           PvColorRef background, bool transparentBackground)
{
    setSourceImage(std::move(source), foreground, background, transparentBackground);
}

void PvGiBitonalRasterTransformer::setSourceImage(PvSmartPtr<PvGiRasterImage> image, PvColorRef foreground,
                                                  PvColorRef background, bool transparentBackground)
{
    PvGiRasterImageWrapper::setSourceImage(std::move(image));
    if (source().paletteSize() != 2)
        pvThrowError(PvResult::NotApplicable);
    const int brighter = brightnessOf(source().paletteColor(0)) > brightnessOf(source().paletteColor(1)) ? 0 : 1;
    for (const int entry : {0, 1}) {
        const PvCmEntityColor color =
            PvCmEntityColor::fromRgb(pvSwapRedAndBlue(entry == brighter ? background : foreground));
        const std::array bytes{color.blue(), color.green(), color.red(), std::uint8_t{0}};
        std::copy(bytes.begin(), bytes.end(), m_palette.begin() + entry * bytes.size());
    }
    if (transparentBackground)
        m_transparentIndex = brighter;
}

PvSmartPtr<PvRxObject> PvGiBitonalRasterTransformer::clone() const
{
    auto copy = pvCreate<PvGiBitonalRasterTransformer>(*this);
    copy->PvGiRasterImageWrapper::setSourceImage(clonedSource());
    return copy;
}
