#include "kernel/gi/simplifier/PvGiTextOnPixels.h"

#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"

#include <array>
#include <span>

void pvGiDrawBoxPixels(PvGiConveyorGeometry& geometry, const PvGePoint3d& corner, const PvGeVector3d& along,
                       const PvGeVector3d& up)
{
    const std::array corners{corner, corner + up, corner + along + up, corner + along};
    for (const PvGePoint3d& point : corners)
        geometry.polylineProc(std::span(&point, 1), nullptr, nullptr, kPvGiNoMarker);
}
