#include "devices/opengl/ExGsOpenGLBitmapVectorizeDevice.h"

#include "devices/opengl/PvOpenGLFramebuffer.h"
#include "devices/win32/PvOffscreenPicture.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(ExGsOpenGLBitmapVectorizeDevice);

namespace {

const PvDevicePropertyDesc kBitmapProperties[] = {
    pvRasterImageProperty<ExGsOpenGLBitmapVectorizeDevice>(),
    pvBitPerPixelProperty<ExGsOpenGLBitmapVectorizeDevice>(),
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
    // The picture is as large as the frame: a frame that OpenGL cannot render is refused before it is made.
    refuseUnrenderableSize();
    return pvUpdateIntoPicture(*this, *m_dibSection, colorDepth,
                               [this] { return ExGsOpenGLVectorizeDevice::update(); });
}

void ExGsOpenGLBitmapVectorizeDevice::onFrameDrawn(const PvOpenGLFramebuffer& framebuffer)
{
    if (needsPalette) {
        createWindowsPalette(logicalPalette());
        m_dibSection->setColorTable(devicePalette);
    }
    framebuffer.readInto(*m_dibSection);
}

PvSmartPtr<PvGiRasterImage> ExGsOpenGLBitmapVectorizeDevice::snapshotWithin(const PvGsDCRect& area,
                                                                            const PvGsDCRect& within)
{
    update();
    return m_dibSection->snapshotOf(deviceRect(), area, within);
}
