/// The lights of a shaded OpenGL view: the headlight that moves with the eye, and the lights of the scene, as
/// OpenGL's fixed-function lights take them.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/traits/PvGiLightTraits.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <optional>

/// One light in eye space.
struct PvOpenGLLight {
    using Quad = std::array<float, 4>;

    /// w is 0 for a light that shines from a direction, 1 for one at a point.
    Quad position{0.0F, 0.0F, 1.0F, 0.0F};
    /// Scene lights give no highlight of their own: specular stays black.
    Quad diffuse{0.0F, 0.0F, 0.0F, 1.0F};
    float constantAttenuation = 1.0F;
    float linearAttenuation = 0.0F;
    float quadraticAttenuation = 0.0F;
    struct Spot {
        std::array<float, 3> direction{};
        /// Half the angle of the cone, in degrees.
        float cutoff = 180.0F;
    };
    std::optional<Spot> spot;
};

/// How a scene light's colour is looked up: an indexed colour takes its entry (0xBBGGRR) of the device's palette, and
/// an index beyond it is InvalidIndex.
struct PvOpenGLLightContext {
    std::span<const std::uint32_t> palette;
    PvGeMatrix3d worldToEye;
    /// What OpenGL's eye space is to the view's: positions are multiplied by it, and attenuations with distance
    /// divided.
    double eyeScale = 1.0;
};

PvOpenGLLight pvOpenGLLightOf(const PvGiPointLightTraitsData& light, const PvOpenGLLightContext& context);
PvOpenGLLight pvOpenGLLightOf(const PvGiSpotLightTraitsData& light, const PvOpenGLLightContext& context);
PvOpenGLLight pvOpenGLLightOf(const PvGiDistantLightTraitsData& light, const PvOpenGLLightContext& context);

/// The lights of one pass of a view. The headlight is GL_LIGHT0, on until the first scene light, which takes
/// GL_LIGHT1; the others follow it. A light beyond what the implementation has counts, and lights nothing.
class PvOpenGLLights
{
public:
    /// From over the viewer's left shoulder, and the default material's highlight; every scene light off.
    void setUpHeadlight();
    void addSceneLight(const PvOpenGLLight& light);
    int sceneLightCount() const { return m_sceneLights; }
    /// Between the scene's lights and the headlight, which lights what is drawn over the scene.
    void useSceneLights(bool on);

private:
    int implementationLights() const;

    int m_sceneLights = 0;
};
