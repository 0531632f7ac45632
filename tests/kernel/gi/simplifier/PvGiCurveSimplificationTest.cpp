#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/simplifier/PvGiSplineSampling.h"
#include "tests/kernel/gi/SimplifiedGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

using Matrix = PvGeMatrix3d;
using Points = std::vector<PvGePoint3d>;
constexpr PvGeVector3d kX = PvGeVector3d::kXAxis, kY = PvGeVector3d::kYAxis, kZ = PvGeVector3d::kZAxis;

/// The farthest that one of the points lies from the polyline.
double farthest(const Points& points, const Points& polyline)
{
    double worst = 0;
    for (const PvGePoint3d& point : points) {
        double nearest = HUGE_VAL;
        for (std::size_t i = 1; i < polyline.size(); ++i)
            nearest = std::min(nearest, PvGeLineSeg3d(polyline[i - 1], polyline[i]).distanceTo(point));
        worst = std::max(worst, nearest);
    }
    return worst;
}

TEST(PvGiGeometrySimplifier, CurvesStayWithinTheDeviationUnderAnyNestingOfTransforms)
{
    constexpr double kDeviation = 0.05;
    const PvGeVector3d tilted = PvGeVector3d(1, 2, 2) / 3;
    const PvGeCircArc3d circle({1, 2, 3}, tilted, 2);
    const PvGeCircArc3d upright({}, kY, 2);
    const PvGeCircArc3d arc({1, 2, 3}, tilted, tilted.perpVector(), 2, 0, 4);
    const PvGeEllipArc3d ellipse({1, 0, 0}, kX, kY, 3, 1, 0.5, 5);
    const PvGeNurbCurve3d spline(ellipse);
    const PvGeCircArc3d clockwise({1, 0, 0}, -kZ, -kX, 1, 0, kPvPi);
    TestPolyline bulged;
    bulged.vertices = {{{0, 0}, -1}, {{2, 0}}};

    const std::pair<const PvGeCurve3d*, std::function<void(PvGiGeometry&)>> curves[] = {
        {&circle, [&](PvGiGeometry& g) { g.circle(circle.center(), 2, tilted); }},
        {&upright, [&](PvGiGeometry& g) { g.circle({}, 2, kY); }},
        {&circle, [&](PvGiGeometry& g) { g.circle(circle.evalPoint(0), circle.evalPoint(1), circle.evalPoint(2)); }},
        {&arc, [&](PvGiGeometry& g) { g.circularArc(arc.center(), 2, tilted, arc.refVec(), 4); }},
        {&arc, [&](PvGiGeometry& g) { g.circularArc(arc.startPoint(), arc.evalPoint(1), arc.endPoint()); }},
        {&ellipse, [&](PvGiGeometry& g) { g.ellipArc(ellipse); }},
        {&ellipse, [&](PvGiGeometry& g) { g.nurbs(spline); }},
        {&clockwise, [&](PvGiGeometry& g) { g.pline(bulged); }},
        {&clockwise,
         [&](PvGiGeometry& g) {
             g.circularArc({1, 0, 0}, 1, kZ, -kX, -kPvPi);
         }},
    };
    const Matrix mirror = Matrix::scaling(PvGeScale3d(-1, 1, 1));
    const std::pair<Matrix, Matrix> nestings[] = {
        {{}, Matrix::translation({5, 6, 7})},
        {Matrix::rotation(1, tilted), Matrix::scaling(20.0)},
        {mirror, Matrix::scaling(10.0) * Matrix::rotation(2, kZ)},
        {Matrix::scaling(PvGeScale3d(1, 20, 3)), mirror * Matrix::rotation(kPvPi / 4, kZ)},
        // Axes of one length, of which only X and Z are not perpendicular.
        {Matrix::coordSystem({}, kX, kY, {0.8, 0, 0.6}), Matrix::scaling(10.0)},
        {Matrix::coordSystem({}, kX * 30, kX * 30, {}), {}},
    };

    for (const auto& nesting : nestings) {
        for (const auto& curve : curves) {
            SCOPED_TRACE(testing::Message() << "nesting " << &nesting - nestings << ", curve " << &curve - curves);
            SimplifiedGeometry device(PvGiRenderMode::Wireframe);
            device.setUniformDeviation(kDeviation);
            device.draw.pushModelTransform(nesting.first);
            device.draw.pushModelTransform(nesting.second);
            curve.second(device.draw);

            Points truth;
            const PvGeInterval range = curve.first->getInterval();
            for (int i = 0; i <= 400; ++i) {
                const double param = std::lerp(range.lowerBound(), range.upperBound(), i / 400.0);
                truth.push_back(nesting.first * (nesting.second * curve.first->evalPoint(param)));
            }
            ASSERT_EQ(device.lines.size(), 1u);
            EXPECT_LE(farthest(truth, device.lines[0].points), kDeviation);
            EXPECT_LE(farthest(device.lines[0].points, truth), kDeviation);
            EXPECT_LT(device.lines[0].points.size(), 150u);
        }
    }
}

/// A block records its curves in its own axes and plays them turned, mirrored and scaled: each curve is cut as it is
/// where it is drawn turned, so that the two pictures are the same. The deviation asked for is so fine that a spline
/// is cut at the finest its size allows.
TEST(PvGiGeometrySimplifier, CurvesAreCutAlikeHoweverTheyAreTurnedMirroredOrScaledUniformly)
{
    constexpr double kDeviation = 1e-7;
    const PvGeNurbCurve3d throughFitPoints(
        PvGeFitData{.points = {{0, 0, 0}, {3, 1, 0}, {5, 4, 0}, {9, 2, 0}, {12, 7, 0}, {14, 3, 0}}});
    const PvGeNurbCurve3d ofAnEllipse(
        PvGeEllipArc3d({1, 2, 0}, PvGeVector3d(3, 4, 0) / 5, PvGeVector3d(-4, 3, 0) / 5, 50, 20, 0.3, 5));
    TestPolyline bulged;
    bulged.vertices = {{{0, 0}, 0.4}, {{6, 1}, -1.2}, {{9, 5}}};
    struct Curve {
        std::function<void(PvGiGeometry&)> draw;
        /// A circle starts its ring where the axes of its normal say, which turn with it only to within a chord.
        bool startsWhereItIsTurned = true;
    };
    const Curve curves[] = {
        {[&](PvGiGeometry& g) { g.nurbs(throughFitPoints); }},
        {[&](PvGiGeometry& g) { g.nurbs(ofAnEllipse); }},
        {[&](PvGiGeometry& g) {
            g.ellipArc(PvGeEllipArc3d({2, 1, 0}, kX, kY, 40, 15, 0.5, 6));
        }},
        {[&](PvGiGeometry& g) {
            g.circularArc({1, 1, 0}, 30, kZ, kY, 4);
        }},
        {[&](PvGiGeometry& g) { g.pline(bulged); }},
        {[&](PvGiGeometry& g) {
             g.circle({3, 0, 0}, 25, kZ);
         },
         false},
    };
    const auto drawn = [&](const Curve& curve, const Matrix& placement, double scale) {
        SimplifiedGeometry device(PvGiRenderMode::Optimized2d);
        device.setUniformDeviation(kDeviation * scale);
        device.draw.pushModelTransform(placement);
        curve.draw(device.draw);
        return device.lines.at(0).points;
    };
    constexpr int kTurns = 16;
    for (const auto& curve : curves) {
        const Points own = drawn(curve, {}, 1);
        for (int turn = 0; turn <= kTurns; ++turn)
            for (const bool isMirrored : {false, true})
                for (const double scale : {1.0, 0.25, 8.0}) {
                    SCOPED_TRACE(testing::Message()
                                 << "curve " << &curve - curves << ", turned " << turn << "/" << kTurns
                                 << (isMirrored ? ", mirrored" : "") << ", scaled " << scale);
                    const Matrix placement = Matrix::rotation(kPvTwoPi * turn / kTurns, kZ) *
                                             Matrix::scaling(PvGeScale3d(isMirrored ? -scale : scale, scale, scale));
                    const Points played = drawn(curve, placement, scale);
                    ASSERT_EQ(played.size(), own.size());
                    for (std::size_t i = 0; curve.startsWhereItIsTurned && i < own.size(); ++i)
                        EXPECT_LE(played[i].distanceTo(placement * own[i]), 1e-9 * scale) << i;
                }
    }
}

TEST(PvGiGeometrySimplifier, ACircleIsAnExactlyClosedRingOfAsFewChordsAsWillDo)
{
    for (const auto& [deviation, chords] : {std::pair{0.01, 23u}, {0.0, 32u}, {3.0, 4u}}) {
        SimplifiedGeometry device;
        device.setUniformDeviation(deviation);
        device.draw.circle({}, 1, kZ);
        const Points& ring = device.lines.at(0).points;
        EXPECT_EQ(ring.size(), chords + 1);
        EXPECT_EQ(ring.back().y, ring.front().y);
    }
}

/// A mirror turns a circle's normal over: its ring is the same points, in the same order, whichever way the normal of
/// its plane faces. Of an odd number of chords, as 23, a ring that started across the circle would be another.
TEST(PvGiGeometrySimplifier, ACirclesRingIsTheSameWhicheverWayItsNormalFaces)
{
    for (const PvGeVector3d& normal : {kZ, PvGeVector3d::kYAxis, PvGeVector3d::kXAxis, PvGeVector3d(1, -2, 3)}) {
        SCOPED_TRACE(testing::Message() << normal.x << " " << normal.y << " " << normal.z);
        SimplifiedGeometry device;
        device.setUniformDeviation(0.01);
        device.draw.circle({1, 2, 0}, 1, normal);
        device.draw.circle({1, 2, 0}, 1, -normal);
        ASSERT_EQ(device.lines.size(), 2u);
        EXPECT_EQ(device.lines[0].points.size(), 24u);
        EXPECT_EQ(device.lines[1].points, device.lines[0].points);
    }
}

/// A filled circle's triangles turn counter-clockwise about the normal that it was drawn with, whichever way that
/// faces, as the normal that goes with them says their front is: a device that lights or culls faces by that normal
/// shows the side of the circle that faces it.
TEST(PvGiGeometrySimplifier, AFilledCircleTurnsAboutItsOwnNormal)
{
    for (const PvGeVector3d& normal : {kZ, -kZ, -kY, -kX, PvGeVector3d(1, -2, -3).normal()}) {
        SCOPED_TRACE(testing::Message() << normal.x << " " << normal.y << " " << normal.z);
        SimplifiedGeometry device(PvGiRenderMode::Optimized2d, PvGiFillType::Always);
        device.setUniformDeviation(0.01);
        device.draw.circle({1, 2, 0}, 1, normal);
        ASSERT_FALSE(device.triangles.empty());
        for (const SimplifiedGeometry::Piece& triangle : device.triangles)
            EXPECT_GT(triangle.areaVector().dotProduct(normal), 0);
        EXPECT_NEAR(device.filledArea(), kPvPi, 0.05);
    }
}

TEST(PvGiGeometrySimplifier, ClosedArcsAreFilledOnlyWhereTheRenderModeShowsFlatFills)
{
    const std::pair<PvGiArcType, double> cases[] = {{PvGiArcType::Sector, 0.75 * kPvPi},
                                                    {PvGiArcType::Chord, 0.75 * kPvPi + 0.5}};
    for (const auto& [type, area] : cases) {
        SimplifiedGeometry flat(PvGiRenderMode::Optimized2d, PvGiFillType::Always);
        flat.setUniformDeviation(1e-4);
        flat.draw.circularArc({}, 1, kZ, kX, 1.5 * kPvPi, type);
        EXPECT_NEAR(flat.filledArea(), area, 1e-3);
        EXPECT_TRUE(flat.lines.empty());

        SimplifiedGeometry shaded(PvGiRenderMode::FlatShaded, PvGiFillType::Always);
        shaded.draw.circularArc({}, 1, kZ, kX, 1.5 * kPvPi, type);
        const Points& outline = shaded.lines.at(0).points;
        EXPECT_EQ(outline.back(), outline.front());
        EXPECT_EQ(outline.end()[-2], type == PvGiArcType::Sector ? PvGePoint3d() : PvGePoint3d(0, -1, 0));
        EXPECT_TRUE(shaded.triangles.empty());
    }
}

TEST(PvGiGeometrySimplifier, DegenerateCurvesBecomeTheirPoints)
{
    SimplifiedGeometry device;
    device.setUniformDeviation(1);
    const Points inLine{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    device.draw.circle(inLine[0], inLine[1], inLine[2]);
    device.draw.circularArc(inLine[0], inLine[1], inLine[2]);
    device.draw.circularArc({}, 0.5, kZ, kX, kPvPi);
    device.draw.circle({7, 0, 0}, 0, kZ);
    device.draw.nurbs({});
    ASSERT_EQ(device.lines.size(), 4u);
    EXPECT_EQ(device.lines[0].points, inLine);
    EXPECT_EQ(device.lines[1].points, inLine);
    EXPECT_EQ(device.lines[2].points, Points({{0.5, 0, 0}, {-0.5, 0, 0}}));
    EXPECT_EQ(device.lines[3].points, Points({{7, 0, 0}}));
}

TEST(PvGiGeometrySimplifier, ASplineIsFinerIn2dButNeverFinerThanItsSizeWarrants)
{
    const PvGeNurbCurve3d spline(PvGeEllipArc3d({}, kX, kY, 500, 200));
    const auto pointCount = [&](PvGiRenderMode mode, double deviation) {
        SimplifiedGeometry device(mode);
        device.setUniformDeviation(deviation);
        device.draw.nurbs(spline);
        return device.lines.at(0).points.size();
    };
    EXPECT_EQ(pointCount(PvGiRenderMode::Optimized2d, 100), pointCount(PvGiRenderMode::Wireframe, 0.7));
    EXPECT_EQ(pointCount(PvGiRenderMode::Optimized2d, 1e-6), pointCount(PvGiRenderMode::Wireframe, 0.01));
}

/// A device that sees only a window of its eye space, as a view zoomed far into a drawing does.
struct WindowedGeometry : SimplifiedGeometry {
    using SimplifiedGeometry::SimplifiedGeometry;
    std::optional<PvGiSamplingWindow> window;
    std::optional<PvGiSamplingWindow> samplingWindow() const override { return window; }
};

/// A spline ten thousand across, seen through a window a unit wide on its rim, keeps within the deviation asked where
/// it shows (a pixel there), though the whole spline is never cut finer than its size warrants: its points elsewhere
/// stay as many as they were.
TEST(PvGiGeometrySimplifier, AHugeSplineSeenCloseKeepsWithinTheDeviationWhereItShows)
{
    constexpr double kRadius = 5000;
    const PvGeNurbCurve3d spline(PvGeEllipArc3d({}, kX, kY, kRadius, kRadius));
    const PvGeExtents2d window({kRadius * std::cos(1.0) - 0.5, kRadius * std::sin(1.0) - 0.5},
                               {kRadius * std::cos(1.0) + 0.5, kRadius * std::sin(1.0) + 0.5});
    for (const double deviation : {1e-2, 1e-3, 1e-4}) {
        SCOPED_TRACE(deviation);
        WindowedGeometry device(PvGiRenderMode::Wireframe);
        device.window = PvGiSamplingWindow{.inTargetPlane = window};
        device.setUniformDeviation(deviation);
        device.draw.nurbs(spline);
        SimplifiedGeometry unwindowed(PvGiRenderMode::Wireframe);
        unwindowed.setUniformDeviation(deviation);
        unwindowed.draw.nurbs(spline);

        const auto& points = device.lines.at(0).points;
        double worstInWindow = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            constexpr int kProbesOfAChord = 1000;
            for (int probe = 1; probe < kProbesOfAChord; ++probe) {
                const PvGePoint3d along = points[i - 1] + (points[i] - points[i - 1]) * probe / kProbesOfAChord;
                if (window.contains(along.convert2d()))
                    worstInWindow = std::max(worstInWindow, kRadius - along.asVector().length());
            }
            EXPECT_NEAR(points[i].asVector().length(), kRadius, 1e-6);
        }
        EXPECT_LE(worstInWindow, deviation * 1.01);
        EXPECT_LT(points.size(), unwindowed.lines.at(0).points.size() + 100);
        EXPECT_EQ(points.front(), unwindowed.lines.at(0).points.front());
        EXPECT_EQ(points.back(), unwindowed.lines.at(0).points.back());
    }
}

/// A 2D view cuts splines more finely than its other curves, and a huge one more finely where it shows than its whole
/// keeps to only where that strays by more than the view lets its other curves stray, in steps of powers of two: a
/// spline ten thousand across keeps to a hundred-thousandth of that, 0.1, which a view whose curves keep to 1 (a step
/// of 1) cuts as the whole asks wherever it shows it, as one that sees all of it does, and one whose curves keep to
/// 0.01 (a step of 1/128) cuts finely through a window a unit wide on its rim.
TEST(PvGiGeometrySimplifier, A2dViewCutsAHugeSplineFinelyWhereItShowsOnlyWhereItsWholeStraysVisibly)
{
    constexpr double kRadius = 5000;
    const PvGeNurbCurve3d spline(PvGeEllipArc3d({}, kX, kY, kRadius, kRadius));
    const PvGeExtents2d window({kRadius - 0.5, -0.5}, {kRadius + 0.5, 0.5});
    for (const auto& [deviation, isCutFinely] : {std::pair{1.0, false}, {0.01, true}}) {
        SCOPED_TRACE(deviation);
        WindowedGeometry device(PvGiRenderMode::Optimized2d);
        device.window = PvGiSamplingWindow{.inTargetPlane = window};
        device.setUniformDeviation(deviation);
        device.draw.nurbs(spline);
        SimplifiedGeometry unwindowed(PvGiRenderMode::Optimized2d);
        unwindowed.setUniformDeviation(deviation);
        unwindowed.draw.nurbs(spline);
        if (isCutFinely)
            EXPECT_GT(device.lines.at(0).points.size(), unwindowed.lines.at(0).points.size());
        else
            EXPECT_EQ(device.lines.at(0).points, unwindowed.lines.at(0).points);
    }
}

/// A circle a million across, seen in perspective from a unit before its rim, most of it behind the eye: the coarse
/// chords about the point that shows have both their ends behind the eye, and it is cut finely there all the same,
/// as a spline and as an arc, so that it shows where it crosses the window in front of the eye.
TEST(PvGiGeometrySimplifier, AHugeCurveWhoseChordsEndBehindTheEyeIsCutWhereItShowsBeforeIt)
{
    constexpr double kRadius = 1e6;
    constexpr double kFocal = 1;
    // Along the eye's axis, through the target at the origin, the rest of it beyond the eye at (0, 0, kFocal); turned
    // so that the target lies halfway between two of the thousand samples of its own.
    constexpr double kTurn = kPvPi / 1000;
    const PvGeVector3d major(std::cos(kTurn), 0, std::sin(kTurn));
    const PvGeVector3d minor(std::sin(kTurn), 0, -std::cos(kTurn));
    const PvGeEllipArc3d circle(PvGePoint3d(0, 0, kRadius), major, minor, kRadius, kRadius);
    const PvGiSamplingWindow window{.inTargetPlane = PvGeExtents2d({-1, -1}, {1, 1}), .focalLength = kFocal};
    // The chords wholly in front of the eye that the view shows, of which none stands for the circle about the target
    // where its own coarse chords end behind the eye.
    const auto shownInFront = [&](const PvArray<PvGePoint3d>& points) {
        std::size_t shown = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double firstScale = window.scaleAt(points[i - 1].z);
            const double lastScale = window.scaleAt(points[i].z);
            if (firstScale > 0 && lastScale > 0 &&
                std::min(points[i - 1].x / firstScale, points[i].x / lastScale) < window.inTargetPlane.maxPoint().x &&
                std::max(points[i - 1].x / firstScale, points[i].x / lastScale) > window.inTargetPlane.minPoint().x)
                ++shown;
        }
        return shown;
    };
    const PvGeNurbCurve3d spline(circle);
    // A thousandth asked at the spline's first control point, a millionth of the focal length behind the eye, asks
    // for a billionth in the target's plane.
    const PvGiSplineDeviations deviations = pvGiSplineDeviations(spline.getDefinitionData().controlPoints, 1e-3);
    PvArray<PvGePoint3d> coarse;
    pvGiAppendSplineSamples(spline, deviations, std::nullopt, coarse);
    ASSERT_EQ(shownInFront(coarse), 0U);
    PvArray<PvGePoint3d> splineSamples;
    pvGiAppendSplineSamples(spline, deviations, window, splineSamples);
    EXPECT_GT(shownInFront(splineSamples), 0U);

    PvArray<PvGePoint3d> arcSamples;
    pvGiAppendArcSamples(circle, 1e-3, arcSamples, window.forArc(circle));
    EXPECT_GT(shownInFront(arcSamples), 10U);
}

/// A long spline that crosses the window many times is cut finer along each crossing at a cost of that crossing's
/// own knots: the whole spline is not gone over again for each, which made a meander of 20,000 control points seen
/// close take a hundred times as long as seen whole.
TEST(PvGiGeometrySimplifier, ASplineCrossingTheWindowOftenCostsLittleMoreThanSeenWhole)
{
    constexpr int kCount = 20000;
    constexpr double kAcross = 1e5;
    // Across and up, back and up: each way across passes through a strip down the middle.
    Points meander;
    for (int i = 0; i < kCount; ++i)
        meander.emplace_back((i + 1) / 2 % 2 * kAcross, i / 2, 0);
    std::vector<double> knots;
    for (int i = 0; i < kCount + 2; ++i)
        knots.push_back(std::clamp(i - 1, 0, kCount - 1));
    const PvGeNurbCurve3d spline(1, PvGeKnotVector(knots), meander);
    const PvGeExtents2d strip({kAcross / 2 - 0.5, -1}, {kAcross / 2 + 0.5, kCount / 2});

    const auto timed = [&](SimplifiedGeometry& device) {
        device.setUniformDeviation(1e-2);
        const auto start = std::chrono::steady_clock::now();
        device.draw.nurbs(spline);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The least of a few rounds each: a round of a few milliseconds can lose its processor to a busy machine.
    constexpr int kRounds = 5;
    double wholeSeconds = std::numeric_limits<double>::infinity();
    double closeSeconds = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kRounds; ++round) {
        SimplifiedGeometry whole(PvGiRenderMode::Wireframe);
        WindowedGeometry close(PvGiRenderMode::Wireframe);
        close.window = PvGiSamplingWindow{.inTargetPlane = strip};
        wholeSeconds = std::min(wholeSeconds, timed(whole));
        closeSeconds = std::min(closeSeconds, timed(close));
        ASSERT_EQ(close.lines.at(0).points, whole.lines.at(0).points);
    }
    EXPECT_LT(closeSeconds, 3 * wholeSeconds) << closeSeconds << " s against " << wholeSeconds << " s";
}

} // namespace
