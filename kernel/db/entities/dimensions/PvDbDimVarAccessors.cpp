#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbObject.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/variables/PvDbDimVars.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarResBuf.h"

namespace {

/// The older groups 5, 6 and 7 that name an arrowhead's block, which its handle replaces.
std::optional<int> arrowNameGroup(PvDbVar var)
{
    switch (var) {
    case PvDbVar::Dimblk: return 5;
    case PvDbVar::Dimblk1: return 6;
    case PvDbVar::Dimblk2: return 7;
    default: return std::nullopt;
    }
}

/// An override of another type than its variable's, which a drawing may hold but no setter writes.
PvDbVarValue defaultForMisfit(PvDbVar var, const PvDbObject& entity, PvDbDatabase* database)
{
    if (!database)
        return pvDimMeasurementDefault(var, false);
    database->warning(PvResult::InvalidResBufWithDimensionStyleData, entity.objectId());
    return pvDimMeasurementDefault(var, database->header().isMetric());
}

} // namespace

PvDbVarValue pvGetDimVar(const PvDbObjectId& style, const PvDbObject& entity, PvDbVar var)
{
    const PvDbVarInfo& info = pvVarInfo(var);
    if (arrowNameGroup(var))
        return pvGetDimArrowBlock(style, entity, info.dxfGroup);

    PvDbDatabase* database = style ? style.database() : entity.database();
    const PvResBufPtr item = pvGetDimVarValue(style, info.dxfGroup, entity);
    try {
        return pvVarFromResBuf(var, *item, database).convertedTo(info.kind);
    } catch (const PvError& error) {
        if (error.code() != PvResult::InvalidResBuf)
            throw;
    }
    return defaultForMisfit(var, entity, database);
}

void pvSetDimVar(PvDbObject& entity, PvDbVar var, const PvDbVarValue& value, bool validate)
{
    const PvDbVarInfo& info = pvVarInfo(var);
    const PvDbVarValue converted = value.convertedTo(info.kind);
    if (validate && !entity.isUndoing())
        info.validate(converted, entity.database());
    if (const std::optional<int> nameGroup = arrowNameGroup(var))
        pvRemoveDimOverride(entity, *nameGroup);
    pvSetDimOverride(entity, info.dxfGroup, pvDimVarToResBuf(var, converted));
}
