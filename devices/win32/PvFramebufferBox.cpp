#include "devices/win32/PvFramebufferBox.h"

#include <algorithm>
#include <cmath>

namespace {

long pixelAt(double at, double from, double to, int size)
{
    return std::lround((at - from) / (to - from) * size);
}

PvFramebufferBox boxBetween(long x0, long x1, long y0, long y1)
{
    return {static_cast<int>(std::min(x0, x1)), static_cast<int>(std::min(y0, y1)), static_cast<int>(std::abs(x1 - x0)),
            static_cast<int>(std::abs(y1 - y0))};
}

bool hasPixels(const PvGsDCRect& device, int width, int height)
{
    return width > 0 && height > 0 && device.min.x != device.max.x && device.min.y != device.max.y;
}

} // namespace

std::optional<PvFramebufferBox> pvFramebufferBox(const PvGsDCRect& device, int width, int height,
                                                 const PvGsDCRectDouble& area)
{
    if (!hasPixels(device, width, height))
        return std::nullopt;
    const auto column = [&](double x) {
        return std::clamp(pixelAt(x, device.min.x, device.max.x, width), 0L, long{width});
    };
    const auto row = [&](double y) {
        return std::clamp(pixelAt(y, device.min.y, device.max.y, height), 0L, long{height});
    };
    const PvFramebufferBox box = boxBetween(column(area.min.x), column(area.max.x), row(area.min.y), row(area.max.y));
    if (box.width == 0 || box.height == 0)
        return std::nullopt;
    return box;
}

std::optional<PvFramebufferBox> pvIntersectFramebufferBoxes(const PvFramebufferBox& first,
                                                            const PvFramebufferBox& second)
{
    const int left = std::max(first.left, second.left);
    const int bottom = std::max(first.bottom, second.bottom);
    const int right = std::min(first.left + first.width, second.left + second.width);
    const int top = std::min(first.bottom + first.height, second.bottom + second.height);
    if (right <= left || top <= bottom)
        return std::nullopt;
    return PvFramebufferBox{left, bottom, right - left, top - bottom};
}

std::optional<PvFramebufferBox> pvFramebufferPlace(const PvGsDCRect& device, int width, int height,
                                                   const PvGsDCRectDouble& area)
{
    if (!hasPixels(device, width, height))
        return std::nullopt;
    return boxBetween(pixelAt(area.min.x, device.min.x, device.max.x, width),
                      pixelAt(area.max.x, device.min.x, device.max.x, width),
                      pixelAt(area.min.y, device.min.y, device.max.y, height),
                      pixelAt(area.max.y, device.min.y, device.max.y, height));
}

PvGeMatrix3d pvDeviceToFramebufferMatrix(const PvGsDCRect& device, int width, int height)
{
    const double spanX = device.max.x - device.min.x;
    const double spanY = device.max.y - device.min.y;
    PvGeMatrix3d toPixels;
    toPixels(0, 0) = width / spanX;
    toPixels(0, 3) = -device.min.x * width / spanX;
    toPixels(1, 1) = height / spanY;
    toPixels(1, 3) = -device.min.y * height / spanY;
    toPixels(2, 2) = 0.0;
    return toPixels;
}
