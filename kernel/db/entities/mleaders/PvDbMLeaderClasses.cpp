#include "kernel/db/entities/mleaders/PvDbMLeader.h"

PvRxClassList pvDbMLeaderClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbMLeader::classDescriptor(),
    };
    return kClasses;
}
