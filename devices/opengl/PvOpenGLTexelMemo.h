/// The texels that a device made for its last few placements of images, for the placements alike that follow: a
/// large scan that a drawing places many times at one size, as the references to a block do, is reduced once.
#pragma once

#include "devices/opengl/PvOpenGLTexels.h"
#include "kernel/gi/raster/PvGiRasterImage.h"

#include <cstddef>
#include <memory>
#include <vector>

class PvOpenGLTexelMemo
{
public:
    /// What pvOpenGLTexelsOf makes of the placement, made now unless it was made for one alike. The texels of an image
    /// that changes over time are never kept.
    std::shared_ptr<const PvOpenGLTexels> texelsOf(const PvGiPlacedImage& placed,
                                                   const PvOpenGLTexelSettings& settings);

private:
    /// All that the texels depend on; the image is held, so that no other takes its address while it is kept.
    struct Entry {
        PvSmartPtr<const PvGiRasterImage> image;
        PvOpenGLTexelSettings settings;
        bool transparent = false;
        double brightness = 0;
        double contrast = 0;
        double fade = 0;
        std::shared_ptr<const PvOpenGLTexels> texels;

        bool isFor(const PvGiPlacedImage& placed, const PvOpenGLTexelSettings& wanted) const;
    };

    /// The most recent last, and no more texels in all than kMostBytes.
    std::vector<Entry> m_entries;
    std::size_t m_bytes = 0;
};
