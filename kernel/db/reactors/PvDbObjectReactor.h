/// Listens to single objects, in memory only: see PvDbObject::addReactor.
#pragma once

#include "kernel/db/reactors/PvDbObjectNotifications.h"

class PvDbObjectReactor : public PvDbObjectNotifications<PvRxObject>
{
    PV_DECLARE_CLASS(PvDbObjectReactor, PvRxObject);

public:
    virtual void cancelled(const PvDbObject&) {}
};
