#include "kernel/db/entities/curves/PvDbHelix.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

PvDbHelix::Parameters helixOfRadiusTwo(double turns, bool rightHanded = true)
{
    return {.axisBasePoint = {0, 0, 0},
            .startPoint = {2, 0, 0},
            .topRadius = 2,
            .turns = turns,
            .turnHeight = 3,
            .rightHanded = rightHanded};
}

/// The largest distance between the two curves at evenly spaced parameters over their whole length.
double largestGap(const PvGeNurbCurve3d& a, const PvGeNurbCurve3d& b, int samples)
{
    double gap = 0;
    for (int i = 0; i <= samples; ++i) {
        const double t = static_cast<double>(i) / samples;
        const PvGePoint3d p = a.evalPoint(a.startParam() + t * (a.endParam() - a.startParam()));
        const PvGePoint3d q = b.evalPoint(b.startParam() + t * (b.endParam() - b.startParam()));
        gap = std::max(gap, p.distanceTo(q));
    }
    return gap;
}

/// How far the samples of `a` lie from `b` at most, against a dense sampling of `b`.
double largestDistanceFrom(const PvGeNurbCurve3d& a, const PvGeNurbCurve3d& b, int samples)
{
    constexpr int kDenseSamples = 20'000;
    std::vector<PvGePoint3d> dense;
    for (int i = 0; i <= kDenseSamples; ++i)
        dense.push_back(b.evalPoint(b.startParam() + i * (b.endParam() - b.startParam()) / kDenseSamples));
    double largest = 0;
    for (int i = 0; i <= samples; ++i) {
        const PvGePoint3d p = a.evalPoint(a.startParam() + i * (a.endParam() - a.startParam()) / samples);
        double nearest = std::numeric_limits<double>::max();
        for (const PvGePoint3d& q : dense)
            nearest = std::min(nearest, p.distanceTo(q));
        largest = std::max(largest, nearest);
    }
    return largest;
}

class PvDbHelixTest : public testing::Test, public TestDrawing
{
protected:
    PvSmartPtr<PvDbHelix> add(const PvDbHelix::Parameters& parameters)
    {
        const auto helix = pvCreate<PvDbHelix>();
        modelSpace()->appendEntity(helix);
        helix->setParameters(parameters);
        return helix;
    }
};

} // namespace

TEST_F(PvDbHelixTest, TheCurveRunsEightFitPointsATurnAtItsRadius)
{
    const struct {
        double turns;
        int fitPoints; // round(turns × 8 + 1)
    } cases[] = {{1, 9}, {2.5, 21}};
    for (const auto& c : cases) {
        const auto helix = add(helixOfRadiusTwo(c.turns));
        const PvGeNurbCurve3d& curve = helix->geometry();
        ASSERT_FALSE(curve.isEmpty());
        // Cubic interpolation: two control points more than fit points.
        EXPECT_EQ(curve.numControlPoints(), c.fitPoints + 2);
        const double end = c.turns * 3;
        EXPECT_LT(curve.startPoint().distanceTo({2, 0, 0}), 1e-9);
        EXPECT_LT(curve.endPoint().distanceTo(
                      PvGePoint3d(2 * std::cos(c.turns * kPvTwoPi), 2 * std::sin(c.turns * kPvTwoPi), end)),
                  1e-9);
        for (int i = 0; i <= 100; ++i) {
            const PvGePoint3d p =
                curve.evalPoint(curve.startParam() + i * (curve.endParam() - curve.startParam()) / 100);
            EXPECT_NEAR(std::hypot(p.x, p.y), 2, 5e-3); // a cubic through points 45 degrees apart
        }
    }
}

TEST_F(PvDbHelixTest, HandednessSetsTheDirectionOfTurning)
{
    const auto right = add(helixOfRadiusTwo(1, true));
    const auto left = add(helixOfRadiusTwo(1, false));
    // A quarter of the way up: counter-clockwise reaches +y, clockwise −y.
    const auto quarter = [](const PvGeNurbCurve3d& c) {
        return c.evalPoint(c.startParam() + 0.25 * (c.endParam() - c.startParam()));
    };
    EXPECT_GT(quarter(right->geometry()).y, 1.9);
    EXPECT_LT(quarter(left->geometry()).y, -1.9);
}

TEST_F(PvDbHelixTest, ALeftHandedHelixStartsAtItsStartPointAndMirrorsARightHandedOne)
{
    // Started a quarter turn round, where turning one way or the other shows.
    PvDbHelix::Parameters parameters = helixOfRadiusTwo(1.25);
    parameters.startPoint = {0, 2, 0};
    const auto helix = add(parameters);
    const PvGeNurbCurve3d before = helix->geometry();
    const PvGeMatrix3d mirror = PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d::kOrigin, PvGeVector3d::kXAxis));
    ASSERT_EQ(helix->transformBy(mirror), PvResult::Ok);
    ASSERT_FALSE(helix->parameters().rightHanded);
    const PvGeNurbCurve3d& after = helix->geometry();
    EXPECT_LT(after.startPoint().distanceTo({0, 2, 0}), 1e-9);
    for (int i = 0; i <= 100; ++i) {
        const double t = i / 100.0;
        const PvGePoint3d mirrored =
            mirror * before.evalPoint(before.startParam() + t * (before.endParam() - before.startParam()));
        EXPECT_LT(
            after.evalPoint(after.startParam() + t * (after.endParam() - after.startParam())).distanceTo(mirrored),
            1e-9)
            << t;
    }
}

TEST_F(PvDbHelixTest, MirroringChangesHandednessAndScalingScalesTheSizes)
{
    const auto helix = add(helixOfRadiusTwo(1));
    ASSERT_EQ(helix->transformBy(PvGeMatrix3d::scaling(2)), PvResult::Ok);
    EXPECT_DOUBLE_EQ(helix->parameters().topRadius, 4);
    EXPECT_DOUBLE_EQ(helix->parameters().turnHeight, 6);
    EXPECT_LT(helix->geometry().endPoint().distanceTo({4, 0, 6}), 1e-9);

    ASSERT_EQ(helix->transformBy(PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d::kOrigin, PvGeVector3d::kYAxis))),
              PvResult::Ok);
    EXPECT_FALSE(helix->parameters().rightHanded);
    EXPECT_EQ(helix->transformBy(PvGeMatrix3d::scaling(PvGeScale3d(1, 2, 1))),
              PvResult::CannotTransformByNonUniformScalingMatrix);
}

TEST_F(PvDbHelixTest, TurnsThatGiveNoCurveKeepTheFiledOne)
{
    const auto helix = add(helixOfRadiusTwo(1));
    const PvGeNurbCurve3d filed = helix->geometry();
    for (const double turns : {0.01, 1e9, std::nan("")}) {
        SCOPED_TRACE(turns);
        PvDbHelix::Parameters parameters = helixOfRadiusTwo(turns);
        helix->setParameters(parameters);
        EXPECT_FALSE(helix->curveFromParameters());
        EXPECT_EQ(helix->geometry().numControlPoints(), filed.numControlPoints());
        EXPECT_EQ(helix->transformBy(PvGeMatrix3d::translation({1, 0, 0})), PvResult::Ok);
        EXPECT_LT(helix->geometry().startPoint().distanceTo(filed.startPoint() + PvGeVector3d(1, 0, 0)), 1e-9);
        helix->transformBy(PvGeMatrix3d::translation({-1, 0, 0}));
    }
}

TEST_F(PvDbHelixTest, DwgAndDxfKeepTheParameters)
{
    PvDbHelix::Parameters parameters = helixOfRadiusTwo(2.5, false);
    parameters.constraint = 1;
    parameters.axisVector = PvGeVector3d(0, 1, 1).normal();
    const auto helix = add(parameters);
    const auto copy = pvCreate<PvDbHelix>();
    modelSpace()->appendEntity(copy);
    copyThroughDwg(*helix, *copy, DwgVersion::R2010);
    EXPECT_TRUE(copy->hasParameters());
    EXPECT_EQ(copy->parameters(), helix->parameters());
    EXPECT_EQ(copy->geometry().numControlPoints(), helix->geometry().numControlPoints());

    const auto fromDxf = pvCreate<PvDbHelix>();
    modelSpace()->appendEntity(fromDxf);
    readDxf(*fromDxf, "100|AcDbEntity|8|0|100|AcDbSpline|70|8|71|3|72|0|73|0|74|2|11|2|21|0|31|0|11|2|21|0|31|3|"
                      "100|AcDbHelix|90|27|91|1|10|0|20|0|30|0|11|2|21|0|31|0|12|0|22|0|32|1|40|2|41|3|42|1|290|0|"
                      "280|0");
    EXPECT_TRUE(fromDxf->hasParameters());
    EXPECT_EQ(fromDxf->parameters().turns, 3);
    EXPECT_FALSE(fromDxf->parameters().rightHanded);
}

TEST_F(PvDbHelixTest, ExplodingGivesASplineOfTheSameCurve)
{
    const auto helix = add(helixOfRadiusTwo(1.5));
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(helix->explode(pieces), PvResult::Ok);
    ASSERT_EQ(pieces.size(), 1u);
    const auto spline = pvCast<PvDbSpline>(pieces[0]);
    ASSERT_TRUE(spline && !spline->isKindOf<PvDbHelix>());
    EXPECT_LT(largestGap(spline->geometry(), helix->geometry(), 100), 1e-12);
}

/// The point of the exact helix `theta` radians of turning above its start.
PvGePoint3d exactHelixPoint(const PvDbHelix& helix, double theta)
{
    const PvDbHelix::Parameters& p = helix.parameters();
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(p.axisVector);
    const PvGePoint3d base = toWorld.inverse() * p.axisBasePoint;
    const PvGePoint3d start = toWorld.inverse() * p.startPoint;
    const double r0 = helix.baseRadius();
    const double radius = r0 + theta * (p.topRadius - r0) / (p.turns * kPvTwoPi);
    const double angle = std::atan2(start.y - base.y, start.x - base.x) + (p.rightHanded ? theta : -theta);
    return toWorld *
           (base + PvGeVector3d(radius * std::cos(angle), radius * std::sin(angle), theta * p.turnHeight / kPvTwoPi));
}

/// How far the curve strays from the exact helix's radius at the height of each sample, against that radius.
double largestRadialStray(const PvDbHelix& helix, const PvGeNurbCurve3d& curve, int samples)
{
    const PvDbHelix::Parameters& p = helix.parameters();
    const PvGeMatrix3d toFrame = PvGeMatrix3d::planeToWorld(p.axisVector).inverse();
    const PvGePoint3d base = toFrame * p.axisBasePoint;
    const double r0 = helix.baseRadius();
    double largest = 0;
    for (int i = 0; i <= samples; ++i) {
        const PvGePoint3d q =
            toFrame * curve.evalPoint(curve.startParam() + i * (curve.endParam() - curve.startParam()) / samples);
        const double theta = (q.z - base.z) / p.turnHeight * kPvTwoPi;
        const double exact = r0 + theta * (p.topRadius - r0) / (p.turns * kPvTwoPi);
        largest = std::max(largest, std::abs(std::hypot(q.x - base.x, q.y - base.y) - exact) / exact);
    }
    return largest;
}

/// The parameters that the files give describe their splines exactly where those are pinned to the helix: the
/// filed splines are chains of cubic pieces whose knots are the angle turned, each knot on the exact helix. Between
/// the knots each chain sags inwards, up to 0.5 % of the radius in the DWG files (52 control points, 17 pieces of
/// 1.172 radians and a last of 0.096) and 0.27 % in the DXF twin (44 control points, 21 pieces joined with a
/// continuous tangent): files written by other releases hold other chains for the same parameters. The curve
/// computed again, a cubic through eight points a turn (27 control points for three turns), strays 0.26 % and so
/// follows the filed splines to 0.5 % and not closer.
TEST(RealHelices, TheirCurvesFollowFromTheirParameters)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr double kFiledAgreement = 0.005; // of the larger radius
    constexpr double kComputedStray = 0.003;  // of the radius at each height
    constexpr int kSamples = 1000;
    int helices = 0;
    for (const char* name :
         {"dwg/helix-AC1015.dwg", "dwg/helix-AC1027.dwg", "twins/helix-AC1021.dwg", "twins/helix-AC1021.dxf"}) {
        SCOPED_TRACE(name);
        const RunningKernel kernel;
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        const std::filesystem::path path = realDrawingsFolder() / name;
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
        for (PvDbStub* stub : database->stubs().inHandleOrder()) {
            const auto helix = PvDbObjectId(stub).openObject<PvDbHelix>();
            if (!helix)
                continue;
            ++helices;
            ASSERT_TRUE(helix->hasParameters());
            const double radius = std::max(helix->baseRadius(), helix->parameters().topRadius);
            const PvGeNurbCurve3d& filed = helix->geometry();
            EXPECT_NEAR(filed.endParam() - filed.startParam(), helix->parameters().turns * kPvTwoPi, 1e-9);
            for (int i = 0; i < filed.numKnots(); ++i)
                EXPECT_LT(filed.evalPoint(filed.knotAt(i))
                              .distanceTo(exactHelixPoint(*helix, filed.knotAt(i) - filed.startParam())),
                          1e-9 * radius)
                    << "knot " << i;

            const std::optional<PvGeNurbCurve3d> computed = helix->curveFromParameters();
            ASSERT_TRUE(computed);
            EXPECT_LT(largestRadialStray(*helix, *computed, kSamples), kComputedStray);
            EXPECT_LT(largestDistanceFrom(*computed, filed, kSamples), kFiledAgreement * radius);
            EXPECT_LT(computed->startPoint().distanceTo(filed.startPoint()), 1e-9 * radius);
            EXPECT_LT(computed->endPoint().distanceTo(filed.endPoint()), 1e-9 * radius);
        }
    }
    EXPECT_EQ(helices, 4);
}
