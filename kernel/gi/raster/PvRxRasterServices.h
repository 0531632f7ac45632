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

    /// The codes of the file formats that the module reads; none unless it says so.
    virtual std::span<const std::uint32_t> supportedFormats() const { return {}; }
    bool isFormatSupported(std::uint32_t format) const;
};

/// The module that processes images, such as converting them between pixel layouts; others implement it.
class PvRasterProcessingServices : public PvRxModule
{
    PV_DECLARE_CLASS(PvRasterProcessingServices, PvRxModule);
};
