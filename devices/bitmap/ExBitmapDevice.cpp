#include "devices/bitmap/ExBitmapDevice.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(ExBitmapDevice);

namespace {

ExBitmapDevice& device(PvCommonDeviceProps& props)
{
    return static_cast<ExBitmapDevice&>(props);
}

const PvDevicePropertyDesc kOffscreenProperties[] = {
    {u"RasterImage",
     [](const PvCommonDeviceProps& props) {
         return PvVariant(PvSmartPtr<PvRxObject>(device(const_cast<PvCommonDeviceProps&>(props)).rasterImage()));
     },
     [](PvCommonDeviceProps&, const PvVariant& value) { pvStrictCast<PvGiRasterImage>(value.getObject()); }},
    {u"BitPerPixel",
     [](const PvCommonDeviceProps& props) {
         return PvVariant(static_cast<const ExBitmapDevice&>(props).bitPerPixel());
     },
     [](PvCommonDeviceProps& props, const PvVariant& value) { device(props).setBitPerPixel(value.getAsInt32()); }},
    pvBoolProperty<PvGsBitmapVectorizeDevice, &PvGsBitmapVectorizeDevice::enableSoftwareHLR>(u"EnableSoftwareHLR"),
    pvBoolProperty<PvGsBitmapVectorizeDevice, &PvGsBitmapVectorizeDevice::precisionMode>(u"PrecisionMode"),
};

constexpr std::int32_t kDepths[] = {1, 2, 4, 8, 16, 24, 32};
constexpr std::size_t kBgraBytes = 4;

} // namespace

/// Built on the list of every device, not on the window frame's: this form has no window, device context or
/// resolution to set.
const PvDevicePropertyList& ExBitmapDevice::descriptorDictionary() const
{
    static const PvDevicePropertyList list(&PvCommonDeviceProps::descriptorDictionary(), kOffscreenProperties);
    return list;
}

void ExBitmapDevice::setBitPerPixel(std::int32_t bits)
{
    if (std::find(std::begin(kDepths), std::end(kDepths), bits) == std::end(kDepths))
        pvThrowError(PvResult::InvalidInput);
    m_bitPerPixel = bits;
    colorDepth = bits;
    needsPalette = bits < kLeastTrueColorDepth;
}

/// At true colour the picture itself, which the next update changes; below it a copy at the depth.
PvSmartPtr<PvGiRasterImage> ExBitmapDevice::rasterImage()
{
    const PvSmartPtr<GsDIBSection>& drawn = picture();
    if (m_bitPerPixel >= kSurfaceDepth || !drawn->isCreated())
        return drawn;
    auto converted = pvCreate<GsDIBSection>();
    converted->create(static_cast<std::int32_t>(drawn->widthInPixels()),
                      static_cast<std::int32_t>(drawn->heightInPixels()), m_bitPerPixel);
    if (needsPalette) {
        createWindowsPalette(logicalPalette());
        converted->setColorTable(devicePalette);
    }
    const std::size_t width = drawn->widthInPixels();
    const std::size_t height = drawn->heightInPixels();
    PvBinaryData bgra(width * height * kBgraBytes);
    const std::span<const std::uint8_t> bits = drawn->scanLineData();
    for (std::size_t row = 0; row < height; ++row) {
        const std::uint8_t* from = bits.data() + row * drawn->scanLineBytes();
        std::uint8_t* to = bgra.data() + row * width * kBgraBytes;
        for (std::size_t x = 0; x < width; ++x, from += 3, to += kBgraBytes) {
            std::copy_n(from, 3, to);
            to[3] = 0xFF;
        }
    }
    converted->setPixelsFromBgra(bgra);
    return converted;
}
