#include "kernel/modeler/render/wrFaceRegion.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A unit cylinder about z, from z = 0 to 1: the rational circle about the origin swept one unit along z.
PvGeNurbNet unitCylinderNet()
{
    const PvGeNurbDefinition ring = PvGeNurbCurve3d(PvGeEllipArc3d()).getDefinitionData();
    PvGeNurbNet net{{2, ring.numControlPoints(), ring.knots}, {1, 2, {0, 0, 1, 1}}};
    for (int i = 0; i < net.u.count; ++i) {
        net.controlPoints.push_back(ring.controlPoints[i]);
        net.controlPoints.push_back(ring.controlPoints[i] + PvGeVector3d::kZAxis);
        net.weights.insert(net.weights.end(), 2, ring.weights[i]);
    }
    return net;
}

} // namespace

/// The point of a model's edge that a line of its surface crosses, where the steps towards it do not settle in the
/// steps given them: they go back and forth about the nearest point, and the one kept is the nearest of those they
/// came to, not the last. The surface is a unit cylinder about z, from z = 0 to 1, and the line its circle at z = 0.5,
/// which the edge's chord passes by.
TEST(wrFaceRegion, APointOnALineThatTheStepsDoNotSettleOnIsTheNearestThatTheyFound)
{
    const PvGeNurbNet net = unitCylinderNet();
    const PvGeNurbSurface cylinder(net);
    const wrFaceRegion region(cylinder, 1, {});
    const double start = net.u.startParam(), length = net.u.endParam() - start;
    wrFacePoint a, b;
    a.uv = {start + 0.1 * length, 0};
    b.uv = {start + 0.3 * length, 1};
    a.position = PvGePoint3d(0.83474699903051885, 1.1256310813096091, 0.15307235939632577);
    b.position = PvGePoint3d(-0.68519207003454796, 1.2736797258750574, 0.65539812049998758);

    const auto missOf = [](const PvGePoint3d& point) {
        return std::hypot(point.z - 0.5, std::hypot(point.x, point.y) - 1);
    };
    const PvGeVector3d chord = *b.position - *a.position;
    double nearest = INFINITY;
    for (int i = 1; i < 100'000; ++i)
        nearest = std::min(nearest, missOf(*a.position + chord * (i / 100'000.0)));

    const wrFacePoint point = region.pointOnLine(a, b, 0.5, 1, 0.5, true);
    ASSERT_TRUE(point.position);
    EXPECT_NEAR(((*point.position - *a.position).crossProduct(chord)).length(), 0, 1e-12) << "off the chord";
    // The last step put it 6 % farther than the nearest point of the chord.
    EXPECT_LT(missOf(*point.position), 1.04 * nearest);
}

/// Where the first step from the even share would leave the chord, the steps go on within it and come to its point
/// nearest the line, which they fell back from to the even share: inside the chord, and at its end where the chord
/// comes nearest there. The surface and its line are those above.
TEST(wrFaceRegion, APointOnALineIsFoundWhereTheFirstStepWouldLeaveTheChord)
{
    const PvGeNurbNet net = unitCylinderNet();
    const PvGeNurbSurface cylinder(net);
    const wrFaceRegion region(cylinder, 1, {});
    const double start = net.u.startParam(), length = net.u.endParam() - start;
    const auto missOf = [](const PvGePoint3d& point) {
        return std::hypot(point.z - 0.5, std::hypot(point.x, point.y) - 1);
    };
    struct Case {
        double fromU, toU;
        PvGePoint3d from, to;
        /// Of the chord, where it comes nearest the line.
        double nearestShare;
    };
    const Case cases[] = {
        {0.17638036430644818,
         0.41746545102329247,
         {0.56787401958073935, 1.138826318839222, 0.48116517392041402},
         {-0.73734438689386328, 0.42078597520781885, 0.521943717506688},
         0.2398},
        {0.35048818464879328,
         0.5971975623896334,
         {-0.53654058611714572, 0.73374124070428204, 0.31775909104280131},
         {-0.78088175339272914, -0.5465989970714924, 0.56073959523846373},
         1},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(testing::Message() << "nearest at " << one.nearestShare);
        wrFacePoint a, b;
        a.uv = {start + one.fromU * length, 0};
        b.uv = {start + one.toU * length, 1};
        a.position = one.from;
        b.position = one.to;
        const PvGeVector3d chord = one.to - one.from;
        double nearest = INFINITY;
        for (int i = 0; i <= 100'000; ++i)
            nearest = std::min(nearest, missOf(one.from + chord * (i / 100'000.0)));

        const wrFacePoint point = region.pointOnLine(a, b, 0.5, 1, 0.5, true);
        ASSERT_TRUE(point.position);
        EXPECT_NEAR(((*point.position - one.from).crossProduct(chord)).length(), 0, 1e-12) << "off the chord";
        EXPECT_NEAR((*point.position - one.from).length() / chord.length(), one.nearestShare, 1e-3);
        // The even share misses the line 24 and 4.4 times as far.
        EXPECT_LT(missOf(*point.position), 1.01 * nearest);
    }
}
