#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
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
    samples.add<PvDbFcf>([](PvDbFcf& frame, TestDatabase&) {
        frame.setText(u"{\\Fgdt;j}%%v.5%%vA");
        frame.setLocation({1, 2, 3});
        frame.setOrientation(PvGeVector3d::kZAxis, {0, 1, 0});
    });
}
