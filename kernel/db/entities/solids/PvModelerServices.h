/// How the database reaches the solid modeler: the module "ModelerGeometry", loaded on first need, and the optional
/// service "PvModelerTools" through which a modeler is told of worker threads. Threads that are announced before the
/// modeler is loaded are kept, and each is attached the first time it asks for the modeler.
#pragma once

#include "kernel/db/entities/solids/PvModelerGeometry.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"

#include <span>

/// What a modeler keeps per thread. No module of this system registers it; the database side works when one does.
class PvModelerTools : public PvRxObject
{
    PV_DECLARE_CLASS(PvModelerTools, PvRxObject);

    static constexpr PvStringView kServiceName = u"PvModelerTools";

    virtual bool threadsAdded(std::span<const PvThreadId> threads) = 0;
    virtual bool threadsRemoved(std::span<const PvThreadId> threads) = 0;
    /// The calling thread's.
    virtual bool attachThread() = 0;
    virtual bool detachThread() = 0;
    virtual bool isThreadAttached() const = 0;
};

/// The service registered under kServiceName; null when there is none. NotThatKindOfClass for another kind of entry.
PvSmartPtr<PvModelerTools> pvModelerTools();

/// The modeler module, loaded when it is not yet: on the calling thread when it is the only one in the kernel, else
/// on the main thread, which then also passes the threads announced so far on to the modeler tools. Null when it
/// cannot be loaded, and tried again on the next call. LoadFailed when other threads use the kernel and no main
/// thread takes the load.
PvSmartPtr<PvModelerGeometryCreator> pvModelerGeometryCreator();

/// Kept until the modeler is loaded; then passed to its tools, false without them.
bool pvModelerThreadsAdded(std::span<const PvThreadId> threads);
/// Forgets the group that was added with these threads, and passes them to the tools; false without them.
bool pvModelerThreadsRemoved(std::span<const PvThreadId> threads);
/// The calling thread's start and stop, for the tools once the modeler is loaded; false otherwise.
bool pvModelerThreadStarted();
bool pvModelerThreadStopped();
/// How many announced threads have not been attached yet.
int pvModelerPendingThreads();

/// Hears the threads counter for the modeler: only of the workers whose attributes have one of the bits of
/// kModelerThreads.
class PvModelerThreadsReactor final : public ThreadsCounterReactor
{
public:
    static constexpr PvThreadAttributes kModelerThreads = 0x1 | 0x2 | 0x4;

    void increase(std::span<const PvThreadId> threads, PvThreadAttributes attributes) override;
    void decrease(std::span<const PvThreadId> threads, PvThreadAttributes attributes) override;
    void startThread(PvThreadId, PvThreadAttributes attributes) override;
    void stopThread(PvThreadId, PvThreadAttributes attributes) override;
};
