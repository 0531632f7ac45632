#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLLights.h"
#include "platform/PvOffscreenGLContext.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

const PvOpenGLLightContext kUnmoved{};

/// In an eye space scaled for a view too small for floats, the light lies where it does in the view's, at the scale,
/// and its attenuation weakens it as much at the same distance of the view's.
TEST(OpenGLSceneLights, AttenuationTakesTheInverseOfTheIntensityInTheTermOfItsType)
{
    using Type = PvGiAttenuationSettings::Type;
    constexpr double kEyeScale = 0x1p40;
    struct Case {
        Type type;
        float constant, linear, quadratic;
        double eyeScale = 1;
    };
    const Case cases[] = {
        {Type::None, 0.5F, 0.0F, 0.0F},
        {Type::InverseLinear, 0.0F, 0.5F, 0.0F},
        {Type::InverseSquare, 0.0F, 0.0F, 0.5F},
        {Type::None, 0.5F, 0.0F, 0.0F, kEyeScale},
        {Type::InverseLinear, 0.0F, 0x1p-41F, 0.0F, kEyeScale},
        {Type::InverseSquare, 0.0F, 0.0F, 0x1p-81F, kEyeScale},
    };
    for (const Case& c : cases) {
        PvGiPointLightTraitsData light;
        light.intensity = 2.0;
        light.color = {255, 51, 0};
        light.position = PvGePoint3d(1, 2, 3) / c.eyeScale;
        light.attenuation.type = c.type;
        const PvOpenGLLight gl = pvOpenGLLightOf(light, {.eyeScale = c.eyeScale});
        EXPECT_FLOAT_EQ(gl.constantAttenuation, c.constant);
        EXPECT_FLOAT_EQ(gl.linearAttenuation, c.linear);
        EXPECT_FLOAT_EQ(gl.quadraticAttenuation, c.quadratic);
        EXPECT_EQ(gl.position, (PvOpenGLLight::Quad{1.0F, 2.0F, 3.0F, 1.0F}));
        EXPECT_EQ(gl.diffuse, (PvOpenGLLight::Quad{1.0F, 0.2F, 0.0F, 1.0F})) << "51 / 255";
        EXPECT_FALSE(gl.spot);
    }
}

TEST(OpenGLSceneLights, ASpotLightOfAQuarterTurnOfFalloffHasACutoffOf45Degrees)
{
    PvGiSpotLightTraitsData light;
    light.intensity = 1.0;
    light.position = {0, 0, 10};
    light.target = {0, 0, 4};
    light.falloff = std::numbers::pi / 2;
    const PvOpenGLLight gl = pvOpenGLLightOf(light, kUnmoved);
    ASSERT_TRUE(gl.spot);
    EXPECT_FLOAT_EQ(gl.spot->cutoff, 45.0F);
    EXPECT_EQ(gl.spot->direction, (std::array{0.0F, 0.0F, -1.0F}));
}

TEST(OpenGLSceneLights, ADistantLightShinesFromWhereItsDirectionComesAndItsIntensityScalesItsColour)
{
    PvGiDistantLightTraitsData light;
    light.intensity = 0.5;
    light.color = {255, 255, 0};
    light.direction = {0, 0, -4};
    // The light is above the world's XY plane; the eye turns the world's Z to its X.
    PvOpenGLLightContext turned;
    turned.worldToEye = PvGeMatrix3d::rotation(std::numbers::pi / 2, {0, 1, 0});
    const PvOpenGLLight gl = pvOpenGLLightOf(light, turned);
    EXPECT_NEAR(gl.position[0], 1.0, 1e-6);
    EXPECT_NEAR(gl.position[2], 0.0, 1e-6);
    EXPECT_EQ(gl.position[3], 0.0F);
    EXPECT_EQ(gl.diffuse, (PvOpenGLLight::Quad{0.5F, 0.5F, 0.0F, 1.0F}));
}

TEST(OpenGLSceneLights, AnIndexedColourTakesTheDevicesPaletteEntry)
{
    const std::uint32_t palette[] = {0x000000, 0x0000FF, 0x00FFFF};
    const PvOpenGLLightContext context{.palette = palette};
    PvGiPointLightTraitsData light;
    light.intensity = 1.0;
    light.color = PvCmEntityColor::fromIndex(2);
    EXPECT_EQ(pvOpenGLLightOf(light, context).diffuse, (PvOpenGLLight::Quad{1.0F, 1.0F, 0.0F, 1.0F}));
    light.color = PvCmEntityColor::fromIndex(3);
    EXPECT_PV_ERROR(pvOpenGLLightOf(light, context), PvResult::InvalidIndex);
}

/// The palette's foreground entry is black on white paper, but a light of that colour shines white.
TEST(OpenGLSceneLights, ALightOfTheForegroundColourShinesWhite)
{
    std::uint32_t blackInk[kPvPaletteSize] = {0xFFFFFF};
    const PvOpenGLLightContext context{.palette = blackInk};
    PvGiPointLightTraitsData light;
    light.intensity = 1.0;
    for (const PvCmEntityColor color :
         {PvCmEntityColor::foreground(), PvCmEntityColor(PvCmEntityColor::Method::Foreground)}) {
        light.color = color;
        EXPECT_EQ(pvOpenGLLightOf(light, context).diffuse, (PvOpenGLLight::Quad{1.0F, 1.0F, 1.0F, 1.0F}));
    }
}

TEST(OpenGLSceneLights, SceneLightsTakeThePlaceOfTheHeadlightAndThoseBeyondTheImplementationsCountAsNothing)
{
    std::string reason;
    const std::unique_ptr<PvOffscreenGLContext> context = PvOffscreenGLContext::create(reason);
    ASSERT_TRUE(context) << reason;
    const PvOffscreenGLContext::CurrentScope current(*context);
    ASSERT_TRUE(current.isCurrent());
    GLint most = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &most);

    PvOpenGLLights lights;
    lights.setUpHeadlight();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    PvOpenGLLight light;
    light.diffuse = {1.0F, 0.0F, 0.0F, 1.0F};
    for (int i = 0; i < most + 2; ++i)
        lights.addSceneLight(light);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(lights.sceneLightCount(), most + 2);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    for (int slot = 1; slot < most; ++slot)
        EXPECT_TRUE(glIsEnabled(static_cast<GLenum>(GL_LIGHT0 + slot))) << slot;
    GLfloat specular[4] = {1, 1, 1, 1};
    glGetLightfv(GL_LIGHT1, GL_SPECULAR, specular);
    EXPECT_EQ(specular[0], 0.0F);

    lights.useSceneLights(false);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    lights.useSceneLights(true);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));

    lights.setUpHeadlight();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(lights.sceneLightCount(), 0);
}

} // namespace
