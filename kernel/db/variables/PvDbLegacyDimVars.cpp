#include "kernel/db/variables/PvDbLegacyDimVars.h"

#include <array>
#include <iterator>

namespace {

struct Fit {
    std::int16_t dimatfit;
    std::int16_t dimtmove;
};

struct Unit {
    std::int16_t dimlunit;
    std::int16_t dimfrac;
};

constexpr std::int16_t kBestFit = 3;
constexpr std::int16_t kLastTextMove = 2;
constexpr std::int16_t kDecimal = 2;
constexpr std::int16_t kArchitectural = 4;
constexpr std::int16_t kFractional = 5;
constexpr std::int16_t kSystemUnits = 6;
constexpr std::int16_t kNotStacked = 2;

Fit splitFit(int dimfit)
{
    constexpr std::array<Fit, 6> fits{{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}};
    return dimfit >= 0 && dimfit < std::ssize(fits) ? fits[dimfit] : Fit{kBestFit, 0};
}

/// DIMUNIT counts from 1.
constexpr std::array<Unit, 8> kUnits{{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {4, 2}, {5, 2}, {6, 0}}};

Unit splitUnit(int dimunit)
{
    return dimunit >= 1 && dimunit <= std::ssize(kUnits) ? kUnits[dimunit - 1] : Unit{kDecimal, kNotStacked};
}

} // namespace

std::int16_t pvDimfitFromNew(int dimatfit, int dimtmove)
{
    if (dimatfit < 0 || dimatfit > kBestFit || dimtmove < 0 || dimtmove > kLastTextMove)
        return kBestFit;
    return static_cast<std::int16_t>(dimtmove == 0 ? dimatfit : kBestFit + dimtmove);
}

std::int16_t pvDimatfitFromDimfit(int dimfit)
{
    return splitFit(dimfit).dimatfit;
}

std::int16_t pvDimtmoveFromDimfit(int dimfit)
{
    return splitFit(dimfit).dimtmove;
}

std::int16_t pvDimunitFromNew(int dimlunit, int dimfrac)
{
    if (dimlunit < 1 || dimlunit > kSystemUnits || dimfrac < 0 || dimfrac > kNotStacked)
        return kDecimal;

    // The old value tells stacked fractions from plain ones, and only in the units that have fractions.
    const bool hasFractions = dimlunit == kArchitectural || dimlunit == kFractional;
    const int oldFraction = hasFractions && dimfrac == kNotStacked ? kNotStacked : 0;
    std::int16_t dimunit = 1;
    while (splitUnit(dimunit).dimlunit != dimlunit || splitUnit(dimunit).dimfrac != oldFraction)
        ++dimunit;
    return dimunit;
}

std::int16_t pvDimlunitFromDimunit(int dimunit)
{
    return splitUnit(dimunit).dimlunit;
}

std::int16_t pvDimfracFromDimunit(int dimunit)
{
    return splitUnit(dimunit).dimfrac;
}
