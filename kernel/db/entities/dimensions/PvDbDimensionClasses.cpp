#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbDimensionRecomputePE.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"

PvRxClassList pvDbDimensionClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbDimension::classDescriptor(),
        PvDbAlignedDimension::classDescriptor(),
        PvDbRotatedDimension::classDescriptor(),
        PvDb3PointAngularDimension::classDescriptor(),
        PvDb2LineAngularDimension::classDescriptor(),
        PvDbRadialDimension::classDescriptor(),
        PvDbDiametricDimension::classDescriptor(),
        PvDbOrdinateDimension::classDescriptor(),
        PvDbRadialDimensionLarge::classDescriptor(),
        PvDbArcDimension::classDescriptor(),
        PvDbLeader::classDescriptor(),
        PvDbFcf::classDescriptor(),
        PvDbDimensionRecomputePE::classDescriptor(),
    };
    return kClasses;
}
