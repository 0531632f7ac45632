#include "kernel/gs/PvGsDCRect.h"

#include <cmath>

namespace {

std::int32_t saturated(double whole)
{
    using Limits = std::numeric_limits<std::int32_t>;
    return std::isnan(whole) ? 0 : static_cast<std::int32_t>(std::clamp<double>(whole, Limits::min(), Limits::max()));
}

} // namespace

PvGsDCRectDouble PvGsDCRectDouble::from(const PvGsDCRect& rect)
{
    return {PvGePoint2d(rect.min.x, rect.min.y), PvGePoint2d(rect.max.x, rect.max.y)};
}

PvGsDCRect PvGsDCRectDouble::rounded() const
{
    return {{saturated(std::round(min.x)), saturated(std::round(min.y))},
            {saturated(std::round(max.x)), saturated(std::round(max.y))}};
}

PvGsDCRect PvGsDCRectDouble::enclosing() const
{
    return {{saturated(std::floor(std::min(min.x, max.x))), saturated(std::floor(std::min(min.y, max.y)))},
            {saturated(std::ceil(std::max(min.x, max.x))), saturated(std::ceil(std::max(min.y, max.y)))}};
}
