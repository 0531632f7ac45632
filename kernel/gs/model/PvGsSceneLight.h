/// A light's traits as its drawable reports them, placed where a block puts it, by which a shaded view is lit.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/traits/PvGiLightTraits.h"

#include <variant>

class PvGiDrawable;
class PvGsBaseVectorizer;
class PvGsDevice;

class PvGsSceneLight
{
public:
    /// Takes the traits of the drawable: of the second version when the device lights by photometric values.
    /// InvalidInput for a drawable that is no light.
    PvGsSceneLight(const PvGiDrawable& drawable, const PvGsDevice* device, const PvGeMatrix3d& placement = {});

    const PvGiLightTraitsData& traits() const;
    /// Adds the light to the vectorizer, where it is placed, when it is on.
    void addTo(PvGsBaseVectorizer& vectorizer) const;

private:
    using Traits = std::variant<PvGiDistantLightTraitsData, PvGiPointLightTraitsData, PvGiSpotLightTraitsData,
                                PvGiWebLightTraitsData>;

    static Traits traitsOf(const PvGiDrawable& drawable, bool isSecondVersion);

    PvGeMatrix3d m_placement;
    Traits m_traits;
};
