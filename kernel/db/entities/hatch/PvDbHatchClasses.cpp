#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/hatch/PvDbMPolygon.h"

PvRxClassList pvDbHatchClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbHatch::classDescriptor(),
        PvDbMPolygon::classDescriptor(),
    };
    return kClasses;
}
