#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "tests/kernel/db/ClassSamples.h"

void addVisualStyleSamples(ClassSamples& samples)
{
    samples.add<PvDbVisualStyle>([](PvDbVisualStyle& style, TestDatabase&) {
        style.setDescription(u"Drafting");
        style.setType(9);
        style.setInternalUseOnly(true);
        style.setProperty(static_cast<int>(PvGiVisualStyle::Property::EdgeColor),
                          PvGiVariant(PvCmEntityColor(10, 20, 30)));
        style.setProperty(static_cast<int>(PvGiVisualStyle::Property::FaceOpacity), PvGiVariant(0.25), 0);
        style.setProperty(static_cast<int>(PvGiVisualStyle::Property::DisplayBrightness), PvGiVariant(49.0));
        style.setProperty(41, PvGiVariant(PvCmEntityColor(1, 2, 3)));
    });
}
