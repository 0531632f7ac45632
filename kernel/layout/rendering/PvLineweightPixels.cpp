#include "kernel/layout/rendering/PvLineweightPixels.h"

#include <cmath>
#include <limits>

namespace {

/// Pixels at scale 1, lineweight by lineweight: 0 to 0.25 mm, then 0.30, 0.35, 0.40, 0.50, 0.53, ..., 2.11 mm.
constexpr std::array<int, std::tuple_size_v<PvLineweightPixelTable>> kPixelsAtScaleOne = {
    2, 2, 2, 2, 2, 2, 2, 2, 6, 6, 8, 10, 10, 12, 14, 16, 18, 20, 20, 24, 26, 28, 30, 30,
};

} // namespace

PvLineweightPixelTable pvLineweightPixelTable(double scale)
{
    PvLineweightPixelTable table{};
    for (std::size_t weight = 0; weight < table.size(); ++weight) {
        const double pixels = std::trunc(kPixelsAtScaleOne[weight] * scale + 0.5);
        const bool fits =
            pixels >= std::numeric_limits<std::int32_t>::min() && pixels <= std::numeric_limits<std::int32_t>::max();
        // Only the low byte is kept.
        table[weight] = fits ? static_cast<std::uint8_t>(static_cast<std::int64_t>(pixels) & 0xFF) : 0;
    }
    return table;
}
