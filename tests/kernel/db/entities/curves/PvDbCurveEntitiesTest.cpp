#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbEndlessLine.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTolerance = 1e-9;

void expectNear(const PvGePoint3d& actual, const PvGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

class PvDbCurveEntitiesTest : public testing::Test, public TestDrawing
{
protected:
    template <class T>
    PvSmartPtr<T> add()
    {
        const auto entity = pvCreate<T>();
        modelSpace()->appendEntity(entity);
        return entity;
    }

    template <class T>
    PvSmartPtr<T> read(const std::string& groups)
    {
        const auto entity = add<T>();
        readDxf(*entity, groups);
        return entity;
    }

    /// A 2 by 2 square whose right side bulges out in a half circle.
    PvSmartPtr<PvDbPolyline> bulgingSquare()
    {
        const auto square = add<PvDbPolyline>();
        square->addVertexAt(0, {0, 0});
        square->addVertexAt(1, {2, 0}, 1.0);
        square->addVertexAt(2, {2, 2});
        square->addVertexAt(3, {0, 2});
        square->setClosed(true);
        return square;
    }
};

TEST_F(PvDbCurveEntitiesTest, DxfCentresLieInThePlaneOfTheNormal)
{
    const struct {
        const char* groups;
        PvGePoint3d center;
        double radius;
    } cases[] = {
        {"100|AcDbEntity|8|0|100|AcDbCircle|10|1|20|2|30|3|40|5|210|0|220|0|230|-1", {-1, 2, -3}, 5},
        {"10|1|20|2|40|5", {1, 2, 0}, 5},
        {"10|1|20|2|40|-5|210|0|220|0|230|2", {1, 2, 0}, 5},
    };
    for (const auto& filed : cases) {
        SCOPED_TRACE(filed.groups);
        const auto circle = read<PvDbCircle>(filed.groups);
        expectNear(circle->center(), filed.center);
        EXPECT_EQ(circle->radius(), filed.radius);
        EXPECT_NEAR(circle->normal().length(), 1, kTolerance);
    }
    EXPECT_EQ(host.warnings.size(), 1u) << "of the normal of length 2";
}

TEST_F(PvDbCurveEntitiesTest, ArcAnglesInDegreesSpanCounterClockwise)
{
    const struct {
        const char* groups;
        double start;
        double end;
        double length;
    } cases[] = {
        {"10|0|20|0|40|2|50|0|51|90", 0, kPvHalfPi, kPvPi},
        {"10|0|20|0|40|2|50|90|51|0", kPvHalfPi, 0, 3 * kPvPi},
        {"10|0|20|0|40|2|50|30|51|390", 0, kPvTwoPi, 4 * kPvPi},
        {"100|AcDbCircle|10|0|20|0|40|2|100|AcDbArc|50|-90|51|90", 3 * kPvHalfPi, kPvHalfPi, 2 * kPvPi},
    };
    for (const auto& filed : cases) {
        SCOPED_TRACE(filed.groups);
        const auto arc = read<PvDbArc>(filed.groups);
        EXPECT_NEAR(arc->startAngle(), filed.start, kTolerance);
        EXPECT_NEAR(arc->endAngle(), filed.end, kTolerance);
        EXPECT_NEAR(*arc->getDistAtParam(*arc->getEndParam()), filed.length, kTolerance);
    }
}

TEST_F(PvDbCurveEntitiesTest, CurveOperationsAgreeWithClosedForms)
{
    const auto line = add<PvDbLine>();
    line->setEndPoint({3, 4, 0});
    const auto arc = add<PvDbArc>();
    arc->setRadius(2);
    arc->setEndAngle(kPvHalfPi);
    const auto circle = add<PvDbCircle>();
    circle->setCenter({1, 0, 0});
    circle->setRadius(1);
    const auto square = bulgingSquare();

    const struct {
        const char* name;
        PvDbCurve& curve;
        double endParam;
        double length;
        double area;
        double middleParam;
        PvGePoint3d middle;
    } cases[] = {
        {"line", *line, 5, 5, 0, 2.5, {1.5, 2, 0}},
        {"arc", *arc, kPvHalfPi, kPvPi, kPvPi - 2, kPvPi / 4, {std::sqrt(2.0), std::sqrt(2.0), 0}},
        {"circle", *circle, kPvTwoPi, kPvTwoPi, kPvPi, kPvPi, {0, 0, 0}},
        {"polyline", *square, 4, 6 + kPvPi, 4 + kPvHalfPi, 1.5, {3, 1, 0}},
    };
    for (const auto& shape : cases) {
        SCOPED_TRACE(shape.name);
        const PvDbCurve& curve = shape.curve;
        EXPECT_NEAR(*curve.getEndParam(), shape.endParam, kTolerance);
        EXPECT_NEAR(*curve.getDistAtParam(shape.endParam), shape.length, kTolerance);
        EXPECT_NEAR(*curve.getParamAtDist(shape.length), shape.endParam, kTolerance);
        EXPECT_NEAR(*curve.getArea(), shape.area, kTolerance);
        expectNear(*curve.getPointAtParam(shape.middleParam), shape.middle);
        EXPECT_NEAR(*curve.getParamAtPoint(shape.middle), shape.middleParam, kTolerance);
        expectNear(*curve.getClosestPointTo(shape.middle + PvGeVector3d(0, 0, 1)), shape.middle);
        EXPECT_FALSE(curve.getPointAtParam(shape.endParam + 0.1));
        EXPECT_FALSE(curve.getParamAtPoint({10, 10, 10}));
        EXPECT_FALSE(curve.getParamAtDist(-0.1));
    }
}

TEST_F(PvDbCurveEntitiesTest, MirroredArcsAndPolylinesTurnTheOtherWay)
{
    const PvGeMatrix3d mirror = PvGeMatrix3d::scaling(PvGeScale3d(-1, 1, 1));
    const auto arc = add<PvDbArc>();
    arc->setRadius(1);
    arc->setEndAngle(kPvHalfPi);
    ASSERT_EQ(arc->transformBy(mirror), PvResult::Ok);
    EXPECT_NEAR(arc->startAngle(), kPvHalfPi, kTolerance);
    EXPECT_NEAR(arc->endAngle(), kPvPi, kTolerance);

    const auto square = bulgingSquare();
    ASSERT_EQ(square->transformBy(mirror), PvResult::Ok);
    EXPECT_EQ(square->normal(), PvGeVector3d::kZAxis);
    EXPECT_EQ(square->getBulgeAt(1), -1.0);
    expectNear(*square->getPointAtParam(1.5), {-3, 1, 0});
    EXPECT_NEAR(*square->getArea(), 4 + kPvHalfPi, kTolerance);
}

TEST_F(PvDbCurveEntitiesTest, StretchedCirclesAndArcsBecomeEllipses)
{
    const PvGeMatrix3d stretch = PvGeMatrix3d::scaling(PvGeScale3d(2, 1, 1));
    const auto circle = add<PvDbCircle>();
    circle->setRadius(1);
    EXPECT_EQ(circle->transformBy(stretch), PvResult::CannotTransformByNonUniformScalingMatrix);
    EXPECT_EQ(bulgingSquare()->transformBy(stretch), PvResult::CannotTransformByNonUniformScalingMatrix);

    // Of any size: a circle a hundred-billionth across gave none, its radii taken for 0.
    for (const double radius : {1.0, 1e-11, 1e11}) {
        SCOPED_TRACE(radius);
        circle->setRadius(radius);
        PvDbEntityPtr copy;
        ASSERT_EQ(circle->getTransformedCopy(stretch, copy), PvResult::Ok);
        const auto ellipse = pvCast<PvDbEllipse>(copy);
        ASSERT_TRUE(ellipse);
        EXPECT_NEAR(ellipse->majorAxis().length(), 2 * radius, kTolerance * radius);
        EXPECT_NEAR(ellipse->minorAxis().length(), radius, kTolerance * radius);
    }
}

TEST_F(PvDbCurveEntitiesTest, PolylineVerticesKeepTheirDataInDxfAndEachDwgVersion)
{
    const auto polyline = read<PvDbPolyline>("100|AcDbPolyline|90|3|70|129|38|2|10|1|20|2|91|7|40|1|41|2|42|0.5|10|3|"
                                             "20|4|10|5|20|6|42|-1|210|0|220|0|230|-1");
    ASSERT_EQ(polyline->numVerts(), 3u);
    EXPECT_TRUE(polyline->isClosed());
    EXPECT_TRUE(polyline->hasPlinegen());
    EXPECT_EQ(polyline->getBulgeAt(2), -1.0);
    EXPECT_EQ(polyline->getWidthsAt(0).end, 2.0);
    EXPECT_EQ(polyline->getWidthsAt(1).start, 0.0);
    expectNear(polyline->getPoint3dAt(1), {-3, 4, -2});

    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto copy = add<PvDbPolyline>();
        copyThroughDwg(*polyline, *copy, version);
        ASSERT_EQ(copy->numVerts(), 3u);
        EXPECT_EQ(copy->getPointAt(2), PvGePoint2d(5, 6));
        EXPECT_EQ(copy->getBulgeAt(0), 0.5);
        EXPECT_EQ(copy->getWidthsAt(0).start, 1.0);
        EXPECT_EQ(copy->normal(), -PvGeVector3d::kZAxis);
        EXPECT_EQ(copy->elevation(), 2.0);
        EXPECT_EQ(copy->getVertexIdentifierAt(0), version >= DwgVersion::R2010 ? 7 : 0);
    }
}

/// A centre that a file gives far out in a plane turned from the world's, which the world centre holds only to the
/// digits that its distance leaves, is written back as the file gave it, in DXF and in DWG, and kept by a copy; once
/// the centre or the normal changes, the centre in the plane is the world centre's again.
TEST_F(PvDbCurveEntitiesTest, CentresFarOutInATiltedPlaneAreFiledAsTheFileGaveThem)
{
    // About 1.2e15 out, where a double keeps quarters of a unit: points apart by less than the default tolerance are
    // the same point.
    const PvGePoint3d filed(1234567890123456.25, -987654321098765.5, 876543210987654.75);
    const auto arc = read<PvDbArc>("100|AcDbCircle|10|1234567890123456.25|20|-987654321098765.5|30|876543210987654.75|"
                                   "40|2|210|1|220|-2|230|3|100|AcDbArc|50|10|51|80");
    EXPECT_EQ(arc->centerInPlane(), filed);
    const PvGePoint3d turnedBack = PvGeMatrix3d::worldToPlane(arc->normal()) * arc->center();
    EXPECT_GT(turnedBack.distanceTo(filed), 0.01) << "the world centre lost digits of the filed one";

    for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        for (const auto copyThrough : {copyThroughDwg, copyThroughDxf}) {
            const auto copy = add<PvDbArc>();
            copyThrough(*arc, *copy, version);
            EXPECT_EQ(copy->centerInPlane(), filed);
            EXPECT_EQ(copy->center(), arc->center());
        }
    }
    // A copy in memory, as a clone and an undo make, keeps it too.
    const auto copy = add<PvDbArc>();
    copy->copyFrom(*arc);
    EXPECT_EQ(copy->centerInPlane(), filed);

    arc->setCenter(arc->center() + PvGeVector3d(1, 0, 0));
    EXPECT_EQ(arc->centerInPlane(), PvGeMatrix3d::worldToPlane(arc->normal()) * arc->center());
    const auto turned = read<PvDbCircle>("100|AcDbCircle|10|1234567890123456.25|20|-987654321098765.5|30|"
                                         "876543210987654.75|40|2|210|1|220|-2|230|3");
    turned->setNormal(PvGeVector3d(0, 0.6, 0.8));
    EXPECT_EQ(turned->centerInPlane(), PvGeMatrix3d::worldToPlane(turned->normal()) * turned->center());
}

/// Points in one block replace the vertices with their bulges, widths and identifiers, and leave the polyline's form:
/// it draws as `setFrom` of the same straight path would make it.
TEST_F(PvDbCurveEntitiesTest, PointsInOneBlockReplaceTheVerticesAndKeepTheForm)
{
    const auto polyline = read<PvDbPolyline>("100|AcDbPolyline|90|2|70|129|38|2|43|0.5|10|1|20|2|91|7|40|1|41|2|42|0.5|"
                                             "10|3|20|4|210|0|220|0|230|-1");
    const PvGePoint2d points[] = {{0, 0}, {5, 0}, {5, 5}};
    polyline->setPoints(points);
    ASSERT_EQ(polyline->numVerts(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(polyline->getPointAt(i), points[i]) << i;
        EXPECT_EQ(polyline->getBulgeAt(i), 0.0) << i;
        EXPECT_EQ(polyline->getWidthsAt(i).start, 0.5) << i; // the constant width
        EXPECT_EQ(polyline->getVertexIdentifierAt(i), 0) << i;
    }
    EXPECT_FALSE(polyline->hasBulges());
    EXPECT_TRUE(polyline->isClosed());
    EXPECT_TRUE(polyline->hasPlinegen());
    EXPECT_EQ(polyline->normal(), -PvGeVector3d::kZAxis);
    EXPECT_EQ(polyline->elevation(), 2.0);
    EXPECT_EQ(polyline->constantWidth(), 0.5);
}

/// From R2000 on a point that repeats a coordinate of the one before stores it in two bits: a window's outline of
/// right angles takes far fewer bits per vertex than a point's 128.
TEST_F(PvDbCurveEntitiesTest, AnOutlineOfRightAnglesKeepsEveryVertexInEachDwgVersion)
{
    const auto outline = add<PvDbPolyline>();
    constexpr int kSteps = 20;
    for (int step = 0; step < kSteps; ++step) {
        const double x = 1878.25 + step / 2;
        const double y = 1800.5 + (step + 1) / 2;
        outline->addVertexAt(static_cast<unsigned>(step), {x, y});
    }
    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2007, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto copy = add<PvDbPolyline>();
        copyThroughDwg(*outline, *copy, version);
        ASSERT_EQ(copy->numVerts(), outline->numVerts());
        for (unsigned i = 0; i < copy->numVerts(); ++i)
            EXPECT_EQ(copy->getPointAt(i), outline->getPointAt(i)) << i;
    }
}

TEST_F(PvDbCurveEntitiesTest, PolylinesExplodeIntoLinesAndArcs)
{
    const auto square = bulgingSquare();
    square->setThickness(3);
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(square->explode(pieces), PvResult::Ok);
    std::string classes;
    double length = 0;
    for (const PvDbEntityPtr& piece : pieces) {
        classes += PvString(piece->rxClass()->dxfName()).toUtf8() + " ";
        const auto curve = pvCast<PvDbCurve>(piece);
        length += *curve->getDistAtParam(*curve->getEndParam());
        EXPECT_EQ(piece->thickness() * (pvCast<PvDbArc>(piece) ? pvCast<PvDbArc>(piece)->normal().z : 1), 3.0);
    }
    EXPECT_EQ(classes, "LINE ARC LINE LINE ");
    EXPECT_NEAR(length, 6 + kPvPi, kTolerance);
}

TEST_F(PvDbCurveEntitiesTest, DrawsItsPrimitivesWithItsNormal)
{
    const auto arc = read<PvDbArc>("10|0|20|0|40|2|50|90|51|180|210|0|220|0|230|-1|39|1");
    const RecordedPrimitive drawn = recordDrawing(database.get(), *arc).at(0);
    EXPECT_EQ(drawn.kind, RecordedPrimitive::Kind::Arc);
    EXPECT_NEAR(drawn.sweep, kPvHalfPi, kTolerance);
    EXPECT_EQ(drawn.normal, -PvGeVector3d::kZAxis);
    ASSERT_TRUE(drawn.extrusion);
    EXPECT_EQ(*drawn.extrusion, -PvGeVector3d::kZAxis);

    const auto line = read<PvDbLine>("10|0|20|0|11|1|21|1|39|2");
    EXPECT_EQ(recordDrawing(database.get(), *line).at(0).points, (std::vector<PvGePoint3d>{{0, 0, 0}, {1, 1, 0}}));
}

} // namespace

// What a new object holds before any property is set or anything is read into it.
TEST(PvDbNewEntities, StartAtTheirClassesDefaults)
{
    const RunningKernel kernel;
    for (const PvSmartPtr<PvDbEndlessLine>& line :
         {PvSmartPtr<PvDbEndlessLine>(pvCreate<PvDbRay>()), PvSmartPtr<PvDbEndlessLine>(pvCreate<PvDbXline>())}) {
        EXPECT_EQ(line->basePoint(), PvGePoint3d());
        EXPECT_EQ(line->unitDir(), PvGeVector3d::kZAxis);
    }
    const auto vertex = pvCreate<PvDb3dPolylineVertex>();
    EXPECT_EQ(vertex->vertexFlags().bits(), 32U) << "the flag of a 3D polyline's vertex";
    EXPECT_EQ(vertex->position(), PvGePoint3d());
    const auto arc = pvCreate<PvDbArc>();
    EXPECT_EQ(arc->startAngle(), 0.0);
    EXPECT_EQ(arc->endAngle(), 0.0);
    EXPECT_TRUE(pvCreate<PvDbAttributeDefinition>()->prompt().isEmpty());
}
