#include "kernel/db/values/PvDbUnits.h"

#include <gtest/gtest.h>

TEST(PvDbUnits, ConvertsBetweenKnownUnitsOnly)
{
    using enum PvDbUnits;
    const std::tuple<PvDbUnits, PvDbUnits, double> cases[] = {
        {Inches, Millimeters, 25.4}, {Miles, Yards, 1760},
        {Mils, Microinches, 1000},   {Parsecs, Meters, 30856802500000000.0},
        {Undefined, Feet, 1},        {Feet, PvDbUnits{21}, 1},
    };
    for (const auto& [from, to, factor] : cases)
        EXPECT_DOUBLE_EQ(pvDbUnitsConversionFactor(from, to), factor);
}
