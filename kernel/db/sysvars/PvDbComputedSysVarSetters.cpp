#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/sysvars/PvDbComputedSysVars.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvError.h"

namespace {

using Compare = PvDbComputedSysVar::Compare;

bool isSameValue(Compare compare, PvDbDatabase& database, const PvResBuf& current, const PvResBuf& value)
{
    switch (compare) {
    case Compare::Id: return current.getObjectId(&database) == value.getObjectId(&database);
    case Compare::Text: return current.getString().view() == value.getString().view();
    // Exactly, so that any change is one and a NaN always is.
    case Compare::Real: return value.getDouble() == current.getDouble();
    case Compare::Point2d: return value.getPoint2d().isEqualTo(current.getPoint2d());
    case Compare::Point3d: return value.getPoint3d().isEqualTo(current.getPoint3d());
    case Compare::Switch: return value.getBool() == current.getBool();
    case Compare::Int8: return value.getInt8() == current.getInt8();
    case Compare::Int16: return value.getInt16() == current.getInt16();
    }
    return false;
}

bool isToldByHeaderSetter(const PvDbComputedSysVar& var, PvDbDatabase& database)
{
    switch (var.teller) {
    case PvDbComputedSysVar::Teller::Setter: return false;
    case PvDbComputedSysVar::Teller::HeaderSetter: return true;
    case PvDbComputedSysVar::Teller::HeaderSetterInModelSpace: return pvDbUsesModelSpaceVariables(database);
    }
    return false;
}

/// Tells the database's reactors and the application, which hears of every variable set by name.
void announce(PvDbDatabase& database, PvStringView name, bool willChange)
{
    if (willChange) {
        database.fire(&PvDbDatabaseReactor::onHeaderSysVarWillChange, name);
        pvSystemEvents().fire(&PvEditorReactor::sysVarWillChange, database, name);
    } else {
        database.fire(&PvDbDatabaseReactor::onHeaderSysVarChanged, name);
        pvSystemEvents().fire(&PvEditorReactor::sysVarChanged, database, name);
    }
}

} // namespace

void pvDbSetComputedSysVar(const PvDbComputedSysVar& var, PvDbDatabase& database, const PvResBuf& value)
{
    if (!var.apply)
        throw PvError(PvResult::NotApplicable);
    const PvResBufPtr current = var.getter(&database);
    if (isSameValue(var.compare, database, *current, value))
        return;
    var.check(database, value);
    const PvStringView name(var.name);
    const bool tells = !isToldByHeaderSetter(var, database);
    if (tells)
        announce(database, name, true);
    try {
        var.apply(database, value);
    } catch (...) {
        // What the step wrote before it failed is taken back; the change that was announced ends all the same.
        try {
            var.apply(database, *current);
        } catch (...) {
        }
        if (tells)
            announce(database, name, false);
        throw;
    }
    if (tells)
        announce(database, name, false);
}
