#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/brep/PvBrTraverser.h"
#include "kernel/modeler/render/wrAnalyticSurfaces.h"
#include "kernel/modeler/render/wrMeshSettings.h"
#include "kernel/modeler/render/wrNurbSurface.h"
#include "kernel/modeler/render/wrPeriods.h"
#include "kernel/modeler/render/wrSurfaceFactory.h"
#include "tests/kernel/modeler/TestSolids.h"
#include "tests/kernel/modeler/render/RecordingDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

/// The wrappers of a model's faces, in the model's order.
std::vector<std::unique_ptr<wrSurface>> wrappersOf(const ACIS::File& model)
{
    std::vector<std::unique_ptr<wrSurface>> wrappers;
    PvBrBrepFaceTraverser faces;
    EXPECT_EQ(faces.setBrep(PvBrBrep(model)), PvBrResult::Ok);
    for (; !faces.done(); faces.next()) {
        const PvBrFace face = faces.getFace();
        std::unique_ptr<wrSurface> wrapper = wrCreateSurface(face);
        EXPECT_NE(wrapper, nullptr);
        if (wrapper)
            wrapper->faceAgreesWithSurface = face.agreesWithSurface();
        wrappers.push_back(std::move(wrapper));
    }
    return wrappers;
}

wrMeshSettings settingsWith(double maxEdgeLength, double maxAngle)
{
    wrMeshSettings settings;
    settings.maxEdgeLength = maxEdgeLength;
    settings.maxAngle = maxAngle;
    return settings;
}

} // namespace

TEST(wrSurface, EachFaceGetsTheWrapperOfItsSurfaceWithItsSeamsAndPoles)
{
    struct Case {
        const char* what;
        std::string sat;
        std::size_t face;
        bool (*isKind)(const wrSurface&);
        bool uClosed, vClosed;
        int singularSides;
    };
    auto is = []<class Kind>(Kind*) {
        return +[](const wrSurface& s) { return dynamic_cast<const Kind*>(&s) != nullptr; };
    };
    const Case cases[] = {
        {"box side", TestSolids::box({0, 0, 0}, 1, 2, 3), 0, is((wrPlane*)nullptr), false, false, 0},
        {"cylinder side", TestSolids::cylinder(2, 3), 0, is((wrCylinder*)nullptr), false, true, 0},
        {"cylinder cap", TestSolids::cylinder(2, 3), 1, is((wrPlane*)nullptr), false, false, 0},
        // The cone's range ends at its apex, at the upper end of u.
        {"cone side", TestSolids::cone(), 0, is((wrCone*)nullptr), false, true, kWrSideUMax},
        {"sphere", TestSolids::sphere({0, 0, 0}, 2), 0, is((wrSphere*)nullptr), false, true, kWrSideUMin | kWrSideUMax},
        {"torus", TestSolids::torus(5, 1), 0, is((wrTorus*)nullptr), true, true, 0},
        // A vortex torus's tube touches the axis at both ends of its range.
        {"vortex torus", TestSolids::torus(1, 1), 0, is((wrTorus*)nullptr), true, true, kWrSideUMin | kWrSideUMax},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto model = TestSolids::read(test.sat);
        const auto wrappers = wrappersOf(*model);
        ASSERT_LT(test.face, wrappers.size());
        const wrSurface& wrapper = *wrappers[test.face];
        EXPECT_TRUE(test.isKind(wrapper));
        wrPeriodicity domain;
        domain.fill(wrapper);
        EXPECT_EQ(domain.uClosed, test.uClosed);
        EXPECT_EQ(domain.vClosed, test.vClosed);
        EXPECT_EQ(domain.singularUMax, (test.singularSides & kWrSideUMax) != 0);
        EXPECT_EQ(domain.singularUMin, (test.singularSides & kWrSideUMin) != 0);
        EXPECT_EQ(domain.anySingular, test.singularSides != 0);
        // A closed direction's seam is crossed where consecutive points lie three quarters of a turn apart.
        EXPECT_EQ(domain.vJump, test.vClosed ? 3 * kPi / 2 : kWrHuge);
    }
}

TEST(wrSurface, GridStepsFollowTheLongestFacetEdgeAndTheLargestTurn)
{
    const double sqrt2 = std::numbers::sqrt2;
    struct Case {
        const char* what;
        std::string sat;
        double maxEdgeLength, maxAngle;
        double uStep, vStep;
    };
    const Case cases[] = {
        {"sphere by angle", TestSolids::sphere({0, 0, 0}, 2), 0, 15, kPi / 12, kPi / 12},
        {"sphere without limits", TestSolids::sphere({0, 0, 0}, 2), 0, 0, 0, 0},
        // A chord of 1 on a radius of 2 spans 2·asin(1/4), over √2 for the cell's diagonal.
        {"sphere by length", TestSolids::sphere({0, 0, 0}, 2), 1, 90, 2 * std::asin(0.25) / sqrt2,
         2 * std::asin(0.25) / sqrt2},
        {"plane without a length", TestSolids::box({0, 0, 0}, 1, 1, 1), 0, 15, 0, 0},
        {"plane by length", TestSolids::box({0, 0, 0}, 1, 1, 1), 2, 15, 2 / sqrt2, 2 / sqrt2},
        {"cylinder", TestSolids::cylinder(2, 3), 1, 90, 0.5 / sqrt2, 2 * std::asin(0.25) / sqrt2},
        {"torus by angle", TestSolids::torus(5, 1), 0, 30, kPi / 6, kPi / 6},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto model = TestSolids::read(test.sat);
        const auto wrappers = wrappersOf(*model);
        wrSurface& wrapper = *wrappers.front();
        const wrMeshSettings settings = settingsWith(test.maxEdgeLength, test.maxAngle);
        wrapper.meshSettings = &settings;
        EXPECT_NEAR(wrapper.gridStepU(false, {}), test.uStep, 1e-12);
        EXPECT_NEAR(wrapper.gridStepV(false, {}), test.vStep, 1e-12);
        // A step of 0 is one cell across the face, shrunk or not.
        if (test.uStep == 0)
            EXPECT_EQ(wrapper.gridStepU(true, {}), 0);
        else
            EXPECT_NEAR(wrapper.gridStepU(true, {}), test.uStep * 0.9 - 1e-9, 1e-12);
    }
}

TEST(wrSurface, FittedGridCellsFillTheBoxAndStayWithinTheCap)
{
    const auto model = TestSolids::read(TestSolids::box({0, 0, 0}, 1, 1, 1));
    struct Case {
        const char* what;
        double maxEdgeLength;
        double width;
        double uStep;
    };
    const double sqrt2 = std::numbers::sqrt2;
    const double padded = 1 + 2e-9;
    const Case cases[] = {
        // A step of 0.3 fits 3 cells with room over, so a fourth is taken: padded / 4.
        {"a fourth cell", 0.3 * sqrt2, 1, padded / 4},
        {"no step: one cell", 0, 1, padded},
        {"a step wider than the box", 4 * sqrt2, 1, 4},
        {"a step far below the grid's reach", 2e-10, 1, padded / wrSurface::kMaxGridLines},
        {"a box of no width", 0.3 * sqrt2, 0, 0.3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto wrappers = wrappersOf(*model);
        wrSurface& wrapper = *wrappers.front();
        const wrMeshSettings settings = settingsWith(test.maxEdgeLength, 15);
        wrapper.meshSettings = &settings;
        const PvGeExtents2d box({0, 0}, {test.width, 1});
        wrParamSteps steps;
        EXPECT_FALSE(wrapper.fitGridSteps(&box, steps, {}));
        EXPECT_DOUBLE_EQ(steps.uStart, -1e-9);
        EXPECT_NEAR(steps.uStep, test.uStep, 1e-12);
        EXPECT_TRUE(std::isfinite(steps.vStep));
    }
    auto wrappers = wrappersOf(*model);
    wrParamSteps untouched{1, 2, 3, 4};
    EXPECT_TRUE(wrappers.front()->fitGridSteps(nullptr, untouched, {}));
    EXPECT_EQ(untouched.uStep, 3);
}

TEST(wrSurface, IsolineCountsAndStepsFollowTheSurfaceKind)
{
    struct Case {
        const char* what;
        std::string sat;
        wrIsolineRequest request;
        int uCount, vCount;
        wrParamSteps steps;
    };
    const wrIsolineRequest drawing{4, 4, false};
    const wrIsolineRequest asked{3, 5, true};
    const Case cases[] = {
        // A sphere's parallels: 4/2 - 4/10 + 1; its meridians as asked.
        {"sphere", TestSolids::sphere({0, 0, 0}, 1), drawing, 3, 4, {-kPi / 2, -kPi, kPi / 4, kPi / 2}},
        {"torus", TestSolids::torus(5, 1), drawing, 4, 4, {0, 0, kPi / 2, kPi / 2}},
        {"torus asked", TestSolids::torus(5, 1), asked, 3, 5, {0, 0, 2 * kPi / 3, 2 * kPi / 5}},
        // A plane curves nowhere: no isolines unless asked, then one more than asked.
        {"plane", TestSolids::box({0, 0, 0}, 1, 1, 1), drawing, 0, 0, {}},
        {"plane asked", TestSolids::box({0, 0, 0}, 1, 1, 1), asked, 4, 6, {}},
        // Only lines along a cylinder's axis: its u, along the axis, is open.
        {"cylinder", TestSolids::cylinder(1, 2), drawing, 0, 4, {0, 0, 0, kPi / 2}},
        {"cylinder asked", TestSolids::cylinder(1, 2), asked, 4, 5, {0, 0, 2.0 / 4, 2 * kPi / 5}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto model = TestSolids::read(test.sat);
        const auto wrappers = wrappersOf(*model);
        wrSurface& wrapper = *wrappers.front();
        EXPECT_EQ(wrapper.numIsolinesU(test.request), test.uCount);
        EXPECT_EQ(wrapper.numIsolinesV(test.request), test.vCount);
        const PvGeExtents2d box({0, 0}, {2, 1});
        wrParamSteps steps;
        wrapper.getIsolineSteps(&box, steps, test.request);
        if (dynamic_cast<const wrPlane*>(&wrapper))
            continue;
        EXPECT_NEAR(steps.uStart, test.steps.uStart, 1e-12);
        EXPECT_NEAR(steps.vStart, test.steps.vStart, 1e-12);
        EXPECT_NEAR(steps.uStep, test.steps.uStep, 1e-12);
        EXPECT_NEAR(steps.vStep, test.steps.vStep, 1e-12);
    }
}

TEST(wrSurface, IsolinesOfWholeTurnsAreCirclesAndOfPartsArcs)
{
    const auto torus = TestSolids::read(TestSolids::torus(5, 1));
    const auto wrappers = wrappersOf(*torus);
    const wrSurface& wrapper = *wrappers.front();
    RecordingDraw drawn;
    wrapper.drawIsolineAtV(0, -kPi, kPi, drawn.vectorizer);
    wrapper.drawIsolineAtU(0, -kPi, kPi, drawn.vectorizer);
    wrapper.drawIsolineAtU(0, 0, kPi / 2, drawn.vectorizer);
    // A turn shorter than 1e-6 draws nothing.
    wrapper.drawIsolineAtU(0, 1, 1 + 1e-7, drawn.vectorizer);
    using Kind = RecordedPrimitive::Kind;
    ASSERT_EQ(drawn.recording.kinds(), (std::vector{Kind::Circle, Kind::Circle, Kind::Arc}));
    // The tube's circle at v = 0 passes through its outermost point, 6 from the axis; the circle round the axis
    // at u = 0 has that point too, and so does the quarter arc of it, round the axis.
    for (int i : {0, 1}) {
        const std::vector<PvGePoint3d>& points = drawn.recording.primitives[i].points;
        EXPECT_TRUE(std::ranges::any_of(points, [](const PvGePoint3d& p) { return p.distanceTo({6, 0, 0}) < 1e-9; }));
    }
    const RecordedPrimitive& arc = drawn.recording.primitives[2];
    EXPECT_NEAR(arc.radius, 6, 1e-9);
    EXPECT_NEAR(arc.sweep, kPi / 2, 1e-9);
    EXPECT_NEAR(arc.points.front().distanceTo({0, 0, 0}), 0, 1e-9);

    const auto cylinder = TestSolids::read(TestSolids::cylinder(2, 3));
    const auto sides = wrappersOf(*cylinder);
    RecordingDraw lines;
    sides.front()->drawIsolineAtV(kPi / 2, 0, 3, lines.vectorizer);
    sides.front()->drawIsolineAtU(1.5, -kPi, kPi, lines.vectorizer);
    ASSERT_EQ(lines.recording.kinds(), (std::vector{Kind::Polyline, Kind::Circle}));
    EXPECT_EQ(lines.recording.primitives[0].points.size(), 2u);
    EXPECT_NEAR(lines.recording.primitives[1].radius, 2, 1e-12);
    EXPECT_NEAR(lines.recording.primitives[1].points.front().distanceTo({0, 0, 1.5}), 0, 1e-12);
}

TEST(wrSurface, AVertexLoopCrossesTheWholeTurnInBoundedSteps)
{
    const auto model = TestSolids::read(TestSolids::cone());
    const PvGePoint3d apex(0, 0, 7.5);
    struct Case {
        const char* what;
        double maxAngle;
        std::size_t points;
    };
    // Steps of 90 degrees: the two ends, their two insets, three points between and the first again; a grid that
    // gives no step takes eighths of the turn, seven points between.
    const Case cases[] = {{"by the grid", 90, 8}, {"without a grid step", 0, 12}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto wrappers = wrappersOf(*model);
        wrSurface& mantle = *wrappers.front();
        const wrMeshSettings settings = settingsWith(0, test.maxAngle);
        mantle.meshSettings = &settings;
        PvArray<PvGePoint2d> points;
        mantle.getVertexLoopParamPoints(apex, &points, {});
        ASSERT_EQ(points.size(), test.points);
        EXPECT_EQ(points.front(), points.back());
        const double u = mantle.geSurface().getEnvelope().u.upperBound();
        for (const PvGePoint2d& point : points)
            EXPECT_NEAR(point.x, u, 1e-9);
        EXPECT_NEAR(std::fabs(points[0].y), kPi, 1e-12);
    }
}

TEST(wrSurface, WholePeriodsAreCountedAtOnceAndNeverForWhatIsNoPeriod)
{
    struct Case {
        double value, bound, period;
        double periods;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {-1, 10, 2 * kPi, 2},
        {10, -1, 2 * kPi, 0},
        {0, 1e9, 1, 1e9},
        // No period: of 0, the -1 of an unbounded interval's length, one too small for the distance.
        {0, 1, 0, 0},
        {0, 1, -1, 0},
        {0, 1, 1e-300, 0},
        {-inf, 0, 1, 0},
        {nan, 0, 1, 0},
        {0, 1, nan, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.value << " to " << test.bound << " by " << test.period);
        EXPECT_EQ(wrPeriodsToReach(test.value, test.bound, test.period), test.periods);
    }
    EXPECT_EQ(wrPeriodsAbove(0, 2, 1), 3);
    EXPECT_EQ(wrPeriodsAbove(0, 2.5, 1), 3);
    EXPECT_EQ(wrPeriodsAbove(3, 2, 1), 0);
}

TEST(wrSurface, KnotSpansBelowTheAverageAreMerged)
{
    struct Case {
        PvGeKnotVector knots;
        std::vector<double> merged;
        double smallest;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 2, 3, 3, 3}, {0, 1, 2, 3}, 1},
        // The first span lies below the average 0.5: its inner end goes.
        {{0, 0.1, 1, 2}, {0, 1, 2}, 1},
        // A short last span keeps the last knot and drops the one before it.
        {{0, 1, 2, 2.1}, {0, 1, 2.1}, 1},
        {{1, 1, 1, 1}, {1}, kWrHuge},
    };
    for (const Case& test : cases) {
        const double average =
            (test.knots.last() - test.knots.first()) / static_cast<double>(test.knots.distinctKnots().size());
        std::vector<double> merged;
        EXPECT_EQ(wrMergeCloseKnots(test.knots, merged, average), test.smallest);
        EXPECT_EQ(merged, test.merged);
    }
}
