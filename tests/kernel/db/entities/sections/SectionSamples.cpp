#include "kernel/db/entities/sections/PvDbSection.h"
#include "tests/kernel/db/ClassSamples.h"
#include "tests/kernel/db/entities/TestEntities.h"

void addSectionSamples(ClassSamples& samples)
{
    samples.add<PvDbSection>([](PvDbSection& section, TestDatabase& drawing) {
        fillEntity(section, drawing);
        section.setState(PvDbSection::State::Volume);
        section.setVerticalDirection({0, 0, 2});
        section.setHeights(3, 1.5);
        section.setLive(true);
        section.setVertices({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 1}}, 2);
    });
}
