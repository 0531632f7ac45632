#include "kernel/db/variables/PvDbDimVars.h"

#include "kernel/db/variables/PvDbLegacyDimVars.h"
#include "kernel/db/variables/PvDbVarDefaults.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarResBuf.h"

bool PvDbDimVars::operator==(const PvDbDimVars& other) const = default;

void PvDbDimVars::setDefaults(bool isMetric)
{
    using namespace PvDbVarDefaults;
#define PV_RESET(field, name, kind, imperial, metric, ...) \
    field = choose<PvDbVarType::kind>(isMetric, imperial, metric);
    PV_DB_DIM_VARS(PV_RESET)
#undef PV_RESET
}

PvDbVarValue PvDbDimVars::get(PvDbVar var) const
{
    switch (var) {
#define PV_GET(field, name, ...) \
    case PvDbVar::name: return field;
        PV_DB_DIM_VARS(PV_GET)
#undef PV_GET
    default: throw PvError(PvResult::InvalidInput);
    }
}

void PvDbDimVars::set(PvDbVar var, const PvDbVarValue& value)
{
    switch (var) {
#define PV_SET(field, name, kind, ...) \
    case PvDbVar::name: field = value.as<PvDbVarType::kind>(); break;
        PV_DB_DIM_VARS(PV_SET)
#undef PV_SET
    default: throw PvError(PvResult::InvalidInput);
    }
}

PvResBufPtr PvDbDimVars::getDimVar(int group) const
{
    const PvDbVarInfo* info = pvFindDimVar(group);
    return info ? pvDimVarToResBuf(info->var, get(info->var)) : nullptr;
}

void PvDbDimVars::setDimVar(int group, const PvResBuf* item, PvDbDatabase* database)
{
    if (!item)
        throw PvError(PvResult::InvalidResBuf);
    if (const PvDbVarInfo* info = pvFindDimVar(group))
        set(info->var, pvVarFromResBuf(info->var, *item, database));
}

std::int16_t PvDbDimVars::dimfit() const
{
    return pvDimfitFromNew(dimatfit, dimtmove);
}

void PvDbDimVars::setDimfit(int value)
{
    dimatfit = pvDimatfitFromDimfit(value);
    dimtmove = pvDimtmoveFromDimfit(value);
}

std::int16_t PvDbDimVars::dimunit() const
{
    return pvDimunitFromNew(dimlunit, dimfrac);
}

void PvDbDimVars::setDimunit(int value)
{
    dimlunit = pvDimlunitFromDimunit(value);
    dimfrac = pvDimfracFromDimunit(value);
}

PvDbVarValue pvDimMeasurementDefault(PvDbVar var, bool isMetric)
{
    static const PvDbDimVars imperial(false);
    static const PvDbDimVars metric(true);
    return (isMetric ? metric : imperial).get(var);
}
