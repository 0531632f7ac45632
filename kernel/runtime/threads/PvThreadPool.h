/// The system's own thread-pool service, on the standard threads: the module "ThreadPool".
#pragma once

#include "kernel/runtime/threads/PvRxThreadPoolService.h"

#include <atomic>

/// Offers one thread until the host asks for more (`setPoolThreadCount`), so that a program that lists the module
/// runs as one without it until it is told otherwise. Threads are made for each request and end with it.
class PvThreadPool : public PvRxThreadPoolService
{
    PV_DECLARE_CLASS(PvThreadPool, PvRxThreadPoolService);

public:
    static constexpr PvStringView kName = u"ThreadPool";
    /// The most that a caller may ask for.
    static constexpr int kMaxThreads = 64;

    void initApp() override {}
    void uninitApp() override {}

    int poolThreadCount() const override { return m_threadCount.load(std::memory_order_relaxed); }
    /// Clamped to 1 to kMaxThreads.
    void setPoolThreadCount(int count);

    int processorCount() const override;
    int logicalProcessorCount() const override;

    PvSmartPtr<PvRxSyncObject> createSyncObject() override;
    PvSmartPtr<PvRxThread> createThread() override;
    PvSmartPtr<PvRxApcQueue> createQueue(int threadCount) override;

private:
    std::atomic<int> m_threadCount = 1;
};

/// The service of the module "ThreadPool" when it is loaded, or can be; null when it cannot. A module of that name
/// that is no thread-pool service throws NotThatKindOfClass.
PvSmartPtr<PvRxThreadPoolService> pvThreadPoolService();
