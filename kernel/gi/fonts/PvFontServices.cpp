#include "kernel/gi/fonts/PvFontServices.h"

#include "kernel/runtime/modules/PvRuntime.h"

PV_DEFINE_CLASS(PvFontServices);

PvSmartPtr<PvFontServices> PvFontServices::registered()
{
    return pvStrictCast<PvFontServices>(pvSystemRegistry().getAt(kServiceName));
}
