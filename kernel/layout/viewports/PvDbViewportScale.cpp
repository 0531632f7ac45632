#include "kernel/layout/viewports/PvDbViewportScale.h"

#include "kernel/geometry/PvGeTolerance.h"

#include <iterator>

namespace {

constexpr int kFirst = static_cast<int>(PvDbViewportScale::OneTo1);

// clang-format off
constexpr double kRatios[] = {
    1, 1. / 2, 1. / 4, 1. / 5, 1. / 8, 1. / 10, 1. / 16, 1. / 20, 1. / 30, 1. / 40, 1. / 50, 1. / 100,
    2, 4, 8, 10, 100,
    1. / 1536, 1. / 768, 1. / 384, 1. / 192, 1. / 128, 1. / 96, 1. / 64, 1. / 48,
    1. / 32, 1. / 24, 1. / 16, 1. / 12, 1. / 8, 1. / 4, 1. / 2, 1,
};
// clang-format on
static_assert(kFirst + std::ssize(kRatios) - 1 == static_cast<int>(PvDbViewportScale::Inch12));

} // namespace

std::optional<double> pvDbViewportScaleRatio(PvDbViewportScale scale)
{
    if (scale < PvDbViewportScale::OneTo1 || scale > PvDbViewportScale::Inch12)
        return std::nullopt;
    return kRatios[static_cast<int>(scale) - kFirst];
}

PvDbViewportScale pvDbViewportScaleOf(double ratio)
{
    for (int i = 0; i < std::ssize(kRatios); ++i) {
        if (pvEqual(ratio, kRatios[i]))
            return static_cast<PvDbViewportScale>(kFirst + i);
    }
    return PvDbViewportScale::Custom;
}
