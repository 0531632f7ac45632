#include "kernel/gs/properties/PvGsRenderSettingsProperties.h"

#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include <array>

PV_DEFINE_CLASS(PvGsRenderEnvironmentProperties);
PV_DEFINE_CLASS(PvGsRenderSettingsProperties);

namespace {

bool sameTexture(const PvGiMaterialTexture* a, const PvGiMaterialTexture* b)
{
    if (!a || !b)
        return a == b;
    return a->equals(*b);
}

bool reportsTheSame(const PvGiRenderEnvironmentTraitsData& a, const PvGiRenderEnvironmentTraitsData& b)
{
    return a.fogEnabled == b.fogEnabled && a.fogBackgroundEnabled == b.fogBackgroundEnabled &&
           a.fogColor == b.fogColor && a.nearDistance == b.nearDistance && a.farDistance == b.farDistance &&
           a.fogDensityNear == b.fogDensityNear && a.fogDensityFar == b.fogDensityFar &&
           sameTexture(a.environment.get(), b.environment.get());
}

/// The settings as far as they tell two reports apart.
PvGiMentalRayRenderSettingsTraitsData comparable(PvGiMentalRayRenderSettingsTraitsData settings)
{
    const PvGiMentalRayRenderSettingsTraitsData defaults;
    settings.extendedValue2 = defaults.extendedValue2;
    settings.extendedValue3 = defaults.extendedValue3;
    settings.extendedMultiplier = defaults.extendedMultiplier;
    settings.extendedValue4 = defaults.extendedValue4;
    return settings;
}

/// The colours of the diagnostic background, which repeat every five cells along rows, columns and diagonals.
constexpr std::array<PvCmEntityColor, 5> kCheckerColors{PvCmEntityColor(0, 128, 0), PvCmEntityColor(0, 0, 128),
                                                        PvCmEntityColor(0, 0, 0), PvCmEntityColor(128, 128, 128),
                                                        PvCmEntityColor(128, 0, 0)};
/// Makes the lower left cell grey.
constexpr int kCheckerPhase = 3;

} // namespace

bool PvGsRenderEnvironmentProperties::isUnderlyingDrawableModified() const
{
    if (!m_cache || !hasUnderlyingDrawable())
        return true;
    PvGiRenderEnvironmentTraits fresh;
    return !reportAgain(fresh) || !reportsTheSame(fresh.data(), *m_cache);
}

void PvGsRenderEnvironmentProperties::buildCache(const PvGiDrawable& drawable)
{
    PvGiRenderEnvironmentTraits traits;
    drawable.setAttributes(&traits);
    m_cache = traits.data();
}

bool PvGsRenderSettingsProperties::isUnderlyingDrawableModified() const
{
    if (!m_cache || !hasUnderlyingDrawable())
        return true;
    PvGiMentalRayRenderSettingsTraits fresh;
    return !reportAgain(fresh) || !(comparable(fresh.data) == comparable(*m_cache));
}

void PvGsRenderSettingsProperties::buildCache(const PvGiDrawable& drawable)
{
    PvGiMentalRayRenderSettingsTraits traits;
    drawable.setAttributes(&traits);
    m_cache = traits.data;
}

void PvGsRenderSettingsProperties::display(PvGsBaseVectorizer& vectorizer,
                                           PvGsPropertiesDirectRenderOutput* directOutput, PvGsPropertiesKinds mask)
{
    if (!mask.has(PvGsPropertiesKind::RenderSettings) || !m_cache || !m_cache->diagnosticBackground)
        return;
    const PvGeExtents2d corners = vectorizer.viewport().viewportEyeCorners();
    PvGePoint3d origin(corners.minPoint().x, corners.minPoint().y, 0);
    PvGePoint3d right(corners.maxPoint().x, corners.minPoint().y, 0);
    PvGePoint3d top(corners.minPoint().x, corners.maxPoint().y, 0);
    const bool isDirect = directOutput && directOutput->supports(PvGsPropertiesDirectRenderOutput::Output::Polygon);
    if (isDirect) {
        origin = vectorizer.modelTransform() * origin;
        right = vectorizer.modelTransform() * right;
        top = vectorizer.modelTransform() * top;
    }
    const PvGeVector3d across = (right - origin) / kCheckerCells;
    const PvGeVector3d up = (top - origin) / kCheckerCells;
    for (int row = 0; row < kCheckerCells; ++row) {
        for (int column = 0; column < kCheckerCells; ++column) {
            const PvGePoint3d corner = origin + across * column + up * row;
            const std::array cell{corner, corner + across, corner + across + up, corner + up};
            const PvCmEntityColor color = kCheckerColors[(row + column + kCheckerPhase) % kCheckerColors.size()];
            if (isDirect) {
                directOutput->outputPolygon(cell, color);
            } else {
                vectorizer.subEntityTraits().setTrueColor(color);
                vectorizer.polygonDc(cell);
            }
        }
    }
}
