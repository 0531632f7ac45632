#include "kernel/gs/PvGsDCRect.h"

#include <cmath>

std::int32_t pvGsSaturated(double whole)
{
    using Limits = std::numeric_limits<std::int32_t>;
    return std::isnan(whole) ? 0 : static_cast<std::int32_t>(std::clamp<double>(whole, Limits::min(), Limits::max()));
}

PvGsDCRectDouble PvGsDCRectDouble::from(const PvGsDCRect& rect)
{
    return {PvGePoint2d(rect.min.x, rect.min.y), PvGePoint2d(rect.max.x, rect.max.y)};
}

PvGsDCRect PvGsDCRectDouble::rounded() const
{
    return {{pvGsSaturated(std::round(min.x)), pvGsSaturated(std::round(min.y))},
            {pvGsSaturated(std::round(max.x)), pvGsSaturated(std::round(max.y))}};
}

PvGsDCRect PvGsDCRectDouble::enclosing() const
{
    return {{pvGsSaturated(std::floor(std::min(min.x, max.x))), pvGsSaturated(std::floor(std::min(min.y, max.y)))},
            {pvGsSaturated(std::ceil(std::max(min.x, max.x))), pvGsSaturated(std::ceil(std::max(min.y, max.y)))}};
}
