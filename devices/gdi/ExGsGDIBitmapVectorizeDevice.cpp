#include "devices/gdi/ExGsGDIBitmapVectorizeDevice.h"

#include "devices/win32/PvOffscreenPicture.h"

PV_DEFINE_CLASS(ExGsGDIBitmapVectorizeDevice);

namespace {

constexpr std::size_t kBgraBytes = 4;
constexpr std::int32_t kTrueColorDepth = 24;

const PvDevicePropertyDesc kBitmapProperties[] = {
    pvRasterImageProperty<ExGsGDIBitmapVectorizeDevice>(),
    pvBitPerPixelProperty<ExGsGDIBitmapVectorizeDevice>(),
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
    return pvUpdateIntoPicture(*this, *m_dibSection, colorDepth, [this] { return ExGsGDIVectorizeDevice::update(); });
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

PvSmartPtr<PvGiRasterImage> ExGsGDIBitmapVectorizeDevice::snapshotWithin(const PvGsDCRect& area,
                                                                         const PvGsDCRect& within)
{
    update();
    return m_dibSection->snapshotOf(deviceRect(), area, within);
}
