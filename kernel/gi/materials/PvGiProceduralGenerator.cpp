#include "kernel/gi/materials/PvGiProceduralGenerator.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/materials/PvGiNoiseGenerator.h"

#include <cmath>
#include <numbers>

PV_DEFINE_CLASS(PvGiProceduralGeneratorPE, .isAbstract = true);
PV_DEFINE_CLASS(PvGiProceduralGenerator);

namespace {

/// The value `t` of the way from `a` to `b` along the curve.
double mix(double a, double b, double t, PvGiColorRamp::Curve curve)
{
    // The exponential curves rise from 1/256 of the way to all of it.
    constexpr double kExponentBits = 8, kExponentRange = 256;
    switch (curve) {
    case PvGiColorRamp::Curve::Linear: break;
    case PvGiColorRamp::Curve::Exponential: return a + std::exp2(kExponentBits * t) / kExponentRange * (b - a);
    case PvGiColorRamp::Curve::ReverseExponential:
        return b + std::exp2(kExponentBits * (1 - t)) / kExponentRange * (a - b);
    case PvGiColorRamp::Curve::Cosine: {
        const double d = (1 - std::cos(std::numbers::pi * t)) / 2;
        return (1 - d) * a + d * b;
    }
    }
    return a + (b - a) * t;
}

std::uint32_t mixBytes(std::uint32_t first, std::uint32_t last, double t, PvGiColorRamp::Curve curve)
{
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = (first >> shift) & 0xFF;
        const double b = (last >> shift) & 0xFF;
        mixed |= static_cast<std::uint32_t>(static_cast<int>(mix(a, b, t, curve)) & 0xFF) << shift;
    }
    return mixed;
}

/// Calls `paint` with each texel's place in texture space, and stores what it answers.
template <class Paint>
void paintTexels(const PvGiTextureImage& image, double scale, Paint paint)
{
    if (image.width == 0)
        return;
    const std::size_t count = std::min(image.texels.size(), std::size_t{image.width} * image.height);
    for (std::size_t texel = 0; texel < count; ++texel) {
        const double row = static_cast<double>(texel / image.width);
        const double column = static_cast<double>(texel % image.width);
        image.texels[texel] = paint(scale * column / image.width, scale * row / image.height);
    }
}

} // namespace

std::size_t PvGiColorRamp::indexOf(double value) const
{
    if (colors.empty())
        return 0;
    if (!std::isfinite(value))
        value = 0;
    if (!wraps)
        value = std::clamp(value, 0.0, 1.0);
    else if (value < 0 || value > 1)
        value -= std::floor(value);
    return static_cast<std::size_t>(value * static_cast<double>(colors.size() - 1));
}

std::size_t PvGiColorRamp::bound(std::size_t index) const
{
    if (index < colors.size())
        return index;
    return wraps ? index % colors.size() : colors.size() - 1;
}

void PvGiColorRamp::fill(std::uint32_t color, std::size_t start, std::size_t end)
{
    if (colors.empty())
        return;
    for (std::size_t i = bound(start); i <= bound(end); ++i)
        colors[i] = color;
}

void PvGiColorRamp::gradient(std::uint32_t first, std::uint32_t last, std::size_t start, std::size_t end, Curve curve)
{
    if (colors.empty())
        return;
    start = bound(start);
    end = bound(end);
    if (start == end) {
        colors[start] = first;
        return;
    }
    for (std::size_t k = start; k <= end; ++k)
        colors[k] = mixBytes(first, last, static_cast<double>(k - start) / static_cast<double>(end - start), curve);
}

bool PvGiProceduralGenerator::generateProcedural(const PvGiProceduralTexture& texture, const PvGiTextureImage& image,
                                                 double scale)
{
    auto* painter = pvCast<PvGiProceduralGeneratorPE>(queryInterface(PvGiProceduralGeneratorPE::classDescriptor()));
    return painter && painter->generate(texture, image, scale);
}

void PvGiProceduralGenerator::generateWood(std::uint32_t color1, std::uint32_t color2, double ringNoise,
                                           double contrast, double rings, const PvGiTextureImage& image, double scale)
{
    const PvSmartPtr<PvGiNoiseGenerator> noise = PvGiNoiseGenerator::createObject(PvGiNoiseGenerator::kTextureSeed);
    if (m_ramp.colors.empty()) {
        m_ramp.colors.resize(image.width);
        m_ramp.gradient(color1, color2, m_ramp.indexOf(0), m_ramp.indexOf(0.5));
        m_ramp.gradient(color2, color1, m_ramp.indexOf(0.5), m_ramp.indexOf(1));
    }
    const double length = static_cast<double>(m_ramp.colors.size());
    paintTexels(image, scale, [&](double x, double y) -> std::uint32_t {
        if (m_ramp.colors.empty())
            return 0;
        // Without rings the grain runs straight: a ring count of 0 would divide by zero.
        const double ringTerm = rings != 0 ? length / rings * y : 0.0;
        double entry =
            std::trunc((noise->noise3({x, y, 0}) * std::floor(length / 4) * ringNoise + ringTerm) * contrast);
        if (!std::isfinite(entry))
            entry = 0;
        if (entry < 0) {
            entry = std::fmod(entry, length);
            if (entry < 0)
                entry += length;
        }
        if (entry >= length)
            entry = m_ramp.wraps ? std::fmod(entry, length) : length - 1;
        return m_ramp.colors[static_cast<std::size_t>(entry)];
    });
}

void PvGiProceduralGenerator::generateMarble(std::uint32_t color1, std::uint32_t color2, double veins, double grain,
                                             const PvGiTextureImage& image, double scale)
{
    const PvSmartPtr<PvGiNoiseGenerator> noise = PvGiNoiseGenerator::createObject(PvGiNoiseGenerator::kTextureSeed);
    if (m_ramp.colors.empty()) {
        m_ramp.colors.resize(image.width);
        m_ramp.gradient(color2, color1, m_ramp.indexOf(0), m_ramp.indexOf(1));
    }
    paintTexels(image, scale, [&](double x, double y) -> std::uint32_t {
        if (m_ramp.colors.empty())
            return 0;
        // A grain of 0 would divide by zero: the turbulence then stays at the origin.
        const PvGePoint3d at = grain != 0 ? PvGePoint3d(2 * x / grain, 2 * y / grain, 0) : PvGePoint3d();
        const double value = std::sin(noise->turbulence(at, 1) * 10 * veins + x);
        return m_ramp.colors[m_ramp.indexOf((value + 1) / 2)];
    });
}
