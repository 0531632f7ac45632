#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbEndlessLine.h"
#include "kernel/db/entities/curves/PvDbHelix.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/curves/PvDbShape.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbPolygonMesh.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/meshes/PvDbSubDMesh.h"
#include "kernel/db/entities/ole/PvDbOle2Frame.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "tests/kernel/db/ClassSamples.h"
#include "tests/kernel/db/entities/TestEntities.h"

namespace {

const PvGeVector3d kTilted = PvGeVector3d(0, 1, 1).normal();
/// For entities that file their points in the plane of the normal: its axes are exact, as DXF text needs.
constexpr PvGeVector3d kUpsideDown(0, 0, -1);

template <class Circular>
void fillCircular(Circular& curve, TestDatabase& drawing)
{
    fillEntity(curve, drawing);
    curve.setCenter({1, 2, 3});
    curve.setRadius(4);
    curve.setNormal(kUpsideDown);
    curve.setThickness(0.5);
}

template <class Quad>
void fillQuad(Quad& quad, TestDatabase& drawing)
{
    fillEntity(quad, drawing);
    quad.setNormal(kTilted);
    quad.setPointsInPlane({PvGePoint2d(0, 0), PvGePoint2d(1, 0), PvGePoint2d(0, 1), PvGePoint2d(1, 2)}, 3);
    quad.setThickness(2);
}

template <class Line>
void fillEndlessLine(Line& line, TestDatabase& drawing)
{
    fillEntity(line, drawing);
    line.setBasePoint({1, 2, 3});
    line.setUnitDir({0, 3, 4});
}

template <class Vertex>
void fillVertex(Vertex& vertex, TestDatabase& drawing)
{
    fillEntity(vertex, drawing);
    vertex.setPosition({1, 2, 3});
    vertex.setVertexType(PvDbVertexType::SplineFit);
}

} // namespace

void addCurveSamples(ClassSamples& samples)
{
    samples.add<PvDbLine>([](PvDbLine& line, TestDatabase& drawing) {
        fillEntity(line, drawing);
        line.setStartPoint({1, 2, 3});
        line.setEndPoint({-4, 5, 6});
        line.setNormal(kTilted);
        line.setThickness(2);
    });
    samples.add<PvDbCircle>(fillCircular<PvDbCircle>);
    samples.add<PvDbArc>([](PvDbArc& arc, TestDatabase& drawing) {
        fillCircular(arc, drawing);
        arc.setStartAngle(1);
        arc.setEndAngle(5);
    });
    samples.add<PvDbPolyline>([](PvDbPolyline& polyline, TestDatabase& drawing) {
        fillEntity(polyline, drawing);
        polyline.addVertexAt(0, {1, 2}, 0.5, 1, 2, 7);
        polyline.addVertexAt(1, {3, 4});
        polyline.addVertexAt(2, {-5, 6}, -1, 0, 3);
        polyline.setElevation(2);
        polyline.setThickness(-1);
        polyline.setNormal(kTilted);
        polyline.setClosed(true);
        polyline.setPlinegen(true);
    });
    samples.add<PvDbEllipse>([](PvDbEllipse& ellipse, TestDatabase& drawing) {
        fillEntity(ellipse, drawing);
        ellipse.set({1, 2, 3}, kTilted, {4, 0, 0}, 0.5, 1, 2);
    });
    samples.add<PvDbPoint>([](PvDbPoint& point, TestDatabase& drawing) {
        fillEntity(point, drawing);
        point.setPosition({1, 2, 3});
        point.setNormal(kTilted);
        point.setThickness(4);
        point.setEcsRotation(0.5);
    });
    samples.add<PvDbSpline>([](PvDbSpline& spline, TestDatabase& drawing) {
        fillEntity(spline, drawing);
        const PvGePoint3d points[] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}};
        const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
        const double weights[] = {1, 2, 2, 1};
        spline.setNurbsData(3, true, false, false, points, knots, weights);
    });
    samples.add<PvDbHelix>([](PvDbHelix& helix, TestDatabase& drawing) {
        fillEntity(helix, drawing);
        PvDbHelix::Parameters parameters;
        parameters.axisBasePoint = {1, 2, 3};
        parameters.startPoint = {3, 2, 3};
        parameters.topRadius = 1.5;
        parameters.turns = 2.5;
        parameters.turnHeight = 0.75;
        parameters.rightHanded = false;
        parameters.constraint = 1;
        helix.setParameters(parameters);
    });
    samples.add<PvDbSubDMesh>([](PvDbSubDMesh& mesh, TestDatabase& drawing) {
        fillEntity(mesh, drawing);
        // Two quads sharing an edge.
        mesh.setMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}, {2, 1, 1}},
                     {4, 0, 1, 2, 3, 4, 1, 4, 5, 2});
        mesh.setSubdivisionLevel(2);
        mesh.setEdgeCrease(0, 1.5);
        mesh.setEdgeCrease(1, -1);
    });
    samples.add<PvDbSolid>(fillQuad<PvDbSolid>);
    samples.add<PvDbTrace>(fillQuad<PvDbTrace>);
    samples.add<PvDbFace>([](PvDbFace& face, TestDatabase& drawing) {
        fillEntity(face, drawing);
        face.setVertexAt(0, {1, 2, 3});
        face.setVertexAt(1, {4, 5, 6});
        face.setVertexAt(2, {7, 8, -9});
        face.setInvisibleEdges(0b0101);
    });
    samples.add<PvDb2dVertex>([](PvDb2dVertex& vertex, TestDatabase& drawing) {
        fillVertex(vertex, drawing);
        vertex.setBulge(0.5);
        vertex.setStartWidth(1);
        vertex.setEndWidth(2);
        vertex.setTangent(1.5);
    });
    samples.add<PvDb3dPolylineVertex>(fillVertex<PvDb3dPolylineVertex>);
    samples.add<PvDbPolygonMeshVertex>(fillVertex<PvDbPolygonMeshVertex>);
    samples.add<PvDbPolyFaceMeshVertex>(fillVertex<PvDbPolyFaceMeshVertex>);
    samples.add<PvDb2dPolyline>([](PvDb2dPolyline& polyline, TestDatabase& drawing) {
        fillEntity(polyline, drawing);
        polyline.setPolylineFlags({PvDbPolylineFlag::Closed, PvDbPolylineFlag::SplineFit});
        polyline.setSmoothing(PvDbSmoothing::Quadratic);
        polyline.setElevation(2);
        polyline.setDefaultStartWidth(1);
        polyline.setDefaultEndWidth(3);
        polyline.setNormal(kTilted);
        polyline.setThickness(4);
    });
    samples.add<PvDb3dPolyline>([](PvDb3dPolyline& polyline, TestDatabase& drawing) {
        fillEntity(polyline, drawing);
        polyline.setPolyType(PvDb3dPolyline::Type::CubicSpline);
        polyline.setClosed(true);
    });
    samples.add<PvDbRay>(fillEndlessLine<PvDbRay>);
    samples.add<PvDbXline>(fillEndlessLine<PvDbXline>);
    samples
        .add<PvDbShape>([](PvDbShape& shape, TestDatabase& drawing) {
            fillEntity(shape, drawing);
            shape.setPosition({1, 2, 3});
            shape.setSize(2);
            shape.setRotation(0.5);
            shape.setWidthFactor(0.75);
            shape.setOblique(0.25);
            shape.setThickness(3);
            shape.setNormal(kTilted);
            shape.setShapeNumber(7);
            shape.setStyleId(drawing.add());
            shape.setName(u"BOX");
        })
        .dxfKeepsEverything = false;
    samples.add<PvDbFaceRecord>([](PvDbFaceRecord& face, TestDatabase& drawing) {
        fillEntity(face, drawing);
        face.setVertexAt(0, 1);
        face.setVertexAt(1, -2);
        face.setVertexAt(2, 3);
    });
    samples.add<PvDbPolyFaceMesh>(fillEntity);
    samples.add<PvDbPolygonMesh>([](PvDbPolygonMesh& mesh, TestDatabase& drawing) {
        fillEntity(mesh, drawing);
        mesh.setSize(3, 4);
        mesh.setSurfaceDensity(6, 8);
        mesh.setMClosed(true);
        mesh.setSmoothing(PvDbSmoothing::Bezier);
    });
    samples
        .add<PvDbOle2Frame>([](PvDbOle2Frame& frame, TestDatabase& drawing) {
            fillEntity(frame, drawing);
            frame.setPosition(
                {.upperLeft = {1, 5, 0}, .upperRight = {4, 5, 0}, .lowerLeft = {1, 2, 0}, .lowerRight = {4, 2, 0}});
        })
        .dxfKeepsEverything = false; // DXF names an item without a type text "OLE".
    samples.addWithoutFields<PvDbOleFrame>();
}
