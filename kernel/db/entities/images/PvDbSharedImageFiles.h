/// The pictures that image definitions have read from their files, shared by every definition of any drawing that
/// names one state of one file: a drawing whose many definitions name one large scan holds its pixels once.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvString.h"

#include <functional>

class PvDbSharedImageFiles
{
public:
    /// The picture of the file at `path` as it is now: one that a definition holds already, or else what `read`
    /// answers, which is shared from then on unless it is null or the file changed while it was read. What `read`
    /// throws passes on, and nothing is kept of it.
    static PvSmartPtr<PvGiRasterImage> find(const PvString& path,
                                            const std::function<PvSmartPtr<PvGiRasterImage>()>& read);
    /// Lets go of each picture that nothing but this list holds any more.
    static void forgetUnused();
    /// How many pictures are shared now.
    static std::size_t count();
};
