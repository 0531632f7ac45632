#include "kernel/db/entities/solids/PvModelerGeometry.h"

#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

/// A model whose one face is the surface given, or no NURBS surface at all.
class OneFaceModel : public PvDummyModelerGeometry
{
public:
    explicit OneFaceModel(std::optional<PvGeNurbSurface> surface) : m_surface(std::move(surface)) {}
    PvResult getNurbSurface(PvGeNurbSurface& surface) override
    {
        if (!m_surface)
            return PvResult::InvalidInput;
        surface = *m_surface;
        return PvResult::Ok;
    }

private:
    std::optional<PvGeNurbSurface> m_surface;
};

/// Two rows of three rational points, linear in u and quadratic in v.
PvGeNurbSurface twoByThree()
{
    PvGeNurbNet net;
    net.u = {.degree = 1, .count = 2, .knots = {0, 0, 1, 1}};
    net.v = {.degree = 2, .count = 3, .knots = {-2, -1, 0, 1, 2, 3}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            net.controlPoints.push_back({double(i), double(j), 0});
            net.weights.push_back(1 + i + 10 * j);
        }
    }
    return PvGeNurbSurface(std::move(net));
}

} // namespace

TEST(ModelerNurbsQueries, AModelOfOneFaceAnswersItsSurfaceControlPointsUMajor)
{
    OneFaceModel model(twoByThree());
    int number = 0;
    EXPECT_EQ(model.numControlPointsInU(number), PvResult::Ok);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(model.numControlPointsInV(number), PvResult::Ok);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(model.numKnotsInV(number), PvResult::Ok);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(model.degreeInV(number), PvResult::Ok);
    EXPECT_EQ(number, 2);
    PvGeKnotVector knots;
    EXPECT_EQ(model.getVKnots(knots), PvResult::Ok);
    EXPECT_EQ(knots.length(), 6);
    EXPECT_EQ(knots.first(), -2);

    // Each point by its indices, with its own weight, also where the two directions differ in count.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            PvGePoint3d point;
            double weight = 0;
            bool closed = true;
            ASSERT_EQ(model.getControlPointAt(i, j, point, weight, closed), PvResult::Ok);
            EXPECT_EQ(point, PvGePoint3d(i, j, 0)) << i << ", " << j;
            EXPECT_EQ(weight, 1 + i + 10 * j);
            EXPECT_FALSE(closed);
        }
    }
    PvGePoint3d point;
    double weight = 0;
    bool closed = false;
    EXPECT_PV_ERROR(model.getControlPointAt(2, 0, point, weight, closed), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(model.getControlPointAt(0, 3, point, weight, closed), PvResult::InvalidIndex);

    int degreeU = 0, degreeV = 0, countU = 0, countV = 0;
    bool rational = false;
    PvArray<PvGePoint3d> points;
    PvArray<double> weights{7};
    PvGeKnotVector uKnots, vKnots;
    ASSERT_EQ(model.getNurbSurfaceData(degreeU, degreeV, rational, countU, countV, points, weights, uKnots, vKnots),
              PvResult::Ok);
    EXPECT_EQ(std::tie(degreeU, degreeV, rational, countU, countV), std::make_tuple(1, 2, true, 2, 3));
    EXPECT_EQ(points.size(), 6u);
    EXPECT_EQ(weights, PvArray<double>{7}) << "the caller's weights stay as they were";
    EXPECT_EQ(uKnots.length(), 4);
    EXPECT_EQ(vKnots.length(), 6);

    bool periodic = true;
    double period = -1;
    EXPECT_EQ(model.isPeriodicInV(periodic), PvResult::Ok);
    EXPECT_FALSE(periodic);
    EXPECT_EQ(model.getPeriodInV(period), PvResult::Ok);
    EXPECT_EQ(period, 0.0) << "none without a period";
}

TEST(ModelerNurbsQueries, WithoutANurbsSurfaceEachAnswersItsErrorAndLeavesItsValues)
{
    OneFaceModel model(std::nullopt);
    int number = 5;
    EXPECT_EQ(model.numControlPointsInU(number), PvResult::InvalidInput);
    EXPECT_EQ(model.degreeInU(number), PvResult::InvalidInput);
    EXPECT_EQ(number, 5);
    double period = 2;
    EXPECT_EQ(model.getPeriodInV(period), PvResult::InvalidInput);
    EXPECT_EQ(period, 2);
    PvGePoint3d point(1, 2, 3);
    double weight = 4;
    bool closed = true;
    EXPECT_EQ(model.getControlPointAt(0, 0, point, weight, closed), PvResult::InvalidInput);
    EXPECT_EQ(point, PvGePoint3d(1, 2, 3));
    EXPECT_FALSE(pvCreate<PvDummyModelerGeometry>()->hasFaces());
}
