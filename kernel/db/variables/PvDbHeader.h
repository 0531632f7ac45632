/// The header variables of a database, with setters that validate, notify and can be undone.
#pragma once

#include "kernel/db/variables/PvDbHeaderValues.h"

class PvDbDwgFiler;

/// Every variable of the two lists has a getter, and a setter unless it is read only: `getLTSCALE()`,
/// `setLTSCALE(2)`, `getDimscale()`, `setDimscale(2)`.
///
/// A setter throws PvError_InvalidSysvarValue for a value that the variable refuses, unless the database is undoing,
/// and does nothing for the value that it already holds. An error from a reactor ends it; nothing is rolled back.
class PvDbHeader
{
public:
    /// Starts with the imperial defaults.
    explicit PvDbHeader(PvDbDatabase& database) : m_database(database) {}

#define PV_GETTER(field, name, kind) \
    PvDbVarArgument<PvDbVarType::kind> get##name() const \
    { \
        return m_values.field; \
    }
#define PV_SETTER(name, kind) void set##name(PvDbVarArgument<PvDbVarType::kind> value);
#define PV_READ_ONLY_VAR(name, kind, ...) PV_GETTER(name, name, kind)
#define PV_HEADER_VAR(name, kind, ...) PV_GETTER(name, name, kind) PV_SETTER(name, kind)
#define PV_DIM_VAR(field, name, kind, ...) PV_GETTER(dim.field, name, kind) PV_SETTER(name, kind)
    PV_DB_HEADER_VARS(PV_HEADER_VAR, PV_READ_ONLY_VAR)
    PV_DB_DIM_VARS(PV_DIM_VAR)
#undef PV_GETTER
#undef PV_SETTER
#undef PV_READ_ONLY_VAR
#undef PV_HEADER_VAR
#undef PV_DIM_VAR

    PvDbVarValue get(PvDbVar var) const;
    /// The setter of any variable. Throws InvalidInput for one that is read only or holds another type.
    void set(PvDbVar var, const PvDbVarValue& value);

    /// The fields themselves, for loaders and audits: a change through them is not checked, recorded or announced.
    PvDbHeaderValues& stored()
    {
        return m_values;
    }
    const PvDbHeaderValues& stored() const
    {
        return m_values;
    }
    const PvDbDimVars& dimVars() const
    {
        return m_values.dim;
    }

    bool isMetric() const
    {
        return m_values.MEASUREMENT != 0;
    }
    void resetHeaderDefaults(bool isMetric);

    /// Set the UCS of model space or paper space as one unchecked change, which reactors hear only by the name "UCS"
    /// or "PUCS". False when it was already so.
    bool setUCS(const PvGePoint3d& origin, const PvGeVector3d& xAxis, const PvGeVector3d& yAxis, PvDbObjectId name,
                int orthoView);
    bool setPUCS(const PvGePoint3d& origin, const PvGeVector3d& xAxis, const PvGeVector3d& yAxis, PvDbObjectId name,
                 int orthoView);

    /// TDUCREATE and TDUUPDATE in local time, if they can be converted.
    PvTimeStamp getTDCREATE() const;
    PvTimeStamp getTDUPDATE() const;
    /// Dates a new drawing now.
    void initTimeStamps();

    /// For whoever changes a variable through `stored()` and must announce it, as the layout switch does TILEMODE.
    void fireWillChange(PvDbVar var);
    void fireChanged(PvDbVar var);
    void carryTextHeight(PvDbVar var);

    /// Replays the rest of an undo record of the database. False, having read nothing, for a code of someone else's.
    bool replayUndo(int code, PvDbDwgFiler& filer);

private:
    struct UcsGroup;

    bool holds(PvDbVar var, const PvDbVarValue& value) const;
    void recordUndo(PvDbVar var);
    bool setUcsGroup(const UcsGroup& group, std::span<const PvDbVarValue> values);
    void replayUcsGroup(const UcsGroup& group, PvDbDwgFiler& filer);
    PvDbVarValue readRecorded(PvDbVar var, PvDbDwgFiler& filer) const;

    static const UcsGroup kModelUcs;
    static const UcsGroup kPaperUcs;

    PvDbDatabase& m_database;
    PvDbHeaderValues m_values;
};
