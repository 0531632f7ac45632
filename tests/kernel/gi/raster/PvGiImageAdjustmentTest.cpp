#include "kernel/gi/raster/PvGiImageAdjustment.h"

#include <gtest/gtest.h>

namespace {

using Formula = PvGiImageAdjustment::Formula;

TEST(PvGiImageAdjustment, MapsValuesByTheStandardFormulas)
{
    struct Case {
        double brightness;
        double contrast;
        int value;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {25, 50, 100, 0, "100 - (1 - 25 / 50) * 200"},
        {25, 50, 250, 150, "250 - 100"},
        {25, 50, 255, 255, "white stays white below 50"},
        {75, 50, 200, 254, "trunc(200 + 63.5) is clamped to 255, which only white keeps"},
        {75, 50, 255, 255, "white stays white above 50"},
        {0, 50, 200, 0, "brightness 0 is black"},
        {100, 50, 10, 255, "brightness 100 is white"},
        {50, 100, 100, 0, "k = 1: 100 - 127 - 127, clamped"},
        {50, 75, 100, 68, "k = 0.5 squared: trunc(100 - 127 - 0.25 * 127 + 127)"},
        {50, 25, 100, 127, "k = 0.5 squared: -27.5 pulled in by 0.25 * 127.5 stops at the middle, 127.5"},
        {50, 25, 0, 0, "black keeps below 50"},
        {50, 0, 10, 127, "contrast 0 pulls everything to the middle"},
    };
    for (const Case& c : cases) {
        const auto table = PvGiImageAdjustment::buildAdjustmentTable(c.brightness, c.contrast, Formula::Standard);
        EXPECT_EQ(table[std::size_t(c.value)], c.expected)
            << c.brightness << ", " << c.contrast << " of " << c.value << ": " << c.why;
    }
}

TEST(PvGiImageAdjustment, MapsValuesByTheLinearFormulas)
{
    const auto brighter = PvGiImageAdjustment::buildAdjustmentTable(75, 50, Formula::Linear);
    EXPECT_EQ(brighter[200], 255) << "200 + 63.5, clamped: white is not held back";
    EXPECT_EQ(brighter[100], 163) << "trunc(100 + 63.5)";
    const auto flatter = PvGiImageAdjustment::buildAdjustmentTable(50, 25, Formula::Linear);
    EXPECT_EQ(flatter[27], 77) << "127 + 0.5 * (27 - 127)";
}

TEST(PvGiImageAdjustment, FadesTowardsTheBackgroundRoundingHalfUp)
{
    const PvGiImageAdjustment fade(50, 50, 50, {255, 255, 255});
    std::uint8_t red = 0, green = 0, blue = 0;
    fade.apply(red, green, blue);
    EXPECT_EQ((std::array{red, green, blue}), (std::array<std::uint8_t, 3>{128, 128, 128})) << "127.5 rounds up";
    EXPECT_EQ(PvGiImageAdjustment::fadeTowards(200, 0, 20), 160);
}

TEST(PvGiImageAdjustment, IsNeutralWithinATolerance)
{
    EXPECT_TRUE(PvGiImageAdjustment(50 + 1e-12, 50, 0, {}).isNeutral());
    EXPECT_FALSE(PvGiImageAdjustment(50, 51, 0, {}).isNeutral());
    EXPECT_TRUE(PvGiImageAdjustment(50, 50, 1, {}).fades());
    const auto identity = PvGiImageAdjustment::buildAdjustmentTable(50, 50, Formula::Standard);
    for (std::size_t value = 0; value < identity.size(); ++value)
        ASSERT_EQ(identity[value], value);
}

} // namespace
