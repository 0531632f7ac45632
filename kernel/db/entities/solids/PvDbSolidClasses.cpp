#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"

PvRxClassList pvDbSolidClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvModelerGeometry::classDescriptor(),
        PvModelerGeometryCreator::classDescriptor(),
        PvDummyModelerGeometry::classDescriptor(),
        PvModelerGeometryOnDemand::classDescriptor(),
        PvDbModelerEntity::classDescriptor(),
        PvDb3dSolid::classDescriptor(),
        PvDbBody::classDescriptor(),
        PvDbRegion::classDescriptor(),
    };
    return kClasses;
}
