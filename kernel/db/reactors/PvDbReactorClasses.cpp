#include "kernel/db/PvDbClasses.h"
#include "kernel/db/reactors/PvDbObjectOverrule.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/db/reactors/PvRxEvent.h"

PV_DEFINE_CLASS(PvDbObjectReactor, .isAbstract = true);
PV_DEFINE_CLASS(PvRxEventReactor, .isAbstract = true);
PV_DEFINE_CLASS(PvEditorReactor, .isAbstract = true);
PV_DEFINE_CLASS(PvDbObjectOverrule, .isAbstract = true);
PV_DEFINE_CLASS(PvDbPropertiesOverrule, .isAbstract = true);

PvRxClassList pvDbReactorClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbObjectReactor::classDescriptor(),      PvRxEventReactor::classDescriptor(),
        PvEditorReactor::classDescriptor(),        PvDbObjectOverrule::classDescriptor(),
        PvDbPropertiesOverrule::classDescriptor(),
    };
    return kClasses;
}
