#include "kernel/modeler/render/wrPeriods.h"

#include <cmath>

namespace {

/// Whole periods beyond which a shift is taken as meaningless: a period that small against the distance.
constexpr double kMaxPeriods = 1e9;

bool isUsable(double value, double bound, double period)
{
    return period > 0 && std::isfinite(period) && std::isfinite(value) && std::isfinite(bound);
}

double bounded(double periods)
{
    return periods <= kMaxPeriods ? periods : 0;
}

} // namespace

double wrPeriodsToReach(double value, double bound, double period)
{
    if (!isUsable(value, bound, period) || value >= bound)
        return 0;
    return bounded(std::ceil((bound - value) / period));
}

double wrPeriodsAbove(double value, double bound, double period)
{
    if (!isUsable(value, bound, period) || value > bound)
        return 0;
    return bounded(std::floor((bound - value) / period) + 1);
}
