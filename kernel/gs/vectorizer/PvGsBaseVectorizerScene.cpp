// What the view's property objects and lights have the vectorizer do.

#include "kernel/gi/traits/PvGiLightTraits.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsEntityMetafile.h"
#include "kernel/gs/model/PvGsSceneLight.h"
#include "kernel/gs/properties/PvGsViewportProperties.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

bool PvGsBaseVectorizer::displayViewportProperties(PvGsPropertiesDirectRenderOutput* directOutput,
                                                   PvGsPropertiesKinds mask)
{
    const PvSmartPtr<PvGsViewportProperties> properties(view().viewportProperties());
    if (!properties)
        return false;
    properties->display(*this, directOutput, mask);
    return true;
}

void PvGsBaseVectorizer::setViewVisualStyle(const PvGiVisualStyle* style)
{
    if (style)
        view().setVisualStyle(*style);
}

void PvGsBaseVectorizer::displayViewportScene()
{
    if (view().updateViewportProperties())
        displayViewportProperties(directRenderOutput());
}

void PvGsBaseVectorizer::addWebLight(const PvGiWebLightTraitsData& light)
{
    addPointLight(light);
}

void PvGsBaseVectorizer::addSceneLights(std::span<const PvGsNestedLight> lights)
{
    for (const PvGsNestedLight& met : lights) {
        if (const PvSmartPtr<PvGiDrawable> light = view().userGiContext().openDrawable(met.lightId))
            PvGsSceneLight(*light, view().device(), met.blockTransform).addTo(*this);
    }
}
