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

} // namespace
