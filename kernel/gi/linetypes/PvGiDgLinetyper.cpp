#include "kernel/gi/linetypes/PvGiDgLinetyper.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

PV_DEFINE_CLASS(PvGiDgLinetyper, .isAbstract = true);

PvSmartPtr<PvGiDgLinetyper> PvGiDgLinetyper::createObject()
{
    const PvRxClass* maker = pvClassDictionary().getAt(kClassName);
    if (!maker)
        throw PvError(PvResult::NotInitializedYet);
    PvSmartPtr<PvRxObject> made = maker->create();
    auto* stage = pvCast<PvGiDgLinetyper>(made.get());
    if (!stage)
        throw PvError(PvResult::NotThatKindOfClass);
    return PvSmartPtr<PvGiDgLinetyper>(stage);
}
