#include "import/dwf/w2d/reader/W2dBounds.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

std::int32_t clampedSum(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

W2dBounds boundsOf(std::span<const W2dPoint> points)
{
    if (points.empty())
        return {};
    W2dBounds bounds{points.front(), points.front()};
    for (const W2dPoint& point : points.subspan(1)) {
        bounds.min.x = std::min(bounds.min.x, point.x);
        bounds.min.y = std::min(bounds.min.y, point.y);
        bounds.max.x = std::max(bounds.max.x, point.x);
        bounds.max.y = std::max(bounds.max.y, point.y);
    }
    return bounds;
}

W2dBounds boundsOf(const W2dEllipse& ellipse)
{
    const std::int64_t radius = std::max(std::llabs(ellipse.major), std::llabs(ellipse.minor));
    const W2dPoint c = ellipse.centre;
    return {{clampedSum(c.x - radius), clampedSum(c.y - radius)}, {clampedSum(c.x + radius), clampedSum(c.y + radius)}};
}

W2dBounds boundsOf(const W2dText& text)
{
    if (text.bounds)
        return boundsOf(std::span<const W2dPoint>(*text.bounds));
    return {text.position, text.position};
}

W2dBounds boundsOf(const W2dImage& image)
{
    const W2dPoint corners[] = {image.minCorner, image.maxCorner};
    return boundsOf(corners);
}
