#include "kernel/gi/raster/PvGiImageAdjustment.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNeutral = 50.0;
constexpr double kPercent = 100.0;
constexpr double kIgnored = 1e-10;
constexpr double kWhite = 255.0;
/// The middle of the standard formulas: contrast stretches about 127, or 127.5 as it shrinks.
constexpr double kStretchMiddle = 127.0;
constexpr double kShrinkMiddle = 127.5;
/// How far brightness moves a value: down by 200 at brightness 0, up by 127 at brightness 100.
constexpr double kDarkeningRange = 200.0;
constexpr double kBrighteningRange = 127.0;

bool differs(double value, double neutral)
{
    return std::abs(value - neutral) > kIgnored;
}

/// Clamped to 0 to 255, then truncated.
double clampToByte(double value)
{
    return std::trunc(std::clamp(value, 0.0, kWhite));
}

/// White stays white; brightness 0 is black and 100 white.
double standardBrightness(double value, double brightness)
{
    if (brightness <= 0.0)
        return 0.0;
    if (brightness >= kPercent)
        return kWhite;
    if (value == kWhite)
        return value;
    if (brightness < kNeutral)
        return clampToByte(value - (1.0 - brightness / kNeutral) * kDarkeningRange);
    const double brighter = clampToByte(value + (brightness - kNeutral) / kNeutral * kBrighteningRange);
    return brighter == kWhite ? kWhite - 1.0 : brighter; // Only white itself stays white.
}

/// Contrast above 50 pushes values from the middle by a square law, below 50 pulls them in; 0 and 100 are linear.
double standardContrast(double value, double contrast)
{
    const double d = contrast / kNeutral;
    if (contrast > kNeutral) {
        double k = d - 1.0;
        if (contrast < kPercent)
            k *= k;
        const double distance = value <= kStretchMiddle ? value - kStretchMiddle - k * kStretchMiddle
                                                        : value - kStretchMiddle + k * kStretchMiddle;
        return clampToByte(distance + kStretchMiddle);
    }
    double k = 1.0 - d;
    if (contrast > 0.0)
        k *= k;
    if ((value == 0.0 || value == kWhite) && contrast > 0.0)
        return value;
    double distance = value - kShrinkMiddle;
    if (std::abs(distance) < kStretchMiddle || std::abs(d) <= kIgnored) {
        const double pull = k * kShrinkMiddle;
        distance = distance > 0.0 ? std::max(0.0, distance - pull) : std::min(0.0, distance + pull);
    }
    return clampToByte(distance + kShrinkMiddle);
}

double linearBrightness(double value, double brightness)
{
    return clampToByte(value + (brightness - kNeutral) / kNeutral * kBrighteningRange);
}

double linearContrast(double value, double contrast)
{
    const double k = contrast < kNeutral
                         ? contrast / kNeutral
                         : 1.0 + std::pow(std::pow(kStretchMiddle, 1.0 / 8.0) * (contrast - kNeutral) / kPercent, 8.0);
    return clampToByte(kStretchMiddle + k * (value - kStretchMiddle));
}

} // namespace

PvGiImageAdjustment::PvGiImageAdjustment(double brightness, double contrast, double fade, Rgb background,
                                         Formula formula)
    : m_adjusts(differs(brightness, kNeutral) || differs(contrast, kNeutral)), m_fades(differs(fade, 0.0))
{
    const Table adjusted = buildAdjustmentTable(brightness, contrast, formula);
    const double clamped = std::clamp(fade, 0.0, kPercent);
    m_red = m_fades ? fadedTable(adjusted, background.red, clamped) : adjusted;
    m_green = m_fades ? fadedTable(adjusted, background.green, clamped) : adjusted;
    m_blue = m_fades ? fadedTable(adjusted, background.blue, clamped) : adjusted;
}

PvGiImageAdjustment::Table PvGiImageAdjustment::fadedTable(const Table& adjusted, std::uint8_t background, double fade)
{
    Table faded{};
    for (std::size_t value = 0; value < faded.size(); ++value)
        faded[value] = fadeTowards(adjusted[value], background, fade);
    return faded;
}

std::array<std::uint8_t, 256> PvGiImageAdjustment::buildAdjustmentTable(double brightness, double contrast,
                                                                        Formula formula)
{
    const bool brightens = differs(brightness, kNeutral);
    const bool contrasts = differs(contrast, kNeutral);
    const bool linear = formula == Formula::Linear;
    std::array<std::uint8_t, 256> table{};
    for (std::size_t index = 0; index < table.size(); ++index) {
        double value = double(index);
        if (brightens)
            value = linear ? linearBrightness(value, brightness) : standardBrightness(value, brightness);
        if (contrasts)
            value = linear ? linearContrast(value, contrast) : standardContrast(value, contrast);
        table[index] = static_cast<std::uint8_t>(value);
    }
    return table;
}

std::uint8_t PvGiImageAdjustment::fadeTowards(std::uint8_t channel, std::uint8_t background, double fade)
{
    const double blended = channel + (double(background) - channel) * fade / kPercent;
    const double whole = std::floor(blended);
    return static_cast<std::uint8_t>(std::clamp(blended - whole >= 0.5 ? whole + 1.0 : whole, 0.0, kWhite));
}
