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

std::optional<std::int32_t> pvFindRasterOption(PvRasterOptions options, std::uint32_t key)
{
    for (const PvRasterOption& option : options) {
        if (option.key == 0)
            break;
        if (option.key == key)
            return option.value;
    }
    return std::nullopt;
}

PvString PvRxRasterServices::formatExtension(std::uint32_t, PvString* filter) const
{
    if (filter)
        filter->clear();
    return {};
}
