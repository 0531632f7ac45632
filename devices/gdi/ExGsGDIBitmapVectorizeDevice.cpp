#include "devices/gdi/ExGsGDIBitmapVectorizeDevice.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(ExGsGDIBitmapVectorizeDevice);

namespace {

constexpr std::size_t kBgraBytes = 4;
constexpr std::int32_t kTrueColorDepth = 24;

ExGsGDIBitmapVectorizeDevice& device(PvCommonDeviceProps& props)
{
    return static_cast<ExGsGDIBitmapVectorizeDevice&>(props);
}

const ExGsGDIBitmapVectorizeDevice& device(const PvCommonDeviceProps& props)
{
    return static_cast<const ExGsGDIBitmapVectorizeDevice&>(props);
}

const PvDevicePropertyDesc kBitmapProperties[] = {
    {u"RasterImage",
     [](const PvCommonDeviceProps& props) { return PvVariant(PvSmartPtr<PvRxObject>(device(props).rasterImage())); },
     [](PvCommonDeviceProps&, const PvVariant& value) { pvStrictCast<PvGiRasterImage>(value.getObject()); }},
    {u"BitPerPixel",
     [](const PvCommonDeviceProps& props) {
         return PvVariant(static_cast<std::int32_t>(device(props).rasterImage()->bitsPerPixel()));
     },
     [](PvCommonDeviceProps& props, const PvVariant& value) { device(props).setColorDepth(value.getAsInt32()); }},
    pvBoolProperty<ExGsGDIVectorizeDevice, &ExGsGDIVectorizeDevice::enableSoftwareHLR>(u"EnableSoftwareHLR"),
    pvBoolProperty<ExGsGDIVectorizeDevice, &ExGsGDIVectorizeDevice::useTextOut>(u"UseTextOut"),
};

} // namespace

ExGsGDIBitmapVectorizeDevice::ExGsGDIBitmapVectorizeDevice() : m_dibSection(pvCreate<GsDIBSection>()) {}

/// Built on the frame's list, not on the screen form's: there is no "ClearScreen" here.
const PvDevicePropertyList& ExGsGDIBitmapVectorizeDevice::descriptorDictionary() const
{
    static const PvDevicePropertyList list(&ExGsWin32Device::descriptorDictionary(), kBitmapProperties);
    return list;
}

void ExGsGDIBitmapVectorizeDevice::setColorDepth(std::int32_t bitsPerPixel)
{
    colorDepth = bitsPerPixel;
    needsPalette = bitsPerPixel < kLeastTrueColorDepth;
}

std::optional<PvGsDCRect> ExGsGDIBitmapVectorizeDevice::update()
{
    const std::uint32_t formerWidth = m_dibSection->widthInPixels();
    const std::uint32_t formerHeight = m_dibSection->heightInPixels();
    const std::uint32_t formerDepth = m_dibSection->bitsPerPixel();
    if (width() <= 0 || height() <= 0)
        pvThrowError(PvResult::InvalidInput);
    m_dibSection->create(width(), height(), colorDepth);
    // A new section holds no picture yet, whatever the views think.
    if (m_dibSection->widthInPixels() != formerWidth || m_dibSection->heightInPixels() != formerHeight ||
        m_dibSection->bitsPerPixel() != formerDepth)
        invalidate();
    try {
        return ExGsGDIVectorizeDevice::update();
    } catch (...) {
        // No half-drawn or stale picture may pass for this frame.
        m_dibSection->destroyBitmap();
        throw;
    }
}

void ExGsGDIBitmapVectorizeDevice::presentFrame()
{
    GsDIBSection& picture = *m_dibSection;
    const std::size_t width = picture.widthInPixels();
    const std::size_t height = picture.heightInPixels();
    PvBinaryData bgra(width * height * kBgraBytes);
    canvas().copyBottomUpBgra(bgra);
    if (colorDepth < kTrueColorDepth) {
        if (needsPalette) {
            createWindowsPalette(logicalPalette());
            picture.setColorTable(devicePalette);
        }
        picture.setPixelsFromBgra(bgra);
        return;
    }
    const std::size_t bytesPerPixel = static_cast<std::size_t>(colorDepth) / 8;
    const std::span<std::uint8_t> bits = picture.bits();
    for (std::size_t row = 0; row < height; ++row) {
        const std::uint8_t* from = bgra.data() + row * width * kBgraBytes;
        std::uint8_t* to = bits.data() + row * picture.scanLineBytes();
        for (std::size_t x = 0; x < width; ++x, from += kBgraBytes, to += bytesPerPixel)
            std::copy_n(from, bytesPerPixel, to);
    }
}

PvSmartPtr<PvGiRasterImage> ExGsGDIBitmapVectorizeDevice::getSnapShot(const PvGsDCRect& area)
{
    update();
    return m_dibSection->snapshotOf(deviceRect(), area);
}
