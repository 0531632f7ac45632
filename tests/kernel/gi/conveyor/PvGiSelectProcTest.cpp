#include "kernel/gi/conveyor/PvGiSelectProc.h"

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gmock/gmock.h>

namespace {

using Mode = PvGiSelectionMode;
using Points = std::vector<PvGePoint3d>;
using testing::ElementsAre;

/// Answers in the render mode that a test asks for.
struct ModeVectorizer : PvGiBaseVectorizer {
    PvGiRenderMode mode = PvGiRenderMode::Optimized2d;
    PvGiRenderMode renderMode() const override { return mode; }
};

/// Notes the top-level drawable of each path it is given, and answers as told.
struct NotingReactor : SelectionReactor {
    bool takesPaths = true;
    std::uint32_t answer = kContinue;
    std::vector<const PvGiDrawable*> taken;
    std::vector<PvGiMarker> markers;
    int olderCalls = 0;

    std::uint32_t selected(const PvGiPathNode& path, const PvGiViewport&) override
    {
        if (!takesPaths)
            return kNoPaths;
        if (!path.drawable())
            return kContinue;
        const PvGiPathNode* top = &path;
        while (top->parent())
            top = top->parent();
        taken.push_back(top->drawable());
        markers.push_back(path.selectionMarker());
        return answer;
    }
    std::uint32_t selected(const PvGiPathNode& drawable) override
    {
        ++olderCalls;
        taken.push_back(drawable.drawable());
        return answer;
    }
};

TestDrawable polyline(Points points)
{
    return TestDrawable([points](PvGiWorldDraw& draw) { draw.geometry().polyline(points); });
}

/// A unit square facing the eye at the depth z, filled.
TestDrawable square(double x, double y, double z)
{
    return TestDrawable([=](PvGiWorldDraw& draw) {
        const Points corners{{x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z}, {x, y + 1, z}};
        draw.subEntityTraits().setFillType(PvGiFillType::Always);
        draw.geometry().polygon(corners);
    });
}

struct SelectProc : testing::Test {
    SelectProc()
    {
        vectorizer.setGiContext(&context);
        PvGiDeviationTable deviations;
        deviations.fill(0.01);
        stage.setDeviation(deviations);
        stage.addSourceNode(vectorizer.output());
        vectorizer.setSelectionTarget(&stage);
    }

    /// Runs one pass over the drawables, in the view's render mode.
    std::vector<const PvGiDrawable*> select(std::vector<PvGePoint2d> points, Mode mode,
                                            std::initializer_list<const TestDrawable*> drawables)
    {
        stage.setDrawContext(&vectorizer);
        stage.setSelection(points, mode, &reactor);
        for (const TestDrawable* drawable : drawables) {
            vectorizer.draw(*drawable);
            if (stage.isStopped())
                break;
        }
        stage.check(PvGiSelectProc::kEndOfPass);
        return reactor.taken;
    }

    TestContext context;
    ModeVectorizer vectorizer;
    PvGiSelectProc stage;
    NotingReactor reactor;
};

TEST_F(SelectProc, TwoPointsOfAWindowAreARectangleAndThoseOfAFenceStayTwo)
{
    stage.setSelection(std::vector<PvGePoint2d>{{0, 0}, {2, 3}}, Mode::Window, &reactor);
    PvArray<PvGePoint2d> points;
    Mode mode{};
    stage.selection(points, mode);
    EXPECT_THAT(points, ElementsAre(PvGePoint2d(0, 0), PvGePoint2d(0, 3), PvGePoint2d(2, 3), PvGePoint2d(2, 0)));
    EXPECT_EQ(mode, Mode::Window);

    stage.setSelection(std::vector<PvGePoint2d>{{0, 0}, {2, 3}}, Mode::Fence, &reactor);
    stage.selection(points, mode);
    EXPECT_EQ(points.size(), 2u);
}

/// A window takes what lies wholly inside; a crossing also what crosses its edges; a fence what crosses its chain.
TEST_F(SelectProc, EachModeTakesWhatItShould)
{
    const TestDrawable inside = polyline({{1, 1, 0}, {2, 2, 0}});
    const TestDrawable crossing = polyline({{3, 1, 0}, {6, 1, 0}});
    const TestDrawable outside = polyline({{7, 7, 0}, {8, 8, 0}});
    const auto all = {&inside, &crossing, &outside};
    EXPECT_THAT(select({{0, 0}, {4, 4}}, Mode::Window, all), ElementsAre(&inside));
    reactor.taken.clear();
    EXPECT_THAT(select({{0, 0}, {4, 4}}, Mode::Crossing, all), ElementsAre(&inside, &crossing));
    reactor.taken.clear();
    EXPECT_THAT(select({{5, 0}, {5, 9}}, Mode::Fence, all), ElementsAre(&crossing));
    reactor.taken.clear();
    const std::vector<PvGePoint2d> triangle{{0, 0}, {10, 0}, {0, 10}};
    EXPECT_THAT(select(triangle, Mode::WindowPolygon, all), ElementsAre(&inside, &crossing));
    reactor.taken.clear();
    EXPECT_THAT(select(triangle, Mode::CrossingPolygon, all), ElementsAre(&inside, &crossing));
    reactor.taken.clear();
    EXPECT_THAT(select({{0, 0}, {5, 0}, {5, 9}, {0, 9}}, Mode::WindowPolygon, all), ElementsAre(&inside))
        << "what crosses a polygon's edge is outside the window";
}

/// A polyline wholly inside a crossing polygon meets none of its edges: its first vertex decides.
TEST_F(SelectProc, APolylineInsideACrossingPolygonIsTakenByItsFirstVertex)
{
    const TestDrawable inside = polyline({{1, 1, 0}, {1.5, 1, 0}, {1.5, 1.5, 0}});
    EXPECT_THAT(select({{0, 0}, {5, 0}, {5, 5}, {0, 5}}, Mode::CrossingPolygon, {&inside}), ElementsAre(&inside));
}

/// A circle crossing the window is tested as its samples, and the drawable is not taken; one inside is.
TEST_F(SelectProc, CurvesAreTestedAsTheirSamples)
{
    const TestDrawable big([](PvGiWorldDraw& draw) { draw.geometry().circle({0, 0, 0}, 3.0, PvGeVector3d::kZAxis); });
    const TestDrawable small([](PvGiWorldDraw& draw) { draw.geometry().circle({0, 0, 0}, 1.0, PvGeVector3d::kZAxis); });
    EXPECT_THAT(select({{-2, -2}, {2, 2}}, Mode::Window, {&big, &small}), ElementsAre(&small));
}

/// A pick in a flat view is a crossing that reports at once; in a shaded view the hits come nearest first, each
/// drawable once, and a reactor that answers stop ends the report.
TEST_F(SelectProc, PointPicksReportInOrderOfDepthInAShadedView)
{
    const TestDrawable back = square(0, 0, -5);
    const TestDrawable middle = square(0, 0, 1);
    const TestDrawable front = square(0, 0, 3);
    const TestDrawable aside = square(4, 4, 9);
    const auto all = {&back, &front, &aside, &middle};

    EXPECT_THAT(select({{0.5, 0.5}}, Mode::Point, all), testing::IsEmpty())
        << "a flat view's pick tests outlines, which a point inside a face does not cross";
    EXPECT_THAT(select({{-0.1, 0.5}, {0.1, 0.6}}, Mode::Point, all), ElementsAre(&back, &front, &middle));

    reactor.taken.clear();
    vectorizer.mode = PvGiRenderMode::GouraudShaded;
    EXPECT_THAT(select({{0.5, 0.5}, {0.6, 0.6}}, Mode::Point, all), ElementsAre(&front, &middle, &back));

    reactor.taken.clear();
    reactor.answer = SelectionReactor::kStop;
    EXPECT_THAT(select({{0.5, 0.5}, {0.6, 0.6}}, Mode::Point, all), ElementsAre(&front));
}

/// A drawable is ranked by its nearest point under the pick: one with faces in front of and behind another comes
/// first.
TEST_F(SelectProc, APickRanksADrawableByItsNearestHit)
{
    const TestDrawable both([](PvGiWorldDraw& draw) {
        draw.subEntityTraits().setFillType(PvGiFillType::Always);
        for (const double z : {5.0, -5.0})
            draw.geometry().polygon(Points{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}});
    });
    const TestDrawable between = square(0, 0, 0);
    vectorizer.mode = PvGiRenderMode::GouraudShaded;
    EXPECT_THAT(select({{0.5, 0.5}, {0.6, 0.6}}, Mode::Point, {&between, &both}), ElementsAre(&both, &between));
}

/// A reactor whose path form answers kNoPaths gets the drawable alone.
TEST_F(SelectProc, AReactorWithoutPathsGetsTheOlderForm)
{
    reactor.takesPaths = false;
    const TestDrawable line = polyline({{1, 1, 0}, {2, 2, 0}});
    EXPECT_FALSE(stage.setSelection(std::vector<PvGePoint2d>{{0, 0}, {4, 4}}, Mode::Crossing, &reactor));
    EXPECT_THAT(select({{0, 0}, {4, 4}}, Mode::Crossing, {&line}), ElementsAre(&line));
    EXPECT_EQ(reactor.olderCalls, 1);
}

/// A reactor that throws while it is probed is taken to take paths.
TEST(PvGiNotifySelected, AnExceptionCountsAsTakingPaths)
{
    struct Throwing : SelectionReactor {
        std::uint32_t selected(const PvGiPathNode&, const PvGiViewport&) override { throw 1; }
    } throwing;
    EXPECT_TRUE(pvGiNotifySelected(nullptr, throwing));
}

/// The rest of a drawable that the reactor skips is not tested again.
TEST_F(SelectProc, ASkippedDrawableIsReportedOnce)
{
    reactor.answer = SelectionReactor::kSkipDrawable;
    const TestDrawable twice([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(Points{{1, 1, 0}, {2, 2, 0}});
        draw.geometry().polyline(Points{{1, 2, 0}, {2, 3, 0}});
    });
    EXPECT_THAT(select({{0, 0}, {9, 9}}, Mode::Crossing, {&twice}), ElementsAre(&twice));
}

/// Endless lines are tested against the edges of the area: a ray that points away misses.
TEST_F(SelectProc, RaysAndConstructionLinesMeetTheEdges)
{
    const TestDrawable xline([](PvGiWorldDraw& draw) { draw.geometry().xline({10, 1, 0}, {11, 1, 0}); });
    const TestDrawable away([](PvGiWorldDraw& draw) { draw.geometry().ray({10, 1, 0}, {11, 1, 0}); });
    const TestDrawable towards([](PvGiWorldDraw& draw) { draw.geometry().ray({10, 1, 0}, {9, 1, 0}); });
    EXPECT_THAT(select({{0, 0}, {4, 4}}, Mode::Crossing, {&xline, &away, &towards}), ElementsAre(&xline, &towards));
    reactor.taken.clear();
    EXPECT_THAT(select({{0, 0}, {4, 4}}, Mode::Window, {&xline, &towards}), testing::IsEmpty());
}

} // namespace
