#include "kernel/gs/PvGsLineweights.h"

#include <cmath>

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
