#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"

#include "tests/kernel/gi/RecordingGeometry.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using Kind = RecordingGeometry::Kind;
using Points = std::vector<PvGePoint3d>;
constexpr PvGeVector3d kZ = PvGeVector3d::kZAxis;
constexpr double kDeviation = 0.01;

struct PerspectivePreprocessor : testing::Test {
    PerspectivePreprocessor()
    {
        PvGiDeviationTable deviations;
        deviations.fill(kDeviation);
        stage.setDeviation(deviations);
        stage.addSourceNode(entry);
        stage.setDestGeometry(recorder);
    }

    PvGiConveyorGeometry& geometry() { return entry.destGeometry(); }

    PvGiConveyorOutput entry;
    PvGiPerspectivePreprocessor stage;
    RecordingGeometry recorder;
};

/// Disabled, the sources draw into the destination itself: a circle stays a circle, a normal stays.
TEST_F(PerspectivePreprocessor, DisabledItIsNotInTheWay)
{
    stage.enable(false);
    EXPECT_EQ(&geometry(), &recorder);
    geometry().circleProc({0, 0, 0}, 1.0, kZ);
    const Points line{{0, 0, 0}, {1, 0, 0}};
    geometry().polylineProc(line, &kZ, nullptr, 7);
    EXPECT_THAT(recorder.kinds(), testing::ElementsAre(Kind::Circle, Kind::Polyline));
    EXPECT_EQ(recorder.primitives[1].normal, kZ);

    stage.enable(true);
    EXPECT_EQ(&geometry(), &stage);
}

/// A circle arrives as points that lie on it, as near together as the deviation asks.
TEST_F(PerspectivePreprocessor, ACircleArrivesAsPointsOnIt)
{
    const PvGePoint3d center(2, 3, -4);
    geometry().circleProc(center, 5.0, kZ);
    ASSERT_EQ(recorder.kinds(), std::vector{Kind::Polyline});
    const RecordedPrimitive& polyline = recorder.only();
    EXPECT_GT(polyline.points.size(), 20u);
    EXPECT_FALSE(polyline.normal);
    EXPECT_FALSE(polyline.extrusion);
    EXPECT_EQ(polyline.baseMarker, kPvGiNoMarker);
    for (std::size_t i = 0; i < polyline.points.size(); ++i) {
        EXPECT_NEAR(polyline.points[i].distanceTo(center), 5.0, 1e-9);
        EXPECT_DOUBLE_EQ(polyline.points[i].z, center.z);
        if (i > 0) {
            // The sagitta of each chord is within the deviation.
            const double chord = polyline.points[i].distanceTo(polyline.points[i - 1]);
            EXPECT_LE(5.0 - std::sqrt(25.0 - chord * chord / 4.0), kDeviation + 1e-12);
        }
    }
    EXPECT_TRUE(polyline.points.front().isEqualTo(polyline.points.back()));
}

/// What is made of points keeps them, and what a projection maps as it is goes on unchanged; only the normals, which
/// no longer hold after a perspective, are dropped.
TEST_F(PerspectivePreprocessor, PointsStayAndOnlyNormalsGo)
{
    const Points line{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    geometry().polylineProc(line, &kZ, nullptr, 7);
    geometry().polygonProc(line, &kZ);
    const std::int32_t faces[] = {3, 0, 1, 2};
    geometry().shellProc({.vertices = line, .faceList = faces});
    geometry().xlineProc(line[0], PvGeVector3d::kXAxis);
    geometry().metafileProc({});

    ASSERT_THAT(recorder.kinds(), testing::ElementsAre(Kind::Polyline, Kind::Polygon, Kind::Shell, Kind::Xline));
    for (const RecordedPrimitive& primitive : recorder.primitives) {
        EXPECT_EQ(primitive.points, primitive.kind == Kind::Xline ? Points{line[0]} : line);
        EXPECT_FALSE(primitive.normal);
    }
    EXPECT_EQ(recorder.primitives[0].baseMarker, 7);
}

/// A thickness turns a line into a band, which reaches the projection as its faces and edges, not as a line with an
/// extrusion.
TEST_F(PerspectivePreprocessor, AThicknessArrivesAsTheBandItMakes)
{
    const Points line{{0, 0, 0}, {1, 0, 0}};
    const PvGeVector3d up(0, 0, 2);
    geometry().polylineProc(line, nullptr, &up);
    ASSERT_FALSE(recorder.primitives.empty());
    for (const RecordedPrimitive& primitive : recorder.primitives) {
        EXPECT_FALSE(primitive.extrusion);
        EXPECT_NE(primitive.kind, Kind::Circle);
    }
}

} // namespace
