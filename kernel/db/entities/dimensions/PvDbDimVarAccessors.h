/// One getter and one setter for each dimension variable of an entity that may override its style's.
#pragma once

#include "kernel/db/variables/PvDbVarValue.h"

class PvDbObject;

/// The entity's override, else its style's value (the standard style's when `style` does not open as one). An
/// override of the wrong type reads as the default of the drawing's measurement, and the host hears of it.
PvDbVarValue pvGetDimVar(const PvDbObjectId& style, const PvDbObject& entity, PvDbVar var);
/// Stores the value as the entity's override, having checked it when `validate` is set and no undo is replaying.
/// Throws PvError_InvalidSysvarValue, storing nothing, for a value that the variable refuses.
void pvSetDimVar(PvDbObject& entity, PvDbVar var, const PvDbVarValue& value, bool validate);

/// `pvGetDimscale(style, entity)`, `pvSetDimscale(entity, 2.0, true)`, and so for every variable of the list.
#define PV_DIM_OVERRIDE_ACCESSORS(field, name, kind, ...) \
    inline PvDbVarType::kind pvGet##name(const PvDbObjectId& style, const PvDbObject& entity) \
    { \
        return pvGetDimVar(style, entity, PvDbVar::name).as<PvDbVarType::kind>(); \
    } \
    inline void pvSet##name(PvDbObject& entity, PvDbVarArgument<PvDbVarType::kind> value, bool validate) \
    { \
        pvSetDimVar(entity, PvDbVar::name, PvDbVarValue(value), validate); \
    }
PV_DB_DIM_VARS(PV_DIM_OVERRIDE_ACCESSORS)
#undef PV_DIM_OVERRIDE_ACCESSORS
