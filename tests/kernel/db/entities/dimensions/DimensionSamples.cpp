#include "kernel/db/entities/dimensions/PvDbDimension.h"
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
}
