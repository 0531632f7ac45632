#include "kernel/gi/raster/PvRxRasterServices.h"

#include "kernel/runtime/modules/PvRxDynamicLinker.h"

PV_DEFINE_CLASS(PvRxRasterServices);

PvSmartPtr<PvRxRasterServices> PvRxRasterServices::load()
{
    return pvStrictCast<PvRxRasterServices>(pvDynamicLinker().loadModule(kModuleName));
}
