#include "kernel/gi/conveyor/PvGiProjectors.h"

#include "tests/kernel/gi/RecordingGeometry.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using Kind = RecordingGeometry::Kind;
using Points = std::vector<PvGePoint3d>;
using testing::ElementsAre;

template <class Projector>
struct Projected : testing::Test {
    Projected()
    {
        projector.addSourceNode(entry);
        projector.setDestGeometry(recorder);
        projector.enable();
    }
    ~Projected() override { projector.removeSourceNode(entry); }

    PvGiConveyorGeometry& geometry() { return entry.destGeometry(); }

    PvGiConveyorOutput entry;
    Projector projector;
    RecordingGeometry recorder;
};
using XYProjector = Projected<PvGiXYProjector>;
using PlaneProjector = Projected<PvGiPlaneProjector>;

/// A circle that faces Z stays a circle with its own normal's sense; a tilted one becomes a full elliptical arc
/// whose ends both lie where the ellipse starts; one without a radius a point.
TEST_F(XYProjector, CirclesStayCirclesOnlyWhereTheyFaceZ)
{
    const PvGeVector3d down(0, 0, -1);
    geometry().circleProc({1, 2, 3}, 2.0, down, nullptr);
    const PvGeVector3d tilted = PvGeVector3d(0, 1, 1).normal();
    geometry().circleProc({1, 2, 3}, 2.0, tilted, nullptr);
    geometry().circleProc({1, 2, 3}, 0.0, tilted, nullptr);
    ASSERT_THAT(recorder.kinds(), ElementsAre(Kind::Circle, Kind::EllipArc, Kind::Polyline));

    EXPECT_EQ(recorder.primitives[0].normal, down);
    EXPECT_EQ(recorder.primitives[0].points.front(), PvGePoint3d(1, 2, 0));
    const RecordedPrimitive& ellipse = recorder.primitives[1];
    EXPECT_EQ(ellipse.arcType, PvGiArcType::Chord);
    ASSERT_EQ(ellipse.points.size(), 2u);
    EXPECT_TRUE(ellipse.points[0].isEqualTo(ellipse.points[1]));
    EXPECT_TRUE(ellipse.points[0].isEqualTo(ellipse.samples.front()));
    for (const PvGePoint3d& p : ellipse.samples) {
        EXPECT_NEAR(p.z, 0.0, 1e-12);
        // The circle of radius 2 seen at 45 degrees: an ellipse of half axes 2 and √2 around (1, 2).
        const double x = (p.x - 1) / 2, y = (p.y - 2) / std::sqrt(2.0);
        EXPECT_NEAR(x * x + y * y, 1.0, 1e-9);
    }
    EXPECT_THAT(recorder.primitives[2].points, ElementsAre(PvGePoint3d(1, 2, 0)));
}

/// A three-point circle that cannot be built: collinear points go on as a polyline of the three, coinciding ones as
/// the first alone; an arc that cannot be built goes on as a polygon unless it is a simple one.
TEST_F(XYProjector, CurvesThatCannotBeBuiltGoOnAsTheirPoints)
{
    geometry().circleProc({0, 0, 1}, {1, 1, 1}, {2, 2, 1}, nullptr);
    geometry().circleProc({3, 0, 1}, {3, 0, 1}, {5, 5, 1}, nullptr);
    geometry().circularArcProc({0, 0, 1}, {1, 1, 1}, {2, 2, 1}, PvGiArcType::Sector, nullptr);
    geometry().circularArcProc({0, 0, 1}, {1, 1, 1}, {2, 2, 1}, PvGiArcType::Simple, nullptr);
    ASSERT_THAT(recorder.kinds(), ElementsAre(Kind::Polyline, Kind::Polyline, Kind::Polygon, Kind::Polyline));
    EXPECT_EQ(recorder.primitives[0].points.size(), 3u);
    EXPECT_THAT(recorder.primitives[1].points, ElementsAre(PvGePoint3d(3, 0, 0)));
}

/// Normals are dropped from lines and areas, an extrusion along Z is dropped, and extents are projected only when
/// asked.
TEST_F(XYProjector, NormalsAndFlatExtrusionsGo)
{
    const PvGeVector3d normal = PvGeVector3d::kZAxis;
    const PvGeVector3d up(0, 0, 5);
    const PvGeVector3d aslant(1, 0, 5);
    const Points line{{0, 0, 1}, {1, 1, 2}};
    geometry().polylineProc(line, &normal, &up, 7);
    geometry().polygonProc(line, &normal, &aslant);
    const PvGeExtents3d box({0, 0, 1}, {1, 1, 2});
    geometry().setExtentsProc(box, false);
    geometry().setExtentsProc(box, true);
    ASSERT_EQ(recorder.primitives.size(), 4u);
    EXPECT_FALSE(recorder.primitives[0].normal);
    EXPECT_FALSE(recorder.primitives[0].extrusion);
    EXPECT_EQ(recorder.primitives[0].baseMarker, 7);
    EXPECT_THAT(recorder.primitives[0].points, ElementsAre(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 1, 0)));
    EXPECT_EQ(recorder.primitives[1].extrusion, PvGeVector3d(1, 0, 0));
    EXPECT_EQ(recorder.primitives[2].extents, box);
    EXPECT_EQ(recorder.primitives[3].extents, PvGeExtents3d({0, 0, 0}, {1, 1, 0}));
}

/// Disabled, the sources draw past the stage; enabling or disabling twice changes nothing more.
TEST_F(XYProjector, ADisabledProjectorIsNotInTheWay)
{
    projector.disable();
    projector.disable();
    EXPECT_EQ(&geometry(), &recorder);
    geometry().circleProc({0, 0, 3}, 1.0, PvGeVector3d(0, 1, 0), nullptr);
    EXPECT_EQ(recorder.only().kind, Kind::Circle);
    projector.enable();
    projector.enable();
    EXPECT_EQ(&geometry(), &projector);
}

/// A shape, an image and a metafile lose z from their place and axes and keep the rest; an extrusion along Z, which
/// projects to nothing, is dropped, while one that leans keeps its side.
TEST_F(XYProjector, PlacedPrimitivesLoseZAndKeepTheRest)
{
    const PvGeVector3d alongZ(0, 0, 2);
    const PvGeVector3d leaning(1, 0, 1);
    geometry().shapeProc({.position = {1, 2, 3}, .u = {1, 0, 1}, .v = {0, 1, 1}, .number = 7, .extrusion = &alongZ});
    geometry().shapeProc({.position = {1, 2, 3}, .u = {1, 0, 0}, .v = {0, 1, 0}, .number = 8, .extrusion = &leaning});
    const std::vector<PvGePoint2d> boundary{{0, 0}, {4, 0}, {4, 3}};
    geometry().rasterImageProc({.origin = {4, 5, 6}, .u = {0.5, 0, 2}, .v = {0, 0.5, -1}, .boundary = boundary});
    geometry().metafileProc({.origin = {7, 8, 9}, .u = {2, 0, 3}, .v = {0, 2, 3}});
    ASSERT_THAT(recorder.kinds(), ElementsAre(Kind::Shape, Kind::Shape, Kind::Image, Kind::Metafile));
    const auto& dropped = recorder.primitives[0];
    EXPECT_EQ(dropped.points.front(), PvGePoint3d(1, 2, 0));
    EXPECT_EQ(dropped.u, PvGeVector3d(1, 0, 0));
    EXPECT_EQ(dropped.v, PvGeVector3d(0, 1, 0));
    EXPECT_EQ(dropped.text, PvString(u"\u0007"));
    EXPECT_FALSE(dropped.extrusion);
    EXPECT_EQ(recorder.primitives[1].extrusion, PvGeVector3d(1, 0, 0));
    const auto& image = recorder.primitives[2];
    EXPECT_EQ(image.points.front(), PvGePoint3d(4, 5, 0));
    EXPECT_EQ(image.u, PvGeVector3d(0.5, 0, 0));
    EXPECT_EQ(image.v, PvGeVector3d(0, 0.5, 0));
    EXPECT_EQ(image.boundary, boundary);
    const auto& metafile = recorder.primitives[3];
    EXPECT_EQ(metafile.points.front(), PvGePoint3d(7, 8, 0));
    EXPECT_EQ(metafile.u, PvGeVector3d(2, 0, 0));
    EXPECT_EQ(metafile.v, PvGeVector3d(0, 2, 0));
}

/// Onto the plane z = 5 a point moves along the normal, and a text's direction loses what lies along it.
TEST_F(PlaneProjector, PointsAndVectorsMoveOntoThePlane)
{
    projector.setProjectionPlane(PvGePlane({0, 0, 5}, PvGeVector3d::kZAxis));
    EXPECT_EQ(projector.projectionNormal(), PvGeVector3d::kZAxis);
    const Points point{{1, 2, 3}};
    geometry().polylineProc(point, nullptr, nullptr, kPvGiNoMarker);
    geometry().textProc({.position = {1, 2, 3}, .u = {1, 0, 1}, .v = {0, 1, 0}, .characters = u"A"});
    ASSERT_THAT(recorder.kinds(), ElementsAre(Kind::Polyline, Kind::Text));
    EXPECT_THAT(recorder.primitives[0].points, ElementsAre(PvGePoint3d(1, 2, 5)));
    EXPECT_EQ(recorder.primitives[1].points.front(), PvGePoint3d(1, 2, 5));
    EXPECT_EQ(recorder.primitives[1].u, PvGeVector3d(1, 0, 0));

    // A plane leaning to the side: a circle in it stays one, with the plane's normal.
    const PvGeVector3d leaning = PvGeVector3d(1, 0, 1).normal();
    projector.setProjectionPlane(PvGePlane({0, 0, 0}, leaning));
    recorder.primitives.clear();
    geometry().circleProc({1, 0, -1}, 1.0, -leaning, nullptr);
    ASSERT_EQ(recorder.only().kind, Kind::Circle);
    EXPECT_TRUE(recorder.only().normal->isEqualTo(-leaning));
    EXPECT_TRUE(recorder.only().points.front().isEqualTo({1, 0, -1})) << "the centre lies in the plane";
}

} // namespace
