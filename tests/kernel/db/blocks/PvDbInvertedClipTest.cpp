#include "kernel/db/blocks/PvDbInvertedClip.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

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

} // namespace
