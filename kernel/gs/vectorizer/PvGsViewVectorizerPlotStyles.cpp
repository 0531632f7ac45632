// From the effective traits to the pen that plots them.

#include "kernel/gs/vectorizer/PvGsViewVectorizer.h"

#include "kernel/gs/PvGsDevice.h"

namespace {

using Style = PvPsPlotStyleData;

constexpr PvCmEntityColor kBlack(0, 0, 0);
constexpr PvCmEntityColor kWhite(255, 255, 255);
constexpr int kFullInk = 100;

PvCmEntityColor paletteColor(const PvGsDevice* device, int index)
{
    if (!device)
        pvThrowError(PvResult::InvalidIndex);
    return PvCmEntityColor::fromRgb(pvSwapRedAndBlue(device->logicalPalette()[index]));
}

/// Only black and white are rescued: any other colour that matches the background is meant to.
PvCmEntityColor contrasted(PvCmEntityColor color, PvCmEntityColor background)
{
    if (color != background)
        return color;
    if (background == kBlack)
        return kWhite;
    return background == kWhite ? kBlack : color;
}

PvCmEntityColor screened(PvCmEntityColor color, PvCmEntityColor background, int percent)
{
    if (percent < 0 || percent >= kFullInk)
        return color;
    const auto mix = [percent](int ink, int paper) {
        return static_cast<std::uint8_t>((ink * percent + paper * (kFullInk - percent) + kFullInk / 2) / kFullInk);
    };
    return {mix(color.red(), background.red()), mix(color.green(), background.green()),
            mix(color.blue(), background.blue())};
}

PvCmEntityColor greyed(PvCmEntityColor color)
{
    const auto luma = static_cast<std::uint8_t>((30 * color.red() + 59 * color.green() + 11 * color.blue()) / 100);
    return {luma, luma, luma};
}

/// What is drawn without plot styles, such as the sheet of paper in the background's colour, keeps its colour even
/// where it matches the background, and so does what masks in the background's colour.
PvCmEntityColor plottedColor(const Style& style, const PvGiSubEntityTraitsData& traits, const PvGsDevice* device)
{
    if (traits.drawFlags.has(PvGiDrawFlag::BackgroundFill))
        return paletteColor(device, 0);
    const PvCmEntityColor background = paletteColor(device, 0);
    PvCmEntityColor color = style.color == Style::kEntityColor ? traits.color : style.color;
    if (color.isIndexed() || color.isForeground())
        color = paletteColor(device, color.colorIndex());
    if (traits.drawFlags.has(PvGiDrawFlag::NoPlotStyle))
        return color;

    color = screened(contrasted(color, background), background, style.screening);
    return style.colorPolicy.has(Style::ColorPolicy::Grayscale) ? greyed(color) : color;
}

} // namespace

PvGsViewVectorizer::PlotStyleKey PvGsViewVectorizer::plotStyleKey(const PvGiSubEntityTraitsData& traits) const
{
    if (m_view.mode() != PvGiRenderMode::Optimized2d || traits.drawFlags.has(PvGiDrawFlag::NoPlotStyle))
        return {};
    if (m_plotStyleType == PvGiContext::PlotStyleType::Named)
        return {.name = traits.plotStyleNameId};
    if (m_plotStyleType == PvGiContext::PlotStyleType::ByColor && traits.color.isByAci())
        return {.colorIndex = traits.color.colorIndex()};
    return {};
}

const PvPsPlotStyleData& PvGsViewVectorizer::plotStyleData(const PvGiSubEntityTraitsData& traits)
{
    const PlotStyleKey key = plotStyleKey(traits);
    if (key == m_plotStyleKey)
        return m_plotStyle;

    if (key.name)
        m_plotStyle = context().plotStyleOfName(key.name);
    else
        m_plotStyle = key.colorIndex >= 0 ? context().plotStyleOfColor(key.colorIndex) : Style();
    m_plotStyleKey = key;
    return m_plotStyle;
}

PvPsPlotStyleData PvGsViewVectorizer::effectivePlotStyle(const PvGiSubEntityTraitsData& traits)
{
    Style style = plotStyleData(traits);

    style.color = plottedColor(style, traits, m_view.device());
    style.colorPolicy.set(Style::ColorPolicy::OwnColor, style.color != kWhite);

    if (m_plotLineweight)
        style.lineweight = *m_plotLineweight;
    else if (style.lineweight < 0.0)
        style.lineweight = static_cast<int>(traits.lineWeight) / 100.0;

    if (traits.fillType != PvGiFillType::Always)
        style.fillStyle = Style::kEntityFill;
    else if (style.fillStyle == Style::kEntityFill)
        style.fillStyle = Style::kSolidFill;
    return style;
}
