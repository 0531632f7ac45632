#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/conveyor/PvGiExtCalc.h"
#include "kernel/gi/conveyor/PvGiFastExtCalc.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"
#include "tests/kernel/gi/BlankImage.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

#include <thread>

namespace {

using Box = PvGeExtents3d;
using Points = std::vector<PvGePoint3d>;
using Geometry = PvGiWorldGeometry;
constexpr PvGeVector3d kX = PvGeVector3d::kXAxis, kY = PvGeVector3d::kYAxis, kZ = PvGeVector3d::kZAxis;

TEST(PvGiExtents, BothCalculatorsFindTheBoxOfEachPrimitive)
{
    const double half = std::sqrt(0.5);
    const Points corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 9}};
    const PvGeEllipArc3d ellipse({}, kX, kY, 3, 1, 0, kPvPi);
    TestPolyline bulged;
    bulged.vertices = {{{-1, 0}}, {{0, 0}, -1}, {{2, 0}}};
    bulged.planeElevation = 1;
    bulged.depth = 2;
    PvGiTextStyle unit;
    unit.setTextSize(1);
    unit.setShxFont(true);
    PvGiTextStyle backward = unit;
    backward.setBackward(true);

    const struct {
        double thickness;
        std::function<void(Geometry&)> draw;
        Box box;
    } cases[] = {
        {0,
         [](Geometry& g) {
             g.xline({}, {1, 0, 0});
         },
         {}},
        {3,
         [](Geometry& g) {
             g.polyline(Points{{5, 1, 0}, {1, 3, 2}}, &kZ);
         },
         {{1, 1, 0}, {5, 3, 5}}},
        {3, [](Geometry& g) { g.circle({}, 2, kZ); }, {{-2, -2, 0}, {2, 2, 3}}},
        {0,
         [](Geometry& g) {
             g.circle({1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
         },
         {{-1, -1, 0}, {1, 1, 0}}},
        {0,
         [](Geometry& g) {
             g.circle({1, 0, 0}, {2, 0, 0}, {3, 0, 0});
         },
         {{1, 0, 0}, {3, 0, 0}}},
        {0,
         [](Geometry& g) {
             g.circularArc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
         },
         {{-1, 0, 0}, {1, 1, 0}}},
        {0, [](Geometry& g) { g.circularArc({}, 1, kZ, kX, kPvPi / 4); }, {{half, 0, 0}, {1, half, 0}}},
        {0, [](Geometry& g) { g.circularArc({}, 1, kZ, kX, kPvPi / 4, PvGiArcType::Sector); }, {{}, {1, half, 0}}},
        {0, [](Geometry& g) { g.circularArc({}, 1, kZ, kX, -kPvPi / 4); }, {{half, -half, 0}, {1, 0, 0}}},
        {0, [&](Geometry& g) { g.ellipArc(ellipse); }, {{-3, 0, 0}, {3, 1, 0}}},
        {0, [&](Geometry& g) { g.nurbs(PvGeNurbCurve3d(ellipse)); }, {{-3, 0, 0}, {3, 1, 0}}},
        {0, [&](Geometry& g) { g.pline(bulged); }, {{-1, 0, 1}, {2, 1, 3}}},
        {0,
         [&](Geometry& g) {
             g.mesh({2, 2, corners});
         },
         {{}, {1, 1, 9}}},
        {0,
         [&](Geometry& g) {
             g.shell({corners, std::array{3, 0, 1, 2}});
         },
         {{}, {1, 1, 0}}},
        {2,
         [&](Geometry& g) {
             g.text({1, 0, 0}, kX, kY, u"abc", true, unit);
         },
         {{1, 0, 0}, {3, 3, 1}}},
        {0, [&](Geometry& g) { g.text({}, kZ, kX, u"abc", true, backward); }, {{-3, 0, 0}, {0, 1, 0}}},
        {0,
         [&](Geometry& g) {
             const PvGiTransformScope outer(g, PvGeMatrix3d::scaling(2.0));
             g.worldLine({-1, -1, -1}, {});
             const PvGiTransformScope inner(g, PvGeMatrix3d::translation({5, 0, 0}));
             g.polygon(corners);
         },
         {{-1, -1, -1}, {12, 2, 18}}},
        {0,
         [&](Geometry& g) {
             const PvGiTransformScope turned(g, PvGeMatrix3d::rotation(kPvPi / 4, kZ));
             g.setExtents({{}, {1, 1, 0}});
             g.polygon(corners);
         },
         {{-half, 0, 0}, {half, 2 * half, 0}}},
    };
    for (const auto& test : cases) {
        TestDrawable drawable([&](PvGiWorldDraw& draw) { test.draw(draw.geometry()); });
        drawable.traits = {.thickness = test.thickness};
        TestContext context;
        PvGiExtCalc exact;
        PvGiFastExtCalc fast;
        exact.setGiContext(&context);
        fast.setGiContext(&context);
        exact.draw(drawable);
        fast.draw(drawable);
        EXPECT_EQ(exact.getExtents().value_or(Box()), test.box) << "case " << &test - cases;
        EXPECT_EQ(fast.getExtents(), test.box) << "case " << &test - cases;
    }
}

TEST(PvGiExtents, ADeclaredBoxEndsOnlyItsOwnDrawableAndEndlessNestingIsAnError)
{
    const TestDrawable declared([](PvGiWorldDraw& draw) { draw.geometry().setExtents({{}, {1, 1, 1}}); });
    const TestDrawable point(
        [](PvGiWorldDraw& draw) {
            draw.geometry().polyline(Points{{5, 0, 0}});
        },
        PvGiAttribute::Invisible);
    TestDrawable endless;
    endless.drawWorld = [&](PvGiWorldDraw& draw) { draw.geometry().draw(endless); };

    PvGiExtCalc exact;
    PvGiFastExtCalc fast, visibleOnly;
    visibleOnly.setMeasuresInvisible(true, false);
    for (Geometry* calculator : std::initializer_list<Geometry*>{&exact, &fast, &visibleOnly}) {
        calculator->draw(declared);
        calculator->draw(point);
        EXPECT_PV_ERROR(calculator->draw(endless), PvResult::EntityReferencesItself);
    }
    EXPECT_EQ(exact.getExtents(), Box({}, {5, 1, 1}));
    EXPECT_EQ(fast.getExtents(), Box({}, {5, 1, 1}));
    EXPECT_EQ(visibleOnly.getExtents(), Box({}, {1, 1, 1}));

    const TestDrawable declaresNothing([](PvGiWorldDraw& draw) {
        draw.geometry().setExtents({});
        draw.geometry().polyline(Points{{2, 3, 4}});
    });
    PvGiExtCalc exactAgain;
    PvGiFastExtCalc fastAgain;
    exactAgain.draw(declaresNothing);
    fastAgain.draw(declaresNothing);
    EXPECT_EQ(exactAgain.getExtents(), Box({2, 3, 4}, {2, 3, 4})) << "an empty box hides nothing";
    EXPECT_EQ(fastAgain.getExtents(), Box({2, 3, 4}, {2, 3, 4}));
}

TEST(PvGiExtAccum, CountsWidthsImagesAndOnlyTheVisibleEdgesOfAMesh)
{
    const auto measure = [](auto draw) {
        PvGiExtAccum accumulator;
        draw(accumulator);
        return accumulator.getExtents();
    };

    // The arc from (0, 0) to (4, 0) of bulge -2 sweeps 4 atan 2, more than half a turn, about (2, 1.5) with a radius of
    // 2.5; one wide, it reaches 3 from its centre, to x = 5 between its ends and y = 4.5, which double: (10, 9). A
    // deviation coarser than the arc, as a view's before it is fitted, would cut it to a few chords.
    TestPolyline wide;
    wide.vertices = {{{-5, 0}, 0, {4, 0}}, {{0, 0}, -2, {1, 1}}, {{4, 0}}};
    const PvGeMatrix3d doubled = PvGeMatrix3d::scaling(2.0);
    const auto wideBox = measure([&](PvGiExtAccum& to) {
        to.setDeviation(PvGiDeviationTable{10, 10, 10, 10, 10});
        to.plineProc(wide, &doubled);
    });
    EXPECT_EQ(wideBox->minPoint(), PvGePoint3d(-10, -4, 0));
    EXPECT_LT(wideBox->maxPoint().distanceTo({10, 9, 0}), 1e-12);

    const BlankImage image(10, 5);
    EXPECT_EQ(measure([&](PvGiExtAccum& to) { to.rasterImageProc({{}, kX, kY, &image}); }), Box({}, {10, 5, 0}));

    using enum PvGiVisibility;
    const Points corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 9}};
    const PvGiVisibility firstColumn[] = {Invisible, Invisible, Visible, Invisible};
    const PvGiEdgeAttributes edges{.visibility = firstColumn};
    EXPECT_EQ(measure([&](PvGiExtAccum& to) { to.meshProc({2, 2, corners, &edges}); }), Box({}, {0, 1, 0}));

    const PvGiTextStyle style;
    EXPECT_FALSE(measure([&](PvGiExtAccum& to) { to.textProc({{5, 5, 5}, kX, kY, u" ", true, &style}); }));

    // A view's deviation before the view is fitted can be coarser than the curve: the box still reaches the top of
    // this arch, which lies 2.25 above the chord between its ends.
    const Points arch{{0, 0, 0}, {0, 3, 0}, {3, 3, 0}, {3, 0, 0}};
    const PvGeNurbCurve3d bezier(3, PvGeKnotVector{0, 0, 0, 0, 1, 1, 1, 1}, arch);
    const auto archBox = measure([&](PvGiExtAccum& to) {
        to.setDeviation(PvGiDeviationTable{10, 10, 10, 10, 10});
        to.setSimplifierRenderMode(PvGiRenderMode::HiddenLine);
        to.nurbsProc(bezier);
    });
    ASSERT_TRUE(archBox);
    EXPECT_EQ(archBox->minPoint(), PvGePoint3d(0, 0, 0));
    EXPECT_NEAR(archBox->maxPoint().y, 2.25, 1e-2);
}

/// Lines in rows close to the origin, and one far along z and off to the side: the depth across a window about the
/// origin is that of the rows alone, and the parts kept keep the far line apart, however many rows came before it.
TEST(PvGiExtAccum, TellsTheDepthOfWhatMeetsAWindowFromWhatLiesFarBeyondIt)
{
    constexpr std::size_t kMostParts = 8;
    const PvGePoint3d farFrom{1e6, 0, -1e9};
    for (const bool farFirst : {false, true}) {
        SCOPED_TRACE(farFirst ? "the far line first" : "the far line last");
        PvGiExtAccum accumulator;
        accumulator.measureDepthAcross(PvGiDepthWindow{.toEye = {}, .across = {{-2, -2}, {2, 2}}});
        accumulator.keepParts(kMostParts);
        const auto drawFar = [&] { accumulator.polylineProc(Points{farFrom, farFrom + kX}); };
        if (farFirst)
            drawFar();
        for (int row = 0; row < 20; ++row)
            accumulator.polylineProc(Points{{0, 0.1 * row, -0.05 * row}, {1, 0.1 * row, -0.05 * row}});
        if (!farFirst)
            drawFar();

        const std::optional<PvGiEyeDepth> depth = accumulator.depthAcrossWindow();
        ASSERT_TRUE(depth);
        EXPECT_DOUBLE_EQ(depth->nearZ, 0.0);
        EXPECT_DOUBLE_EQ(depth->farZ, -0.95) << "the last row's";

        const PvArray<PvGeExtents3d>& parts = accumulator.parts();
        EXPECT_LE(parts.size(), kMostParts);
        EXPECT_EQ(std::count(parts.begin(), parts.end(), Box(farFrom, farFrom + kX)), 1);
        PvGeExtents3d all;
        for (const PvGeExtents3d& part : parts)
            all.addExt(part);
        EXPECT_EQ(all, accumulator.getExtents());
    }
}

/// A perspective whose eye lies 10 units before a window 4 units a side sees at a depth z the window grown by
/// (10 - z) / 10: a box beside the window meets it only where it lies far enough behind the target for the window to
/// have grown to it, one behind the eye not at all, and one that reaches past the eye from before it with all its
/// depth.
TEST(PvGiExtAccum, ABoxMeetsAPerspectivesWindowWhereThePerspectiveSeesIt)
{
    const PvGiDepthWindow window{.toEye = {}, .across = {{-2, -2}, {2, 2}}, .focalLength = 10.0};
    const struct {
        Box box;
        std::optional<double> farZ;
        std::optional<double> nearZ;
    } cases[] = {
        {{{-1, -1, -1}, {1, 1, 1}}, -1, 1},
        // From 3 units to the side it takes a window grown by half to reach it: 5 units behind the target.
        {{{3, 0, -4}, {4, 1, -4}}, std::nullopt, std::nullopt},
        {{{3, 0, -6}, {4, 1, -6}}, -6, -6},
        {{{-4, -1, -5}, {-3, 1, -5}}, -5, -5},
        // Behind the eye, and at it.
        {{{-1, -1, 11}, {1, 1, 12}}, std::nullopt, std::nullopt},
        {{{-1, -1, 10}, {1, 1, 12}}, std::nullopt, std::nullopt},
        {{{-1, -1, 5}, {1, 1, 30}}, 5, 30},
        // Before the target the window shrinks towards the eye: at 4 units before it, to 1.2 on each side.
        {{{1.5, 0, 4}, {1.6, 1, 5}}, std::nullopt, std::nullopt},
        {{{1.1, 0, 4}, {1.2, 1, 5}}, 4, 5},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &test - cases);
        const std::optional<PvGiEyeDepth> depth = pvGiDepthAcross(test.box, window);
        ASSERT_EQ(depth.has_value(), test.farZ.has_value());
        if (!depth)
            continue;
        EXPECT_DOUBLE_EQ(depth->farZ, *test.farZ);
        EXPECT_DOUBLE_EQ(depth->nearZ, *test.nearZ);
    }
    // A window off the eye's axis, as a view far from the origin centres its field, grows about its middle, where the
    // eye looks: 6 units behind, to 3.2 on each side of x = 10.
    const PvGiDepthWindow aside{.toEye = {}, .across = {{8, -2}, {12, 2}}, .focalLength = 10.0};
    EXPECT_TRUE(pvGiDepthAcross({{6.9, 0, -6}, {7, 1, -6}}, aside));
    EXPECT_FALSE(pvGiDepthAcross({{6.7, 0, -6}, {6.75, 1, -6}}, aside));
}

TEST(PvGiExtAccum, ASplineKeepsItsOwnBoxWhereAnotherLikeItWasMeasuredBefore)
{
    // Arches on the same control points that differ in one number each, measured in turn by accumulators of their
    // own: each box is the box of its own curve, whichever was measured before it.
    const Points arch{{0, 0, 0}, {0, 3, 0}, {3, 3, 0}, {3, 0, 0}};
    const PvGeKnotVector bezierKnots{0, 0, 0, 0, 1, 1, 1, 1};
    const PvGeNurbCurve3d plain(3, bezierKnots, arch);
    const PvGeNurbCurve3d weighted(3, bezierKnots, arch, std::array{1.0, 3.0, 3.0, 1.0});
    PvGeNurbCurve3d quarter = plain;
    ASSERT_TRUE(quarter.setInterval({0, 0.25}));
    PvGeNurbCurve3d moved = plain;
    moved.transformBy(PvGeMatrix3d::translation({0, 0, 1}));
    const struct {
        const PvGeNurbCurve3d& curve;
        PvGePoint3d top;
    } cases[] = {
        {plain, {3, 2.25, 0}}, {weighted, {3, 2.7, 0}}, {quarter, {0.46875, 1.6875, 0}},
        {moved, {3, 2.25, 1}}, {plain, {3, 2.25, 0}},
    };
    for (const auto& test : cases) {
        PvGiExtAccum accumulator;
        accumulator.nurbsProc(test.curve);
        const auto box = accumulator.getExtents();
        ASSERT_TRUE(box) << "case " << &test - cases;
        EXPECT_LT(box->maxPoint().distanceTo(test.top), 1e-2) << "case " << &test - cases;
        EXPECT_EQ(box->minPoint(), PvGePoint3d(0, 0, test.top.z)) << "case " << &test - cases;
    }
}

/// Accumulators on several threads at once measure arches raised by each thread's step and by those of the others:
/// each box is that of its own arch, whichever thread kept it.
TEST(PvGiExtAccum, SplinesMeasuredOnSeveralThreadsAtOnceKeepTheirOwnBoxes)
{
    constexpr int kThreads = 4;
    constexpr int kArches = 200;
    const struct Workers {
        Workers() { pvThreadsCounter().increase({}, PvThreadsCounter::kRegeneration); }
        ~Workers() { pvThreadsCounter().decrease({}); }
    } workers;
    ASSERT_TRUE(PvThreadsCounter::isMultithreaded());

    const PvGeKnotVector bezierKnots{0, 0, 0, 0, 1, 1, 1, 1};
    const auto measureArches = [&](int thread, int& wrong) {
        for (int arch = 0; arch < kArches; ++arch) {
            // Each height comes up on two threads.
            const double height = 1 + (arch + thread % 2) % kArches;
            const Points points{{0, 0, 0}, {0, height, 0}, {3, height, 0}, {3, 0, 0}};
            PvGiExtAccum accumulator;
            accumulator.nurbsProc(PvGeNurbCurve3d(3, bezierKnots, points));
            const std::optional<Box> box = accumulator.getExtents();
            // A cubic Bezier arch rises three quarters of its middle control points' height.
            if (!box || std::abs(box->maxPoint().y - 0.75 * height) > 1e-2 * height)
                ++wrong;
        }
    };
    int wrong[kThreads] = {};
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread)
            threads.emplace_back(measureArches, thread, std::ref(wrong[thread]));
    }
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(wrong[thread], 0) << "thread " << thread;
}

} // namespace
