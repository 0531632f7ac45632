#include "devices/win32/ExGsWin32Device.h"

namespace {

/// The resolution of a surface that has no screen behind it.
constexpr std::int32_t kNoScreenDpi = 1;
/// The widest palette: that of 8 bits per pixel.
constexpr std::int32_t kDeepestPaletteBits = 8;

ExGsWin32Device& frame(PvCommonDeviceProps& device)
{
    return static_cast<ExGsWin32Device&>(device);
}

const ExGsWin32Device& frame(const PvCommonDeviceProps& device)
{
    return static_cast<const ExGsWin32Device&>(device);
}

/// Handles travel as 32-bit integers, as their property says.
PvVariant handleValue(std::int64_t handle)
{
    return PvVariant(static_cast<std::int32_t>(handle));
}

const PvDevicePropertyDesc kFrameProperties[] = {
    {u"WindowHDC", [](const PvCommonDeviceProps& device) { return handleValue(frame(device).windowDc); },
     [](PvCommonDeviceProps& device, const PvVariant& value) {
         frame(device).windowDc = value.getAsInt32();
         frame(device).onWindowDcChanged();
     }},
    {u"WindowHWND", [](const PvCommonDeviceProps& device) { return handleValue(frame(device).window); },
     [](PvCommonDeviceProps& device, const PvVariant& value) { frame(device).window = value.getAsInt32(); }},
    {u"DPI", [](const PvCommonDeviceProps& device) { return PvVariant(frame(device).effectiveDpi()); },
     [](PvCommonDeviceProps& device, const PvVariant& value) { frame(device).explicitDpi = value.getAsInt32(); }},
};

} // namespace

ExGsWin32Device::~ExGsWin32Device() = default;

const PvDevicePropertyList& ExGsWin32Device::descriptorDictionary() const
{
    static const PvDevicePropertyList list(&PvCommonDeviceProps::descriptorDictionary(), kFrameProperties);
    return list;
}

std::int32_t ExGsWin32Device::effectiveDpi() const
{
    return explicitDpi > 0 ? explicitDpi : kNoScreenDpi;
}

void ExGsWin32Device::releaseDeviceContext()
{
    devicePalette.clear();
}

void ExGsWin32Device::createWindowsPalette(std::span<const PvColorRef> logicalPalette)
{
    if (!needsPalette)
        return;
    const std::size_t size = std::size_t{1} << std::clamp(colorDepth, 1, kDeepestPaletteBits);
    devicePalette.assign(size, pvColorRef(0, 0, 0));
    std::copy_n(logicalPalette.begin(), std::min(size, logicalPalette.size()), devicePalette.begin());
}
