/// Overrules by which a host takes over how a class of entities is measured, transformed or exploded.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/runtime/modules/PvRxOverrule.h"

/// Each operation here passes the call on: to the next overrule, and in the end to the entity's own.
class PvDbTransformOverrule : public PvRxOverrule
{
    PV_DECLARE_CLASS(PvDbTransformOverrule, PvRxOverrule);

    virtual PvResult transformBy(PvDbEntity& entity, const PvGeMatrix3d& matrix);
    virtual PvResult getTransformedCopy(const PvDbEntity& entity, const PvGeMatrix3d& matrix, PvDbEntityPtr& copy);
    virtual PvResult explode(const PvDbEntity& entity, PvDbEntityPtrArray& pieces);
};

class PvDbGeometryOverrule : public PvRxOverrule
{
    PV_DECLARE_CLASS(PvDbGeometryOverrule, PvRxOverrule);

    virtual std::optional<PvGeExtents3d> getGeomExtents(const PvDbEntity& entity);
};
