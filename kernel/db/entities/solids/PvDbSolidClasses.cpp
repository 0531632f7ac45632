#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvAsSurfBody.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"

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
        PvDbSurface::classDescriptor(),
        PvDbSweptSurface::classDescriptor(),
        PvDbPlaneSurface::classDescriptor(),
        PvDbRevolvedSurface::classDescriptor(),
        PvDbExtrudedSurface::classDescriptor(),
        PvDbLoftedSurface::classDescriptor(),
        PvDbNurbSurface::classDescriptor(),
        PvAsSurfBody::classDescriptor(),
    };
    return kClasses;
}
