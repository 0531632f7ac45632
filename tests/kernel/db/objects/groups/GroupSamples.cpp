#include "kernel/db/objects/groups/PvDbGroup.h"
#include "tests/kernel/db/ClassSamples.h"

void addGroupSamples(ClassSamples& samples)
{
    samples.add<PvDbGroup>([](PvDbGroup& group, TestDatabase& drawing) {
        group.setDescription(u"Doors");
        group.setSelectable(false);
        group.append(drawing.add());
        group.append(drawing.add());
    });
}
