/// Loads the image files that a drawing's textures and backgrounds name, from where the drawing's host finds them.
#pragma once

#include "kernel/gi/raster/PvGiRasterImageLoader.h"

/// The raster image loader of PvGiContextForDbDatabase, which the database module attaches to that class.
class PvGiRasterImageLoaderForDbDatabase final : public PvGiRasterImageLoaderPE
{
public:
    /// For a drawing database, the name is first looked up by its host with the hint (a FindFileHint); a name that
    /// the host does not find loads nothing. Null too when there are no raster services.
    PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString& fileName, PvRxObject* database,
                                                int searchHint) override;
};

/// The one loader, which never goes away.
PvGiRasterImageLoaderForDbDatabase& pvGiRasterImageLoaderForDbDatabase();
