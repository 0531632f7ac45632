#include "kernel/gs/model/PvGsMtServices.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/runtime/threads/PvThreadPool.h"

#include <algorithm>

#include <array>

namespace {

/// The statics of the graphics module, from its start to its stop.
struct Statics {
    PvSmartPtr<PvRxThreadPoolService> service;
    std::array<PvSmartPtr<PvRxSyncObject>, 2> syncObjects;
};

Statics& statics()
{
    static Statics held;
    return held;
}

} // namespace

PvGsMtServices::PvGsMtServices(PvSmartPtr<PvRxThreadPoolService> service)
    : m_service(std::move(service)), m_threadCount(m_service->poolThreadCount())
{}

PvSmartPtr<PvGsMtServices> PvGsMtServices::instance()
{
    Statics& held = statics();
    if (!held.service)
        return nullptr;
    PvSmartPtr<PvGsMtServices> services = pvCreate<PvGsMtServices>(held.service);
    for (PvSmartPtr<PvRxSyncObject>& sync : held.syncObjects) {
        if (!sync) {
            sync = held.service->createSyncObject();
            if (sync)
                sync->reset();
        }
    }
    return services;
}

void pvGsMtServicesInit()
{
    statics().service = nullptr;
    statics().service = pvThreadPoolService();
}

PvRxThreadPoolService* pvGsThreadPool()
{
    return statics().service.get();
}

void pvGsMtServicesUninit()
{
    Statics& held = statics();
    for (PvSmartPtr<PvRxSyncObject>& sync : held.syncObjects)
        sync = nullptr;
    held.service = nullptr;
}

PvRxSyncObject* pvGsMtSyncObject(int index)
{
    return statics().syncObjects.at(static_cast<std::size_t>(index)).get();
}

int pvGsProcessorCount(const PvRxThreadPoolService& service, const PvGsDevice* device)
{
    const bool isLogical = device && device->threading().has(PvGsDevice::Threading::LogicalProcessors);
    return std::max(1, isLogical ? service.logicalProcessorCount() : service.processorCount());
}
