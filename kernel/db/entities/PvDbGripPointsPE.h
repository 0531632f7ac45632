/// How a host takes over the points that objects snap to on entities of a class.
#pragma once

#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvRxObject.h"

class PvDbEntity;
struct PvGeMatrix3d;
struct PvGePoint3d;

/// Attached to an entity class: the entity's snap query asks it in place of the entity's own.
class PvDbGripPointsPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbGripPointsPE, PvRxObject);

    /// Appends the points of `entity` near the pick point; the arguments are those of PvDbEntity::getOsnapPoints.
    virtual PvResult getOsnapPoints(const PvDbEntity& entity, std::int32_t snapMode, PvGiMarker marker,
                                    const PvGePoint3d& pickPoint, const PvGePoint3d& lastPoint,
                                    const PvGeMatrix3d& worldToEye, PvArray<PvGePoint3d>& points) const = 0;

protected:
    PvDbGripPointsPE() = default;
};
