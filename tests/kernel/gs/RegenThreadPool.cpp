#include "tests/kernel/gs/RegenThreadPool.h"

#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/threads/PvThreadPool.h"

void startRegenThreadPool(int threads)
{
    const PvSmartPtr<PvRxModule> module =
        pvDynamicLinker().loadOrCreateModule(PvThreadPool::kName, pvModuleEntry<PvThreadPool>);
    static_cast<PvThreadPool&>(*module).setPoolThreadCount(threads);
    pvGsMtServicesInit();
}

void stopRegenThreadPool()
{
    pvGsMtServicesUninit();
    pvDynamicLinker().unloadModule(PvThreadPool::kName);
}
