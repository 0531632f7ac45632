#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "tests/kernel/db/ClassSamples.h"

void addMlineStyleSamples(ClassSamples& samples)
{
    samples.add<PvDbMlineStyle>([](PvDbMlineStyle& style, TestDatabase&) {
        style.setName(u"Wall");
        style.setDescription(u"Two skins");
        style.setFillColor(PvCmColor::fromIndex(3));
        style.setStartAngle(1);
        style.setEndAngle(2);
        style.setFlags(PvFlags<PvDbMlineStyle::Flag>::fromBits(0x631));
        style.addElement(0.25, PvCmColor::fromIndex(1), {});
        style.addElement(-0.25, PvCmColor::fromRGB(10, 20, 30), {});
    });
}
