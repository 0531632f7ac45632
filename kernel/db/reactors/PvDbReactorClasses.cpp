#include "kernel/db/PvDbClasses.h"
#include "kernel/db/reactors/PvDbInterfaceClasses.h"
#include "kernel/db/reactors/PvDbObjectOverrule.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/db/reactors/PvDbTransactionReactor.h"
#include "kernel/db/reactors/PvRxEvent.h"

PV_DEFINE_CLASS(PvDbObjectReactor, .isAbstract = true);
PV_DEFINE_CLASS(PvRxEventReactor, .isAbstract = true);
PV_DEFINE_CLASS(PvEditorReactor, .isAbstract = true);
PV_DEFINE_CLASS(PvDbObjectOverrule, .isAbstract = true);
PV_DEFINE_CLASS(PvDbPropertiesOverrule, .isAbstract = true);
PV_DEFINE_CLASS(PvSelectionSet, .isAbstract = true);
PV_DEFINE_CLASS(PvSelectionSetIterator, .isAbstract = true);
PV_DEFINE_CLASS(PvDbSelectionSet, .isAbstract = true);
PV_DEFINE_CLASS(PvDbSelectionSetIterator, .isAbstract = true);
PV_DEFINE_CLASS(PvDbSelectionFilter, .isAbstract = true);
PV_DEFINE_CLASS(PvDbParametrizedSFilter, .isAbstract = true);
PV_DEFINE_CLASS(PvDbRasterImageDefTransReactor, .isAbstract = true);
PV_DEFINE_CLASS(PvDbTransactionReactor, .isAbstract = true);

PvRxClassList pvDbReactorClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbObjectReactor::classDescriptor(),
        PvRxEventReactor::classDescriptor(),
        PvEditorReactor::classDescriptor(),
        PvDbObjectOverrule::classDescriptor(),
        PvDbPropertiesOverrule::classDescriptor(),
        // Interfaces known by name only.
        PvDbSelectionFilter::classDescriptor(),
        PvDbSelectionSetIterator::classDescriptor(),
        PvDbSelectionSet::classDescriptor(),
        PvDbParametrizedSFilter::classDescriptor(),
        PvDbRasterImageDefTransReactor::classDescriptor(),
        PvDbTransactionReactor::classDescriptor(),
    };
    return kClasses;
}
