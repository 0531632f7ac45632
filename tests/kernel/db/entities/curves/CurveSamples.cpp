#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "tests/kernel/db/ClassSamples.h"
#include "tests/kernel/db/entities/TestEntities.h"

namespace {

const PvGeVector3d kTilted = PvGeVector3d(0, 1, 1).normal();

template <class Circular>
void fillCircular(Circular& curve, TestDatabase& drawing)
{
    fillEntity(curve, drawing);
    curve.setCenter({1, 2, 3});
    curve.setRadius(4);
    curve.setNormal(kTilted);
    curve.setThickness(0.5);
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
}
