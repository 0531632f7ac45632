#include "kernel/db/entities/lights/PvDbLight.h"
#include "tests/kernel/db/ClassSamples.h"

void addLightSamples(ClassSamples& samples)
{
    samples.add<PvDbLight>([](PvDbLight& light, TestDatabase&) {
        light.setName(u"Lamp");
        light.setLightType(PvDbLight::Type::Web);
        light.setOn(false);
        light.setPlottable(true);
        light.setLightColor(PvCmColor::fromRGB(255, 200, 120));
        light.setIntensity(2.5);
        light.setPosition({1, 2, 3});
        light.setTargetLocation({4, 6, 3});
        light.setAttenuation(
            {.type = PvGiAttenuationSettings::Type::InverseSquare, .useLimits = true, .startLimit = 2, .endLimit = 20});
        light.setHotspotAndFalloff(0.5, 0.75);
        PvGiShadowSettings shadow;
        shadow.type = PvGiShadowSettings::Type::AreaSampled;
        shadow.mapSize = 512;
        shadow.samples = 32;
        shadow.shape = PvGiShadowSettings::Shape::Cylinder;
        shadow.shapeLength = 2;
        shadow.shapeRadius = 0.5;
        light.setShadow(shadow);
        light.setPhysicalIntensity(PvDbLight::IntensityMethod::Illuminance, 300, 2000);
        light.setLampColor(PvDbLight::LampColorType::Temperature, 4200, 3);
        light.setWebFile(u"downlight.ies");
        light.setWebRotation({10, 20, 30});
        light.setHasTarget(true);
        light.setGlyphDisplay(PvDbLight::GlyphDisplay::OnlyInPlots);
    });
}
