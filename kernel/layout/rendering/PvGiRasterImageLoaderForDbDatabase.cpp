#include "kernel/layout/rendering/PvGiRasterImageLoaderForDbDatabase.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/gi/raster/PvRxRasterServices.h"

PvSmartPtr<PvGiRasterImage> PvGiRasterImageLoaderForDbDatabase::loadRasterImage(const PvString& fileName,
                                                                                PvRxObject* database, int searchHint)
{
    PvString path = fileName;
    if (const auto* drawing = pvCast<PvDbDatabase>(database)) {
        PvDbHostAppServices& host = drawing->appServices() ? *drawing->appServices() : PvDbHostAppServices::plain();
        path = host.findFile(fileName, drawing, static_cast<FindFileHint>(searchHint));
    }
    if (path.isEmpty())
        return nullptr;
    const PvSmartPtr<PvRxRasterServices> services = PvRxRasterServices::load();
    return services ? services->loadRasterImage(path) : nullptr;
}

PvGiRasterImageLoaderForDbDatabase& pvGiRasterImageLoaderForDbDatabase()
{
    // Keeps the reference it is born with, so the pointers that the class extension holds never free it.
    static PvGiRasterImageLoaderForDbDatabase loader;
    return loader;
}
