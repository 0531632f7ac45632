/// The module "RasterProcessor": converts raster images between pixel layouts, sizes and palettes, mirrored on request,
/// with brightness, contrast and fade applied.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/raster/PvRxRasterServices.h"

class PvRasterProcessingServicesImpl final : public PvRasterProcessingServices
{
    PV_DECLARE_CLASS(PvRasterProcessingServicesImpl, PvRasterProcessingServices);

    static constexpr PvStringView kName = u"RasterProcessor";

    /// Attaches the conversion to every raster image, as the extension PvRasterConvertPE of their base class.
    void initApp() override;
    void uninitApp() override;

private:
    PvSmartPtr<PvRasterConvertPE> m_converter;
};

/// What the conversion flags of PvGiRasterConversion mean here.
namespace PvRasterConversionOption {
inline constexpr std::size_t kMirrorX = 0;
inline constexpr std::size_t kMirrorY = 1;
/// Has no meaning: asking for it throws NotImplementedYet.
inline constexpr std::size_t kReserved = 2;
} // namespace PvRasterConversionOption

/// A new image of the width, height, depth, pixel layout, alignment and palette of `target` (those it leaves 0 are the
/// source's), or `source` itself when nothing would change. `conversion.adjust` asks for true colour from an image with
/// a palette; `finalOption` premultiplies colours by their alpha. Sources of layouts other than a palette, 5-5-5, and
/// 24 and 32 bits in either order of red and blue throw NotImplementedYet.
PvSmartPtr<PvGiRasterImage> pvConvertRaster(const PvGiRasterImage& source, const PvGiRasterConversion& conversion,
                                            const PvGiRasterImage& target);
