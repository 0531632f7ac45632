#include "devices/opengl/PvGiOpenGLMaterialTextureData.h"

#include "devices/opengl/ExGsOpenGLVectorizeDevice.h"
#include "devices/opengl/PvOpenGL.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvGiOpenGLMaterialTextureData);

namespace {

constexpr std::uint32_t kAlphaShift = 24;
constexpr std::uint32_t kColorMask = 0x00FFFFFF;
/// The screen is made of this many texels on a side, repeated.
constexpr std::uint32_t kTileSide = 8;

/// Blue first to red first, or back: the first and third bytes change places.
std::uint32_t swapRedAndBlue(std::uint32_t texel)
{
    return (texel & 0xFF00FF00U) | (texel & 0xFFU) << 16 | (texel >> 16 & 0xFFU);
}

/// The smallest power of two not below the side, where doubling stops at the largest.
std::uint32_t powerOfTwoSide(std::uint32_t side, std::uint32_t largest)
{
    std::uint32_t power = 1;
    while (power < side && power < largest)
        power *= 2;
    return power;
}

std::uint32_t fittedSide(std::uint32_t side, const PvOpenGLTextureLimits& limits)
{
    return limits.nonPowerOfTwo ? std::min(side, limits.largestSide) : powerOfTwoSide(side, limits.largestSide);
}

/// The source texel that the target texel `at` of `to` takes, of `from`: the ends of both rows meet.
std::uint32_t nearestSource(std::uint32_t at, std::uint32_t to, std::uint32_t from)
{
    if (to <= 1)
        return 0;
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(at) * (from - 1) / (to - 1)));
}

PvOpenGLTextureLimits limitsOf(const PvGiTextureDeviceRecord& record)
{
    auto* const device = pvCast<ExGsOpenGLVectorizeDevice>(record.device);
    return device ? device->textureLimits() : PvOpenGLTextureLimits{};
}

} // namespace

void PvGiOpenGLMaterialTextureData::setTextureData(const PvGiTextureDeviceRecord& device, const PvGiTextureImage& image)
{
    setTexels(image, limitsOf(device));
}

void PvGiOpenGLMaterialTextureData::setTexels(const PvGiTextureImage& image, const PvOpenGLTextureLimits& limits)
{
    if (std::size_t{image.width} * image.height > image.texels.size())
        pvThrowError(PvResult::InvalidInput);
    m_stipple.reset();
    m_isBgra = limits.bgra;
    if (image.width == 0 || image.height == 0) {
        m_texels.clear();
        m_width = m_height = 0;
        return;
    }
    m_width = fittedSide(image.width, limits);
    m_height = fittedSide(image.height, limits);
    m_texels.resize(std::size_t{m_width} * m_height);
    for (std::uint32_t y = 0; y < m_height; ++y) {
        const std::size_t sourceRow = std::size_t{nearestSource(y, m_height, image.height)} * image.width;
        for (std::uint32_t x = 0; x < m_width; ++x) {
            const std::uint32_t texel = image.texels[sourceRow + nearestSource(x, m_width, image.width)];
            m_texels[std::size_t{y} * m_width + x] = m_isBgra ? texel : swapRedAndBlue(texel);
        }
    }
}

void PvGiOpenGLMaterialTextureData::textureData(PvArray<std::uint32_t>& texels, std::uint32_t& width,
                                                std::uint32_t& height) const
{
    texels = m_texels;
    if (!m_isBgra) {
        for (std::uint32_t& texel : texels)
            texel = swapRedAndBlue(texel);
    }
    width = m_width;
    height = m_height;
}

void PvGiOpenGLMaterialTextureData::setOpacity(double opacity)
{
    const auto alpha = static_cast<std::uint32_t>(std::floor(std::clamp(opacity, 0.0, 1.0) * 255.0 + 0.5));
    for (std::uint32_t& texel : m_texels)
        texel = (texel & kColorMask) | alpha << kAlphaShift;
}

void PvGiOpenGLMaterialTextureData::toStipple()
{
    Stipple stipple{};
    if (m_width >= kTileSide && m_height >= kTileSide) {
        constexpr std::uint32_t kBytesPerRow = kStippleSide / 8;
        for (std::uint32_t row = 0; row < kStippleSide; ++row) {
            std::uint8_t bits = 0;
            for (std::uint32_t column = 0; column < kTileSide; ++column) {
                if (m_texels[std::size_t{row % kTileSide} * m_width + column] >> kAlphaShift)
                    bits |= static_cast<std::uint8_t>(1U << column);
            }
            for (std::uint32_t byte = 0; byte < kBytesPerRow; ++byte)
                stipple[row * kBytesPerRow + byte] = bits;
        }
    }
    m_stipple = stipple;
    m_texels.clear();
    m_width = m_height = 0;
}

void PvGiOpenGLMaterialTextureData::bindTexture() const
{
    if (m_stipple) {
        glDisable(GL_POLYGON_STIPPLE);
        glPolygonStipple(m_stipple->data());
        glEnable(GL_POLYGON_STIPPLE);
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The texels hold no border of their own: a cropped texture is clamped to the clear border colour instead.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height), 0,
                 m_isBgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, m_texels.data());
}
