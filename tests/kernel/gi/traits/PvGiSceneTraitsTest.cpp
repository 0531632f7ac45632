#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/traits/PvGiBackgroundTraits.h"
#include "kernel/gi/traits/PvGiLightTraits.h"
#include "kernel/gi/traits/PvGiRenderEnvironmentTraits.h"
#include "kernel/gi/traits/PvGiRenderSettingsTraits.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

TEST(PvGiLightTraits, ANewLightIsOffBlackAndCastsDefaultShadows)
{
    const PvGiPointLightTraits2 light;
    EXPECT_FALSE(light.isOn());
    EXPECT_EQ(light.intensity(), 0.0);
    EXPECT_EQ(light.color(), PvCmEntityColor(0, 0, 0));
    const PvGiShadowSettings shadow = light.shadowSettings2();
    EXPECT_TRUE(shadow.shadowsOn);
    EXPECT_EQ(shadow.type, PvGiShadowSettings::Type::RayTraced);
    EXPECT_EQ(shadow.mapSize, 256);
    EXPECT_EQ(shadow.softness, 1);
    EXPECT_EQ(shadow.samples, 16);
    EXPECT_EQ(shadow.shape, PvGiShadowSettings::Shape::Sphere);
    EXPECT_EQ(light.position(), PvGePoint3d::kOrigin);
    EXPECT_EQ(light.attenuation(), PvGiAttenuationSettings());
    EXPECT_EQ(light.attenuation().startLimit, 1.0);
    EXPECT_EQ(light.attenuation().endLimit, 10.0);
    EXPECT_EQ(light.photometricIntensity(), 1500.0);
    EXPECT_EQ(light.photometricColor(), (PvGiRealRgb{1, 1, 1}));
    EXPECT_TRUE(light.isSecondVersion());
    EXPECT_FALSE(PvGiPointLightTraits().isSecondVersion());
}

TEST(PvGiLightTraits, TheFirstVersionsShadowSettingsLeaveTheRestAlone)
{
    PvGiSpotLightTraits2 light;
    PvGiShadowSettings extended;
    extended.samples = 99;
    extended.shape = PvGiShadowSettings::Shape(7);
    light.setShadowSettings2(extended);

    PvGiShadowSettings basic;
    basic.shadowsOn = false;
    basic.mapSize = 1024;
    basic.samples = 1;
    light.setShadowSettings(basic);
    const PvGiShadowSettings stored = light.shadowSettings2();
    EXPECT_FALSE(stored.shadowsOn);
    EXPECT_EQ(stored.mapSize, 1024);
    EXPECT_EQ(stored.samples, 99);
    EXPECT_EQ(stored.shape, PvGiShadowSettings::Shape(7));

    PvGiShadowSettings read;
    read.samples = 5;
    light.shadowSettings(read);
    EXPECT_EQ(read.mapSize, 1024);
    EXPECT_EQ(read.samples, 5) << "the caller's other fields stay";
}

struct ConeCase {
    double hotspotDegrees;
    double falloffDegrees;
    bool accepted;
};

TEST(PvGiLightTraits, ASpotLightsConeRunsFromNoneToAHundredAndSixtyDegrees)
{
    const ConeCase cases[] = {
        {0, 0, true},    {30, 30, true},  {20, 45, true},       {160, 160, true},
        {45, 20, false}, {-1, 10, false}, {10, 160.001, false}, {160.001, 161, false},
    };
    for (const ConeCase& cone : cases) {
        PvGiSpotLightTraits light;
        ASSERT_TRUE(light.setHotspotAndFalloff(pvToRadians(5), pvToRadians(10)));
        const double hotspot = pvToRadians(cone.hotspotDegrees);
        const double falloff = pvToRadians(cone.falloffDegrees);
        EXPECT_EQ(light.setHotspotAndFalloff(hotspot, falloff), cone.accepted)
            << cone.hotspotDegrees << ", " << cone.falloffDegrees;
        EXPECT_EQ(light.hotspot(), cone.accepted ? hotspot : pvToRadians(5));
        EXPECT_EQ(light.falloff(), cone.accepted ? falloff : pvToRadians(10));
    }
}

TEST(PvGiLightTraits, EachKindReportsItsType)
{
    EXPECT_EQ(PvGiWebLightTraits().lightType(), PvGiDrawableType::WebLight);
    EXPECT_EQ(PvGiPointLightTraits().lightType(), PvGiDrawableType::PointLight);
    EXPECT_EQ(PvGiSpotLightTraits2().lightType(), PvGiDrawableType::SpotLight);
    EXPECT_EQ(PvGiDistantLightTraits().lightType(), PvGiDrawableType::DistantLight);

    PvGiWebLightTraits web;
    web.setTarget({1, 2, 3});
    web.setHasTarget(true);
    web.setWebFile(u"lamp.ies");
    EXPECT_EQ(web.data().target, PvGePoint3d(1, 2, 3));
    EXPECT_TRUE(web.hasTarget());
    EXPECT_EQ(web.webFile(), u"lamp.ies");
    EXPECT_EQ(web.webPhotometricType(), 3);
}

TEST(PvGiRenderEnvironmentTraits, ANewOneHasGreyFogOffAndNoEnvironment)
{
    const PvGiRenderEnvironmentTraits traits;
    const PvGiRenderEnvironmentTraitsData& data = traits.data();
    EXPECT_FALSE(data.fogEnabled);
    EXPECT_FALSE(data.fogBackgroundEnabled);
    EXPECT_EQ(data.fogColor, PvCmEntityColor(128, 128, 128));
    EXPECT_EQ(data.nearDistance, 0.0);
    EXPECT_EQ(data.farDistance, 100.0);
    EXPECT_EQ(data.fogDensityNear, 0.0);
    EXPECT_EQ(data.fogDensityFar, 100.0);
    EXPECT_EQ(traits.environment(), nullptr);
}

TEST(PvGiRenderEnvironmentTraits, KeepsACopyOfTheEnvironmentTexture)
{
    PvGiRenderEnvironmentTraits traits;
    PvGiImageFileTexture image;
    image.setSourceFileName(u"sky.png");
    traits.setEnvironment(&image);
    ASSERT_NE(traits.environment(), nullptr);
    EXPECT_NE(traits.environment(), &image);
    EXPECT_TRUE(traits.environment()->equals(image));

    image.setSourceFileName(u"ground.png");
    EXPECT_FALSE(traits.environment()->equals(image)) << "later changes do not reach the copy";

    traits.setEnvironment(nullptr);
    EXPECT_EQ(traits.environment(), nullptr);
}

TEST(PvGiViewportTraits, ANewOneHasMiddleBrightnessAndContrastAndNoObjects)
{
    const PvGiViewportTraitsData data;
    EXPECT_EQ(data.brightness, 50.0);
    EXPECT_EQ(data.contrast, 50.0);
    EXPECT_FALSE(data.defaultLightingOn);
    EXPECT_EQ(data.defaultLightingType, PvGiViewportTraitsData::DefaultLighting::OneDistantLight);
    EXPECT_EQ(data.ambientLightColor, PvCmEntityColor(0, 0, 0));
    EXPECT_EQ(data.background, nullptr);
    EXPECT_EQ(data.visualStyle, nullptr);
    EXPECT_EQ(data.toneOperatorParameters, PvGiToneOperatorParameters());
    PvGiViewportTraits traits;
    EXPECT_EQ(pvGiTraitsCast<PvGiSubEntityTraits>(&traits), nullptr) << "a viewport sets no sub-entity traits in them";
}

TEST(PvGiBackgroundTraits, ANewSkyIsBlackWithNoSunDirection)
{
    const PvGiSkyBackgroundTraits sky;
    EXPECT_EQ(sky.data.skySettings.groundColor, PvCmEntityColor(0, 0, 0));
    EXPECT_EQ(sky.data.skySettings.nightColor, PvCmEntityColor(0, 0, 0));
    EXPECT_TRUE(sky.data.skySettings.sunDirection.isZeroLength());
    EXPECT_EQ(PvGiGradientBackgroundTraits().data.colorMiddle, PvCmEntityColor(0, 0, 0));
}

TEST(PvGiRenderSettingsTraits, ANewMentalRayOneHasTheRenderersDefaults)
{
    const PvGiMentalRayRenderSettingsTraitsData data;
    EXPECT_TRUE(data.materialsEnabled && data.textureSamplingEnabled && data.backFacesEnabled && data.shadowsEnabled);
    EXPECT_FALSE(data.diagnosticBackground);
    EXPECT_EQ(data.modelScaleFactor, 1.0);
    EXPECT_EQ(data.samplingMin, -1);
    EXPECT_EQ(data.samplingMax, 0);
    EXPECT_EQ(data.samplingFilterWidth, 1.0);
    EXPECT_THAT(data.contrastColor, testing::Each(0.1f));
    EXPECT_EQ(data.rayTraceDepth, (PvGiTraceDepth{2, 2, 4}));
    EXPECT_EQ(data.photonTraceDepth, (PvGiTraceDepth{5, 5, 5}));
    EXPECT_EQ(data.giSampleCount, 500);
    EXPECT_EQ(data.giPhotonsPerLight, 10000);
    EXPECT_EQ(data.fgRayCount, 1000);
    EXPECT_EQ(data.diagnosticGridSize, 10.0f);
    EXPECT_EQ(data.tileSize, 32);
    EXPECT_EQ(data.memoryLimit, 1048);
    EXPECT_EQ(data.extendedValue3, 2);
    EXPECT_EQ(data.extendedMultiplier, 1.0);
}

TEST(PvGiRenderSettingsTraits, TheExtendedMultiplierComesFromItsCode)
{
    const std::pair<std::int32_t, std::optional<double>> cases[] = {
        {0, 0.0}, {1, 0.125}, {2, 0.25}, {3, 0.5}, {4, 1.0}, {5, 2.0}, {6, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto& [code, multiplier] : cases)
        EXPECT_EQ(pvGiExtendedMultiplierOfCode(code), multiplier) << code;
}

} // namespace
