#include "kernel/db/values/PvDbUnits.h"

#include <array>

double pvDbUnitsConversionFactor(PvDbUnits from, PvDbUnits to)
{
    static constexpr std::array kMetersPerUnit{
        0.0254, 0.3048, 1609.344, 0.001, 0.01, 1.0,   1000.0, 2.54e-8,    0.0254 / 1000, 0.9144,
        1e-10,  1e-9,   1e-6,     0.1,   10.0, 100.0, 1e9,    1.49598e11, 9.4605284e15,  3.08568025e16,
    };
    const auto isKnown = [](PvDbUnits unit) { return unit >= PvDbUnits::Inches && unit <= PvDbUnits::Parsecs; };
    const auto meters = [](PvDbUnits unit) -> long double { return kMetersPerUnit[static_cast<int>(unit) - 1]; };
    return isKnown(from) && isKnown(to) ? static_cast<double>(meters(from) / meters(to)) : 1.0;
}
