#include "devices/gdi/ExGsGDIBitmapVectorizeDevice.h"

#include "devices/win32/PvOffscreenPicture.h"

PV_DEFINE_CLASS(ExGsGDIBitmapVectorizeDevice);

namespace {

constexpr std::size_t kBgraBytes = 4;
constexpr std::uint32_t kTrueColorDepth = 24;
constexpr std::uint32_t kTrueColorAndAlphaDepth = 32;
/// The rows converted at a time from a canvas of its own into a picture of fewer bits.
constexpr std::size_t kStripBytes = std::size_t{4} << 20;

/// The canvas's form of a pixel of the picture, where the canvas can draw in the picture's rows and paint there what
/// it paints in memory of its own. Qt blends the smoothed edges of its own text into pixels of three bytes by other
/// sums than into those of four, a step apart here and there: such text is drawn in a canvas of four.
std::optional<PvCanvasPixel> canvasPixelOf(const GsDIBSection& picture, bool drawsOwnText)
{
    switch (picture.bitsPerPixel()) {
    case kTrueColorDepth: return drawsOwnText ? std::nullopt : std::optional(PvCanvasPixel::Bgr);
    case kTrueColorAndAlphaDepth: return PvCanvasPixel::Bgrx;
    default: return std::nullopt;
    }
}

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

/// The canvas is pointed at the picture before each frame that it draws there: a new picture has rows of its own.
bool ExGsGDIBitmapVectorizeDevice::prepareCanvas(bool keepsFrame)
{
    GsDIBSection& picture = *m_dibSection;
    const std::optional<PvCanvasPixel> pixel = canvasPixelOf(picture, useTextOut);
    m_drawsInPicture = pixel && !keepsFrame;
    if (!m_drawsInPicture)
        return canvas().resize(width(), height());
    return canvas().drawOn(picture.bits(), static_cast<int>(picture.widthInPixels()),
                           static_cast<int>(picture.heightInPixels()), picture.scanLineBytes(), *pixel);
}

void ExGsGDIBitmapVectorizeDevice::presentFrame()
{
    GsDIBSection& picture = *m_dibSection;
    if (m_drawsInPicture) {
        picture.reverseRows();
        return;
    }
    if (needsPalette) {
        createWindowsPalette(logicalPalette());
        picture.setColorTable(devicePalette);
    }
    const std::uint32_t height = picture.heightInPixels();
    const std::size_t rowBytes = std::size_t{picture.widthInPixels()} * kBgraBytes;
    const auto stripRows = static_cast<std::uint32_t>(std::clamp<std::size_t>(kStripBytes / rowBytes, 1, height));
    PvBinaryData strip(stripRows * rowBytes);
    for (std::uint32_t first = 0; first < height; first += stripRows) {
        const std::span<std::uint8_t> rows = std::span(strip).first(std::min(stripRows, height - first) * rowBytes);
        canvas().copyBottomUpBgra(rows, static_cast<int>(first));
        picture.setPixelsFromBgra(rows, first);
    }
}

void ExGsGDIBitmapVectorizeDevice::abandonFrame()
{
    if (m_drawsInPicture)
        std::ranges::fill(m_dibSection->bits(), std::uint8_t{0});
}

PvSmartPtr<PvGiRasterImage> ExGsGDIBitmapVectorizeDevice::snapshotWithin(const PvGsDCRect& area,
                                                                         const PvGsDCRect& within)
{
    update();
    return m_dibSection->snapshotOf(deviceRect(), area, within);
}
