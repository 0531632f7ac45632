/// The texels of a material's map as the OpenGL view uploads them, or the screen of a transparency made from them.
#pragma once

#include "kernel/gi/materials/PvGiMaterialTextureData.h"

#include <array>
#include <optional>

/// What the context that will show a texture takes.
struct PvOpenGLTextureLimits {
    /// Whether a side may be any length; else each becomes a power of two.
    bool nonPowerOfTwo = false;
    /// Whether OpenGL takes texels blue first ("GL_EXT_bgra"); else they are kept red first.
    bool bgra = false;
    /// The longest side that the context takes.
    std::uint32_t largestSide = 1024;
};

/// The texture entries of the OpenGL view make it through its class descriptor.
class PvGiOpenGLMaterialTextureData final : public PvGiMaterialTextureData
{
    PV_DECLARE_CLASS(PvGiOpenGLMaterialTextureData, PvGiMaterialTextureData);

    /// The side of the polygon stipple that a screen is, in pixels.
    static constexpr std::uint32_t kStippleSide = 32;
    using Stipple = std::array<std::uint8_t, kStippleSide * kStippleSide / 8>;

    /// The limits are those of the OpenGL device that the record names, else the defaults of PvOpenGLTextureLimits.
    void setTextureData(const PvGiTextureDeviceRecord& device, const PvGiTextureImage& image) override;
    /// Blue first, whatever order they are kept in.
    void textureData(PvArray<std::uint32_t>& texels, std::uint32_t& width, std::uint32_t& height) const override;
    bool haveData() const override { return !m_texels.empty(); }

    /// Fits the image to the limits, by taking the nearest texel, and keeps its texels in the order that they allow.
    void setTexels(const PvGiTextureImage& image, const PvOpenGLTextureLimits& limits);
    /// Uploads the texels to the bound texture, or sets the screen as the polygon stipple.
    void bindTexture() const;

    /// Every texel's alpha becomes the opacity, from 0 to 1, of 255.
    void setOpacity(double opacity);
    /// Makes a screen of the first 8 by 8 texels, repeated: a texel lets the face through where its alpha is not 0.
    /// The texels go.
    void toStipple();
    const std::optional<Stipple>& stipple() const { return m_stipple; }

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    bool isBgra() const { return m_isBgra; }
    /// A cropped texture is uploaded with a border: what lies outside it is clear.
    void setBorder(int border) { m_border = border; }
    int border() const { return m_border; }

private:
    PvArray<std::uint32_t> m_texels;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_isBgra = false;
    int m_border = 0;
    std::optional<Stipple> m_stipple;
};
