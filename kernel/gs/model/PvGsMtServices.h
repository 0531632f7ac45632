/// The thread-pool service as the node cache's regeneration sees it: without a "ThreadPool" module there is none,
/// and every caller takes its single-thread path.
#pragma once

#include "kernel/runtime/threads/PvRxThreadPoolService.h"

class PvGsDevice;

class PvGsMtServices final : public PvRxObject
{
public:
    explicit PvGsMtServices(PvSmartPtr<PvRxThreadPoolService> service);

    /// Null while no service was found. The first that is made makes the two synchronisation objects.
    static PvSmartPtr<PvGsMtServices> instance();

    /// As the service offered them when this was made.
    int threadCount() const { return m_threadCount; }
    PvRxThreadPoolService& service() const { return *m_service; }

private:
    const PvSmartPtr<PvRxThreadPoolService> m_service;
    const int m_threadCount;
};

/// Looks for the "ThreadPool" module, silently: a missing one is no failure, one that is no thread-pool service is
/// NotThatKindOfClass. Run as the graphics module starts.
void pvGsMtServicesInit();
/// The service that the graphics module found as it started; null without one.
PvRxThreadPoolService* pvGsThreadPool();
/// Lets go of the service and the synchronisation objects, as the graphics module stops.
void pvGsMtServicesUninit();
/// The processors over which the threads of a device's work may spread: the logical ones where the device asks
/// for them, else those that run threads side by side; at least 1.
int pvGsProcessorCount(const PvRxThreadPoolService& service, const PvGsDevice* device);
/// The two synchronisation objects that multithreaded regeneration waits on; null until the first instance.
PvRxSyncObject* pvGsMtSyncObject(int index);
