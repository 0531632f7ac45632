/// What the offscreen forms of the devices share: the picture that follows the device's size and depth, and the two
/// properties through which callers take it and choose its depth.
#pragma once

#include "devices/win32/GsDIBSection.h"
#include "devices/win32/PvCommonDeviceProps.h"
#include "kernel/gs/PvGsDevice.h"

#include <functional>

/// Makes the picture at the device's size and the depth, invalidates the device when that gives a new one, and runs
/// the update; when the update throws, the picture is dropped, so that no half-drawn or stale one passes for it.
/// Throws InvalidInput for an empty device or a depth that no picture can have.
std::optional<PvGsDCRect> pvUpdateIntoPicture(PvGsDevice& device, GsDIBSection& picture, std::int32_t depth,
                                              const std::function<std::optional<PvGsDCRect>()>& update);

/// "RasterImage": the device's picture; writing it only checks that the value is a raster image.
template <class Device>
constexpr PvDevicePropertyDesc pvRasterImageProperty()
{
    return {u"RasterImage",
            [](const PvCommonDeviceProps& device) {
                return PvVariant(PvSmartPtr<PvRxObject>(static_cast<const Device&>(device).rasterImage()));
            },
            [](PvCommonDeviceProps&, const PvVariant& value) { pvStrictCast<PvGiRasterImage>(value.getObject()); }};
}

/// "BitPerPixel": reading it gives the depth of the picture, 0 before the first update; writing it the depth of the
/// pictures to come.
template <class Device>
constexpr PvDevicePropertyDesc pvBitPerPixelProperty()
{
    return {u"BitPerPixel",
            [](const PvCommonDeviceProps& device) {
                return PvVariant(
                    static_cast<std::int32_t>(static_cast<const Device&>(device).rasterImage()->bitsPerPixel()));
            },
            [](PvCommonDeviceProps& device, const PvVariant& value) {
                static_cast<Device&>(device).setColorDepth(value.getAsInt32());
            }};
}
