#include "kernel/gi/traits/PvGiLightTraits.h"

#include "kernel/geometry/PvGeAngles.h"

bool PvGiSpotLightTraits::setHotspotAndFalloff(double hotspot, double falloff)
{
    if (hotspot > falloff || hotspot < 0.0 || falloff < 0.0)
        return false;
    if (pvToDegrees(hotspot) > kMostConeDegrees || pvToDegrees(falloff) > kMostConeDegrees)
        return false;
    m_data.hotspot = hotspot;
    m_data.falloff = falloff;
    return true;
}
