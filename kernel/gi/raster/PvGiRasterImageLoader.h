/// Loads the image files that textures and backgrounds name.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvString.h"

class PvGiContext;

/// Attached to the class of a context that knows where a drawing's files are to be found.
class PvGiRasterImageLoaderPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiRasterImageLoaderPE, PvRxObject);

    /// `searchHint` tells the host what kind of file is sought.
    virtual PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString& fileName, PvRxObject* database,
                                                        int searchHint) = 0;
};

class PvGiRasterImageLoader : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiRasterImageLoader, PvRxObject);

    /// Through the loader extension of this class, else that of the context, else the raster services with the name as
    /// it stands. Null when there is no image, or nothing to load it with.
    PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString& fileName, const PvGiContext& context,
                                                int searchHint = 0) const;
};
