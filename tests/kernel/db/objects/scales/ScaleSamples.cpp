#include "kernel/db/objects/scales/PvDbScale.h"
#include "tests/kernel/db/ClassSamples.h"

void addScaleSamples(ClassSamples& samples)
{
    samples.add<PvDbScale>([](PvDbScale& scale, TestDatabase&) {
        scale.setScaleName(u"1:25");
        scale.setPaperUnits(1);
        scale.setDrawingUnits(25);
        scale.setIsUnitScale(true);
    });
}
