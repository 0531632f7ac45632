#include "devices/opengl/PvOpenGLLights.h"

#include "devices/opengl/PvOpenGL.h"
#include "kernel/runtime/PvError.h"

#include <numbers>

namespace {

/// A direction shorter than this has none.
constexpr double kShortestDirection = 1e-300;
/// OpenGL takes a cone of at most 90 degrees each side of its axis.
constexpr float kWidestCutoff = 90.0F;
constexpr float kShininess = 50.0F;

PvOpenGLLight::Quad diffuseOf(const PvGiLightTraitsData& light, const PvOpenGLLightContext& context)
{
    std::uint32_t red = light.color.red(), green = light.color.green(), blue = light.color.blue();
    // The palette's foreground entry contrasts with the background, as ink; a light of that colour shines white.
    if (light.color.isForeground()) {
        red = green = blue = 0xFF;
    } else if (light.color.isIndexed()) {
        const auto index = static_cast<std::size_t>(light.color.colorIndex());
        if (index >= context.palette.size())
            pvThrowError(PvResult::InvalidIndex);
        const std::uint32_t entry = context.palette[index];
        red = entry & 0xFF;
        green = entry >> 8 & 0xFF;
        blue = entry >> 16 & 0xFF;
    }
    constexpr float kByte = 255.0F;
    return {static_cast<float>(red) / kByte, static_cast<float>(green) / kByte, static_cast<float>(blue) / kByte, 1.0F};
}

/// From the intensity: all of it constant, or falling with the distance or with its square. A light of no intensity
/// lights nothing.
void attenuate(PvOpenGLLight& gl, const PvGiAttenuationSettings& attenuation, const PvGiLightTraitsData& light,
               double eyeScale)
{
    if (!(light.intensity > 0.0)) {
        gl.diffuse = {0.0F, 0.0F, 0.0F, 1.0F};
        return;
    }
    const double weakening = 1.0 / light.intensity;
    gl.constantAttenuation = gl.linearAttenuation = gl.quadraticAttenuation = 0.0F;
    switch (attenuation.type) {
    case PvGiAttenuationSettings::Type::InverseLinear:
        gl.linearAttenuation = static_cast<float>(weakening / eyeScale);
        break;
    case PvGiAttenuationSettings::Type::InverseSquare:
        gl.quadraticAttenuation = static_cast<float>(weakening / eyeScale / eyeScale);
        break;
    default: gl.constantAttenuation = static_cast<float>(weakening); break;
    }
}

PvOpenGLLight::Quad pointIn(const PvGePoint3d& world, const PvOpenGLLightContext& context)
{
    const PvGePoint3d eye = context.worldToEye * world;
    const double scale = context.eyeScale;
    return {static_cast<float>(eye.x * scale), static_cast<float>(eye.y * scale), static_cast<float>(eye.z * scale),
            1.0F};
}

PvGeVector3d directionIn(const PvGeVector3d& world, const PvOpenGLLightContext& context)
{
    PvGeVector3d eye = world;
    eye.transformBy(context.worldToEye);
    eye.normalizeGetLength(kShortestDirection);
    return eye;
}

GLenum slotOf(int sceneLight)
{
    return static_cast<GLenum>(GL_LIGHT0 + sceneLight);
}

} // namespace

PvOpenGLLight pvOpenGLLightOf(const PvGiPointLightTraitsData& light, const PvOpenGLLightContext& context)
{
    PvOpenGLLight gl;
    gl.position = pointIn(light.position, context);
    gl.diffuse = diffuseOf(light, context);
    attenuate(gl, light.attenuation, light, context.eyeScale);
    return gl;
}

PvOpenGLLight pvOpenGLLightOf(const PvGiSpotLightTraitsData& light, const PvOpenGLLightContext& context)
{
    PvOpenGLLight gl;
    gl.position = pointIn(light.position, context);
    gl.diffuse = diffuseOf(light, context);
    attenuate(gl, light.attenuation, light, context.eyeScale);
    const PvGeVector3d axis = directionIn(light.target - light.position, context);
    const auto halfCone = static_cast<float>(light.falloff * 0.5 / std::numbers::pi * 180.0);
    gl.spot = PvOpenGLLight::Spot{
        .direction = {static_cast<float>(axis.x), static_cast<float>(axis.y), static_cast<float>(axis.z)},
        .cutoff = std::clamp(halfCone, 0.0F, kWidestCutoff)};
    return gl;
}

PvOpenGLLight pvOpenGLLightOf(const PvGiDistantLightTraitsData& light, const PvOpenGLLightContext& context)
{
    PvOpenGLLight gl;
    // OpenGL's direction points towards the light.
    const PvGeVector3d towards = -directionIn(light.direction, context);
    gl.position = {static_cast<float>(towards.x), static_cast<float>(towards.y), static_cast<float>(towards.z), 0.0F};
    gl.diffuse = diffuseOf(light, context);
    const auto intensity = static_cast<float>(light.intensity);
    for (std::size_t channel = 0; channel < 3; ++channel)
        gl.diffuse[channel] *= intensity;
    return gl;
}

int PvOpenGLLights::implementationLights() const
{
    GLint count = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &count);
    return count;
}

void PvOpenGLLights::setUpHeadlight()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const PvGeVector3d direction = PvGeVector3d(-1.0, 1.0, 2.0).normal();
    const GLfloat position[] = {static_cast<GLfloat>(direction.x), static_cast<GLfloat>(direction.y),
                                static_cast<GLfloat>(direction.z), 0.0F};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
    for (int light = 1; light < implementationLights(); ++light)
        glDisable(slotOf(light));
    m_sceneLights = 0;
    const GLfloat white[] = {1.0F, 1.0F, 1.0F, 1.0F};
    const GLfloat black[] = {0.0F, 0.0F, 0.0F, 1.0F};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, kShininess);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glPopMatrix();
}

void PvOpenGLLights::addSceneLight(const PvOpenGLLight& light)
{
    glDisable(GL_LIGHT0);
    ++m_sceneLights;
    if (m_sceneLights >= implementationLights())
        return;
    const GLenum slot = slotOf(m_sceneLights);
    const GLfloat black[] = {0.0F, 0.0F, 0.0F, 1.0F};
    // The position and direction are in eye space already.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(slot, GL_POSITION, light.position.data());
    glLightfv(slot, GL_DIFFUSE, light.diffuse.data());
    glLightfv(slot, GL_SPECULAR, black);
    glLightf(slot, GL_CONSTANT_ATTENUATION, light.constantAttenuation);
    glLightf(slot, GL_LINEAR_ATTENUATION, light.linearAttenuation);
    glLightf(slot, GL_QUADRATIC_ATTENUATION, light.quadraticAttenuation);
    if (light.spot) {
        glLightfv(slot, GL_SPOT_DIRECTION, light.spot->direction.data());
        glLightf(slot, GL_SPOT_CUTOFF, light.spot->cutoff);
    } else {
        glLightf(slot, GL_SPOT_CUTOFF, 180.0F);
    }
    glPopMatrix();
    glEnable(slot);
}

void PvOpenGLLights::useSceneLights(bool on)
{
    if (m_sceneLights == 0)
        return;
    const int last = std::min(m_sceneLights, implementationLights() - 1);
    for (int light = last; light >= 1; --light) {
        if (on)
            glEnable(slotOf(light));
        else
            glDisable(slotOf(light));
    }
    if (on)
        glDisable(GL_LIGHT0);
    else
        glEnable(GL_LIGHT0);
}
