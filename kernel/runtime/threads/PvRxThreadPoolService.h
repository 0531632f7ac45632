/// What a module that offers a pool of threads gives: the system loads one by the name "ThreadPool" when a
/// deployment adds it, and has none of its own.
#pragma once

#include "kernel/runtime/modules/PvRxModule.h"

/// An object through which the threads of the pool wait for each other.
class PvRxSyncObject : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxSyncObject, PvRxObject);

    virtual void reset() = 0;
};

/// The module object is the service.
class PvRxThreadPoolService : public PvRxModule
{
    PV_DECLARE_CLASS(PvRxThreadPoolService, PvRxModule);

    virtual int poolThreadCount() const = 0;
    virtual PvSmartPtr<PvRxSyncObject> createSyncObject() = 0;
};
