#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "tests/kernel/db/ClassSamples.h"

void addDimensionSamples(ClassSamples& samples)
{
    samples.addWithoutFields<PvDbAlignedDimension>();
    samples.addWithoutFields<PvDbRotatedDimension>();
    samples.addWithoutFields<PvDb3PointAngularDimension>();
    samples.addWithoutFields<PvDb2LineAngularDimension>();
    samples.addWithoutFields<PvDbRadialDimension>();
    samples.addWithoutFields<PvDbDiametricDimension>();
    samples.addWithoutFields<PvDbOrdinateDimension>();
    samples.addWithoutFields<PvDbRadialDimensionLarge>();
    samples.addWithoutFields<PvDbArcDimension>();
    samples.add<PvDbLeader>([](PvDbLeader& leader, TestDatabase&) {
        leader.appendVertex({0, 0, 0});
        leader.appendVertex({4, 3, 0});
        leader.appendVertex({6, 3, 0});
        leader.disableArrowHead();
    });
}
