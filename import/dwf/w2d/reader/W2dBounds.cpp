#include "import/dwf/w2d/reader/W2dBounds.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
/// The bounds of `count` points, at least four, four at a time, their x and y side by side in the lanes: the bounds
/// of the sheet's polylines are most of what the extents pass reads them for.
__attribute__((target("sse4.1"))) W2dBounds vectorBounds(const W2dPoint* points, std::size_t count)
{
    static_assert(sizeof(W2dPoint) == 2 * sizeof(std::int32_t));
    const auto load = [](const W2dPoint* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    constexpr std::size_t kPointsPerStep = 4;
    __m128i low = _mm_min_epi32(load(points), load(points + 2));
    __m128i high = _mm_max_epi32(load(points), load(points + 2));
    std::size_t at = kPointsPerStep;
    for (; at + kPointsPerStep <= count; at += kPointsPerStep) {
        const __m128i first = load(points + at);
        const __m128i second = load(points + at + 2);
        low = _mm_min_epi32(low, _mm_min_epi32(first, second));
        high = _mm_max_epi32(high, _mm_max_epi32(first, second));
    }
    // The last points, overlapping those before them.
    if (at < count) {
        const __m128i first = load(points + count - kPointsPerStep);
        const __m128i second = load(points + count - 2);
        low = _mm_min_epi32(low, _mm_min_epi32(first, second));
        high = _mm_max_epi32(high, _mm_max_epi32(first, second));
    }
    low = _mm_min_epi32(low, _mm_unpackhi_epi64(low, low));
    high = _mm_max_epi32(high, _mm_unpackhi_epi64(high, high));
    return {{_mm_cvtsi128_si32(low), _mm_extract_epi32(low, 1)}, {_mm_cvtsi128_si32(high), _mm_extract_epi32(high, 1)}};
}

bool canUseVectors()
{
    static const bool supported = __builtin_cpu_supports("sse4.1");
    return supported;
}
#endif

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
#if defined(__x86_64__)
    constexpr std::size_t kLeastVectored = 4;
    if (points.size() >= kLeastVectored && canUseVectors())
        return vectorBounds(points.data(), points.size());
#endif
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
