/// Renders one rectangle of a device's output into the device's own raster, and hands that raster out.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gs/PvGsDCRect.h"

class PvGsDevice;

/// For a bitmap device whose views are set up for the whole output rectangle: the part asked for lands at the
/// device's origin, and the device's raster has exactly its size.
class DeviceAreaSnapshot
{
public:
    DeviceAreaSnapshot(PvGsDevice& device, const PvGsDCRect& outputRect);

    /// The device's "RasterImage" after rendering `area`, in the pixels of the output rectangle; null when the device
    /// has no such property. Throws NotThatKindOfClass when the property is not a raster image, and whatever the
    /// device's update throws.
    PvSmartPtr<PvGiRasterImage> takeSnapshot(const PvGsDCRect& area);

private:
    PvSmartPtr<PvGsDevice> m_device;
    PvGsDCRect m_outputRect;
};
