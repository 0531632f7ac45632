#include "kernel/modeler/render/wrNurbSurface.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/geometry/surfaces/PvGeSphere.h"
#include "kernel/modeler/render/wrAnalyticSurfaces.h"
#include "kernel/modeler/render/wrMeshSettings.h"
#include "tests/kernel/modeler/render/RecordingDraw.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

/// A flat patch of degree 1 over the knots in u, with two control points in v: z = 0, x = u, y = v.
std::unique_ptr<PvGeNurbSurface> patchOver(const std::vector<double>& uKnots)
{
    PvGeNurbNet net;
    net.u.degree = 1;
    net.u.count = static_cast<int>(uKnots.size()) - 2;
    net.u.knots = PvGeKnotVector(uKnots);
    net.v.degree = 1;
    net.v.count = 2;
    net.v.knots = PvGeKnotVector({0, 0, 1, 1});
    for (int i = 0; i < net.u.count; ++i)
        for (int j = 0; j < net.v.count; ++j)
            net.controlPoints.push_back({uKnots[i + 1], static_cast<double>(j), 0});
    return std::make_unique<PvGeNurbSurface>(std::move(net));
}

/// A tube of radius 2 round the Z axis from z = 0 to 1: rational, of degree 2 round it through nine control points over
/// the knots 0 to 4, a quarter turn each; of degree 1 along it.
std::unique_ptr<PvGeNurbSurface> tube()
{
    PvGeNurbNet net;
    net.u.degree = 2;
    net.u.count = 9;
    net.u.knots = PvGeKnotVector({0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4});
    net.v.degree = 1;
    net.v.count = 2;
    net.v.knots = PvGeKnotVector({0, 0, 1, 1});
    const double x[] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, y[] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    for (int i = 0; i < net.u.count; ++i)
        for (int j = 0; j < net.v.count; ++j) {
            net.controlPoints.push_back({2 * x[i], 2 * y[i], static_cast<double>(j)});
            net.weights.push_back(i % 2 ? std::sqrt(0.5) : 1.0);
        }
    return std::make_unique<PvGeNurbSurface>(std::move(net));
}

} // namespace

TEST(wrNurbSurface, ItsGridFollowsItsKnotsCutIntoTheSettingsSteps)
{
    wrNurbSurface patch(patchOver({0, 0, 1, 2, 3, 3}));
    wrMeshSettings settings;
    settings.knotSpanSteps = 2;
    patch.meshSettings = &settings;
    // Four distinct knots over a span of 3; no span lies below that average, the smallest is 1, cut in three.
    EXPECT_DOUBLE_EQ(patch.averageKnotSpan(true), 0.75);
    EXPECT_DOUBLE_EQ(patch.gridStepU(false, {}), 1.0 / 3);
    // Two control points in v: the patch runs straight that way and has no isolines across it.
    const wrIsolineRequest drawing{4, 4, false};
    EXPECT_EQ(patch.numIsolinesU(drawing), 4);
    EXPECT_EQ(patch.numIsolinesV(drawing), 0);
    EXPECT_EQ(patch.numIsolinesV({4, 4, true}), 5);
    EXPECT_FALSE(patch.isSingularSide(kWrSideUMin | kWrSideUMax | kWrSideVMin | kWrSideVMax));
}

/// The grid of a spline face cuts it at its merged knots and the settings' steps between them, leaving out what lies
/// within 1e-4 of the box's width from its ends, at any scale of the knots; a box that asks for fewer lines takes fewer
/// steps, then fewer knots.
TEST(wrNurbSurface, ItsGridLinesStandOnItsKnotsAndTheStepsBetweenThem)
{
    wrMeshSettings settings;
    settings.knotSpanSteps = 2;
    const struct {
        std::vector<double> knots;
        double from, to;
        int most;
        std::vector<double> values;
    } cases[] = {
        // Uniform knots 0 to 3, each span cut in three; 0 and 3 are the box's ends.
        {{0, 0, 1, 2, 3, 3}, 0, 3, 100, {1.0 / 3, 2.0 / 3, 1, 4.0 / 3, 5.0 / 3, 2, 7.0 / 3, 8.0 / 3}},
        // The span of 0.1 lies below the average 0.5: its knot goes.
        {{0, 0, 0.1, 1, 2, 2}, 0, 2, 100, {1.0 / 3, 2.0 / 3, 1, 4.0 / 3, 5.0 / 3}},
        // Only the part within the box, which starts just before the knot 1.
        {{0, 0, 1, 2, 3, 3}, 1 - 1e-5, 2.5, 100, {4.0 / 3, 5.0 / 3, 2, 7.0 / 3}},
        // Room for just the eight lines of three cells a span: all of them.
        {{0, 0, 1, 2, 3, 3}, 0, 3, 8, {1.0 / 3, 2.0 / 3, 1, 4.0 / 3, 5.0 / 3, 2, 7.0 / 3, 8.0 / 3}},
        // Room for three lines: no steps, the knots alone.
        {{0, 0, 1, 2, 3, 3}, 0, 3, 3, {1, 2}},
        // Room for one line: every other knot.
        {{0, 0, 1, 2, 3, 3}, 0, 3, 1, {2}},
        // A millionth of the size keeps every line; a million times it drops the knot 50 short of the box's end.
        {{0, 0, 1e-6, 2e-6, 3e-6, 3e-6},
         0,
         3e-6,
         100,
         {1e-6 / 3, 2e-6 / 3, 1e-6, 4e-6 / 3, 5e-6 / 3, 2e-6, 7e-6 / 3, 8e-6 / 3}},
        {{0, 0, 1e6, 2e6, 3e6, 3e6}, 2e6, 3e6 + 50, 100, {2e6 + 1e6 / 3, 2e6 + 2e6 / 3}},
    };
    for (const auto& [knots, from, to, most, values] : cases) {
        wrNurbSurface patch(patchOver(knots));
        patch.meshSettings = &settings;
        std::vector<double> grid;
        ASSERT_TRUE(patch.buildParamGrid(true, from, to, most, grid));
        ASSERT_EQ(grid.size(), values.size()) << from << " to " << to << ", " << most;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(grid[i], values[i], 1e-12 * std::max(1.0, std::fabs(values[i]))) << i;
    }
}

TEST(wrNurbSurface, ManyKnotsOrKnotsAllAlikeGiveAStepInLinearTime)
{
    std::vector<double> knots{0};
    for (int i = 0; i <= 100000; ++i)
        knots.push_back(i);
    knots.push_back(100000);
    wrNurbSurface dense(patchOver(knots));
    wrMeshSettings settings;
    settings.knotSpanSteps = 65535;
    dense.meshSettings = &settings;
    const auto start = std::chrono::steady_clock::now();
    const double step = dense.gridStepU(false, {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_DOUBLE_EQ(step, 1.0 / 65536);
    // The grid that the step asks for is capped.
    const PvGeExtents2d box({0, 0}, {100000, 1});
    wrParamSteps steps;
    dense.fitGridSteps(&box, steps, {});
    EXPECT_NEAR(steps.uStep, (100000 + 2e-9) / wrSurface::kMaxGridLines, 1e-6);

    std::vector<double> merged;
    EXPECT_EQ(wrMergeCloseKnots(PvGeKnotVector({2, 2, 2, 2}), merged, 0), kWrHuge);
    EXPECT_EQ(merged, std::vector<double>{2});
}

TEST(wrNurbSurface, AnIsolineAHairBeyondTheKnotsSnapsOntoThemAndOneFartherOutIsNotDrawn)
{
    const wrNurbSurface patch(patchOver({0, 0, 1, 2, 3, 3}));
    struct Case {
        double u;
        bool drawn;
    };
    const Case cases[] = {{1.5, true}, {3 + 1e-11, true}, {-1e-11, true}, {3 + 1e-9, false}, {-1e-9, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.u);
        RecordingDraw drawn;
        patch.drawIsolineAtU(test.u, 0, 1, drawn.vectorizer);
        const std::vector<RecordedPrimitive> lines = drawn.of(RecordedPrimitive::Kind::Polyline);
        ASSERT_EQ(lines.size(), test.drawn ? 1u : 0u);
        if (test.drawn) {
            EXPECT_NEAR(lines[0].points.front().x, std::clamp(test.u, 0.0, 3.0), 1e-12);
        }
    }
}

TEST(wrSphere, AHemisphereCollapsesOnlyAtItsPole)
{
    auto hemisphere = std::make_unique<PvGeSphere>(2.0);
    hemisphere->setRangeInU({0, std::numbers::pi / 2});
    const wrSphere wrapper(std::move(hemisphere));
    EXPECT_TRUE(wrapper.isSingularSide(kWrSideUMax));
    EXPECT_FALSE(wrapper.isSingularSide(kWrSideUMin));
}

/// The isolines of a face round a closed spline surface, whose rings lie in the period that starts at their seam, are
/// those a whole number of periods back, on the surface: a line beyond the knots is the line a period back, and a piece
/// across their end is drawn in two.
TEST(wrNurbSurface, IsolinesOfAClosedSurfaceBeyondItsKnotsLieOnIt)
{
    const wrNurbSurface surface(tube());
    ASSERT_TRUE(surface.geSurface().isClosedInU());
    const struct {
        const char* name;
        std::function<void(PvGiCommonDraw&)> draw;
        std::size_t pieces;
        PvGePoint3d start;
    } cases[] = {
        {"along the tube, a period on", [&](PvGiCommonDraw& d) { surface.drawIsolineAtU(5.5, 0, 1, d); }, 1,
         PvGePoint3d(-std::sqrt(2.0), std::sqrt(2.0), 0)},
        {"round it, across the knots' end", [&](PvGiCommonDraw& d) { surface.drawIsolineAtV(0.5, 3.5, 4.5, d); }, 2,
         surface.geSurface().evalPoint({3.5, 0.5})},
        {"round it, a period on", [&](PvGiCommonDraw& d) { surface.drawIsolineAtV(0.5, 4.5, 5.5, d); }, 1,
         surface.geSurface().evalPoint({0.5, 0.5})},
    };
    for (const auto& [name, draw, pieces, start] : cases) {
        SCOPED_TRACE(name);
        RecordingDraw drawn;
        draw(drawn.vectorizer);
        const std::vector<RecordedPrimitive> lines = drawn.of(RecordedPrimitive::Kind::Polyline);
        ASSERT_EQ(lines.size(), pieces);
        EXPECT_TRUE(lines[0].points.front().isEqualTo(start, PvGeTolerance(1e-9)));
        for (const RecordedPrimitive& line : lines)
            for (const PvGePoint3d& point : line.points)
                EXPECT_NEAR(std::hypot(point.x, point.y), 2, 1e-9);
    }
}
