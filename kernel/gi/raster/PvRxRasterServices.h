/// The module that decodes image files.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/modules/PvRxModule.h"

class PvStreamBuf;

class PvRxRasterServices : public PvRxModule
{
    PV_DECLARE_CLASS(PvRxRasterServices, PvRxModule);

    static constexpr PvStringView kModuleName = u"RxRasterServices";

    /// Null when the host has no such module. Throws NotThatKindOfClass when another module has the name.
    static PvSmartPtr<PvRxRasterServices> load();

    /// Both answer null for what cannot be read or decoded.
    virtual PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString& fileName) = 0;
    virtual PvSmartPtr<PvGiRasterImage> loadRasterImage(PvStreamBuf& stream) = 0;
};
