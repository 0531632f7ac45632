#include "kernel/geometry/PvGeAccurateSum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

/// Sums whose terms cancel but for what a plain sum rounds away: the exact results follow from the terms by hand.
TEST(PvGeAccurateDot, KeepsWhatCancellingTermsLeave)
{
    const double third = 1.0 / 3;
    const struct {
        const char* name;
        std::vector<double> a, b;
        double c;
        double exact;
    } kCases[] = {
        {"a unit between two that cancel", {1e16, 1, -1e16}, {1, 1, 1}, 0, 1},
        {"a quarter beside 2^53", {9007199254740992.0, 0.25}, {1, 1}, -9007199254740992.0, 0.25},
        // The product's rounding is what is left: 3 * fl(1/3) is 1 - 2^-54 exactly.
        {"a product's rounding", {third}, {3}, -1, -std::ldexp(1.0, -54)},
        {"nothing", {}, {}, 0.5, 0.5},
    };
    for (const auto& [name, a, b, c, exact] : kCases)
        EXPECT_EQ(pvGeAccurateDot(a, b, c), exact) << name;
}

/// Terms that are not finite, or whose sum is not, give what a plain sum of the products gives: an infinity where
/// one is the sum, NaN only where infinities of both signs meet or a term is NaN. Their roundings are no numbers.
TEST(PvGeAccurateDot, GivesThePlainSumWhereItIsNotFinite)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<double> a, b;
        double c;
        double plain;
    } kCases[] = {
        {"an infinite term", {kInfinity, 1}, {1, 1}, 0, kInfinity},
        {"an infinite factor times a negative one", {kInfinity}, {-2}, 1, -kInfinity},
        {"an infinite start", {1}, {1}, -kInfinity, -kInfinity},
        {"products too large to hold", {1e308, 1e308}, {10, 10}, 0, kInfinity},
        {"infinities of both signs", {kInfinity, -kInfinity}, {1, 1}, 0, std::nan("")},
        {"a NaN term", {std::nan(""), 1}, {1, 1}, 0, std::nan("")},
    };
    for (const auto& [name, a, b, c, plain] : kCases) {
        const double dot = pvGeAccurateDot(a, b, c);
        if (std::isnan(plain))
            EXPECT_TRUE(std::isnan(dot)) << name << ": " << dot;
        else
            EXPECT_EQ(dot, plain) << name;
    }
}

/// A move to a point that is not finite leaves nothing that the point could not hold: no number in its place.
TEST(PvGeMoveAlong, LeavesNoRestOfAMoveBeyondTheNumbers)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    PvGePoint3d place(1e308, 0, 0);
    EXPECT_EQ(pvGeMoveAlong(place, {1, 0, 0}, 1e308), PvGeVector3d(0, 0, 0));
    EXPECT_EQ(place.x, kInfinity);
}

/// A point mapped far out and measured from a world point near it keeps the digits of the difference, where the
/// mapped point itself rounds to an eighth 1.2e15 out.
TEST(PvGeAccurateOffset, MeasuresAMappedPointFromANearOneExactly)
{
    constexpr double kFar = 1234567890123456.0;
    const PvGeMatrix3d shift = PvGeMatrix3d::translation({kFar, 0, 0});
    const PvGeVector3d offset = pvGeAccurateOffset(shift, {0.0625, 1, 2}, {kFar, 0, 0});
    EXPECT_EQ(offset, PvGeVector3d(0.0625, 1, 2));
    EXPECT_NE((shift * PvGePoint3d(0.0625, 1, 2)).x - kFar, 0.0625);
}

/// A move that the moved point cannot hold answers what it could not: the moved point and the answer add up to the
/// exact move, by hand.
TEST(PvGeMoveAlong, AnswersWhatThePointCouldNotHoldOfTheMove)
{
    constexpr double kTwoTo52 = 4503599627370496.0;
    const double third = 1.0 / 3;
    const struct {
        const char* name;
        PvGePoint3d point;
        PvGeVector3d direction;
        double length;
        PvGePoint3d moved;
        PvGeVector3d rest;
    } kCases[] = {
        // 2^52 + 0.75 rounds to 2^52 + 1, whose last place is a unit.
        {"a point whose last place is a unit", {kTwoTo52, 0, 0}, {1, 0, 0}, 0.75, {kTwoTo52 + 1, 0, 0}, {-0.25, 0, 0}},
        // 3 * fl(1/3) is 1 - 2^-54 exactly, which rounds to 1.
        {"a step's own rounding", {0, 0, 0}, {0, third, 0}, 3, {0, 1, 0}, {0, -std::ldexp(1.0, -54), 0}},
        {"no move", {kTwoTo52, 1, 2}, {0.6, 0, 0.8}, 0, {kTwoTo52, 1, 2}, {0, 0, 0}},
    };
    for (const auto& [name, point, direction, length, moved, rest] : kCases) {
        PvGePoint3d place = point;
        EXPECT_EQ(pvGeMoveAlong(place, direction, length), rest) << name;
        EXPECT_EQ(place, moved) << name;
    }
}

} // namespace
