/// Listens to all objects and variables of a database: see PvDbDatabase::addReactor.
#pragma once

#include "kernel/runtime/PvString.h"

class PvDbDatabase;
class PvDbObject;
enum class PvDbVar : std::uint16_t;

class PvDbDatabaseReactor
{
public:
    virtual ~PvDbDatabaseReactor() = default;

    virtual void objectAppended(PvDbDatabase&, const PvDbObject&) {}
    virtual void objectUnAppended(PvDbDatabase&, const PvDbObject&) {}
    virtual void objectReAppended(PvDbDatabase&, const PvDbObject&) {}
    virtual void objectOpenedForModify(PvDbDatabase&, const PvDbObject&) {}
    virtual void objectModified(PvDbDatabase&, const PvDbObject&) {}
    virtual void objectErased(PvDbDatabase&, const PvDbObject&, bool /*erased*/) {}

    /// By name, which also covers variables that the header does not hold, such as "CTAB".
    virtual void onHeaderSysVarWillChange(PvDbDatabase&, PvStringView /*name*/) {}
    virtual void onHeaderSysVarChanged(PvDbDatabase&, PvStringView /*name*/) {}
    virtual void onWillChange(PvDbDatabase&, PvDbVar) {}
    virtual void onChanged(PvDbDatabase&, PvDbVar) {}

    /// The database is about to be destroyed.
    virtual void goodbye(PvDbDatabase&) {}

    /// False for a reactor that overrides none of the events of objects above, such as one that follows only the
    /// variables: while none of its reactors hears them, a database sends the events of its objects to none. Asked as
    /// the reactor is added and removed, so the answer may not change meanwhile.
    virtual bool hearsObjectEvents() const { return true; }
};
