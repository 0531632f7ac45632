#include "kernel/gi/raster/PvGiRasterImageLoader.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/raster/PvRxRasterServices.h"

PV_DEFINE_CLASS(PvGiRasterImageLoaderPE);
PV_DEFINE_CLASS(PvGiRasterImageLoader);

PvSmartPtr<PvGiRasterImage> PvGiRasterImageLoader::loadRasterImage(const PvString& fileName, const PvGiContext& context,
                                                                   int searchHint) const
{
    auto* extension = pvQuery<PvGiRasterImageLoaderPE>(this);
    if (!extension)
        extension = pvQuery<PvGiRasterImageLoaderPE>(&context);
    if (extension)
        return extension->loadRasterImage(fileName, context.database(), searchHint);

    const PvSmartPtr<PvRxRasterServices> services = PvRxRasterServices::load();
    return services ? services->loadRasterImage(fileName) : nullptr;
}
