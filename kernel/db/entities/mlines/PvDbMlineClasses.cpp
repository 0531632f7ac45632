#include "kernel/db/entities/mlines/PvDbMline.h"

PvRxClassList pvDbMlineClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbMline::classDescriptor(),
    };
    return kClasses;
}
