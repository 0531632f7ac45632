#include "kernel/db/blocks/PvDbInvertedClip.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<PvGePoint2d>;

bool holds(const PvArray<PvGePoint2d>& polygon, const PvGePoint2d& point)
{
    return std::any_of(polygon.begin(), polygon.end(), [&](const PvGePoint2d& p) { return p.isEqualTo(point); });
}

TEST(PvDbInvertedClip, TheKeyholeKeepsEveryVertexOfTheClipAndEveryCornerOfTheBox)
{
    const PvGeExtents2d box({-10, -10}, {10, 10});
    const struct {
        const char* name;
        Points clip;
        Points expected;
    } cases[] = {
        {"a rectangle of two corners", {{0, 0}, {2, 2}}, {{0, 0}, {0, 2}, {2, 2}, {2, 0}}},
        {"a triangle whose slit leaves through the edge that closes it",
         {{-9, 0}, {5, 5}, {-8, -5}},
         {{-9, 0}, {5, 5}, {-8, -5}}},
        {"a triangle whose slit leaves through the edge after the vertex",
         {{-9, 0}, {-8, 5}, {5, -5}},
         {{-9, 0}, {-8, 5}, {5, -5}}},
    };
    for (const auto& clipped : cases) {
        SCOPED_TRACE(clipped.name);
        PvArray<PvGePoint2d> keyhole;
        ASSERT_TRUE(pvDbBuildInvertedClipPolygon(clipped.clip, box, keyhole));
        EXPECT_EQ(keyhole.size(), clipped.expected.size() + 7);
        for (const PvGePoint2d& vertex : clipped.expected)
            EXPECT_TRUE(holds(keyhole, vertex)) << vertex.x << "," << vertex.y;
        for (const PvGePoint2d& corner : Points{{-10, -10}, {-10, 10}, {10, 10}, {10, -10}})
            EXPECT_TRUE(holds(keyhole, corner));
    }
    PvArray<PvGePoint2d> none;
    EXPECT_EQ(errorOf([&] { pvDbBuildInvertedClipPolygon({}, box, none); }), PvResult::InvalidIndex);
}

// The rectangle from (4, 8) to (6, 9) in the box from (0, 0) to (10, 10), by the builder's steps: its corners go
// (4, 9), (6, 9), (6, 8), (4, 8); the first, 1 below the top, is the nearest vertex, the top the nearest side. The
// slit runs up from it to (4, 10) and comes back 0.00004 to the right, where it meets the top edge of the clip; the
// box goes round from the top left corner, which is nearer to the slit than the top right one.
TEST(PvDbInvertedClip, TheKeyholeOfARectangleStartsAtItsFirstCornerAndRunsRoundTheBoxThroughTheSlit)
{
    constexpr double kSlit = 0.00004;
    const Points expected = {{4, 9},          {4, 10},        {0, 10}, {0, 0}, {10, 0}, {10, 10},
                             {4 + kSlit, 10}, {4 + kSlit, 9}, {6, 9},  {6, 8}, {4, 8}};
    PvArray<PvGePoint2d> keyhole;
    ASSERT_TRUE(pvDbBuildInvertedClipPolygon(Points{{4, 8}, {6, 9}}, PvGeExtents2d({0, 0}, {10, 10}), keyhole));
    ASSERT_EQ(keyhole.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(keyhole[i].isEqualTo(expected[i])) << i << ": " << keyhole[i].x << "," << keyhole[i].y;
}

// A vertex on the box's edge leaves the slit no length: the box's edge then runs back over the clip's own edge, and
// the keyhole, crossing itself, is refused. The points built are kept.
TEST(PvDbInvertedClip, AVertexOnTheBoxLeavesNoRoomForTheSlit)
{
    PvArray<PvGePoint2d> keyhole;
    EXPECT_FALSE(pvDbBuildInvertedClipPolygon(Points{{0, 4}, {3, 6}}, PvGeExtents2d({0, 0}, {10, 10}), keyhole));
    EXPECT_EQ(keyhole.size(), 11u);
}

/// A round clip of many points, small or large, makes its keyhole at once; with two neighbouring points swapped its
/// outline crosses itself there, and no keyhole can be made. Each pair of edges was tested, for a minute, and the
/// small one was taken as crossing itself (its edges, apart but nearly in line, were held to touch).
TEST(PvDbInvertedClip, TellsWhetherTheKeyholeOfAClipOfManyPointsCrossesItself)
{
    constexpr std::size_t kPoints = 50'000;
    const auto round = [](double radius, std::optional<std::size_t> swapped) {
        Points ring;
        for (std::size_t i = 0; i < kPoints; ++i) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(kPoints);
            ring.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
        }
        if (swapped)
            std::swap(ring[*swapped], ring[*swapped + 1]);
        return ring;
    };
    for (const double radius : {5.0, 500.0}) {
        SCOPED_TRACE(radius);
        const PvGeExtents2d box({-2 * radius, -2 * radius}, {2 * radius, 2 * radius});
        PvArray<PvGePoint2d> keyhole;
        EXPECT_TRUE(pvDbBuildInvertedClipPolygon(round(radius, std::nullopt), box, keyhole));
        EXPECT_EQ(keyhole.size(), kPoints + 7);
        for (const std::size_t swapped : {std::size_t{20'000}, std::size_t{37'000}}) {
            SCOPED_TRACE(swapped);
            keyhole.clear();
            EXPECT_FALSE(pvDbBuildInvertedClipPolygon(round(radius, swapped), box, keyhole));
        }
    }
}

/// Two short edges far apart on nearly one line neither cross nor touch: the clip makes its keyhole, where its sides,
/// told in units of the cross product, took them as crossing.
TEST(PvDbInvertedClip, EdgesFarApartOnNearlyOneLineDoNotCross)
{
    const Points clip = {{-101, 0}, {-100, 0}, {0, -5}, {100, 0.995e-10}, {101, 1.00495e-10}, {0, 5}};
    PvArray<PvGePoint2d> keyhole;
    EXPECT_TRUE(pvDbBuildInvertedClipPolygon(clip, PvGeExtents2d({-300, -300}, {300, 10}), keyhole));
    EXPECT_EQ(keyhole.size(), clip.size() + 7);
}

} // namespace
