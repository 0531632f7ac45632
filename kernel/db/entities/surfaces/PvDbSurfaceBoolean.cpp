// The boolean operations of surfaces, each with the operation of its form.
#include "kernel/db/entities/surfaces/PvDbSurface.h"

#include "kernel/runtime/PvError.h"

PvModelerGeometryPtr PvDbSurface::modelOfOther(const PvDbModelerEntity& other)
{
    other.checkReadAccess();
    return other.modelerGeometry();
}

PvResult PvDbSurface::booleanOper(const PvDbEntity* other, PvDbEntityPtrArray& made)
{
    checkReadAccess();
    // Every entity with a model is one of the modeler entities: a surface, a solid, a region or a body.
    const auto* modelerEntity = pvCast<PvDbModelerEntity>(other);
    if (!modelerEntity)
        return PvResult::InvalidInput;
    modelerEntity->checkReadAccess();
    return modelerBooleanOper(PvDbBoolOperType::Intersect, modelerEntity->modelerGeometryOnDemand(), &made);
}

PvResult PvDbSurface::booleanIntoSurface(PvDbBoolOperType type, PvModelerGeometryPtr other,
                                         PvSmartPtr<PvDbSurface>& result)
{
    if (!other)
        return PvResult::InvalidInput;
    PvDbEntityPtrArray made;
    const PvResult answer = modelerBooleanOper(type, std::move(other), &made);
    if (answer == PvResult::Ok && !made.empty()) {
        result = pvCast<PvDbSurface>(made.front());
        if (!result)
            pvThrowError(PvResult::NotThatKindOfClass);
    }
    return answer;
}

PvResult PvDbSurface::booleanOper(PvDbBoolOperType type, const PvDbSurface* other, PvSmartPtr<PvDbSurface>& result)
{
    if (!other || (type != PvDbBoolOperType::Unite && type != PvDbBoolOperType::Subtract))
        return PvResult::InvalidInput;
    return booleanIntoSurface(type, modelOfOther(*other), result);
}

PvResult PvDbSurface::booleanOper(const PvDb3dSolid* solid, PvSmartPtr<PvDbSurface>& result)
{
    if (!solid)
        return PvResult::InvalidInput;
    return booleanIntoSurface(PvDbBoolOperType::Subtract, modelOfOther(*solid), result);
}

PvResult PvDbSurface::booleanOper(const PvDb3dSolid* solid)
{
    if (!solid)
        return PvResult::InvalidInput;
    return modelerBooleanOper(PvDbBoolOperType::Intersect, modelOfOther(*solid), nullptr);
}

PvResult PvDbSurface::booleanOper(const PvDbSurface* other)
{
    if (!other)
        return PvResult::InvalidInput;
    return modelerBooleanOper(PvDbBoolOperType::Intersect, modelOfOther(*other), nullptr);
}
