#include "kernel/db/objects/colors/PvDbColor.h"
#include "tests/kernel/db/ClassSamples.h"

void addColorSamples(ClassSamples& samples)
{
    samples.add<PvDbColor>([](PvDbColor& color, TestDatabase&) {
        PvCmColor named = PvCmColor::fromRGB(200, 100, 50);
        named.setNames(u"Terracotta", u"Earth");
        color.setColor(named);
    });
}
