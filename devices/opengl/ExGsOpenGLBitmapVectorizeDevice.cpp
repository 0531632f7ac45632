#include "devices/opengl/ExGsOpenGLBitmapVectorizeDevice.h"

#include "devices/opengl/PvOpenGLFramebuffer.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(ExGsOpenGLBitmapVectorizeDevice);

namespace {

ExGsOpenGLBitmapVectorizeDevice& device(PvCommonDeviceProps& props)
{
    return static_cast<ExGsOpenGLBitmapVectorizeDevice&>(props);
}

const ExGsOpenGLBitmapVectorizeDevice& device(const PvCommonDeviceProps& props)
{
    return static_cast<const ExGsOpenGLBitmapVectorizeDevice&>(props);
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
};

} // namespace

ExGsOpenGLBitmapVectorizeDevice::ExGsOpenGLBitmapVectorizeDevice() : m_dibSection(pvCreate<GsDIBSection>()) {}

const PvDevicePropertyList& ExGsOpenGLBitmapVectorizeDevice::descriptorDictionary() const
{
    static const PvDevicePropertyList list(&ExGsOpenGLVectorizeDevice::descriptorDictionary(), kBitmapProperties);
    return list;
}

void ExGsOpenGLBitmapVectorizeDevice::setColorDepth(std::int32_t bitsPerPixel)
{
    colorDepth = bitsPerPixel;
    needsPalette = bitsPerPixel < kLeastTrueColorDepth;
}

std::optional<PvGsDCRect> ExGsOpenGLBitmapVectorizeDevice::update()
{
    const std::uint32_t formerWidth = m_dibSection->widthInPixels();
    const std::uint32_t formerHeight = m_dibSection->heightInPixels();
    const std::uint32_t formerDepth = m_dibSection->bitsPerPixel();
    m_dibSection->create(width(), height(), colorDepth);
    // A new section holds no picture yet, whatever the views think.
    if (m_dibSection->widthInPixels() != formerWidth || m_dibSection->heightInPixels() != formerHeight ||
        m_dibSection->bitsPerPixel() != formerDepth)
        invalidate();
    try {
        return ExGsOpenGLVectorizeDevice::update();
    } catch (...) {
        // No half-drawn or stale picture may pass for this frame.
        m_dibSection->destroyBitmap();
        throw;
    }
}

void ExGsOpenGLBitmapVectorizeDevice::onFrameDrawn(const PvOpenGLFramebuffer& framebuffer)
{
    if (needsPalette) {
        createWindowsPalette(logicalPalette());
        m_dibSection->setColorTable(devicePalette);
    }
    framebuffer.readInto(*m_dibSection);
}

PvSmartPtr<PvGiRasterImage> ExGsOpenGLBitmapVectorizeDevice::getSnapShot(const PvGsDCRect& area)
{
    update();
    const GsDIBSection& picture = *m_dibSection;
    return picture.snapshotOf(deviceRect(), area);
}
