#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/sections/PvDbSectionManager.h"
#include "kernel/db/entities/sections/PvDbSectionSettings.h"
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
    samples.add<PvDbSectionSettings>([](PvDbSectionSettings& settings, TestDatabase&) {
        settings.setTypeDefaults(7);
        readDxf(settings, "100|AcDbSectionSettings|90|4|91|1|1|SectionTypeSettings|90|7|91|3|92|0|331|0|1|cut.dwg|93|1|"
                          "2|SectionGeometrySettings|90|7|91|8|92|5|62|3|8|Hidden|6|DASHED|40|2|1|ByColor|370|25|70|10|"
                          "71|20|72|1|2|ANSI31|41|0.5|42|2|43|3|3|SectionGeometrySettingsEnd|3|SectionTypeSettingsEnd");
    });
    samples.addWithoutFields<PvDbSectionManager>();
}
