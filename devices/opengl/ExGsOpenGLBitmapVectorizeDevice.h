/// The offscreen form of the OpenGL device: it keeps each frame as a raster image in memory.
#pragma once

#include "devices/opengl/ExGsOpenGLVectorizeDevice.h"
#include "devices/win32/GsDIBSection.h"

/// Properties, after those of ExGsOpenGLVectorizeDevice: "RasterImage" (the picture of the last update, as a
/// PvGiRasterImage: the same object every time, with rows bottom-up and blue, green, red in each pixel; writing it
/// only checks the class) and "BitPerPixel" (24 by default; 32, 16, or 8, 4, 2 and 1 with the colours of the
/// logical palette; reading it gives the depth of the picture, 0 before the first update).
///
/// Use: createBitmapDevice of the module "WinOpenGL.pvd", set the palette and background, add views, onSize, update,
/// and read "RasterImage".
class ExGsOpenGLBitmapVectorizeDevice final : public ExGsOpenGLVectorizeDevice
{
    PV_DECLARE_CLASS(ExGsOpenGLBitmapVectorizeDevice, ExGsOpenGLVectorizeDevice);

    ExGsOpenGLBitmapVectorizeDevice();

    const PvDevicePropertyList& descriptorDictionary() const override;
    /// Also throws InvalidInput for a depth that the picture cannot have.
    std::optional<PvGsDCRect> update() override;
    std::int32_t surfaceColorDepth() const override { return colorDepth; }
    /// From the picture after bringing it up to date.
    PvSmartPtr<PvGiRasterImage> snapshotWithin(const PvGsDCRect& area, const PvGsDCRect& within) override;

    /// The picture of the last update.
    PvSmartPtr<GsDIBSection> rasterImage() const { return m_dibSection; }
    void setColorDepth(std::int32_t bitsPerPixel);

protected:
    void onFrameDrawn(const PvOpenGLFramebuffer& framebuffer) override;

private:
    PvSmartPtr<GsDIBSection> m_dibSection;
};
