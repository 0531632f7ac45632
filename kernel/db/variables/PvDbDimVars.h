/// The variables that decide how a dimension looks, as a plain value for the header, styles and dimensions.
#pragma once

#include "kernel/db/variables/PvDbVar.h"
#include "kernel/db/variables/PvDbVarType.h"

class PvDbAuditInfo;
class PvDbDatabase;
class PvDbObject;
class PvDbVarValue;
class PvResBuf;

/// Nothing here is checked: a holder that validates calls `pvVarInfo(var).validate` first.
struct PvDbDimVars {
#define PV_FIELD(field, name, kind, ...) PvDbVarType::kind field;
    PV_DB_DIM_VARS(PV_FIELD)
#undef PV_FIELD

    PvDbDimVars() : PvDbDimVars(false) {}
    explicit PvDbDimVars(bool isMetric)
    {
        setDefaults(isMetric);
    }

    bool operator==(const PvDbDimVars& other) const;
    void setDefaults(bool isMetric);

    /// These throw InvalidInput for a header variable.
    PvDbVarValue get(PvDbVar var) const;
    void set(PvDbVar var, const PvDbVarValue& value);

    /// The variable of a DXF group as an item of extended data; null when the group names none.
    PvSmartPtr<PvResBuf> getDimVar(int group) const;
    /// Ignores a group that names no variable. Throws InvalidResBuf for no item, or one of the wrong type.
    void setDimVar(int group, const PvResBuf* item, PvDbDatabase* database);

    /// Reports each variable that holds what it may not, naming the owner, or the header when there is none; a fixing
    /// audit puts the default of the drawing's measurement in its place.
    void audit(PvDbAuditInfo& info, PvDbDatabase& database, const PvDbObject* owner);

    /// The variable of old files that stands for `dimatfit` and `dimtmove`.
    std::int16_t dimfit() const;
    void setDimfit(int value);
    /// The variable of old files that stands for `dimlunit` and `dimfrac`.
    std::int16_t dimunit() const;
    void setDimunit(int value);
};

PvDbVarValue pvDimMeasurementDefault(PvDbVar var, bool isMetric);
