#include "kernel/db/entities/PvDbCamera.h"
#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/db/entities/PvDbEntityOverrule.h"
#include "kernel/db/entities/PvDbSequenceEnd.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"

PvRxClassList pvDbEntityClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbEntity::classDescriptor(),           PvDbCurve::classDescriptor(),
        PvDbCamera::classDescriptor(),           PvDbSequenceEnd::classDescriptor(),
        PvDbGeometryOverrule::classDescriptor(), PvDbTransformOverrule::classDescriptor(),
        PvDbLine::classDescriptor(),             PvDbCircle::classDescriptor(),
        PvDbArc::classDescriptor(),              PvDbPolyline::classDescriptor(),
    };
    return kClasses;
}
