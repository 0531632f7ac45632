#include "kernel/db/PvDbClasses.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayoutPaperPE.h"

PvRxClassList pvDbLayoutClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbPlotSettings::classDescriptor(),
        PvDbLayout::classDescriptor(),
        PvDbLayoutPaperPE::classDescriptor(),
    };
    return kClasses;
}
