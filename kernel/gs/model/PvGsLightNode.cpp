#include "kernel/gs/model/PvGsLightNode.h"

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

PvGsLightNode::PvGsLightNode(PvGsBaseModel& model, const PvGiDrawable& drawable, const PvGeMatrix3d& blockTransform)
    : PvGsEntityNode(model, drawable), m_blockTransform(blockTransform)
{
    cacheTraits();
}

void PvGsLightNode::cacheTraits()
{
    m_traits = std::monostate();
    const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
    if (!drawable)
        return;
    const PvGsDevice* const device = model().referenceDevice();
    const bool isSecondVersion = device && device->options().has(PvGsDevice::Option::PhotometricLights);
    switch (drawable->drawableType()) {
    case PvGiDrawableType::DistantLight:
        m_traits = traitsOf<PvGiDistantLightTraits, PvGiDistantLightTraits2>(*drawable, isSecondVersion);
        break;
    case PvGiDrawableType::PointLight:
        m_traits = traitsOf<PvGiPointLightTraits, PvGiPointLightTraits2>(*drawable, isSecondVersion);
        break;
    case PvGiDrawableType::SpotLight:
        m_traits = traitsOf<PvGiSpotLightTraits, PvGiSpotLightTraits2>(*drawable, isSecondVersion);
        break;
    case PvGiDrawableType::WebLight: m_traits = webTraitsOf(*drawable, isSecondVersion); break;
    default: pvThrowError(PvResult::InvalidInput);
    }
}

const PvGiLightTraitsData* PvGsLightNode::traits() const
{
    return std::visit(Overloaded{[](const std::monostate&) -> const PvGiLightTraitsData* { return nullptr; },
                                 [](const PvGiLightTraitsData& data) { return &data; }},
                      m_traits);
}

void PvGsLightNode::addTo(PvGsBaseVectorizer& vectorizer) const
{
    const PvGiLightTraitsData* const light = traits();
    if (!light || !light->on)
        return;
    std::visit(Overloaded{[](const std::monostate&) {},
                          [&](PvGiDistantLightTraitsData distant) {
                              distant.direction.transformBy(m_blockTransform);
                              vectorizer.addDistantLight(distant);
                          },
                          [&](PvGiPointLightTraitsData point) {
                              point.position.transformBy(m_blockTransform);
                              vectorizer.addPointLight(point);
                          },
                          [&](PvGiSpotLightTraitsData spot) {
                              spot.position.transformBy(m_blockTransform);
                              spot.target.transformBy(m_blockTransform);
                              vectorizer.addSpotLight(spot);
                          },
                          [&](PvGiWebLightTraitsData web) {
                              web.position.transformBy(m_blockTransform);
                              vectorizer.addWebLight(web);
                          }},
               m_traits);
}

void PvGsLightNode::update(PvGsThreadUpdateContext& context)
{
    if (!traits())
        cacheTraits();
    PvGsEntityNode::update(context);
}

void PvGsLightNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    if (traits())
        cacheTraits();
    PvGsEntityNode::invalidate(view, changed);
}

void PvGsLightNode::invalidateAll()
{
    if (traits())
        cacheTraits();
    PvGsEntityNode::invalidateAll();
}
