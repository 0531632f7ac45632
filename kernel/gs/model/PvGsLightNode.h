/// The node of a light: what the light draws, as any entity's, and a copy of its traits, by which the container
/// lights a shaded view.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gs/model/PvGsEntityNode.h"
#include "kernel/gs/model/PvGsSceneLight.h"

#include <optional>

class PvGsLightNode final : public PvGsEntityNode
{
public:
    /// `blockTransform` places a light that a block holds. Takes the traits at once: InvalidInput for a drawable that
    /// is no light.
    PvGsLightNode(PvGsBaseModel& model, const PvGiDrawable& drawable, const PvGeMatrix3d& blockTransform = {});

    bool isLight() const override { return true; }

    /// Takes the traits anew from the drawable: of the second version when the device lights by photometric values.
    /// A drawable that no longer opens leaves none. InvalidInput for a drawable that is no light.
    void cacheTraits();
    /// None when the drawable did not open.
    const PvGiLightTraitsData* traits() const;
    /// A light that is on, placed by the block transform.
    void addTo(PvGsBaseVectorizer& vectorizer) const;

    /// Both take the traits first.
    void update(PvGsThreadUpdateContext& context) override;
    void invalidate(PvGsView& view, PvGiViewDependencies changed) override;
    void invalidateAll() override;

private:
    PvGeMatrix3d m_blockTransform;
    std::optional<PvGsSceneLight> m_light;
};
