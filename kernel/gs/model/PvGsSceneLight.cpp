#include "kernel/gs/model/PvGsSceneLight.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

namespace {

/// The data that the drawable sets into traits of the first or of the second version.
template <class First, class Second>
auto traitsOf(const PvGiDrawable& drawable, bool isSecondVersion)
{
    if (isSecondVersion) {
        Second traits;
        drawable.setAttributes(&traits);
        return traits.data();
    }
    First traits;
    drawable.setAttributes(&traits);
    return traits.data();
}

/// Only the second version knows web lights; the first takes a point light's traits for the web light's point part.
PvGiWebLightTraitsData webTraitsOf(const PvGiDrawable& drawable, bool isSecondVersion)
{
    if (isSecondVersion)
        return traitsOf<PvGiWebLightTraits, PvGiWebLightTraits>(drawable, true);
    PvGiWebLightTraitsData web;
    static_cast<PvGiPointLightTraitsData&>(web) = traitsOf<PvGiPointLightTraits, PvGiPointLightTraits>(drawable, false);
    web.lightType = PvGiDrawableType::WebLight;
    return web;
}

template <class... Visits>
struct Overloaded : Visits... {
    using Visits::operator()...;
};
// Not every compiler deduces the arguments of an aggregate yet.
template <class... Visits>
Overloaded(Visits...) -> Overloaded<Visits...>;

} // namespace

PvGsSceneLight::PvGsSceneLight(const PvGiDrawable& drawable, const PvGsDevice* device, const PvGeMatrix3d& placement)
    : m_placement(placement),
      m_traits(traitsOf(drawable, device && device->options().has(PvGsDevice::Option::PhotometricLights)))
{}

PvGsSceneLight::Traits PvGsSceneLight::traitsOf(const PvGiDrawable& drawable, bool isSecondVersion)
{
    switch (drawable.drawableType()) {
    case PvGiDrawableType::DistantLight:
        return ::traitsOf<PvGiDistantLightTraits, PvGiDistantLightTraits2>(drawable, isSecondVersion);
    case PvGiDrawableType::PointLight:
        return ::traitsOf<PvGiPointLightTraits, PvGiPointLightTraits2>(drawable, isSecondVersion);
    case PvGiDrawableType::SpotLight:
        return ::traitsOf<PvGiSpotLightTraits, PvGiSpotLightTraits2>(drawable, isSecondVersion);
    case PvGiDrawableType::WebLight: return webTraitsOf(drawable, isSecondVersion);
    default: throw PvError(PvResult::InvalidInput);
    }
}

const PvGiLightTraitsData& PvGsSceneLight::traits() const
{
    return std::visit([](const PvGiLightTraitsData& data) -> const PvGiLightTraitsData& { return data; }, m_traits);
}

void PvGsSceneLight::addTo(PvGsBaseVectorizer& vectorizer) const
{
    if (!traits().on)
        return;
    std::visit(Overloaded{[&](PvGiDistantLightTraitsData distant) {
                              distant.direction.transformBy(m_placement);
                              vectorizer.addDistantLight(distant);
                          },
                          [&](PvGiPointLightTraitsData point) {
                              point.position.transformBy(m_placement);
                              vectorizer.addPointLight(point);
                          },
                          [&](PvGiSpotLightTraitsData spot) {
                              spot.position.transformBy(m_placement);
                              spot.target.transformBy(m_placement);
                              vectorizer.addSpotLight(spot);
                          },
                          [&](PvGiWebLightTraitsData web) {
                              web.position.transformBy(m_placement);
                              vectorizer.addWebLight(web);
                          }},
               m_traits);
}
