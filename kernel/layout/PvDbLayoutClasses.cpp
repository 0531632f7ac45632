#include "kernel/db/PvDbClasses.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayoutPaperPE.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"

PvRxClassList pvDbLayoutClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbPlotSettings::classDescriptor(),
        PvDbLayout::classDescriptor(),
        PvDbLayoutPaperPE::classDescriptor(),
        PvDbPlotSettingsValidator::classDescriptor(),
        PvDbPlotSettingsValidatorPE::classDescriptor(),
    };
    return kClasses;
}
