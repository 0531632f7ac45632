#include "kernel/gi/linetypes/PvGiDgLinetyper.h"

#include "kernel/runtime/modules/PvRxClassDictionary.h"

PV_DEFINE_CLASS(PvGiDgLinetyper, .isAbstract = true);

PvSmartPtr<PvGiDgLinetyper> PvGiDgLinetyper::createObject()
{
    return pvCreateRegistered<PvGiDgLinetyper>(kClassName);
}
