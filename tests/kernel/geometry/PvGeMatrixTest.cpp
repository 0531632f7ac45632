#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "tests/kernel/geometry/GeometryTesting.h"

#include <gtest/gtest.h>

namespace {

using M = PvGeMatrix3d;
using V = PvGeVector3d;

TEST(PvGeMatrix3d, BuildersMovePointsAsTheirNamesSay)
{
    const PvGePlane level({0, 0, 1}, V::kZAxis);
    const std::pair<M, PvGePoint3d> cases[] = {
        {M::rotation(kPvHalfPi, {0, 0, 5}, {1, 0, 0}), {-1, 0, 3}},
        {M::scaling({2, 3, 4}, {1, 1, 1}), {1, 4, 9}},
        {M::translation({1, 0, 0}) * M::scaling(2), {3, 4, 6}},
        {M::mirroring(level), {1, 2, -1}},
        {M::projection(level, {1, 0, 1}), {-1, 2, 1}},
        {M::worldToPlane(PvGePlane({1, 0, 0}, V(0, 2, 0), V(0, 0, 1))), {1, 3, 0}},
        {M::alignCoordSys({{1, 2, 0}, V::kYAxis, V::kZAxis, V::kXAxis}, {{5, 0, 0}, V::kXAxis, V::kYAxis, V::kZAxis}),
         {5, 3, 0}},
    };
    for (const auto& [matrix, expected] : cases)
        EXPECT_EQ(matrix * PvGePoint3d(1, 2, 3), expected);
}

TEST(PvGeMatrix3d, ObjectCoordinatesFollowTheArbitraryAxisRule)
{
    EXPECT_EQ(M::planeToWorld(V(0, 0, -3)) * PvGePoint3d(1, 2, 3), PvGePoint3d(-1, 2, -3));
    EXPECT_EQ(M::worldToPlane(V::kXAxis) * PvGePoint3d(1, 2, 3), PvGePoint3d(2, 3, 1));
    EXPECT_EQ(M::planeToWorld(V(0, 0.0156, 1)).getCsXAxis(), V::kXAxis);
    EXPECT_EQ(M::planeToWorld(V(0, 0.0157, 1)).getCsXAxis(), -V::kXAxis);
}

TEST(PvGeMatrix3d, InvertsAffineAndPerspectiveMatricesButNoSingularOne)
{
    const M affine = M::coordSystem({1, 2, 3}, {0, 2, 1}, {-1, 0, 4}, {3, 1, 0});
    M perspective = affine;
    perspective(3, 2) = -0.25;
    for (M matrix : {affine, perspective}) {
        EXPECT_TRUE((matrix * matrix.inverse()).isIdentity());
        matrix *= M::scaling({1, 1, 0});
        EXPECT_EQ(geometryErrorOf([&] { return matrix.inverse(); }), PvResult::DegenerateGeometry);
    }
    EXPECT_EQ(perspective * PvGePoint3d(0, 0, 2), PvGePoint3d(14, 8, 6));
}

TEST(PvGeMatrix3d, TellsSimilaritiesFromStretchesAndShears)
{
    const M turn = M::rotation(1, {1, 2, 3});
    EXPECT_TRUE((turn * M::scaling({-1e8, 1e8, 1e8})).isUniScaledOrtho());
    // A trillionth is a scale like any other: turned, it is uniform; stretched by a thousandth of itself, it is not.
    EXPECT_TRUE((turn * M::scaling(1e-12)).isUniScaledOrtho());
    EXPECT_FALSE((turn * M::scaling({1e-12, 1e-12, 1.001e-12})).isUniScaledOrtho());
    EXPECT_TRUE((turn * M::scaling({1e-12, 1e-12, 1.001e-12})).isScaledOrtho());
    EXPECT_FALSE(M::scaling({1e-12, 1e-12, 0}).isScaledOrtho());
    EXPECT_FALSE((M::scaling({1, 2, 1}) * turn).isScaledOrtho());

    M stretched = turn * M::scaling({-2, 3, 4});
    EXPECT_TRUE(stretched.isScaledOrtho());
    EXPECT_FALSE(stretched.isUniScaledOrtho());
    EXPECT_EQ(stretched.removeScale(), PvGeScale3d(-2, 3, 4));
    EXPECT_EQ(stretched, turn);
}

TEST(PvGeMatrix2d, ComposesAndInverts)
{
    const PvGeMatrix2d matrix = PvGeMatrix2d::mirroring({0, 1}, {1, 1}) * PvGeMatrix2d::rotation(kPvHalfPi, {1, 0}) *
                                PvGeMatrix2d::scaling(2, {1, 1});
    EXPECT_EQ(matrix * PvGePoint2d(2, 3), PvGePoint2d(1, -3));
    EXPECT_EQ(matrix.inverse() * PvGePoint2d(1, -3), PvGePoint2d(2, 3));
}

} // namespace
