#include "kernel/gi/conveyor/PvGiRectIntersDetector.h"

#include "kernel/gi/conveyor/PvGiSelector.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using Class = PvGiRectIntersDetector::SegmentClass;
using Points = std::vector<PvGePoint3d>;

TEST(PvGiRectIntersDetector, TheSegmentTableHasItsCountsOfEachClass)
{
    const auto& table = PvGiRectIntersDetector::segmentTable();
    EXPECT_EQ(std::count(table.begin(), table.end(), Class::Misses), 386);
    EXPECT_EQ(std::count(table.begin(), table.end(), Class::Meets), 59);
    EXPECT_EQ(std::count(table.begin(), table.end(), Class::NeedsClipping), 284);
}

/// The detector over the rectangle (0, 0) to (10, 10), drawing into a recorder through a vectorizer's paths.
struct Detector : testing::Test {
    Detector()
    {
        vectorizer.setGiContext(&context);
        PvGiDeviationTable deviations;
        deviations.fill(0.01);
        detector.setDeviation(deviations);
        detector.setDrawContext(&vectorizer);
        detector.addSourceNode(vectorizer.output());
        detector.setDestGeometry(recorder);
        detector.setRectangle(std::vector<PvGePoint2d>{{10, 10}, {0, 0}});
    }
    ~Detector() override { detector.removeSourceNode(vectorizer.output()); }

    /// What reaches the destination while the drawable draws: the point counts of its polylines.
    std::vector<std::size_t> drawn(const TestDrawable& drawable)
    {
        recorder.primitives.clear();
        vectorizer.draw(drawable);
        std::vector<std::size_t> counts;
        for (const RecordedPrimitive& primitive : recorder.primitives)
            counts.push_back(primitive.points.size());
        return counts;
    }
    std::vector<std::size_t> drawnLine(Points points)
    {
        return drawn(TestDrawable([points](PvGiWorldDraw& draw) { draw.geometry().polyline(points); }));
    }

    TestContext context;
    PvGiBaseVectorizer vectorizer;
    PvGiRectIntersDetector detector;
    RecordingGeometry recorder;
};

/// What it decides alone it signals with an empty polyline; a segment past a corner goes to the prism clipper,
/// which sends on only what lies inside.
TEST_F(Detector, SegmentsAreDecidedByTheirEndsOrClipped)
{
    using testing::ElementsAre;
    using testing::IsEmpty;
    EXPECT_THAT(drawnLine({{5, 5, 0}, {20, 30, 0}}), ElementsAre(0u)) << "one end inside";
    EXPECT_THAT(drawnLine({{-5, 5, 0}, {15, 5, 0}}), ElementsAre(0u)) << "straight through at mid height";
    EXPECT_THAT(drawnLine({{-5, 5, 0}, {-1, 20, 0}}), IsEmpty()) << "both ends to the left";
    EXPECT_THAT(drawnLine({{-1, 0.5, 0}, {0.5, -1, 0}}), IsEmpty()) << "past the corner";
    EXPECT_THAT(drawnLine({{-1, 1.5, 0}, {1.5, -1, 0}}), ElementsAre(2u)) << "across the corner: the piece inside";
}

/// An area that holds the rectangle meets it though no edge does; a hole that holds it leaves no hit.
TEST_F(Detector, AreasMeetTheRectangleInside)
{
    const Points around{{-5, -5, 0}, {15, -5, 0}, {15, 15, 0}, {-5, 15, 0}};
    EXPECT_THAT(drawn(TestDrawable([&](PvGiWorldDraw& draw) {
                    draw.subEntityTraits().setFillType(PvGiFillType::Always);
                    draw.geometry().polygon(around);
                })),
                testing::ElementsAre(0u));

    const Points ring{{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0},
                      {-20, -20, 0}, {-20, 20, 0}, {20, 20, 0}, {20, -20, 0}};
    const std::vector<std::int32_t> withHole{4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
    const std::vector<std::int32_t> withoutHole{4, 0, 1, 2, 3};
    const auto shell = [&](const std::vector<std::int32_t>& faces) {
        return TestDrawable([&](PvGiWorldDraw& draw) {
            draw.subEntityTraits().setFillType(PvGiFillType::Always);
            draw.geometry().shell({.vertices = ring, .faceList = faces});
        });
    };
    EXPECT_THAT(drawn(shell(withHole)), testing::IsEmpty());
    EXPECT_THAT(drawn(shell(withoutHole)), testing::ElementsAre(0u));
}

/// With a lower limit, a point below it is outside and one above it inside; a segment that rises through the limit
/// and leaves through a side needs clipping.
TEST_F(Detector, ZLimitsBoundThePrism)
{
    detector.setRectangle(std::vector<PvGePoint2d>{{0, 0}, {10, 10}}, 1.0);
    EXPECT_THAT(drawnLine({{5, 5, 0}}), testing::IsEmpty());
    EXPECT_THAT(drawnLine({{5, 5, 2}}), testing::ElementsAre(0u));
    EXPECT_THAT(drawnLine({{2, 5, 0}, {14, 5, 3}}), testing::ElementsAre(2u));
    EXPECT_THAT(drawnLine({{2, 5, 0}, {14, 5, 0.5}}), testing::IsEmpty());
    EXPECT_EQ(detector.lowerLimit(), 1.0);
    EXPECT_FALSE(detector.upperLimit());
}

/// An area seen edge on, whose outline passes above, below and beside the prism, meets it by the stretch that it
/// stands on between the limits.
TEST_F(Detector, AnAreaSeenEdgeOnMeetsByItsFootprint)
{
    detector.setRectangle(std::vector<PvGePoint2d>{{0, 0}, {10, 10}}, 1.0, 2.0);
    const auto wall = [&](double y) {
        const Points points{{-5, y, 0}, {15, y, 0}, {15, y, 3}, {-5, y, 3}};
        return drawn(TestDrawable([points](PvGiWorldDraw& draw) {
            draw.subEntityTraits().setFillType(PvGiFillType::Always);
            draw.geometry().polygon(points);
        }));
    };
    EXPECT_THAT(wall(5), testing::ElementsAre(0u));
    EXPECT_THAT(wall(20), testing::IsEmpty());
}

/// A point rectangle without limits leaves the detector idle: the sources draw into the destination.
TEST_F(Detector, APointRectangleIsIdleAndTooFewCornersAreRefused)
{
    EXPECT_EQ(&vectorizer.output().destGeometry(), &detector);
    detector.setRectangle(std::vector<PvGePoint2d>{{3, 3}, {3, 3}});
    EXPECT_FALSE(detector.isActive());
    EXPECT_EQ(&vectorizer.output().destGeometry(), &recorder);
    EXPECT_PV_ERROR(detector.setRectangle(std::vector<PvGePoint2d>{{3, 3}}), PvResult::InvalidIndex);
}

/// The selector behind the detector: each drawable that meets the rectangle is told once, however much it draws.
TEST_F(Detector, TheSelectorTellsOfEachDrawableOnce)
{
    struct Noting : PvGiSelector::SelectionCallback {
        std::vector<const PvGiDrawable*> taken;
        void selected(const PvGiPathNode& drawable) override { taken.push_back(drawable.drawable()); }
    } noting;
    PvGiSelector selector;
    selector.setDrawContext(&vectorizer);
    selector.setSelectionCallback(&noting);
    detector.setDestGeometry(selector);

    const TestDrawable three([](PvGiWorldDraw& draw) {
        for (double y : {1.0, 2.0, 3.0})
            draw.geometry().polyline(Points{{1, y, 0}, {2, y, 0}});
    });
    const TestDrawable corner([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{-1, 1.5, 0}, {1.5, -1, 0}});
    });
    const TestDrawable away([](PvGiWorldDraw& draw) { draw.geometry().polyline(Points{{20, 20, 0}, {30, 30, 0}}); });
    for (const TestDrawable* drawable : {&three, &away, &corner})
        vectorizer.draw(*drawable);
    EXPECT_THAT(noting.taken, testing::ElementsAre(&three, &corner));
}

} // namespace
