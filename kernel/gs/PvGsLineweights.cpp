#include "kernel/gs/PvGsLineweights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

int pvLineweightIndex(PvLineWeight weight)
{
    return weight < PvLineWeight::W000 ? 0 : pvLineWeightToFiledIndex(weight);
}

int PvGsLineweights::toPixels(PvLineWeight weight) const
{
    if (!table.empty())
        return table[pvLineweightIndex(weight)];
    return static_cast<int>(std::lrint(static_cast<int>(weight) * scale));
}

int PvGsLineweights::penWidth(double pixels)
{
    constexpr double kWidest = std::numeric_limits<std::int16_t>::max();
    if (!(pixels > 1.0))
        return 1;
    return static_cast<int>(std::lround(std::min(pixels, kWidest)));
}
