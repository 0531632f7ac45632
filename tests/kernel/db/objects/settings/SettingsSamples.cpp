#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/objects/settings/PvDbVbaProject.h"
#include "tests/kernel/db/ClassSamples.h"

void addSettingsSamples(ClassSamples& samples)
{
    samples.add<PvDbWipeoutVariables>(
        [](PvDbWipeoutVariables& variables, TestDatabase&) { variables.setFrameDisplayed(false); });
    samples.add<PvDbRasterVariables>([](PvDbRasterVariables& variables, TestDatabase&) {
        variables.setImageFrame(2);
        variables.setImageQuality(0);
        variables.setUnits(6);
    });
    samples.add<PvDbVbaProject>([](PvDbVbaProject& project, TestDatabase&) {
        PvBinaryData bytes(300);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        project.setProjectData(bytes);
    });
}
