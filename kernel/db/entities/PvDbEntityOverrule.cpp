#include "kernel/db/entities/PvDbEntityOverrule.h"

PV_DEFINE_CLASS(PvDbTransformOverrule);
PV_DEFINE_CLASS(PvDbGeometryOverrule);

PvResult PvDbTransformOverrule::transformBy(PvDbEntity& entity, const PvGeMatrix3d& matrix)
{
    auto* following = next<PvDbTransformOverrule>(entity);
    return following ? following->transformBy(entity, matrix) : entity.transformWithXData(matrix);
}

PvResult PvDbTransformOverrule::getTransformedCopy(const PvDbEntity& entity, const PvGeMatrix3d& matrix,
                                                   PvDbEntityPtr& copy)
{
    auto* following = next<PvDbTransformOverrule>(entity);
    return following ? following->getTransformedCopy(entity, matrix, copy) : entity.doGetTransformedCopy(matrix, copy);
}

PvResult PvDbTransformOverrule::explode(const PvDbEntity& entity, PvDbEntityPtrArray& pieces)
{
    auto* following = next<PvDbTransformOverrule>(entity);
    return following ? following->explode(entity, pieces) : entity.doExplode(pieces);
}

std::optional<PvGeExtents3d> PvDbGeometryOverrule::getGeomExtents(const PvDbEntity& entity)
{
    auto* following = next<PvDbGeometryOverrule>(entity);
    return following ? following->getGeomExtents(entity) : entity.doGetGeomExtents();
}
