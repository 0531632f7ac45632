#include "kernel/db/entities/hatch/PvDbHatch.h"

PvRxClassList pvDbHatchClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbHatch::classDescriptor(),
    };
    return kClasses;
}
