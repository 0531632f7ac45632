/// Paints wood and marble textures into texels, from noise and a ramp of colours.
#pragma once

#include "kernel/gi/materials/PvGiMaterialTextureData.h"

class PvGiProceduralTexture;

/// Colours along a line, which noise-driven values pick from.
struct PvGiColorRamp {
    PvArray<std::uint32_t> colors;
    /// Values beyond 0 and 1 wrap round; without it they stop at the ends.
    bool wraps = true;

    /// The entry for a value from 0 to 1; nothing when the ramp is empty.
    std::size_t indexOf(double value) const;
    /// An index at or past the end, wrapped or stopped.
    std::size_t bound(std::size_t index) const;
    void fill(std::uint32_t color, std::size_t start, std::size_t end);
    /// How a gradient runs from its first colour to its last. The generators run theirs straight.
    enum class Curve {
        Linear = 0,
        Exponential = 1,        ///< Slow from the first colour, fast into the last.
        ReverseExponential = 2, ///< Fast from the first colour, slow into the last.
        Cosine = 3,             ///< Slow at both ends.
    };

    /// From `first` at `start` to `last` at `end`, each byte on its own curve.
    void gradient(std::uint32_t first, std::uint32_t last, std::size_t start, std::size_t end,
                  Curve curve = Curve::Linear);
};

/// Another kind of procedural texture is painted by a protocol extension of the generator's class, which this system
/// registers none of.
class PvGiProceduralGeneratorPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiProceduralGeneratorPE, PvRxObject);

    virtual bool generate(const PvGiProceduralTexture& texture, const PvGiTextureImage& image, double scale) = 0;
};

/// Colours are words with red in bits 16-23, green in 8-15 and blue in 0-7, and the texels come out so. `scale` is the
/// extent of texture space that the image covers. The first texture that needs a ramp builds it from its colours, and
/// later ones use it as it is.
class PvGiProceduralGenerator final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiProceduralGenerator, PvRxObject);

    /// Through the protocol extension; false without one.
    bool generateProcedural(const PvGiProceduralTexture& texture, const PvGiTextureImage& image, double scale);
    /// Rings: `ringNoise` is how much noise bends them, `rings` how many cross the image along its height (none for
    /// 0), and `contrast` how fast the ramp is run through.
    void generateWood(std::uint32_t color1, std::uint32_t color2, double ringNoise, double contrast, double rings,
                      const PvGiTextureImage& image, double scale);
    /// Veins: `veins` is how strongly turbulence bends them and `grain` the size of the turbulence (none for 0).
    void generateMarble(std::uint32_t color1, std::uint32_t color2, double veins, double grain,
                        const PvGiTextureImage& image, double scale);

    void setColorRamp(const PvGiColorRamp& ramp) { m_ramp = ramp; }
    const PvGiColorRamp& colorRamp() const { return m_ramp; }

private:
    PvGiColorRamp m_ramp;
};
