#include "kernel/db/values/PvUnitsFormatter.h"

#include "kernel/db/values/PvDbUnitsFormatter.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using Settings = PvUnitsFormatter::Settings;
using Mode = PvUnitsFormatter::UnitMode;

constexpr double kDegree = std::numbers::pi / 180;

struct LinearCase {
    double value;
    std::int16_t units;
    int precision;
    unsigned zeros;
    Mode mode;
    std::u16string expected;
};

} // namespace

TEST(UnitsFormatter, WritesLengthsInEachUnit)
{
    const LinearCase cases[] = {
        {2.5, 2, 4, 0x8, Mode::Spaced, u"2.5"},
        {3.0, 2, 4, 0x8, Mode::Spaced, u"3"},
        {0.25, 2, 4, 0x4, Mode::Spaced, u".2500"},
        {0.25, 2, 4, 0xC, Mode::Spaced, u".25"},
        {-0.001, 2, 2, 0, Mode::Spaced, u"0.00"},
        {-2.5, 2, 2, 0, Mode::Spaced, u"-2.50"},
        {63.5, 4, 4, 0, Mode::Spaced, u"5'-3 1/2\""},
        {63.5, 4, 4, 0, Mode::Compact, u"5'3-1/2\""},
        {12, 4, 4, 0, Mode::Spaced, u"1'-0\""},
        {0.5, 4, 4, 0, Mode::Spaced, u"0'-0 1/2\""},
        {0.5, 4, 4, 0x1, Mode::Spaced, u"1/2\""},
        {11.99, 4, 2, 0, Mode::Spaced, u"1'-0\""},
        {63.5, 3, 2, 0, Mode::Spaced, u"5'-3.50\""},
        {2.375, 5, 3, 0, Mode::Spaced, u"2 3/8"},
        {0, 5, 3, 0, Mode::Spaced, u"0"},
        {1500, 1, 2, 0, Mode::Spaced, u"1.50E+03"},
        {1e17, 2, 2, 0, Mode::Spaced, u"1.00E+17"},
        {7.25, 9, 2, 0, Mode::Spaced, u"7.25"},
    };
    for (const LinearCase& c : cases) {
        const Settings settings{.units = c.units, .precision = c.precision, .zeros = c.zeros, .mode = c.mode};
        EXPECT_EQ(PvUnitsFormatter::formatLinear(c.value, settings), PvString(c.expected))
            << c.value << " in units " << c.units;
    }
    EXPECT_EQ(PvUnitsFormatter::formatLinear(1.5, {.units = 2, .precision = 2, .separator = u','}), u"1,50");
}

TEST(UnitsFormatter, ReadsLengthsInEachForm)
{
    const std::pair<std::u16string, double> read[] = {
        {u"5'3-1/2\"", 63.5}, {u"5'", 60},        {u"5.5'", 66}, {u"3/4", 0.75},  {u"3/2", 1.5},
        {u" -2.5", -2.5},     {u"2 1/4\"", 2.25}, {u"1e2", 100}, {u"5'-3\"", 63},
    };
    for (const auto& [text, value] : read)
        EXPECT_DOUBLE_EQ(PvUnitsFormatter::unformatLinear(PvString(text)), value) << PvString(text).toUtf8();
    for (const std::u16string text : {u"5.5'3", u"5'13", u"1-3/2", u"abc", u"2x", u"3/0", u""})
        EXPECT_EQ(errorOf([&] { PvUnitsFormatter::unformatLinear(PvString(text)); }), PvResult::InvalidInput)
            << PvString(text).toUtf8();
}

TEST(UnitsFormatter, WritesAnglesAndBearings)
{
    const std::tuple<double, std::int16_t, int, Mode, std::u16string> cases[] = {
        {45.5, 1, 0, Mode::Spaced, u"46d"},    {45.5, 1, 2, Mode::Spaced, u"45d30'"},
        {45.5, 0, 2, Mode::Spaced, u"45.50"},  {90, 2, 0, Mode::Spaced, u"100g"},
        {-90, 0, 0, Mode::Spaced, u"270"},     {90, 4, 0, Mode::Spaced, u"N 0d E"},
        {270, 4, 0, Mode::Spaced, u"S 0d E"},  {0, 4, 0, Mode::Spaced, u"N 90d E"},
        {180, 4, 0, Mode::Spaced, u"S 90d W"}, {45, 4, 0, Mode::Spaced, u"N 45d E"},
        {45, 4, 0, Mode::Compact, u"N45dE"},   {120, 4, 0, Mode::Spaced, u"N 30d W"},
        {200, 4, 0, Mode::Spaced, u"S 70d W"}, {90, 4, 1, Mode::Spaced, u"N"},
        {270, 4, 1, Mode::Spaced, u"S"},       {0, 4, 1, Mode::Spaced, u"E"},
        {180, 4, 1, Mode::Spaced, u"W"},
    };
    for (const auto& [degrees, units, precision, mode, expected] : cases) {
        const Settings settings{.units = units, .precision = precision, .mode = mode};
        EXPECT_EQ(PvUnitsFormatter::formatAngle(degrees * kDegree, settings), PvString(expected))
            << degrees << " in units " << units;
    }
}

TEST(UnitsFormatter, ReadsAnglesInEachForm)
{
    const std::pair<std::u16string, double> read[] = {
        {u"N45dE", 45},
        {u"N 45d W", 135},
        {u"S30dE", 300},
        {u"100g", 90},
        {u"45d30'", 45.5},
        {u"E", 0},
        {u"W", 180},
        {u"-90", 270},
        {u"3.14159265358979r", 180},
        {u"10d30'36\"", 10.51},
        {u"45 d", 45},
    };
    for (const auto& [text, degrees] : read)
        EXPECT_NEAR(PvUnitsFormatter::unformatAngle(PvString(text)), degrees * kDegree, 1e-9)
            << PvString(text).toUtf8();
    for (const std::u16string text : {u"N 95d E", u"N45d", u"30'10d", u"1.5d30'", u"45x"})
        EXPECT_EQ(errorOf([&] { PvUnitsFormatter::unformatAngle(PvString(text)); }), PvResult::InvalidInput)
            << PvString(text).toUtf8();
}

TEST(UnitsFormatter, ReadsAndWritesColours)
{
    EXPECT_EQ(PvDbUnitsFormatter::unformatColor(u"\"rgb:255,0,0\""), PvCmColor::fromRGB(255, 0, 0));
    EXPECT_EQ(PvDbUnitsFormatter::unformatColor(u"10,20,30"), PvCmColor::fromRGB(10, 20, 30));
    EXPECT_EQ(PvDbUnitsFormatter::unformatColor(u"red"), PvCmColor::fromIndex(1));
    EXPECT_EQ(PvDbUnitsFormatter::unformatColor(u"ByLayer"), PvCmColor(PvCmColor::Method::ByLayer));
    EXPECT_EQ(PvDbUnitsFormatter::unformatColor(u"42"), PvCmColor::fromIndex(42));
    for (const std::u16string text : {u"RGB:1,2", u"257", u"RGB:1,2,300", u"purple", u""})
        EXPECT_EQ(errorOf([&] { PvDbUnitsFormatter::unformatColor(PvString(text)); }), PvResult::InvalidInput)
            << PvString(text).toUtf8();
    EXPECT_EQ(PvDbUnitsFormatter::formatColor(PvCmColor::fromRGB(1, 2, 3)), u"RGB:1,2,3");
    EXPECT_EQ(PvDbUnitsFormatter::formatColor(PvCmColor::fromIndex(5)), u"5");
    EXPECT_EQ(PvDbUnitsFormatter::formatColor(PvCmColor(PvCmColor::Method::ByBlock)), u"BYBLOCK");
    EXPECT_EQ(PvDbUnitsFormatter::formatColor(PvCmColor(PvCmColor::Method::None)), u"");
}

// A database's formatter follows its units variables.
TEST(UnitsFormatter, ADatabaseFormatsInItsOwnUnits)
{
    TestDatabase drawing;
    drawing.database->initialize();
    PvDbHeader& header = drawing.database->header();
    header.setLUNITS(4);
    header.setLUPREC(4);
    header.setANGBASE(90 * kDegree);
    header.setANGDIR(true);
    const PvDbUnitsFormatter& units = drawing.database->feature<PvDbUnitsFormatter>();
    EXPECT_EQ(units.formatLinear(63.5), u"5'-3 1/2\"");
    EXPECT_EQ(units.formatPoint({12, 0.5, 0}), u"1'-0\",0'-0 1/2\",0'-0\"");
    const PvGePoint3d point = units.unformatPoint(u"1,2");
    EXPECT_EQ(point, PvGePoint3d(1, 2, 0));
    EXPECT_DOUBLE_EQ(units.toUserAngle(60 * kDegree), 30 * kDegree);
    EXPECT_DOUBLE_EQ(units.fromUserAngle(30 * kDegree), 60 * kDegree);
    EXPECT_EQ(units.formatValue(*PvResBuf::create(290, std::int16_t{1})), u"ON");
    EXPECT_EQ(units.formatValue(*PvResBuf::create(PvResBuf::kDouble, 2.5)), u"2.5000");
    EXPECT_EQ(units.formatValue(*PvResBuf::create(PvResBuf::kAngle, 60 * kDegree)), u"30");
    EXPECT_EQ(units.ucsToWcs(units.wcsToUcs({1, 2, 3})), PvGePoint3d(1, 2, 3));
}
