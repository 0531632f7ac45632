/// The offscreen form of the GDI device: it keeps each frame as a raster image in memory.
#pragma once

#include "devices/gdi/ExGsGDIVectorizeDevice.h"
#include "devices/win32/GsDIBSection.h"

/// Properties, after those of ExGsWin32Device: "RasterImage" (the picture of the last update, as a PvGiRasterImage:
/// the same object every time, rows bottom-up, blue, green, red in each pixel; writing it only checks the class),
/// "BitPerPixel" (24 by default; 32, 16, or 8, 4, 2 and 1 with the colours of the logical palette; reading it gives
/// the depth of the picture, 0 before the first update), "EnableSoftwareHLR" and "UseTextOut". It has no
/// "ClearScreen": every frame starts from the background.
///
/// Use: createBitmapDevice of the module "WinGDI.pvd", set the palette and background, add views, onSize, update,
/// and read "RasterImage".
///
/// At 24 and 32 bits a frame that has no whole frame to keep, such as the first, is drawn in the picture's own rows,
/// from the top row down, which it then turns over: a large picture is held once. Otherwise, and at 24 bits with
/// "UseTextOut", the canvas has memory of its own, the double buffer, from which the frame is converted a strip of
/// rows at a time.
class ExGsGDIBitmapVectorizeDevice final : public ExGsGDIVectorizeDevice
{
    PV_DECLARE_CLASS(ExGsGDIBitmapVectorizeDevice, ExGsGDIVectorizeDevice);

    ExGsGDIBitmapVectorizeDevice();

    const PvDevicePropertyList& descriptorDictionary() const override;
    bool drawsToWindow() const override { return false; }
    std::int32_t surfaceColorDepth() const override { return colorDepth; }
    /// Also throws InvalidInput for a depth that the picture cannot have.
    std::optional<PvGsDCRect> update() override;
    /// From the picture after bringing it up to date.
    PvSmartPtr<PvGiRasterImage> snapshotWithin(const PvGsDCRect& area, const PvGsDCRect& within) override;

    /// The picture of the last update.
    PvSmartPtr<GsDIBSection> rasterImage() const { return m_dibSection; }
    void setColorDepth(std::int32_t bitsPerPixel);

protected:
    bool prepareCanvas(bool keepsFrame) override;
    bool startsFromBackground() const override { return true; }
    void presentFrame() override;
    /// A frame drawn in the picture leaves it as a new picture is: all zeros.
    void abandonFrame() override;

private:
    PvSmartPtr<GsDIBSection> m_dibSection;
    /// Whether the canvas draws in the picture's rows.
    bool m_drawsInPicture = false;
};
