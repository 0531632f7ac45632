#include "kernel/gi/raster/PvRxRasterServices.h"

#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <algorithm>

PV_DEFINE_CLASS(PvRxRasterServices);
PV_DEFINE_CLASS(PvRasterProcessingServices);

PvSmartPtr<PvRxRasterServices> PvRxRasterServices::load()
{
    return pvStrictCast<PvRxRasterServices>(pvDynamicLinker().loadModule(kModuleName));
}

bool PvRxRasterServices::isFormatSupported(std::uint32_t format) const
{
    return std::ranges::find(supportedFormats(), format) != supportedFormats().end();
}
