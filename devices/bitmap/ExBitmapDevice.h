/// The offscreen form of the software bitmap device, whose picture callers read as its "RasterImage".
#pragma once

#include "devices/bitmap/PvGsBitmapVectorizeDevice.h"

/// Properties, after those of every device (PvCommonDeviceProps; none of the window frame's): "RasterImage" (the
/// picture of the last update as a PvGiRasterImage; writing it only checks the class), "BitPerPixel" (24 by default:
/// the picture itself; at 32 too; below 24 a copy at that depth, with the colours of the logical palette below 16),
/// then "EnableSoftwareHLR" and "PrecisionMode" as PvGsBitmapVectorizeDevice has them.
class ExBitmapDevice final : public PvGsBitmapVectorizeDevice
{
    PV_DECLARE_CLASS(ExBitmapDevice, PvGsBitmapVectorizeDevice);

    const PvDevicePropertyList& descriptorDictionary() const override;

    /// Throws InvalidInput for a depth that no picture can have.
    void setBitPerPixel(std::int32_t bits);
    std::int32_t bitPerPixel() const { return m_bitPerPixel; }
    PvSmartPtr<PvGiRasterImage> rasterImage();

private:
    std::int32_t m_bitPerPixel = kSurfaceDepth;
};
