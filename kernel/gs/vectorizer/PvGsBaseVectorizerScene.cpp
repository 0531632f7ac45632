// What the view's property objects and lights have the vectorizer do.

#include "kernel/gi/traits/PvGiLightTraits.h"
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
