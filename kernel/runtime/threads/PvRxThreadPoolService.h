/// What a module that offers a pool of threads gives, all under one service: the system loads it by the name
/// "ThreadPool". The system's own is PvThreadPool, on the standard threads; a host lists it among its built-in
/// modules.
#pragma once

#include "kernel/runtime/modules/PvRxModule.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"

/// An event through which threads wait for each other: once set it stays set until it is reset.
class PvRxSyncObject : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxSyncObject, PvRxObject);

    virtual void set() = 0;
    virtual void reset() = 0;
    /// Until the event is set; at once when it is.
    virtual void wait() = 0;
};

/// One thread of the service, made idle: it runs one function with one argument.
class PvRxThread : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxThread, PvRxObject);

    using Entry = void (*)(void* argument);

    /// Once. The thread has its id before it starts, so that a caller can count it in first.
    virtual void start(Entry entry, void* argument) = 0;
    /// Until the function returned; an exception that left it is thrown here, once. At once for a thread that was
    /// never started.
    virtual void wait() = 0;
    virtual PvThreadId id() const = 0;
};

/// A work item of a queue: it runs on the queue's thread of the index that it was posted to.
class PvApcAtom
{
public:
    virtual ~PvApcAtom() = default;
    virtual void run(int threadIndex) = 0;
};

/// A set of threads that run work items, each thread the items posted to its index, in order.
class PvRxApcQueue : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxApcQueue, PvRxObject);

    virtual int threadCount() const = 0;
    /// The item must live until `wait` returns. InvalidIndex for an index outside the queue's threads.
    virtual void post(PvApcAtom& item, int threadIndex) = 0;
    /// Until every item posted so far has run. The first exception that an item threw is thrown here; the items
    /// posted after it still ran.
    virtual void wait() = 0;
};

/// The module object is the service.
class PvRxThreadPoolService : public PvRxModule
{
    PV_DECLARE_CLASS(PvRxThreadPoolService, PvRxModule);

    /// How many threads the pool offers a caller that would spread work: 1 unless the host asked for more.
    virtual int poolThreadCount() const = 0;
    int threadCount() const { return poolThreadCount(); }

    /// The processors of the machine: those that run threads side by side, and the logical ones.
    virtual int processorCount() const = 0;
    virtual int logicalProcessorCount() const = 0;

    /// An event, reset.
    virtual PvSmartPtr<PvRxSyncObject> createSyncObject() = 0;
    virtual PvSmartPtr<PvRxThread> createThread() = 0;
    /// InvalidInput for fewer than one thread.
    virtual PvSmartPtr<PvRxApcQueue> createQueue(int threadCount) = 0;

    /// Runs the action on the thread that started the workers, through the thread counter's executor; on the
    /// calling thread when there is none or no worker runs.
    void runOnMainThread(const PvThreadsCounter::Action& action) const;
};
