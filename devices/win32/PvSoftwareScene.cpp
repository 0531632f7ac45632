#include "devices/win32/PvSoftwareScene.h"

#include "kernel/gi/conveyor/PvGiHLRemover.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/properties/PvGsProperties.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvScopeExit.h"

void pvDisplaySoftwareViewportScene(PvGsBaseVectorizer& vectorizer, PvGiHLRemover& hiddenLines,
                                    const std::function<void(bool on)>& drawFlat)
{
    if (vectorizer.PvGsBaseVectorizer::renderMode() == PvGiRenderMode::Optimized2d) {
        if (vectorizer.view().updateViewportProperties())
            vectorizer.displayViewportProperties(vectorizer.directRenderOutput(),
                                                 kPvGsAllProperties.without(PvGsPropertiesKind::Background));
        return;
    }
    const bool removed = hiddenLines.isEnabled();
    PvGiSubEntityTraits& traits = vectorizer.subEntityTraits();
    const PvGiFillType fill = traits.fillType();
    drawFlat(true);
    if (removed)
        hiddenLines.enable(false);
    traits.setFillType(PvGiFillType::Always);
    const PvScopeExit restore([&] {
        drawFlat(false);
        if (removed)
            hiddenLines.enable(true);
        vectorizer.subEntityTraits().setFillType(fill);
        vectorizer.onTraitsModified();
    });
    vectorizer.onTraitsModified();
    vectorizer.PvGsBaseVectorizer::displayViewportScene();
}
