#include "kernel/db/PvDbClasses.h"
#include "kernel/layout/PvDbLayout.h"

PvRxClassList pvDbLayoutClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbPlotSettings::classDescriptor(),
        PvDbLayout::classDescriptor(),
    };
    return kClasses;
}
