#include "kernel/runtime/PvLineWeight.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kOtherByLayerIndex = 28;
constexpr int kByLayerIndex = 29;
constexpr int kByBlockIndex = 30;
constexpr int kByDefaultIndex = 31;
constexpr int kNoIndex = -1;

} // namespace

bool pvIsValidLineWeight(PvLineWeight weight)
{
    return pvLineWeightFromIndex(pvLineWeightToIndex(weight)) == weight;
}

PvLineWeight pvStandardLineWeight(PvLineWeight weight)
{
    if (weight < PvLineWeight::W000)
        return weight >= PvLineWeight::ByDefault ? weight : PvLineWeight::ByLayer;
    return *std::lower_bound(kStandardLineWeights.begin(), std::prev(kStandardLineWeights.end()), weight);
}

int pvLineWeightToIndex(PvLineWeight weight)
{
    if (weight == PvLineWeight::ByLayer)
        return kByLayerIndex;
    if (weight == PvLineWeight::ByBlock)
        return kByBlockIndex;
    if (weight == PvLineWeight::ByDefault)
        return kByDefaultIndex;
    const auto found = std::find(kStandardLineWeights.begin(), kStandardLineWeights.end(), weight);
    return found == kStandardLineWeights.end() ? kNoIndex : static_cast<int>(found - kStandardLineWeights.begin());
}

PvLineWeight pvLineWeightFromIndex(int index)
{
    if (index == kByLayerIndex || index == kOtherByLayerIndex)
        return PvLineWeight::ByLayer;
    if (index == kByBlockIndex)
        return PvLineWeight::ByBlock;
    if (index == kByDefaultIndex)
        return PvLineWeight::ByDefault;
    return index >= 0 && index < std::ssize(kStandardLineWeights) ? kStandardLineWeights[index] : PvLineWeight::W000;
}

int pvLineWeightToFiledIndex(PvLineWeight weight)
{
    return std::max(0, pvLineWeightToIndex(weight));
}
