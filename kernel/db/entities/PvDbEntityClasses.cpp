#include "kernel/db/entities/PvDbCamera.h"
#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/db/entities/PvDbEntityOverrule.h"
#include "kernel/db/entities/PvDbSequenceEnd.h"

PvRxClassList pvDbEntityClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbEntity::classDescriptor(),           PvDbCurve::classDescriptor(),
        PvDbCamera::classDescriptor(),           PvDbSequenceEnd::classDescriptor(),
        PvDbGeometryOverrule::classDescriptor(), PvDbTransformOverrule::classDescriptor(),
    };
    return kClasses;
}
