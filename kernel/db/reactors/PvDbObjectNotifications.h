/// What an object tells its reactors, be they other database objects or PvDbObjectReactors.
#pragma once

#include "kernel/db/PvDbObjectId.h"

/// The notifications, as a base that adds nothing to the size of a reactor's class but these virtual functions.
/// All but `openedForModify`, `copied` and `goodbye` are held back until the object closes.
template <class Base>
class PvDbObjectNotifications : public Base
{
public:
    virtual void openedForModify(const PvDbObject&) {}
    virtual void modifiedGraphics(const PvDbObject&) {}
    virtual void modifyUndone(const PvDbObject&) {}
    virtual void unappended(const PvDbObject&) {}
    virtual void reappended(const PvDbObject&) {}
    virtual void erased(const PvDbObject&, bool /*erasing*/) {}
    virtual void modifiedXData(const PvDbObject&) {}
    virtual void modified(const PvDbObject&) {}
    virtual void objectClosed(PvDbObjectId) {}

    virtual void subObjModified(const PvDbObject&, const PvDbObject& /*subObject*/) {}
    virtual void copied(const PvDbObject&, const PvDbObject& /*copy*/) {}
    /// The object is about to be deleted. Persistent reactors are not told.
    virtual void goodbye(const PvDbObject&) {}
};
