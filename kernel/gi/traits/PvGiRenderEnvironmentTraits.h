/// What the render environment of a drawing says of itself: fog, and the image that surrounds the scene.
#pragma once

#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/runtime/PvCmEntityColor.h"

struct PvGiRenderEnvironmentTraitsData {
    bool fogEnabled = false;
    bool fogBackgroundEnabled = false;
    PvCmEntityColor fogColor{128, 128, 128};
    double nearDistance = 0.0;
    double farDistance = 100.0;
    double fogDensityNear = 0.0;
    double fogDensityFar = 100.0;
    /// An image file texture when the environment image is on, else null. Never shared with the drawable.
    PvSmartPtr<PvGiMaterialTexture> environment;
};

class PvGiRenderEnvironmentTraits final : public PvGiDrawableTraits
{
public:
    PvGiRenderEnvironmentTraitsData& data() { return m_data; }
    const PvGiRenderEnvironmentTraitsData& data() const { return m_data; }

    /// Keeps a copy of its own, so that later changes to `texture` do not reach it. Null, or a texture that cannot be
    /// copied as a material texture, leaves none.
    void setEnvironment(const PvGiMaterialTexture* texture);
    PvGiMaterialTexture* environment() const { return m_data.environment.get(); }

private:
    PvGiRenderEnvironmentTraitsData m_data;
};
