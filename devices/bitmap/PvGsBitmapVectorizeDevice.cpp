#include "devices/bitmap/PvGsBitmapVectorizeDevice.h"

#include "devices/bitmap/ExGsBitmapVectorizeView.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvGsBitmapVectorizeDevice);

namespace {

const PvDevicePropertyDesc kBitmapProperties[] = {
    pvBoolProperty<PvGsBitmapVectorizeDevice, &PvGsBitmapVectorizeDevice::enableSoftwareHLR>(u"EnableSoftwareHLR"),
    pvBoolProperty<PvGsBitmapVectorizeDevice, &PvGsBitmapVectorizeDevice::precisionMode>(u"PrecisionMode"),
};

} // namespace

PvGsBitmapVectorizeDevice::PvGsBitmapVectorizeDevice() : m_picture(pvCreate<GsDIBSection>()) {}

PvGsBitmapVectorizeDevice::~PvGsBitmapVectorizeDevice()
{
    releaseDeviceContext();
}

const PvDevicePropertyList& PvGsBitmapVectorizeDevice::descriptorDictionary() const
{
    static const PvDevicePropertyList list(&ExGsWin32Device::descriptorDictionary(), kBitmapProperties);
    return list;
}

PvSmartPtr<PvGsView> PvGsBitmapVectorizeDevice::createViewObject()
{
    return pvCreate<ExGsBitmapVectorizeView>();
}

void PvGsBitmapVectorizeDevice::createDeviceContext()
{
    // Nothing to make: the picture is the context. Palettes serve the depths below true colour.
    releaseDeviceContext();
    needsPalette = colorDepth < kLeastTrueColorDepth;
    createWindowsPalette(logicalPalette());
}

std::optional<PvGsDCRect> PvGsBitmapVectorizeDevice::update()
{
    if (m_hasFrame && isValid() && !isWhollyInvalid())
        return PvGsDCRect::null();
    m_hasFrame = false;
    resetSurface();
    if (width() <= 0 || height() <= 0)
        return PvGsDCRect::null();
    invalidate();
    setOptions(Option::BlocksCache, blocksCache);
    m_surface.setPrecisionMode(precisionMode);
    std::optional<PvGsDCRect> updated = PvGsDevice::update();
    m_hasFrame = true;
    return updated;
}

/// The picture takes the device rectangle's size and the background colour.
void PvGsBitmapVectorizeDevice::resetSurface()
{
    if (width() <= 0 || height() <= 0) {
        m_picture->destroyBitmap();
        m_surface.attach({}, 0, 0, 0);
        return;
    }
    m_picture->create(width(), height(), kSurfaceDepth);
    const PvColorRef background = getBackgroundColor();
    const std::uint8_t bgr[3] = {static_cast<std::uint8_t>((background >> 16) & 0xFF),
                                 static_cast<std::uint8_t>((background >> 8) & 0xFF),
                                 static_cast<std::uint8_t>(background & 0xFF)};
    const std::span<std::uint8_t> bits = m_picture->bits();
    const std::size_t rowBytes = m_picture->scanLineBytes();
    const int columns = width();
    const auto rows = static_cast<std::size_t>(height());
    // The first row is painted pixel by pixel and copied into the others.
    std::uint8_t* const firstRow = bits.data();
    for (int x = 0; x < columns; ++x)
        std::copy_n(bgr, 3, firstRow + 3 * std::size_t(x));
    const std::size_t paintedBytes = 3 * std::size_t(columns);
    for (std::size_t row = 1; row < rows; ++row)
        std::copy_n(firstRow, paintedBytes, bits.data() + row * rowBytes);
    m_surface.attach(bits, columns, static_cast<int>(rows), rowBytes);
}

PvSmartPtr<PvGiRasterImage> PvGsBitmapVectorizeDevice::snapshotWithin(const PvGsDCRect& area, const PvGsDCRect& within)
{
    update();
    return m_picture->snapshotOf(deviceRect(), area, within);
}
