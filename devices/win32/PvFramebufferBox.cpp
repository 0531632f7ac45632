#include "devices/win32/PvFramebufferBox.h"

#include <cmath>

namespace {

int pixelAt(double at, double from, double to, int size)
{
    return std::clamp(static_cast<int>(std::lround((at - from) / (to - from) * size)), 0, size);
}

} // namespace

std::optional<PvFramebufferBox> pvFramebufferBox(const PvGsDCRect& device, int width, int height,
                                                 const PvGsDCRectDouble& area)
{
    if (width <= 0 || height <= 0 || device.min.x == device.max.x || device.min.y == device.max.y)
        return std::nullopt;
    const int x0 = pixelAt(area.min.x, device.min.x, device.max.x, width);
    const int x1 = pixelAt(area.max.x, device.min.x, device.max.x, width);
    const int y0 = pixelAt(area.min.y, device.min.y, device.max.y, height);
    const int y1 = pixelAt(area.max.y, device.min.y, device.max.y, height);
    const PvFramebufferBox box{std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
    if (box.width == 0 || box.height == 0)
        return std::nullopt;
    return box;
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
