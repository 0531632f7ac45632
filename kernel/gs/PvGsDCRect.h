/// Rectangles in device units.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"

#include <algorithm>
#include <cstdint>
#include <limits>

struct PvGsDCPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const PvGsDCPoint&) const = default;
};

/// Either axis may run backwards: a window, whose Y grows downwards, has `min.y` above `max.y`.
struct PvGsDCRect {
    PvGsDCPoint min;
    PvGsDCPoint max;

    /// What rectangles that do not meet have in common.
    static constexpr PvGsDCRect null()
    {
        using Limits = std::numeric_limits<std::int32_t>;
        return {{Limits::max(), Limits::max()}, {Limits::min(), Limits::min()}};
    }

    constexpr PvGsDCRect normalized() const
    {
        return {{std::min(min.x, max.x), std::min(min.y, max.y)}, {std::max(min.x, max.x), std::max(min.y, max.y)}};
    }

    // These take normalized rectangles, whose limits belong to them.
    constexpr bool isNull() const { return max.x < min.x || max.y < min.y; }
    constexpr bool intersects(const PvGsDCRect& other) const { return !intersectWith(other).isNull(); }

    [[nodiscard]] constexpr PvGsDCRect intersectWith(const PvGsDCRect& other) const
    {
        const PvGsDCRect common{{std::max(min.x, other.min.x), std::max(min.y, other.min.y)},
                                {std::min(max.x, other.max.x), std::min(max.y, other.max.y)}};
        return common.isNull() ? null() : common;
    }

    [[nodiscard]] constexpr PvGsDCRect unionWith(const PvGsDCRect& other) const
    {
        return {{std::min(min.x, other.min.x), std::min(min.y, other.min.y)},
                {std::max(max.x, other.max.x), std::max(max.y, other.max.y)}};
    }

    bool operator==(const PvGsDCRect&) const = default;
};

/// A whole number as 32 bits, the nearest limit for one beyond them, 0 for NaN.
std::int32_t pvGsSaturated(double whole);

/// The same between pixels, or as fractions of another rectangle.
struct PvGsDCRectDouble {
    PvGePoint2d min;
    PvGePoint2d max;

    static PvGsDCRectDouble from(const PvGsDCRect& rect);

    /// Negative on an axis that runs backwards.
    PvGeVector2d size() const { return max - min; }

    // Both saturate at the limits of 32 bits.
    PvGsDCRect rounded() const;
    /// The least normalized rectangle around this one.
    PvGsDCRect enclosing() const;
};
